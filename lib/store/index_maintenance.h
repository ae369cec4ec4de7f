// The index maintenance that KTX110 runs after the search saved changes, or while an INDEX
// floppy waits to be split, callable without a screen (the program's --batch, the tests):
//
// - Merge: every entry of the pending-changes indexes (XRKEYS.TMP on the TEXT floppies'
//   drives) goes into the index of the INDEX floppy its first byte names, in key order, with
//   its pointers; entries marked deleted (-4) are taken out of every index; an entry that is
//   there twice (same key, same title record) stays once. The pending-changes indexes are left
//   empty; each floppy's record count (IXN1: records in its file, as the builder counts them)
//   is counted again, IXN2 becomes 0, IXLO / IXHI are its real lowest and highest key texts.
// - Split: a floppy whose index would take more than IXCAP bytes is cut into as many floppies
//   as it needs, only between different key texts, each within IXCAP; the floppies are then
//   numbered 1.. in key order and their files (on IXDR) rewritten or created.
// - Reclaim: the text and key-extension records of deleted items (status -4) that nothing
//   points at any more, and the key-extension records of subjects a Modify replaced (named by
//   their deleted entries), go back to the free lists of their TEXT floppy.
//
// Everything is one transaction (transaction.h) under the group's Writing lock: files are
// rewritten in place where they differ and cut to length, every byte journaled first, so a
// run cut off at any instant leaves the old state (pending entries still pending) for the next
// opener to roll back to, and a run again finishes the job. A run with nothing to do writes
// nothing. A file that cannot be trusted stops the run before anything is written, and the
// power-down flag PWRDN is left "Y" so that the menu offers the check-and-repair program.
#pragma once
#include <filesystem>
#include <functional>
#include <vector>

#include "lib/block.h"
#include "lib/store/index_maintenance_plan.h"

namespace lume::store {

// What the run is doing, for a screen: the stage ("Merging", "Splitting INDEX floppy 2",
// "Reclaiming TEXT floppy 3"), and how far long work has come.
struct MaintenanceWatch {
    std::function<void(const Str& stage)> stage;
    std::function<void(long done, long total)> progress;
};

enum class MaintenanceOutcome {
    Done,         // changes written
    NothingToDo,  // nothing pending, nothing to split or reclaim: nothing written
    Refused,      // another program holds the group or a file; nothing written
    Damaged,      // a file cannot be trusted; nothing written, PWRDN "Y"
};

struct MaintenanceReport {
    MaintenanceOutcome outcome = MaintenanceOutcome::NothingToDo;
    Str problem;            // Refused / Damaged: words for a message box, naming the file
    long merged = 0;        // pending entries put into the index
    long dropped = 0;       // entries marked deleted taken out (index and pending)
    long duplicates = 0;    // entries found twice, kept once
    int floppiesSplit = 0;  // INDEX floppies cut into several
    int indexFloppies = 0;  // INDEX floppies after the run
    long textReclaimed = 0, extReclaimed = 0;  // records given back to the free lists
    std::vector<Str> notes; // what the user should also know
    // The items the merged entries name (the only items the run can give an index entry they
    // had none of: a run takes out only entries already marked deleted).
    std::vector<maintenance::NamedItem> namedItems;
    // Every file the run opened for writing (Done and NothingToDo), as it was before: the only
    // files the run can have changed. Whether each was there, its size and time of change
    // (nanoseconds).
    struct FileBefore {
        std::filesystem::path path;
        bool existed = false;
        long long size = 0, changed = 0;
    };
    std::vector<FileBefore> filesBefore;
};

// The INDEX floppies a run reads: those its work reaches (the pending keys fall in them, or a
// deletion or a split needs the whole index; the others are looked through and left as they
// are), or every one. Both write the same bytes.
enum class IndexReach { Needed, EveryFloppy };

// Runs the maintenance on the block's group (GRABB, the widths, drives, IXCAP and the
// file-parameter table as the menu program loaded them). On Done the block's index floppy
// table is the one written, IXSPLIT 0 and the changed TEXT floppies list empty.
MaintenanceReport maintainIndex(SharedBlock& b, const MaintenanceWatch& watch = {}, IndexReach reach = IndexReach::Needed);

// Every INDEX floppy of the block's group looked at, nothing changed, and what was found
// noted beside them (index_floppy_note.h), so that the next run need not read them through:
// for a group just built.
void noteIndexFloppies(SharedBlock& b);

class Transaction;

// The index made again from the keys given (the repair's rebuild, from the items' chains),
// inside the caller's active transaction, which is neither committed nor rolled back here:
// the INDEX floppies of the table (one floppy when the table cannot be read) get exactly these
// keys, spread by the merge and split above; the pending-changes indexes are left empty; the
// table is written with its counts and ranges and loaded into the block. The old entries are
// not read. Empty, or why it could not be done (the caller rolls back).
Str rebuildIndex(SharedBlock& b, Transaction& t, std::vector<maintenance::PendingEntry> keys, MaintenanceReport& report,
                 const MaintenanceWatch& watch = {});

// What the last maintenance counted, in one line for the summary and the batch output.
Str reportLine(const MaintenanceReport& r);

}  // namespace lume::store
