// Leaving the maintenance program: back to the menu program, which starts afresh with the
// session (the block, with the index floppy table as written) intact.
#include "lib/program.h"
#include "maintain/maintenance_program.h"

namespace lume::ktx110 {

Step handOver(SharedBlock& b, MaintenanceState& s) {
    s.program = b.PGDR + "KTX000";
    leaveFor(s.program, b);
    // Still here: the menu program could not be started.
    s.exitCode = 1;
    return Step::End;
}

}  // namespace lume::ktx110
