// The maintenance program's steps in their order, as one loop.
#include "maintain/maintenance_program.h"

#include "lib/messages.h"

namespace lume::ktx110 {

// Each step returns its successor, so the order lives in the steps and not here.
int runSteps(SharedBlock& b, MaintenanceState& s, Step step) {
    while (step != Step::End) {
        switch (step) {
        case Step::StartUp: step = startUp(b, s); break;
        case Step::Work: step = work(b, s); break;
        case Step::Summary: step = summary(b, s); break;
        case Step::HandOver: step = handOver(b, s); break;
        case Step::End: break;
        }
    }
    return s.exitCode;
}

int runMaintenanceProgram(SharedBlock& b, const std::vector<std::string>& notices) {
    MaintenanceState s;
    // Start-up runs ahead of the loop so that the notices come up on its cleared screen; the loop
    // then begins at the step it returned, Work or Summary.
    Step step = startUp(b, s);
    for (const auto& n : notices) showMessageBoxes(b, n);
    return runSteps(b, s, step);
}

}  // namespace lume::ktx110
