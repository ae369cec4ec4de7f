// The commands of lumen, each on the group loaded into the block and writing its output to
// the streams given (UTF-8, no colours), so that the tests run them as the program does.
// Every command returns the program's exit status: 0 done (search: something found), 1
// nothing found or nothing done, 2 bad input or a group that cannot be read or is damaged,
// 3 a group that cannot be loaded. Each command is in a file of its own, named for it
// (search_command.cpp, show_command.cpp ...); what they share is command_output.h.
#pragma once
#include <iosfwd>
#include <string>

#include "lib/block.h"

namespace lume::cli {

enum class Format { Text, Json, Csv };
// "text", "json", "csv" into a format; false for anything else.
bool parseFormat(const std::string& name, Format& format);

struct SearchOptions {
    std::string group, subject, reference, word;  // UTF-8, as typed
    bool newMode = false;
    Format format = Format::Text;
};
int runSearch(SharedBlock& b, const SearchOptions& o, std::ostream& out, std::ostream& err);

int runShow(SharedBlock& b, const std::string& group, const std::string& id, Format format, std::ostream& out,
            std::ostream& err);

// The groups of the library home (every group reference file there) with their counts.
int runGroups(SharedBlock& b, Format format, std::ostream& out, std::ostream& err);

struct KeysOptions {
    std::string group, start;  // start: a subject, or a reference with `references`
    bool references = false;
    long count = 0;            // entries to list, 0 = to the end
    Format format = Format::Text;
};
int runKeys(SharedBlock& b, const KeysOptions& o, std::ostream& out, std::ostream& err);

enum class ExportFormat { Source, Json, Csv };
// The whole group: `source` in the builder's format, JSON or CSV.
int runExport(SharedBlock& b, const std::string& group, ExportFormat format, std::ostream& out, std::ostream& err);

int runCheck(SharedBlock& b, const std::string& group, bool repair, std::ostream& out, std::ostream& err);
int runMaintain(SharedBlock& b, const std::string& group, std::ostream& out, std::ostream& err);

}  // namespace lume::cli
