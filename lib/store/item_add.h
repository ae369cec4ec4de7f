// Adding a new item to a File Group: the chain of records of one item written on a TEXT floppy
// with room, its keys in that floppy's pending-changes index, all as one transaction.
//
// The chain is laid out as the builder lays it out: the title record, the text and music
// lines, the alternate-subject records (three subjects each, at least one record) and the
// scripture-reference records (references packed, at least one record). The main subject is
// the key text of every record of the chain; a main or alternate subject longer than K goes on
// in key-extension records. Every subject and every reference gets an entry in the
// pending-changes index (INDEX floppy byte, key text, TEXT floppy byte; pointers title, first
// alternate-subject record, first key-extension record), and the pending counter IXN2 of its
// INDEX floppy goes up by one, so that KTX110 merges it into the index.
//
// The TEXT floppy: the first one, in floppy number order, whose files would still be within
// the group's TEXT floppy capacity with the new item's records (the capacity test of the
// search program, counted with the records the item takes). When every TEXT floppy is full, a
// new one is made: its text file (with the floppy number in its header), key-extension file
// and, when its drive has none, pending-changes index, each made whole and put in place
// before the item is written, in the folder of the drive the drive map names for it. An empty
// TEXT floppy is a sound part of the group, so a crash after it was made leaves no half item.
//
// Many items (an import) are added as one change: every item under one transaction, whatever
// TEXT floppies they go to, committed once at the end. Any item refused rolls back all, puts
// the block's counters back and removes the TEXT floppies the change made.
#pragma once
#include <vector>

#include "lib/block.h"
#include "lib/source/group_plan.h"
#include "lib/store/item_edits.h"

namespace lume::store {

struct NewItem {
    Str mainSubject;
    Str title;
    std::vector<Str> alternates;   // subjects
    std::vector<Str> references;   // packed, 5 bytes each
    std::vector<Str> lines;        // text lines; music lines (first character "~") first
    // An item brought back as a group's files held it (lumen import of an export or of the
    // recycle file): its title may be empty, or as wide as the text, and its tune lines stand
    // where and as its records held them.
    bool asStored = false;
};

// An item the builder's planner read and checked (lumen import, the web's changes), to be added:
// its music lines first, then its text.
NewItem newItemOf(const lumebuild::PlannedItem& p, bool asStored = false);

struct AddResult {
    Int exitCode = 0;        // 0 added; -1 refused
    Str problem;             // for the message box when refused
    int textFloppy = 0;      // where the item went
    Int title = 0;           // its title record
    Int firstAlternate = 0;  // its first alternate-subject record
    bool newFloppy = false;  // a TEXT floppy was made for it
    bool busy = false;       // refused because another program holds the group or a file of it
    bool saved() const { return exitCode == 0 && problem.empty(); }
};

// What is wrong with the item before anything is written: an empty main subject or title, a
// line wider than the text field, a reference that is not a packed reference, a tune the
// player could not play (lib/tune_lines.h), more records than a TEXT floppy can hold. Empty
// when it can be added.
Str newItemProblem(const SharedBlock& b, const NewItem& item);
// Every such fault of the item, in that order (a text line too wide named by its number), so
// that a batch of items is reported whole in one run. Empty when it can be added.
std::vector<Str> newItemProblems(const SharedBlock& b, const NewItem& item);

// The records the item takes in the text file and in the key-extension file.
struct ItemSize {
    int textRecords = 0, extRecords = 0, pendingEntries = 0;
};
ItemSize newItemSize(const SharedBlock& b, const NewItem& item);

// The TEXT floppy that takes the item (0 when a new one must be made), from the headers of
// the group's TEXT floppy files, looked at in floppy number order up to the first with room.
// `lastFloppy` comes back as the highest TEXT floppy looked at: the highest there is when none
// has room.
int textFloppyWithRoom(SharedBlock& b, const NewItem& item, int& lastFloppy);

// Loads the file-parameter table with the files an addition opens (the index's, the TEXT
// floppies' and the index floppy file), as a program does at its start.
void loadAddFileTable(SharedBlock& b);

// Adds the item. The file-parameter table must be loaded (the record lengths come from it).
// Files 2, 3 and 42 are opened for the chosen TEXT floppy and closed again at the end.
AddResult addItem(SharedBlock& b, const NewItem& item);

struct AddAllResult {
    std::vector<AddResult> added;  // where each item went, in order, once all are saved
    AddResult refused;             // why nothing was added (saved() when all were)
    std::size_t refusedItem = 0;   // the item that stopped the change
    bool saved() const { return refused.saved(); }
};

// Adds every item, all or nothing. Each item is checked (newItemProblem) before anything is
// written.
AddAllResult addItems(SharedBlock& b, const std::vector<NewItem>& items);

// An item saved whole over another, every field of it given anew (the main subject too, which
// the screen's Modify keeps): the old item kept in the recycle file as "Modified" and its keys
// removed, the new one written in the old one's records from its title record on (more taken
// as needed, those left over marked deleted for the maintenance to free) with its keys
// pending, as one change. The item keeps its id. Only when its TEXT floppy has no room for the
// records it adds is it moved: the old one deleted as a Delete deletes it, the new one added
// where an addition puts it, with an id of its own. The result says where it is
// (`textFloppy`, `title`). `old` needs the TEXT floppy, title and first alternate-subject
// record; `openIndex` opens an INDEX floppy's index for the removal of the old keys.
AddResult replaceItem(SharedBlock& b, const ItemEdit& old, const NewItem& item, const OpenIndex& openIndex);

// The files of TEXT floppy n as an addition opens them: its text file as file 2, its
// key-extension file as 3 and its drive's pending-changes index as 42, read-only (a change
// opens them for writing), the last two made empty when missing. Empty, or why not. Closed
// again with closeFloppyForChange, which also drops the record images they left.
Str openFloppyForChange(SharedBlock& b, int n);
void closeFloppyForChange();

}  // namespace lume::store
