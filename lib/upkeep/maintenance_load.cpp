// The group as the menu program's start-up loads it, for a run without the menu before it
// (the batch mode). The index floppy table is not needed: the maintenance reads it from its
// file.
#include "lib/group_load.h"
#include "lib/upkeep/maintenance_batch.h"

namespace lume::upkeep {

Str loadGroupForMaintenance(SharedBlock& b, const Str& abbreviation) {
    return loadGroupWithoutMenu(b, abbreviation, {"XRREFR", "XRCDKY", "XRTEXT", "XRKEXT", "XRKEYS"});
}

}  // namespace lume::upkeep
