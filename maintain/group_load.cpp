// The group as the menu program's start-up loads it, for a run without the menu before it
// (the batch mode). The index floppy table is not needed: the maintenance reads it from its
// file.
#include "lib/group_load.h"
#include "maintain/maintenance_program.h"

namespace lume::ktx110 {

Str loadGroup(SharedBlock& b, const Str& abbreviation) {
    return loadGroupWithoutMenu(b, abbreviation, {"XRREFR", "XRCDKY", "XRTEXT", "XRKEXT", "XRKEYS"});
}

}  // namespace lume::ktx110
