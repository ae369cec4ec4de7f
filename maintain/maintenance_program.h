// The index maintenance program KTX110: started by the search program after it saved changes
// or while an INDEX floppy waits to be split (or by name, or as "KTX110 --batch [GROUP]" from a
// script), it merges the pending-changes indexes into the index, splits full INDEX floppies,
// gives the records of deleted items back to their free lists, shows what it did and hands
// back to the menu program with the session intact.
//
// The program is a loop over steps, as the other programs of the suite; the work itself is
// the writing layer's (lib/store/index_maintenance.h).
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/store/index_maintenance.h"

namespace lume::ktx110 {

enum class Step {
    StartUp,   // the screen, the group opened
    Work,      // the maintenance, with its stages and progress on screen
    Summary,   // what was done, or why nothing was
    HandOver,  // back to KTX000
    End,
};

struct MaintenanceState {
    store::MaintenanceReport report;
    int stageRow = 0;       // the row the next stage line goes to
    Str program;            // the program handed over to
    int exitCode = 0;
};

// Screen rows.
inline constexpr int kGroupRow = 3, kFirstStageRow = 5, kLastStageRow = 14, kProgressRow = 16;
inline constexpr int kFirstSummaryRow = 18;

int runMaintenanceProgram(SharedBlock& b, const std::vector<std::string>& notices = {});
int runSteps(SharedBlock& b, MaintenanceState& s, Step step);

Step startUp(SharedBlock& b, MaintenanceState& s);
Step work(SharedBlock& b, MaintenanceState& s);
Step summary(SharedBlock& b, MaintenanceState& s);
Step handOver(SharedBlock& b, MaintenanceState& s);


}  // namespace lume::ktx110
