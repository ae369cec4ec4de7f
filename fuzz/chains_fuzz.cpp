// The record readers and the chain walks on any TEXT floppy: the first three bytes give the
// widths K, W and X, the next six the title record, the first alternate-subject record and a
// key-extension link (2-byte ints, low byte first); the rest, cut at "\n@@\n", is the text
// file and the key-extension file. Every walk is bounded by the records the file holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_platform.h"
#include "lib/block.h"
#include "lib/file_numbers.h"
#include "lib/record_formats.h"
#include "lib/record_io.h"

namespace {
lume::Int int16(const std::uint8_t* d) { return static_cast<lume::Int>(static_cast<std::int16_t>(d[0] | (d[1] << 8))); }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    static fuzz::FuzzHome home;
    if (size < 9) return 0;
    home.reset();
    const RecordWidths w{1 + data[0] % 40, 1 + data[1] % 90, 1 + data[2] % 60};
    const Int title = int16(data + 3), first = int16(data + 5), link = int16(data + 7);
    const auto parts = fuzz::splitInput(data + 9, size - 9, 2);
    home.write("XRTEXT.001", parts[0]);
    home.write("XRKEXT.001", parts.size() > 1 ? parts[1] : std::string_view());

    RecordOpenOptions ro;
    ro.access = RecordAccess::ReadOnly;
    ro.create = false;
    FileTable& t = home.files();
    if (t.openRecord(kTextFileNo, "XRTEXT.001", textRecordLength(w), ro) != FileResult::Ok ||
        t.openRecord(kKeyExtFileNo, "XRKEXT.001", keyExtRecordLength(w.X), ro) != FileResult::Ok)
        return 0;
    RecordFile& text = *t.record(kTextFileNo);
    RecordFile& ext = *t.record(kKeyExtFileNo);

    const ChainWalk lines = walkTextLines(text, w, title);
    int seen = 0;
    visitTextLines(text, w, title, [&](std::string_view) { return ++seen > 3; });
    const SubjectWalk subjects = walkSubjects(text, w, first);
    for (const ChainRecord& r : lines.records) readLongText(ext, w, r.record.key, r.record.extLink);
    for (const ChainRecord& r : subjects.alternates)
        for (int slot = 0; slot < kAlternateSlots; ++slot) {
            const AlternateSlot a = alternateSlot(r.record.text, w.K, slot);
            if (!isReservedSlot(a.subject)) readLongText(ext, w, a.subject, a.extLink);
        }
    for (const ChainRecord& r : subjects.references)
        for (int slot = 0; slot < referenceSlots(w.W); ++slot) isEmptyReference(referenceSlot(r.record.text, slot));
    readLongText(ext, w, std::string(static_cast<std::size_t>(w.K), 'A'), link);
    linksToKeyExtensions(text, w);

    // The search program's record reader on the same files, as a block with these widths.
    auto* b = new SharedBlock();
    b->RB15 = static_cast<Int>(w.K);
    b->TXTLEN = static_cast<Int>(w.W);
    b->RB16 = static_cast<Int>(w.X);
    for (Int n : {Int{1}, title, first, Int{0}}) {
        recordIO(*b, kTextFileNo, "100", n, 1.0f);
        recordIO(*b, kKeyExtFileNo, "100", n == title ? link : n, 2.0f);
    }
    delete b;
    t.closeAll();
    return 0;
}
