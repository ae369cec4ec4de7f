// The menu program's steps in their order, as one loop.
#include "menu/menu_program.h"

#include "lib/messages.h"

namespace lume::ktx000 {

// Drives the program as a state machine: each step returns the next one, while b and s carry the
// data between them. It starts at LoadParameters and runs until a step returns End, then gives
// back s.exitCode, 0 unless a step set another. Notices wait for the first ItemArea, so that the
// menu is already drawn beneath them, and are shown once; a run that ends earlier shows none.
int runMenuProgram(SharedBlock& b, const std::vector<std::string>& notices) {
    MenuState s;
    bool noticesShown = notices.empty();
    Step step = Step::LoadParameters;
    while (step != Step::End) {
        switch (step) {
        case Step::LoadParameters: step = loadParameters(b, s); break;
        case Step::LoadGroup: step = loadGroup(b, s); break;
        case Step::FirstStart: step = firstStart(b, s); break;
        case Step::IndexTable: step = indexTable(b, s); break;
        case Step::MenuScreen: step = menuScreen(b, s); break;
        case Step::ItemArea:
            step = itemArea(b, s);
            if (!noticesShown) {
                for (const auto& n : notices) showMessageBoxes(b, n);
                noticesShown = true;
            }
            break;
        case Step::Select: step = select(b, s); break;
        case Step::Dispatch: step = dispatch(b, s); break;
        case Step::GroupChange: step = groupChange(b, s); break;
        case Step::Setup: step = setup(b, s); break;
        case Step::Leave: step = leave(b, s); break;
        case Step::HandOver: step = handOver(b, s); break;
        case Step::End: break;
        }
    }
    return s.exitCode;
}

}  // namespace lume::ktx000
