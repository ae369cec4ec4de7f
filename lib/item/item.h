// An item of a File Group read whole from its records: main subject (with its continuation),
// title, text and tune lines, alternate subjects and scripture references. Below the writing
// layer, which keeps the old item of every change in the recycle file, and every reader above.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::words {

// The numbers the group's files are open under while an item or an index entry is read: the
// text and key-extension files of one TEXT floppy, the index of one INDEX floppy.
inline constexpr Int kTextFile = 2, kKeyExtFile = 3, kIndexFile = 32;

// Where an item lies: its TEXT floppy and title record; written "floppy.record" ("1.2").
struct ItemId {
    int floppy = 0;
    Int title = 0;
    Str text() const;
    bool operator==(const ItemId&) const = default;
    auto operator<=>(const ItemId&) const = default;
};
// "1.2" into an id; false when the text is no id.
bool parseItemId(const std::string& text, ItemId& id);

struct Item {
    ItemId id;
    Str subject;                 // CP437, trimmed
    Str title;
    std::vector<Str> lines;      // text and tune lines, trailing blanks cut
    std::vector<Str> alternates;
    std::vector<Str> references; // packed, 5 bytes each
    Int firstAlternate = 0;      // its first alternate-subject record, 0 = none
    Str problem;                 // what could not be read (the rest is what could)
};

// Reads the item whose title record is `title` on the TEXT floppy open as file 2 (and 3), from
// its title and its first alternate-subject record (0: found from the end of its text).
Item readItem(SharedBlock& b, const ItemId& id, Int firstAlternate);

// Reads the index entry at the position of the INDEX floppy open as file 32 into the block
// (YFK the key, YRA the pointers); false past the end or on a record that cannot be read.
bool readIndexEntry(SharedBlock& b, int position);

}  // namespace lume::words
