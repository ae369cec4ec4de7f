// KTX110 --batch [GROUP] and lumen maintain: the maintenance without the screen.
#include "lib/upkeep/maintenance_batch.h"

#include "lib/store/group_open.h"

namespace lume::upkeep {

// The item requests' maintain() drops these lines on status 0 and joins them into its note on any
// other, so 0 must mean that the index needs nothing more.
int runMaintenanceBatch(SharedBlock& b, const Str& group, std::vector<std::string>& out) {
    if (Str why = loadGroupForMaintenance(b, group); !why.empty()) {
        out.push_back(why);
        return 3;
    }
    // Needs the block loaded above; a failure here gives 1, as a refusal does, since 3 is kept for
    // loading.
    if (Str why = store::openGroup(b); !why.empty()) {
        out.push_back(why);
        return 1;
    }
    const store::MaintenanceReport r = maintainGroup(b);
    switch (r.outcome) {
    case store::MaintenanceOutcome::NothingToDo:
        out.push_back(b.GRABB + ": nothing to do.");
        // Notes can come even here, because maintainGroup updates the word index after this
        // outcome too.
        for (const Str& n : r.notes) out.push_back(b.GRABB + ": " + n);
        return 0;
    case store::MaintenanceOutcome::Done:
        out.push_back(b.GRABB + ": " + store::reportLine(r));
        for (const Str& n : r.notes) out.push_back(b.GRABB + ": " + n);
        return 0;
    case store::MaintenanceOutcome::Refused:
        out.push_back(b.GRABB + ": nothing was changed: " + r.problem);
        return 1;
    case store::MaintenanceOutcome::Damaged:
        out.push_back(b.GRABB + ": nothing was changed: " + r.problem);
        return 2;
    }
    return 1;
}

}  // namespace lume::upkeep
