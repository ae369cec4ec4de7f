// The bundled sample group LORE (data/groups/lore.txt) built by the builder into a library
// folder, as the command line's and the writing layer's tests start from it.
#pragma once
#include <filesystem>
#include <string>

#include "tests/files/files_test_util.h"
#include "tools/lumebuild/library_build.h"

namespace lume::testing {

// Empty when the build went well, else its first error.
inline std::string buildSampleLore(const std::filesystem::path& library) {
    const std::string text = filetest::readFile(std::filesystem::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt");
    if (text.empty()) return "data/groups/lore.txt cannot be read";
    const lumebuild::BuildResult r = lumebuild::buildGroups({{"lore.txt", text}}, library, {1, 1, 2026});
    return r.ok() ? std::string() : r.errors.empty() ? std::string("the build failed") : r.errors[0];
}

}  // namespace lume::testing
