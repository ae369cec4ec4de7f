// The note beside the INDEX floppies on any text, sealed with its real checksum so that the
// checks behind the checksum are reached: a note read is one the maintenance could have
// written (written again and read back it says the same); one refused gives nothing at all.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "lib/store/index_floppy_note.h"
#include "platform/files/checksum.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    using namespace lume::store::maintenance;
    static fuzz::FuzzHome home;
    home.reset(0);
    // The group's widths (K 8, index records of K + 7 bytes) as the seeds are written for.
    constexpr int kKeyLength = 10, kLength = 15;
    std::string text(reinterpret_cast<const char*>(data), size);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(crc32(text)));
    text += std::string("crc ") + crc + "\n";
    home.write("XRIXSUM.DAT", text);
    const FloppyNote note = readFloppyNote(home.path(), "XR", kKeyLength, kLength);
    if (note.text.empty()) {
        if (!note.floppies.empty()) std::abort();
        return 0;
    }
    if (note.text != text) std::abort();
    home.write("XRIXSUM.DAT", floppyNoteText("XR", kKeyLength, kLength, note.floppies));
    const FloppyNote again = readFloppyNote(home.path(), "XR", kKeyLength, kLength);
    if (again.floppies.size() != note.floppies.size()) std::abort();
    for (const auto& [n, f] : note.floppies) {
        const auto it = again.floppies.find(n);
        if (it == again.floppies.end() || it->second.size != f.size || it->second.changed != f.changed ||
            it->second.entries != f.entries || it->second.firstKey != f.firstKey || it->second.lastKey != f.lastKey)
            std::abort();
    }
    for (const auto& [n, f] : note.floppies)
        if (n < 1 || f.entries < 0 || f.size != (f.entries + 3) * kLength) std::abort();
    return 0;
}
