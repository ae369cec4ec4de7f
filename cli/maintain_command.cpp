// lumen maintain: the index maintenance of a group, as KTX110 --batch makes it.
#include "cli/commands.h"

#include "cli/command_output.h"
#include "lib/upkeep/maintenance_batch.h"
#include "lib/words/group_files_open.h"

namespace lume::cli {
using namespace words;

int runMaintain(SharedBlock& b, const std::string& group, std::ostream& out, std::ostream& err) {
    closeGroupFiles(b);
    if (Str why = groupNameProblem(group); !why.empty()) return loadFailed(why, err);
    std::vector<std::string> lines;
    const int status = upkeep::runMaintenanceBatch(b, group, lines);
    for (const std::string& l : lines) (status == 0 ? out : err) << u8(l) << "\n";
    return status;
}

}  // namespace lume::cli
