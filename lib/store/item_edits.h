// The edit writers: what a Delete, a Modify save and an Extend save change in a TEXT floppy's
// files and in the index, each made as one transaction (transaction.h), so that a save given
// up at a prompt, refused or cut off by a crash leaves the item as it was.
//
// The search program fills an ItemEdit from the record on screen and the edit form, and has
// the item's TEXT floppy open (files 2 and 3, the pending-changes index as file 42). Index
// files are worked through X7000 as file 32; an INDEX floppy is opened by the program's own
// index open (with its diskette prompt), handed in as `openIndex`.
//
// - Remove index entry: the entry of a key for the item's title record gets pointer 1 = -4,
//   in the INDEX floppy's index, or else in the pending-changes index.
// - New keys go to the pending-changes index XRKEYS.TMP (INDEX floppy byte, key text, TEXT
//   floppy byte; pointers title, first alternate-subject record, first key-extension record)
//   and add 1 to IXN2 of their INDEX floppy.
// - Alternate subjects longer than K go on in key-extension records; references stay packed
//   in the reference records; text lines are rewritten in place, and lines added are linked
//   into the chain in both directions. New records follow the allocation rule (free head,
//   else next new) and every header is written back.
// - A deletion marks every record of the item's chain deleted (-4) and every index entry of
//   its subjects and references, in every reference record, deleted; nothing is left behind
//   that would find the deleted item.
//
// On success the TEXT floppy is noted in the changed TEXT floppies list (CHGCNT/CHGFLOP); the
// caller sets its saving flag. The list holds 50 floppies: a further one leaves CHGCNT at 50
// and sets CHGFLOP(0), which names no floppy, to -1 (the list is incomplete). On any failure
// nothing of the change stays, IXN2 included: a deletion given up at its second INDEX floppy
// is undone on the first as well. A chain that is damaged (a link to record 0 or below, past
// the end, or round in a loop) is refused before anything is written.
#pragma once
#include <array>
#include <functional>

#include "lib/block.h"

namespace lume::store {

inline constexpr int kEditSlots = 3;       // alternate subjects and references per batch
inline constexpr int kEditLines = 12;      // text lines of the window

enum class EditOperation { Modify = 1, Extend = 2 };

struct ItemEdit {
    EditOperation operation = EditOperation::Modify;
    Int textFloppy = 0;
    Int title = 0;            // the title record
    Int firstAlternate = 0;   // the index entry's second pointer
    Int alternateBatch = 0;   // the alternate-subject record the batch on screen came from
    Int previousBatch = 0;    // the alternate-subject record before it (0: none)
    Int firstReference = 0;   // the first reference record
    Int pageStart = 0;        // the record line 1 of the page came from; the title record
                              // when the page begins with the title and no line follows
    Int lastText = 0;         // the last record of the item's text (the title when none)

    // 1-based: element 0 is not used for subjects and references; line 0 is the title.
    std::array<Str, kEditSlots + 1> alternates{}, alternatesBefore{};
    std::array<Str, kEditSlots + 1> references{}, referencesBefore{};  // packed, 5 bytes or empty
    std::array<Str, kEditLines + 1> lines{}, linesBefore{};
    std::array<bool, kEditSlots + 1> alternateCleared{}, referenceCleared{};
    std::array<Int, kEditSlots + 1> alternateFloppy{};  // INDEX floppy of each new subject
    bool alternatesChanged = false, referencesChanged = false, textChanged = false;
    // Lines of the page that were music lines kept off the screen are stepped over; the
    // writer tells them by their marker and the block's CFOPT198.
};

// Opens INDEX floppy n's index as file 32 (with the diskette prompt); returns 0, or the exit
// code with which the user gave up (1 or 5).
using OpenIndex = std::function<Int(int indexFloppy)>;

struct EditResult {
    Int exitCode = 0;   // 0 saved; 1 or 5: the user gave up at a prompt; -1 refused (problem)
    Str problem;        // for the message box when refused: a lock held by another program,
                        // a damaged record, a full disk
    Str keptIn;         // saved: the recycle file the item as it was went to (XRDELETED.TXT)
    bool busy = false;  // refused because another program holds the group's Writing lock or
                        // one of the files the change writes: nothing was written
    bool saved() const { return exitCode == 0 && problem.empty(); }
};

// Delete: every index entry of the item's subjects and references marked deleted, every
// record of its chain given status -4.
EditResult deleteItem(SharedBlock& b, const ItemEdit& item, const OpenIndex& openIndex);
// The save of a modification / an extension. `item` is updated as the records are written
// (a new alternate-subject record becomes the batch, new text records the last text record)
// so that the record on screen stays described rightly.
EditResult saveModification(SharedBlock& b, ItemEdit& item, const OpenIndex& openIndex);
EditResult saveExtension(SharedBlock& b, ItemEdit& item, const OpenIndex& openIndex);

// The entries of each INDEX floppy in the pending-changes indexes of the group's TEXT floppy
// drives that are not marked deleted, counted into IXN2 (so that the split check sees the
// truth after a hand-over, a restart or a crash).
void countPendingEntries(SharedBlock& b);

}  // namespace lume::store
