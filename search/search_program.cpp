// The search program's steps in their order, as one loop.
#include "search/search_program.h"

namespace lume::ktx250 {

// Each step returns its successor, so control always comes back to this loop. A step ends the
// program by returning End; the exit code is whatever the steps left in the state.
int runSteps(SharedBlock& b, SearchState& s, Step step) {
    while (step != Step::End) {
        switch (step) {
        case Step::StartUp: step = startUp(b, s); break;
        case Step::Entry: step = entrySetUp(b, s); break;
        case Step::Subject: step = subjectField(b, s); break;
        case Step::Scripture: step = scriptureField(b, s); break;
        case Step::TextWord: step = textWordField(b, s); break;
        case Step::AllNew: step = allNewField(b, s); break;
        case Step::Search: step = searchStart(b, s); break;
        case Step::Scan: step = scan(b, s); break;
        case Step::Display: step = display(b, s); break;
        case Step::HandOver: step = handOver(b, s); break;
        case Step::End: break;
        }
    }
    return s.exitCode;
}

int runSearchProgram(SharedBlock& b, const std::vector<std::string>& notices) {
    SearchState s;
    // Start-up is run here and not as a step, so that the notices appear after it and before the
    // first entry; the step it returns is not used.
    startUp(b, s);
    for (const auto& n : notices) showMessage(b, n);
    return runSteps(b, s, Step::Entry);
}

}  // namespace lume::ktx250
