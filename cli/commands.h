// The commands of lumen, each on the group loaded into the block and writing its output to
// the streams given (UTF-8, no colours), so that the tests run them as the program does.
// Every command returns the program's exit status: 0 done (search: something found), 1
// nothing found or nothing done, 2 bad input or a group that cannot be read or is damaged,
// 3 a group that cannot be loaded. Each command is in a file of its own, named for it
// (search_command.cpp, show_command.cpp ...); what they share is command_output.h.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/verses/verse_text.h"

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

// With `verses`, each reference of the item is followed by its text (cli/verse_output.h); an
// item is shown whole without a Bible too, with the reason on err.
int runShow(SharedBlock& b, const std::string& group, const std::string& id, Format format, std::ostream& out,
            std::ostream& err, bool verses = false, const verses::ReaderOptions& bible = {});

// The text of references typed as people write them. The words are joined with blanks and
// ";" parts references ("JOHN 3:16; PS 23"); a word holding a blank is a reference (or
// references parted by ";") of its own, so `lumen verse "JOHN 3:16" "PS 23"` reads two.
// 0 every verse shown, 1 a reference (or a part of it) past the end of its book, 2 a reference
// the parser refuses, 3 no Bible text to read.
int runVerse(const std::vector<std::string>& words, Format format, std::ostream& out, std::ostream& err,
             const verses::ReaderOptions& bible = {});
std::vector<std::string> typedReferences(const std::vector<std::string>& words);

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
