// A group source read from its file, whole or a part at a time, with the name messages give it: what lumebuild and
// lumen import read their sources with.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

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

// The largest source read: several times what 255 full TEXT floppies of the usual widths hold.
inline constexpr std::uintmax_t kMaxSourceBytes = 1ULL << 30;
// Reads a source file; false with the reason (a file larger than kMaxSourceBytes is not read).
bool readSourceFile(const std::filesystem::path& path, NamedSource& out, std::string& why);
// Whether a source file can be read so (a regular file of at most kMaxSourceBytes): `out`
// names it with its path to be read by the build, or false with the reason.
bool sourceFileUsable(const std::filesystem::path& path, NamedSource& out, std::string& why);

}  // namespace lume::lumebuild
