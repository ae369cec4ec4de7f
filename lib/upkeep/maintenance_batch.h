// The index maintenance of a group without a screen: what KTX110 --batch and lumen maintain
// run, and the work the maintenance program's screen shows (the index merged, then the word
// index brought up to date).
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/store/index_maintenance.h"

namespace lume::upkeep {

// The group named (or the default group of KTXFLT, else XR) loaded into the block as the menu
// program's start-up loads it, the maintenance run, its outcome printed on `out` one line at a
// time. The exit status: 0 done or nothing to do, 1 refused, 2 damaged, 3 the group could not
// be loaded.
int runMaintenanceBatch(SharedBlock& b, const Str& group, std::vector<std::string>& out);

// The group's configuration, drive map and file-parameter table into the block, without a
// screen. Empty, or why the group cannot be used.
Str loadGroupForMaintenance(SharedBlock& b, const Str& abbreviation);

// The index maintenance of the loaded group, then its word index, if it has one, brought up to
// date (lib/words/word_index.h): what the screen and the batch run both do. The word index is
// derived: whatever becomes of it is one more note of the report, never the run's outcome.
store::MaintenanceReport maintainGroup(SharedBlock& b, const store::MaintenanceWatch& watch = {});

// The INDEX floppies of the group noted beside them as they are (store::noteIndexFloppies), for a
// group just built: the first maintenance after the build then reads only the floppies its
// keys reach. Derived: a group whose floppies cannot be noted is left without a note.
void noteIndexFloppiesOf(const Str& group);

}  // namespace lume::upkeep
