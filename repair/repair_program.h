// The check-and-repair program KTX160: started by the menu program when the user does not
// ignore a power-down condition (or by name, or as "KTX160 --check|--repair [GROUP]" from a
// script). It checks the whole group without changing anything, shows what it checked and
// every problem (paged), writes the same report into the group's folder (XRCHECK.TXT), and
// asks "Repair the File Group now? [Y/N]". Y repairs it (lib/store/group_repair.h) and hands
// back to the menu program with the power-down flag down; N hands back with nothing changed,
// so that the question comes again at the next start.
//
// The program is a loop over steps, as the other programs of the suite; the work is the
// writing layer's.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/store/group_check.h"
#include "lib/store/group_repair.h"

namespace lume::ktx160 {

enum class Step {
    StartUp,   // the title line and the group
    Check,     // the check, and the report written
    Report,    // the report on screen, a page at a time
    Question,  // "Repair the File Group now? [Y/N]"
    Repair,    // the repair, and what it did
    HandOver,  // back to KTX000
    End,
};

struct RepairState {
    store::GroupCheck check;
    store::RepairResult result;
    std::vector<Str> lines;  // the report
    Str reportFile;          // where it was written ("" when it could not be)
    Str program;             // the program handed over to
    int exitCode = 0;
};

// Screen rows: the report from row 3 to row 22, its page line at row 23.
inline constexpr int kFirstReportRow = 3, kLastReportRow = 22, kPageRow = 23;
inline constexpr int kReportRows = kLastReportRow - kFirstReportRow + 1;

int runRepairProgram(SharedBlock& b, const std::vector<std::string>& notices = {});
int runSteps(SharedBlock& b, RepairState& s, Step step);

Step startUp(SharedBlock& b, RepairState& s);
Step check(SharedBlock& b, RepairState& s);
Step report(SharedBlock& b, RepairState& s);
Step question(SharedBlock& b, RepairState& s);
Step repair(SharedBlock& b, RepairState& s);
Step handOver(SharedBlock& b, RepairState& s);

}  // namespace lume::ktx160
