// Building File Groups from their sources into a library directory. Every source is read and
// checked first; the files are then written into a temporary directory inside the library
// directory and moved into place only when every group has been written whole, so a bad source
// leaves the library as it was.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"

namespace lume::lumebuild {

struct NamedSource {
    NamedSource() = default;
    NamedSource(std::string n, std::string t) : name(std::move(n)), text(std::move(t)) {}
    std::string name;  // shown in messages: the file as given
    std::string text;  // UTF-8
    // When set (and text empty), the source is read from this file a part at a time while it
    // is checked, never held whole (sourceFileUsable has looked at it).
    std::filesystem::path path;
};

struct BuildResult {
    std::vector<std::string> errors;                 // "file:line: reason", UTF-8
    std::vector<std::string> summary;                // one line per group built
    std::vector<std::filesystem::path> written;      // the files now in the library directory
    std::vector<std::string> notices;                // what was not made but the build stands (a word index)
    bool ok() const { return errors.empty(); }
};

// The largest source read: several times what 255 full TEXT floppies of the usual widths hold.
inline constexpr std::uintmax_t kMaxSourceBytes = 1ULL << 30;
// Reads a source file; false with the reason (a file larger than kMaxSourceBytes is not read).
bool readSourceFile(const std::filesystem::path& path, NamedSource& out, std::string& why);
// Whether a source file can be read so (a regular file of at most kMaxSourceBytes): `out`
// names it with its path to be read by the build, or false with the reason.
bool sourceFileUsable(const std::filesystem::path& path, NamedSource& out, std::string& why);

// Platform services must be installed (the references are parsed through the system's parse).
// Each group built gets its word index (lib/words/word_index.h), made from its files in place.
BuildResult buildGroups(std::vector<NamedSource> sources, const std::filesystem::path& library,
                        const CalendarDate& today);

}  // namespace lume::lumebuild
