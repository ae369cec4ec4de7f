// X7000 on any index file: the first bytes give YNI (0..5), YL, the extra bytes of the record
// length and the length of a search key; then the key, then the file's bytes. The file is
// checked for keys out of order, searched, read from its start and from the key on with 7100
// to its end, its header read, and an insert, a rewrite and a delete tried on it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "lib/block.h"
#include "lib/sorted_keys.h"

namespace {
constexpr lume::Int kFile = 1;

// 7100 from position `from` until the end, the bound a reading loop must never pass.
void readOn(lume::SharedBlock& b, lume::Int from) {
    b.YH = from;
    for (long steps = 0; steps < 40000; ++steps) {
        lume::Int code = 7100;
        lume::X7000(b, code);
        if (b.Y4 != 0) return;
    }
    __builtin_trap();  // 7100 moved on for ever
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    static fuzz::FuzzHome home;
    if (size < 4) return 0;
    const int yni = data[0] % 6, yl = 1 + data[1] % 40, extra = data[2] % 4;
    const std::size_t keyLength = std::min<std::size_t>(data[3] % 48, size - 4);
    const std::string key(reinterpret_cast<const char*>(data + 4), keyLength);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 4 + keyLength), size - 4 - keyLength);
    const int length = (yni == 0 ? 2 : std::max(2 * yni, 6)) + yl + extra;
    home.reset();
    home.write("XRKEYS.001", bytes);
    if (home.files().openRecord(kFile, "XRKEYS.001", length) != FileResult::Ok) return 0;

    auto* b = new SharedBlock();
    auto set = [&] {
        b->Y0 = kFile;
        b->YNI = static_cast<Int>(yni);
        b->YL = static_cast<Int>(yl);
    };
    firstKeyOutOfOrder(*home.files().record(kFile), yni, yl);
    set();
    Int code = 7090;
    X7000(*b, code);
    readOn(*b, 1);
    set();
    b->YK = key;
    code = 7000;
    X7000(*b, code);
    readOn(*b, b->YH);
    set();
    b->YK = key;
    b->YH = 0;
    readOn(*b, 0);
    for (Int op : {Int{7200}, Int{7290}, Int{7300}, Int{7300}, Int{7390}}) {
        set();
        b->YK = key;
        b->YH = op == 7290 ? static_cast<Int>(data[2]) : Int{0};
        code = op;
        X7000(*b, code);
    }
    delete b;
    home.files().closeAll();
    return 0;
}
