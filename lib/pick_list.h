// The key pick list: the window of the index keys from where a typed subject or reference
// would stand, opened with Esc in a subject or reference field of the search program and of
// the add program. Keys that differ only after a ",", "/" or "(" are one entry with a count;
// a letter chooses an entry, Enter pages on, "*" runs on, Esc closes.
#pragma once
#include "lib/block.h"

namespace lume {

// How the list reaches the index: the program's own opening of its INDEX floppies (with its
// prompts for a diskette that is not there) and its key lookup.
class PickIndex {
public:
    virtual ~PickIndex() = default;
    // Opens the INDEX floppy where the key stands (subject mode: K characters; scripture mode:
    // a packed reference, from the start of its range) and gives the position of the first
    // entry at or after it. False when no floppy could be opened (zexit2 says how the user
    // gave up).
    virtual bool start(SharedBlock& b, const Str& key, bool scripture, int& position) = 0;
    // Reads the entry at the position of the floppy open into the block (YFK, YRA); false at
    // its end or when the read was refused.
    virtual bool read(SharedBlock& b, int position) = 0;
    // Opens the next INDEX floppy of the table; false when there is none or it could not be
    // opened.
    virtual bool next(SharedBlock& b) = 0;
};

struct PickAnswer {
    Str text;      // the chosen entry, trimmed, or the start value
    Str packed;    // scripture mode: the reference of the chosen entry
    bool chosen = false;
};
// Subject mode: start = the subject. Scripture mode: start = the display form, packed the
// reference to start at, emptyField when the field had been empty.
PickAnswer pickList(SharedBlock& b, PickIndex& index, bool scripture, const Str& start, const Str& packed,
                    bool emptyField);
// The text an index key stands for in the list.
Str pickEntryText(SharedBlock& b, const Str& key, int K);

}  // namespace lume
