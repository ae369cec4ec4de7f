// Leaving the check-and-repair program: back to the menu program, which starts afresh with
// the session (the block, with the index floppy table as written) intact.
#include "lib/messages.h"
#include "lib/program.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "repair/repair_program.h"

namespace lume::ktx160 {

Step handOver(SharedBlock& b, RepairState& s) {
    if (FileTable* files = platform().files) files->closeAll();
    for (std::size_t i = 1; i <= 45; ++i) b.fo[i] = 0;
    s.program = b.PGDR + "KTX000";
    const std::string why = handOverTo(s.program, b);
    // Still here: the menu program could not be started.
    Str message = why.substr(0, 52);
    X1900(b, message);
    s.exitCode = 1;
    return Step::End;
}

}  // namespace lume::ktx160
