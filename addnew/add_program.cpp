// The add program's steps in their order, its start-up, the save question, the question for
// another item and the hand-over.
#include "addnew/add_program.h"

#include <algorithm>

#include "lib/cursor.h"
#include "lib/menubar.h"
#include "lib/messages.h"
#include "lib/program.h"
#include "lib/record_io.h"
#include "lib/store/group_open.h"
#include "lib/text_helpers.h"
#include "platform/console.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"

namespace lume::ktx300 {
namespace {

struct Choice {
    const char* name;
    const char* help;
};

// A Yes/No question on the menu bar: "Y", "N", or "" when it was left with Esc or an exit key.
Str askYesNo(SharedBlock& b, const Str& prompt, const Choice& yes, const Choice& no) {
    // The two choices go into slots 1 and 2, so b.SI comes back as 1 for yes and 2 for no.
    b.PRCH = prompt;
    b.MENU = 1;
    b.PMAX = 2;
    b.ITEM[1] = yes.name;
    b.DESCR[1] = yes.help;
    b.ITEM[2] = no.name;
    b.DESCR[2] = no.help;
    X2650(b);
    b.MSGP = 4;
    b.zmexit = 0;
    X2600(b);
    // The exit and Esc flags are tested along with the range of b.SI, so a choice merely
    // highlighted when the user left is not taken as an answer.
    if (b.zexit2 != 0 || b.zesc2 != 0 || b.SI < 1 || b.SI > 2) return "";
    return b.SI == 1 ? "Y" : "N";
}

void message(SharedBlock& b, const Str& text) { showMessageBoxes(b, text); }

}  // namespace

int runSteps(SharedBlock& b, AddState& s, Step step) {
    // Each step returns the one to run next, so a step repeats by returning itself and the loop
    // ends only on End.
    while (step != Step::End) {
        switch (step) {
        case Step::StartUp: step = startUp(b, s); break;
        case Step::Form: step = form(b, s); break;
        case Step::Save: step = save(b, s); break;
        case Step::Another: step = another(b, s); break;
        case Step::HandOver: step = handOver(b, s); break;
        case Step::End: break;
        }
    }
    return s.exitCode;
}

int runAddProgram(SharedBlock& b, const std::vector<std::string>& notices) {
    AddState s;
    // The notices wait until the group has been opened, and come before the form, whose first
    // drawing clears the screen. The step returned is passed on, so a failed opening still leads
    // to the hand-over.
    Step step = startUp(b, s);
    for (const auto& n : notices) message(b, n);
    return runSteps(b, s, step);
}

Step startUp(SharedBlock& b, AddState& s) {
    s.entry = {};
    s.field = 0;
    s.alternatePage = s.referencePage = s.linePage = 0;
    b.GRLAST = b.GRABB;
    store::loadAddFileTable(b);
    if (Str why = store::openGroup(b); !why.empty()) {
        showAt(b, 101, "", "0030000A");
        showMessageBoxes(b, why);
        return Step::HandOver;
    }
    return Step::Form;
}

Step save(SharedBlock& b, AddState& s) {
    const Str answer = askYesNo(b, "Save this item?  ", {"Yes", "Add the item shown on the screen to the File Group"},
                                {"No", "Forget the item; nothing is added"});
    // s.field and the entry are untouched, so the form resumes at the field it was left from.
    if (answer.empty()) return Step::Form;
    if (answer == "N") return Step::Another;
    const store::NewItem item = newItemOf(s.entry);
    if (Str why = store::newItemProblem(b, item); !why.empty()) {
        showMessageBoxes(b, why);
        s.field = 0;
        return Step::Form;
    }
    showAt(b, 2401, PadRight(" Saving the item...", 78), "023000004");
    refreshScreen();
    s.last = store::addItem(b, item);
    // A failed write keeps the typed item for another try and leaves s.saved as it was.
    if (!s.last.saved()) {
        showMessageBoxes(b, s.last.problem);
        return Step::Form;
    }
    // This count decides both the wording of the next question and which program handOver starts.
    ++s.saved;
    message(b, Str(s.last.newFloppy ? "New TEXT floppy" : "Added to TEXT floppy") + numberText(s.last.textFloppy) +
                   (s.last.newFloppy ? " made; the item is on it." : "."));
    return Step::Another;
}

Step another(SharedBlock& b, AddState& s) {
    const Str answer = askYesNo(b, "Add another item?  ", {"Yes", "Type a new item"},
                                {"No", s.saved > 0 ? "Leave; the new items go into the index at once"
                                                   : "Leave and go back to the menu"});
    if (answer == "Y") {
        // The page numbers must be reset with the lists they index: with alternatePage still 2,
        // drawing the first alternate field would ask for index 2 * 3 + 0 = 6 and grow the empty
        // list to seven entries.
        s.entry = {};
        s.field = 0;
        s.alternatePage = s.referencePage = s.linePage = 0;
        return Step::Form;
    }
    // Exit code 5 counts as No; Esc or another exit key asks the question again.
    return answer == "N" || b.zexit2 == 5 ? Step::HandOver : Step::Another;
}

// Also reached when the group could not be opened; s.saved is then 0 and the menu program is
// chosen.
Step handOver(SharedBlock& b, AddState& s) {
    // After a save the index maintenance merges the new keys; it hands back to the menu.
    s.program = b.PGDR + (s.saved > 0 ? "KTX110" : "KTX000");
    leaveFor(s.program, b);
    s.exitCode = 1;
    return Step::End;
}

}  // namespace lume::ktx300
