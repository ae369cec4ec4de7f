// Which INDEX floppy holds, or should hold, an index key. The index floppy table is sorted by
// lowest key; a key that falls between two floppies goes to the later one when its lead word
// occurs in that floppy's lowest key, so that a run of keys sharing a word stays together.
#pragma once
#include "lib/block.h"

namespace lume {

// The lead word of a key: its first character when that is a packed scripture reference
// (code above 127), otherwise the text before its first "," or, when it has none, before its
// first blank.
Str leadWord(const Str& key);

// The INDEX floppy for the key, with that floppy's lowest and highest key and the table
// position after its entry (where a scan of the following floppies starts). Keys compare by
// character codes, a shorter text before a longer one it begins. An empty table (IXCNT below
// 1) answers floppy 0, empty keys and position 1: no floppy holds anything.
void selectIndexFloppy(SharedBlock& b, const Str& key, Int& floppy, Str& lowKey, Str& highKey, Int& next);

}  // namespace lume
