// One item by its id as the search lists it (FLOPPY.RECORD), looked up as lumen's show and the
// web server look it up: an id that names no item is said so in the user's words; only an item
// the index names that cannot be read is a fault of the group's files.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/item/item.h"
#include "lib/read/group_reader.h"

namespace lume::read {

// Why the text is no id at all ("1", "x.2"), in the user's words; empty for an id, though
// perhaps of no item ("300.1").
std::string idTextProblem(const std::string& idText);

enum class LookupStatus {
    Found,       // the item, perhaps with a problem of a part of it
    NotAnId,     // the text is no id
    NoItem,      // no item of the group has that id
    Unreadable,  // the index names the item, its files cannot be read
    Damaged,     // the index names the item, its records cannot be read
};

struct ItemLookup {
    LookupStatus status = LookupStatus::NoItem;
    words::Item item;
    std::vector<std::string> messages;  // what to tell, one line each (UTF-8)
};

// The whole item of the group loaded into the block, read through the reader. The block's
// numbered index file (file 32) is used to see whether the index names an item that could not
// be read: the block and its file table are the caller's thread's.
ItemLookup lookUpItem(SharedBlock& b, GroupReader& reader, const std::string& idText);

}  // namespace lume::read
