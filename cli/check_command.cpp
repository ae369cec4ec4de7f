// lumen check: the check (and the repair) of a group, as KTX160 --check|--repair makes it.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/upkeep/check_batch.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;

int runCheck(SharedBlock& b, const std::string& group, bool repair, std::ostream& out, std::ostream& err) {
    closeGroupFiles(b);
    if (Str why = groupNameProblem(group); !why.empty()) return loadFailed(why, err);
    std::vector<std::string> lines;
    const int status = upkeep::runCheckBatch(b, repair, group, lines);
    for (const std::string& l : lines) out << u8(l) << "\n";
    return status;
}

}  // namespace lume::cli
