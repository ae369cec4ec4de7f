/*
 * Feeds the pick list from the INDEX floppies, through the block. start opens the floppy for a key
 * and gives the first position to show, read brings an entry into the block, and next goes on from
 * the table position that start left.
 */
#include "lib/read/index_picks.h"

#include <algorithm>

#include "lib/index_table.h"
#include "lib/item/item.h"
#include "lib/read/block_index.h"
#include "lib/read/reference_range.h"
#include "lib/text_helpers.h"

namespace lume::read {

bool FloppyPickIndex::start(SharedBlock& b, const Str& key, bool scripture, int& position) {
    const int K = b.RB15;
    selectAndOpenIndex(b, floppies_, scripture ? PadRight(key, K) : key);
    if (b.zexit2 != 0) return false;
    position = findIndexKey(b, scripture ? referenceStartKey(key, K) : key);
    // Without an exact match the search stops on the last record below the key, so the list begins
    // one further: 41 becomes 42.
    if (b.Y4 != 0) ++position;
    return true;
}

bool FloppyPickIndex::read(SharedBlock& b, int position) { return words::readIndexEntry(b, position); }

bool FloppyPickIndex::next(SharedBlock& b) {
    if (floppies_.indexNext < 1 || floppies_.indexNext > std::min<int>(b.IXCNT, kIndexTableSize)) return false;
    Int entry = static_cast<Int>(floppies_.indexNext), floppy = 0, c1 = 0, c2 = 0;
    Str name, low, high;
    X4300(b, entry, name, floppy, low, high, c1, c2);
    floppies_.indexFloppy = floppy;
    // Moved on before the open, so a floppy given up is not offered again.
    ++floppies_.indexNext;
    indexOpen(b, floppies_);
    return b.zexit2 == 0;
}

PickAnswer pickList(SharedBlock& b, IndexFloppies& floppies, bool scripture, const Str& start, const Str& packed,
                    bool emptyField) {
    FloppyPickIndex index(floppies);
    return lume::pickList(b, index, scripture, start, packed, emptyField);
}

}  // namespace lume::read
