// The record readers on any bytes and any widths: the first six bytes give the key, text and
// extension widths (signed, as a damaged configuration may hold them), the rest is a record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "lib/group_files.h"
#include "lib/record_formats.h"

namespace {
int width(const std::uint8_t* d) { return static_cast<std::int16_t>(d[0] | (d[1] << 8)); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lume;
    if (size < 6) return 0;
    const int K = width(data), W = width(data + 2), X = width(data + 4);
    const std::string rec(reinterpret_cast<const char*>(data + 6), size - 6);
    for (const IndexLayout& l : {indexLayout(K), pendingIndexLayout(K)}) {
        IndexEntry e = unpackIndexEntry(l, rec);
        indexKey(l, e);
        highSentinelKey(l);
    }
    const RecordWidths w{K, W, X};
    if (widthsProblem(w).empty()) unpackTextRecord(w, rec);
    unpackTextHeader(rec);
    unpackKeyExtHeader(rec);
    GroupConfig c;
    unpackConfig(rec, c);
    DisplaySettings d;
    for (int n = 0; n <= kDisplayRecords + 1; ++n) unpackDisplayRecord(n, rec, d);
    Int next = 0, hdr = 0;
    unpackIndexHeader(rec, next, hdr);
    unpackIndexEntry(rec, K);
    unpackDriveMap(rec);
    return 0;
}
