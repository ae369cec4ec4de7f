// The session a hand-over passes on: the file named by LUMENBROOK_SESSION taken and its
// bytes decoded into the block. The first byte chooses the bytes: 0, the rest as they are;
// otherwise the encoding of a block, cut to the length the next two bytes give (0: whole)
// and changed at the places the 3-byte patches after them give (offset low, high, byte).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "lib/block.h"
#include "lib/block_io.h"
#include "platform/process.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    static fuzz::FuzzHome home;
    static const std::string valid = [] {
        auto* b = new SharedBlock();
        b->GRABB = "XR";
        b->PGNAM = "KTX000";
        std::string e = encodeBlock(*b);
        delete b;
        return e;
    }();
    if (size < 1) return 0;
    std::string bytes;
    if (data[0] == 0 || size < 3) {
        bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        bytes = valid;
        const std::size_t cut = data[1] | (data[2] << 8);
        for (std::size_t i = 3; i + 3 <= size; i += 3)
            bytes[(data[i] | (data[i + 1] << 8)) % bytes.size()] = static_cast<char>(data[i + 2]);
        if (cut != 0) bytes.resize(std::min(cut, bytes.size()));
    }
    std::string error;
    const std::string path = writeSessionFile(home.path().string(), bytes, error);
    if (path.empty()) return 0;
    setenv(kSessionVariable, path.c_str(), 1);
    std::string taken;
    auto* b = new SharedBlock();
    if (takeSessionFile(taken, error)) decodeBlock(taken, *b);
    delete b;
    std::error_code ec;
    std::filesystem::remove(path, ec);
    return 0;
}
