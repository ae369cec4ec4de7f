// KTX160 --check | --repair [GROUP] and lumen check: the check (and the repair) without the
// screen.
#include "lib/upkeep/check_batch.h"

#include <filesystem>

#include "lib/group_load.h"
#include "lib/program.h"
#include "lib/store/group_check.h"
#include "lib/store/group_repair.h"

namespace lume::upkeep {

const std::vector<Str>& checkWantedFiles() {
    static const std::vector<Str> w = {"XRREFR", "KTX000", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};
    return w;
}

namespace {

// The report written into the library home, its lines handed out.
int finish(SharedBlock& b, std::vector<Str>& lines, int status, std::vector<std::string>& out) {
    std::filesystem::path written;
    if (Str bad = store::writeCheckReport(b, lines, written); !bad.empty()) {
        lines.push_back(bad);
        if (status == 0) status = kDiskFailureStatus;
    } else {
        lines.push_back("The report is in " + written.filename().string() + ".");
    }
    for (const Str& l : lines) out.push_back(l);
    return status;
}

}  // namespace

int runCheckBatch(SharedBlock& b, bool repair, const Str& group, std::vector<std::string>& out) {
    const Str why = loadGroupWithoutMenu(b, group, checkWantedFiles());
    // A parameter file that cannot be read is for the check to name; anything else stops here.
    if (!why.empty() && b.RB15 == 0) {
        out.push_back(why);
        return 3;
    }
    if (!repair) {
        const store::GroupCheck c = store::checkGroup(b, false);
        std::vector<Str> lines = store::checkReportLines(c, b);
        return finish(b, lines, c.whole() ? 0 : 2, out);
    }
    // The repair's own first check is the report's: the group is read once more only when
    // the repair changed it.
    store::GroupCheck c;
    const store::RepairResult r = store::repairGroup(b, &c);
    if (!r.checked) c = store::checkGroup(b, false);
    std::vector<Str> lines = store::checkReportLines(c, b);
    lines.push_back("");
    for (const Str& l : store::repairReportLines(r)) lines.push_back(l);
    const store::GroupCheck again = r.untouched ? store::GroupCheck() : store::checkGroup(b, false);
    if (!again.whole()) {
        lines.push_back("Still wrong after the repair:");
        for (const store::GroupProblem& p : again.problems) lines.push_back("  " + store::problemLine(p));
    }
    return finish(b, lines, r.repaired && r.flagProblem.empty() && again.whole() ? 0 : 1, out);
}

}  // namespace lume::upkeep
