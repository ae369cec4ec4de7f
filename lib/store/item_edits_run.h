// What the edit writers share while one Delete, Modify save or Extend save runs: its
// transaction, the files it may write, the block values to put back when it fails, and the
// record and index steps every writer is made of.
//
// Every step answers false when the change cannot go on: the result then says why (a problem
// for the message box, or the exit code the user gave up with), and the run's finish rolls
// everything back. No step goes on after a false.
#pragma once
#include <vector>

#include "lib/block.h"
#include "lib/record_formats.h"
#include "lib/store/item_edits.h"
#include "lib/store/transaction.h"

namespace lume::store::edits {

// File numbers of the TEXT floppy's files and of the index.

struct Run {
    // `outer`: the transaction of a change of many items the run is one step of. It is begun
    // by its owner, and neither committed nor rolled back here.
    Run(SharedBlock& block, const OpenIndex& open, Int textFloppy, Transaction* outer = nullptr);

    SharedBlock& b;
    const OpenIndex& openIndex;
    RecordWidths w;
    Int floppy;                // the item's TEXT floppy, as its text file's header names it
    Transaction own;
    Transaction& tx;           // own, or the outer one
    EditResult result;
    bool keyExtWritable = false;
    bool pendingWritable = false;
    int indexOpen = 0;         // the INDEX floppy open for writing as file 32 in this run

    // The block values a failed change puts back.
    Arr<Int, 30> IXN2{};
    Int CHGCNT = 0;
    Arr<Int, 50> CHGFLOP{};

    bool refuse(const Str& why);
    bool giveUp(Int code);

    // Begins the transaction (an outer one must be active already) and opens the TEXT floppy's files for writing (2 always; 3 and
    // 42 when the program has them open).
    bool start();
    // Commits, and notes the TEXT floppy as changed; on any failure rolls back and puts the
    // block's counters back. Inside an outer transaction nothing is committed or rolled back:
    // the counters are put back on a failure, and the owner ends the transaction.
    EditResult finish(bool noteFloppy);
};

// ---- records of files 2 and 3, through the record I/O routine ----

// Whether n names a record of the file that may hold a record of the item (2 .. its last).
bool inFile(Run& r, Int file, Int n);
// Reads text record n into `out`; refuses a number outside the file or a failed read.
bool readText(Run& r, Int n, Sng tag, TextRecord& out);
// Writes text record n. Its bytes beyond the layout stay as the file holds them; a record
// just allocated (`fresh`) is written over zeros.
bool writeText(Run& r, Int n, Sng tag, const TextRecord& rec, bool fresh = false);
// A new text record (free head first, else next new).
bool allocateText(Run& r, Int& n);
// Brings the program's header values of file 2 or 3 in step with the header on disk after
// allocations (the allocation wrote it back).
bool headerWritten(Run& r, Int file, Sng tag);

// The item's chain as the files hold it, walked with a bound. Refuses a damaged chain, or one
// that does not match the item on screen.
struct ItemChain {
    std::vector<ChainRecord> lines;       // the title record and the text and music lines
    std::vector<ChainRecord> alternates;  // from the first alternate-subject record
    std::vector<ChainRecord> references;  // from the first scripture-reference record
};
bool walkItem(Run& r, const ItemEdit& item, ItemChain& chain);

// ---- the index and the pending-changes index ----

// The INDEX floppy that holds, or should hold, a key (0: the table names none).
int indexFloppyOf(SharedBlock& b, const Str& keyText);
// A value whose index entry goes: its key text (K characters) and, where it is known, the
// key-extension link of its entry. Two long subjects of one item may share their first K
// characters; only the link tells their entries apart.
struct OldKey {
    Str text;
    Int link = -1;  // -1: any entry of the key will do
};
// Remove index entry, for each key text T: the entry of T for title record R on the item's
// TEXT floppy (the one with the key's link first, where it is given) gets pointer 1 = -4, in
// its INDEX floppy's index or else in the pending-changes index. Finding none is no failure.
// The keys are taken INDEX floppy by INDEX floppy, so that each diskette is asked for once: a
// floppy whose index this change wrote stays locked for writing until the end and cannot be
// opened again meanwhile.
bool removeEntries(Run& r, const std::vector<OldKey>& keys, Int R);
// Every entry of the pending-changes index for title record R of the item's TEXT floppy
// marked deleted.
bool removePendingEntries(Run& r, Int R);
// A new entry in the pending-changes index, and 1 more in the pending counter of its INDEX
// floppy.
bool insertPending(Run& r, int indexFloppy, const Str& keyText, Int title, Int firstAlternate, Int extension);

// ---- the writers ----

// The item as its files hold it now appended to the group's recycle file, under a line naming
// the change ("Deleted", "Modified", "Extended"); its name goes into the result.
bool keepOldItem(Run& r, const ItemEdit& item, const Str& change);

// Every index entry of the item's main subject, alternate subjects and references marked
// deleted, in the INDEX floppies' indexes and the pending-changes index.
bool removeItemKeys(Run& r, const ItemEdit& item, const ItemChain& chain);
// The records of the chain from the title record to its last reference record, in that order.
std::vector<Int> chainRecords(const ItemChain& chain);
// The whole item deleted (edits' Delete), the item as it was kept under `change`.
bool deleteWhole(Run& r, const ItemEdit& item, const Str& change);

bool writeAlternate(Run& r, ItemEdit& item, ItemChain& chain, int slot);
bool writeReference(Run& r, ItemEdit& item, ItemChain& chain, int slot, int indexFloppy);
bool writeTextLines(Run& r, ItemEdit& item, ItemChain& chain, int last);

}  // namespace lume::store::edits
