// The items a File Group's index names, over every INDEX floppy, and read whole from their
// TEXT floppies; whether an item's text holds a word. For lumen's output and the word index.
#pragma once
#include <map>
#include <utility>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"

namespace lume::words {

// Every item the index names (entries marked deleted passed over), each with its first
// alternate-subject record. An INDEX floppy that cannot be opened goes to the notices.
std::map<ItemId, Int> namedItems(SharedBlock& b, std::vector<Str>& notices);
// The same as a list in TEXT floppy and record order, for a walk over every item: a large
// group's items take a few bytes each.
std::vector<std::pair<ItemId, Int>> namedItemList(SharedBlock& b, std::vector<Str>& notices);

// Every whole item the index names, in TEXT floppy and record order, each with its first
// alternate-subject record. Problems go to the notices.
std::vector<Item> groupItems(SharedBlock& b, std::vector<Str>& notices);

// One item of namedItems read whole from its TEXT floppy (opened, or kept open from the item
// before), so that a walk over a large group holds one item at a time. False, with the problem
// in the notices, when the floppy cannot be opened (`out` is not read then); an item read in
// part is true with its problem in the notices as well.
bool readNamedItem(SharedBlock& b, const ItemId& id, Int firstAlternate, Item& out, std::vector<Str>& notices);

// Whether the item's text, from the title to its first alternate-subject record, holds the
// word (in capitals), as the search program's word filter tells it, on the TEXT floppy open as
// file 2; the walk's problem is added to the notices.
bool itemHoldsWord(SharedBlock& b, Int title, const Str& word, std::vector<Str>& notices);

}  // namespace lume::words
