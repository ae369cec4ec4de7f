// An item of a File Group read whole, for lumen's output: main subject (with its
// continuation), title, text and tune lines, alternate subjects and scripture references.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::cli {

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
    Str problem;                 // what could not be read (the rest is what could)
};

// Reads the item whose title record is `title` on the TEXT floppy open as file 2 (and 3), from
// its title and its first alternate-subject record (0: found from the end of its text).
Item readItem(SharedBlock& b, const ItemId& id, Int firstAlternate);

}  // namespace lume::cli
