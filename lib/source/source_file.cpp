#include "lib/source/source_file.h"

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace lume::lumebuild {

namespace {

// A regular file of at most kMaxSourceBytes: its size, or false with the reason. The size on the
// disk decides what is held in memory: never more than a source can be.
bool usableSize(const fs::path& path, std::uintmax_t& size, std::string& why) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        why = path.string() + ": not a readable file";
        return false;
    }
    size = fs::file_size(path, ec);
    if (ec) {
        why = path.string() + ": could not be read";
        return false;
    }
    if (size > kMaxSourceBytes) {
        why = path.string() + ": " + std::to_string(size) + " bytes, more than a source can hold (" +
              std::to_string(kMaxSourceBytes) + ")";
        return false;
    }
    return true;
}

}  // namespace

bool sourceFileUsable(const fs::path& path, NamedSource& out, std::string& why) {
    out.name = path.string();
    std::uintmax_t size = 0;
    if (!usableSize(path, size, why)) return false;
    if (std::ifstream in(path, std::ios::binary); !in) {
        why = path.string() + ": could not be read";
        return false;
    }
    out.path = path;
    return true;
}

bool readSourceFile(const fs::path& path, NamedSource& out, std::string& why) {
    out.name = path.string();
    std::uintmax_t size = 0;
    if (!usableSize(path, size, why)) return false;
    // Read straight into its place: no second copy of a source of a hundred megabytes.
    std::ifstream in(path, std::ios::binary);
    out.text.resize(static_cast<std::size_t>(size));
    in.read(out.text.data(), static_cast<std::streamsize>(size));
    if (!in || in.gcount() != static_cast<std::streamsize>(size) || in.peek() != std::char_traits<char>::eof()) {
        why = path.string() + ": could not be read";
        return false;
    }
    return true;
}

}  // namespace lume::lumebuild
