// A group source read from its file whole, with the name messages give it: what lumebuild and
// lumen import read their sources with.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace lume::lumebuild {

struct NamedSource {
    std::string name;  // shown in messages: the file as given
    std::string text;  // UTF-8
};

// The largest source read: several times what 255 full TEXT floppies of the usual widths hold.
inline constexpr std::uintmax_t kMaxSourceBytes = 1ULL << 30;
// Reads a source file; false with the reason (a file larger than kMaxSourceBytes is not read).
bool readSourceFile(const std::filesystem::path& path, NamedSource& out, std::string& why);

}  // namespace lume::lumebuild
