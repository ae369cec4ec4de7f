/*
 * Reads, stores and measures the entries of the index floppy table in the shared block. X4300 and
 * X4400 check an entry number before using it as an index, and X4600 limits its loop to the table
 * size instead. RB15 must be set before X4400 and X4600, and IXCAP before X4600, as they fix the
 * key width and the size limit.
 */
#include "lib/index_table.h"

#include <algorithm>

#include "lib/messages.h"
#include "lib/record_formats.h"

namespace lume {
namespace {

// An entry whose index has outgrown its diskette.
constexpr char kSplitMark = '*';

bool validEntry(Int entry) { return entry >= 0 && entry <= kIndexTableSize; }

std::size_t at(Int entry) { return static_cast<std::size_t>(entry); }

// A negative width counts as 0 and gives an empty key.
Str keyWidth(const Str& key, Int width) {
    Str s = key.substr(0, static_cast<std::size_t>(std::max<Int>(width, 0)));
    s.resize(static_cast<std::size_t>(std::max<Int>(width, 0)), ' ');
    return s;
}

}  // namespace

void X4300(SharedBlock& b, Int& entry, Str& name, Int& floppy, Str& lowKey, Str& highKey, Int& counter1,
           Int& counter2) {
    if (!validEntry(entry)) {
        name.clear();
        floppy = 0;
        lowKey.clear();
        highKey.clear();
        counter1 = 0;
        counter2 = 0;
        return;
    }
    name = b.IXNAME[at(entry)];
    floppy = b.IXVOL[at(entry)];
    lowKey = b.IXLO[at(entry)];
    highKey = b.IXHI[at(entry)];
    counter1 = b.IXN1[at(entry)];
    counter2 = b.IXN2[at(entry)];
}

void X4400(SharedBlock& b, Int& entry, Str& name, Int& floppy, Str& lowKey, Str& highKey, Int& counter1,
           Int& counter2) {
    if (!validEntry(entry)) return;
    b.IXNAME[at(entry)] = name;
    b.IXVOL[at(entry)] = floppy;
    b.IXLO[at(entry)] = keyWidth(lowKey, b.RB15);
    b.IXHI[at(entry)] = keyWidth(highKey, b.RB15);
    b.IXN1[at(entry)] = counter1;
    b.IXN2[at(entry)] = counter2;
}

void X4600(SharedBlock& b, Int& quiet, Dbl& counter1, Dbl& counter2, Dbl& /*spare*/, Dbl& size) {
    b.IXSPLIT = 0;
    const Dbl recordSize = indexRecordLength(b.RB15);
    const Int last = std::min<Int>(b.IXCNT, kIndexTableSize);
    for (Int i = 1; i <= last; ++i) {
        counter1 = b.IXN1[at(i)];
        counter2 = b.IXN2[at(i)];
        // The sum is taken in Dbl, so two large counters cannot overflow Int. With RB15 30 a
        // record has 37 bytes: at a capacity of 362496, 9797 records take 362489 and fit, while
        // 9798 take 362526 and do not.
        size = (counter1 + counter2) * recordSize;
        if (size > b.IXCAP) {
            b.IXSPLIT = 1;
            b.IXNAME[at(i)].assign(1, kSplitMark);
        }
    }
    if (b.IXSPLIT == 1 && quiet == 0) {
        Str message = "An INDEX Split is Needed First.";
        X1900(b, message);
    }
}

}  // namespace lume
