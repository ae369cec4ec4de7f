/*
 * Walks the index floppy table upward from entry 1 to the first entry whose highest key is not
 * below the key, or to the last one, then lets leadWord decide whether a key in the gap before
 * that entry steps back to the one before it.
 */
#include "lib/floppy_select.h"

#include <algorithm>

#include "lib/index_table.h"

namespace lume {
namespace {

// std::string compares through char_traits<char>, which orders bytes as unsigned char: the
// order of character codes that the index itself uses.
bool below(const Str& a, const Str& b) { return a < b; }

struct Entry {
    Str name, low, high;
    Int floppy = 0, counter1 = 0, counter2 = 0;
};

Entry entryAt(SharedBlock& b, Int i) {
    Entry e;
    X4300(b, i, e.name, e.floppy, e.low, e.high, e.counter1, e.counter2);
    return e;
}

}  // namespace

Str leadWord(const Str& key) {
    if (key.empty()) return key;
    if (static_cast<unsigned char>(key[0]) > 127) return key.substr(0, 1);
    std::size_t end = key.find(',');
    if (end == Str::npos) end = key.find(' ');
    // With neither separator end is npos, and substr takes the whole key.
    return key.substr(0, end);
}

void selectIndexFloppy(SharedBlock& b, const Str& key, Int& floppy, Str& lowKey, Str& highKey, Int& next) {
    const Int count = std::min<Int>(b.IXCNT, kIndexTableSize);
    if (count < 1) {
        floppy = 0;
        lowKey.clear();
        highKey.clear();
        next = 1;
        return;
    }
    Int i = 1;
    Entry e = entryAt(b, i);
    while (below(e.high, key) && i < count) e = entryAt(b, ++i);

    // If entry 1 ends at "GRACE,2" and entry 2 starts at "HOPE,5", "HOPE,1" stays with entry 2
    // while "HEN" steps back to entry 1.
    if (i > 1 && below(key, e.low) && leadWord(e.low).find(leadWord(key)) == Str::npos) e = entryAt(b, --i);

    floppy = e.floppy;
    lowKey = e.low;
    highKey = e.high;
    next = static_cast<Int>(i + 1);
}

}  // namespace lume
