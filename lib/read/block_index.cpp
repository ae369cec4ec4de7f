/*
 * Searches and reads the index through the block: the sought key goes in by its fields, and the
 * answer is copied out of them.
 */
#include "lib/file_numbers.h"
#include "lib/read/block_index.h"

#include "lib/sorted_keys.h"
#include "lib/words/group_files_open.h"
#include "lib/item/item.h"

namespace lume::read {

Int findIndexKey(SharedBlock& b, const Str& key) {
    b.Y0 = kIndexFileNo;
    b.YNI = 3;
    b.YL = static_cast<Int>(b.RB15 + 1);
    b.YK = key;
    Int code = 7000;
    X7000(b, code);
    return b.YH;
}

bool BlockIndex::entry(int position, IndexEntryRead& out) {
    if (!words::readIndexEntry(b_, position)) return false;
    out.key = b_.YFK;
    out.pointer1 = b_.YRA[1];
    out.pointer2 = b_.YRA[2];
    out.pointer3 = b_.YRA[3];
    return true;
}

int BlockIndex::find(const Str& key, bool& exact) {
    const int yh = findIndexKey(b_, key);
    // Y4 belongs to the search just made, so it is read before anything else uses the block.
    exact = b_.Y4 == 0;
    return yh;
}

}  // namespace lume::read
