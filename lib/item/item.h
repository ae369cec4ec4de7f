// An item of a File Group read whole from its records: main subject (with its continuation),
// title, text and tune lines, alternate subjects and scripture references. Below the writing
// layer, which keeps the old item of every change in the recycle file, and every reader above.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/record_formats.h"

namespace lume::words {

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

// The parts of an item a reader asks for: each is read only when asked.
enum ItemPart : unsigned {
    kItemTitle = 1,       // the title record alone
    kItemSubject = 2,     // the main subject, with its continuation in the key-extension file
    kItemAlternates = 4,  // the alternate subjects (each with its continuation)
    kItemReferences = 8,
    kItemLines = 16,      // the text and tune lines
    kWholeItem = 31,
};

// Reads the asked parts of the item whose title record is `id.title` in the text file (and the
// key-extension file `ext`, null when the floppy has none), from its title and its first
// alternate-subject record (0: found from the end of its text, which is then read). The title
// record is always read, once; the other records only for the parts asked. Reads only.
// `records`: the records the text file holds, when the caller knows (-1: the file is asked).
Item readItemParts(RecordFile& text, RecordFile* ext, const RecordWidths& w, const ItemId& id, Int firstAlternate,
                   unsigned parts, long long records = -1);

// Whether record n of the text file is on its free list. A record the maintenance freed keeps
// its fields but the first (the link to the next free record), so a freed title record still
// reads as an item that is no more. Walked from the header's free head, at most once round the
// file; a list that leaves the file or comes back ends the walk.
bool freeTextRecord(RecordFile& text, Int n);

// Reads the whole item on the TEXT floppy open as file 2 (and 3).
Item readItem(SharedBlock& b, const ItemId& id, Int firstAlternate);

// Reads the index entry at the position of the INDEX floppy open as file 32 into the block
// (YFK the key, YRA the pointers); false past the end or on a record that cannot be read.
bool readIndexEntry(SharedBlock& b, int position);

// Whether the item's text, from the title up to its first alternate-subject record, holds the
// word: each record's text field turned to capitals in `line` (a buffer the caller keeps) and
// searched for the word as it stands, a final blank included. The walk's problem, if any.
bool textHoldsWord(RecordFile& text, const RecordWidths& w, Int title, const Str& word, Str& line, Str& problem);

}  // namespace lume::words
