// Building File Groups from their sources into a library directory. Every source is read and
// checked first; the files are then written into a temporary directory inside the library
// directory and moved into place only when every group has been written whole, so a bad source
// leaves the library as it was.
#pragma once
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "lib/source/source_file.h"
#include "platform/clock.h"

namespace lume::lumebuild {

struct BuildResult {
    std::vector<std::string> errors;                 // "file:line: reason", UTF-8
    std::vector<std::string> summary;                // one line per group built
    std::vector<std::filesystem::path> written;      // the files now in the library directory
    std::vector<std::string> notices;                // what was not made but the build stands (a word index)
    bool ok() const { return errors.empty(); }
};

// Platform services must be installed (the references are parsed through the system's parse).
// Each group built gets its word index (lib/words/word_index.h), made from its files in place.
BuildResult buildGroups(std::vector<NamedSource> sources, const std::filesystem::path& library,
                        const CalendarDate& today);

}  // namespace lume::lumebuild
