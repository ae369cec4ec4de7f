// One TEXT floppy taken apart for the check and repair of its group: its text and
// key-extension files read whole, every chain walked from its title with a bound, the free
// lists followed, and in memory the files as they should be: back links and headers put
// right, a forward link that leads nowhere reconnected to the record whose back link names
// it, key-extension chains cut where they leave the file or run in a circle, free lists
// rebuilt, key-extension records that no subject reaches any more given back to them. An
// item that cannot be read to its end is kept as far as it could be read (for the salvage
// file), its records marked deleted so that nothing points at them, and it is left out of the
// index. Nothing here reads or writes a file.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/record_formats.h"
#include "lib/store/index_maintenance_plan.h"

namespace lume::store {

// One problem found, in words: the file as the group names it, the record (0 when the
// problem is not of one record), and what is wrong.
struct GroupProblem {
    Str file;
    long record = 0;
    Str what;
};
Str problemLine(const GroupProblem& p);

// A whole item and the keys the index should hold for it.
struct ScannedItem {
    Int title = 0, firstAlternate = 0;
    Str titleText;
    std::vector<maintenance::PendingEntry> keys;
};

// What could be read of an item (or of records belonging to none) that cannot be mended.
struct SalvagedItem {
    int floppy = 0;
    Int first = 0;     // its first record
    Str subject, title;
    std::vector<Str> lines;
    Str why;
};

struct TextFloppyScan {
    int floppy = 0;
    Str textName, extName;     // as the group names them ("C:XRTEXT.001")
    bool extThere = false;
    std::string text, ext;     // the files as read
    std::string fixedText, fixedExt;  // as the repair leaves them (whole records)
    std::vector<ScannedItem> items;
    std::vector<SalvagedItem> salvaged;
    std::vector<GroupProblem> problems;
    long records = 0, freeRecords = 0;
    long extFreed = 0;         // key-extension records the repair gives back to the free list
};

struct TextFloppyInput {
    RecordWidths w;
    int floppy = 0;
    int textLength = 0, extLength = 0, indexLength = 0;  // from the file-parameter table
    Str textName, extName;
    std::string text, ext;
    bool extThere = false;
    std::set<Int> titlesNamed;  // title records the index names on this floppy
    // Pointer 3 of the index and pending entries of this floppy, those marked deleted too: the
    // continuation of a subject a Modify replaced stays reached by its deleted entry until the
    // index maintenance gives it back.
    std::set<Int> extNamed;
};

TextFloppyScan scanTextFloppy(TextFloppyInput in);

}  // namespace lume::store
