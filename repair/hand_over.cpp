// Leaving the check-and-repair program: back to the menu program, which starts afresh with
// the session (the block, with the index floppy table as written) intact.
#include "lib/program.h"
#include "repair/repair_program.h"

namespace lume::ktx160 {

Step handOver(SharedBlock& b, RepairState& s) {
    s.program = b.PGDR + "KTX000";
    leaveFor(s.program, b);
    // Still here: the menu program could not be started.
    s.exitCode = 1;
    return Step::End;
}

}  // namespace lume::ktx160
