// The check-and-repair program's steps in their order, as one loop.
#include "lib/messages.h"
#include "repair/repair_program.h"

namespace lume::ktx160 {

// Each step works on the shared block and the repair state and returns the step to run next, until
// End leaves the exit code as the result.
int runSteps(SharedBlock& b, RepairState& s, Step step) {
    while (step != Step::End) {
        switch (step) {
        case Step::StartUp: step = startUp(b, s); break;
        case Step::Check: step = check(b, s); break;
        case Step::Report: step = report(b, s); break;
        case Step::Question: step = question(b, s); break;
        case Step::Repair: step = repair(b, s); break;
        case Step::HandOver: step = handOver(b, s); break;
        case Step::End: break;
        }
    }
    return s.exitCode;
}

// Start-up runs here, outside the loop, so that the notices come after it and before the step it
// chose; if it returns End, they still appear.
int runRepairProgram(SharedBlock& b, const std::vector<std::string>& notices) {
    RepairState s;
    Step step = startUp(b, s);
    for (const auto& n : notices) showMessageBoxes(b, n);
    return runSteps(b, s, step);
}

}  // namespace lume::ktx160
