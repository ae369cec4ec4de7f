// Leaving the search program: it always hands over, to KTX110 when a change was saved or an
// index split is pending, otherwise to the program the user picks from the hand-over list.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/file_params.h"
#include "lib/lowlevel.h"
#include "lib/menubar.h"
#include "lib/messages.h"
#include "lib/program.h"
#include "platform/files/file_table.h"
#include "platform/platform.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

bool programThere(SharedBlock& b, const Str& drive, const Str& file) {
    Str prefix = drive, name = file, full;
    Int found = 0, colon = 0;
    X4500(b, prefix, name, found, full, colon);
    return found == 0;
}

// The program the user goes on to; empty when the menu was left without a choice.
Str chooseProgram(SharedBlock& b) {
    if (b.N2 < 1) return "KTX000";  // no list to offer: back to the menu program
    const int n = std::min<int>(b.N2, 10);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        b.ITEM[k] = b.PROG2[k];
        b.CH[k] = b.CH2[k];
        b.DESCR[k] = b.DESCR2[k];
        b.ROW[k] = b.ROW2[k];
        b.COL[k] = b.COL2[k];
    }
    b.MENU = 1;
    b.PRCH = "Selection:  ";
    b.PMAX = static_cast<Int>(n);
    X2650(b);
    b.MSGP = 4;
    b.zmexit = 0;
    const int chosen = menuChoice(b);
    if (chosen < 1) return "";
    Str name = b.CH[static_cast<std::size_t>(chosen)];
    UPS(name);
    return name;
}

// The message box's answer that gives up waiting for a program disk.
bool gaveUp(const SharedBlock& b) { return b.zexit2 == 1 || b.zexit2 == 5; }

}  // namespace

Step handOver(SharedBlock& b, SearchState& s) {
    // Given up waiting for KTX110: the changes stay in the pending-changes index, and the user
    // goes on through the hand-over list (else there would be no way out of the program).
    bool maintenanceGivenUp = false;
    for (;;) {
        cursorOn(b);
        if ((s.saving || b.IXSPLIT != 0) && !maintenanceGivenUp) {
            criteriaPanel(b);
            if (!programThere(b, b.PGDR, "KTX110.EXE")) {
                ClearMessageLines(b);
                modeWord(b, "Message ");
                showMessage(b, "Place PROGRAM disk with KTX110 in drive " + b.PGDR + ".");
                modeWord(b, Str(8, ' '));
                maintenanceGivenUp = gaveUp(b);
                continue;
            }
            s.program = b.PGDR + "KTX110";
            modeWord(b, "Wait    ");
            break;
        }
        const Str name = chooseProgram(b);
        if (name.empty()) continue;
        bool there = true;
        while (!(there = programThere(b, b.PGDR, name + ".EXE"))) {
            modeWord(b, "Message ");
            showMessage(b, "Please place PROGRAM disk with " + name + ".EXE" + " in drive " + b.PGDR + ".");
            if (gaveUp(b)) break;
        }
        if (!there) continue;
        modeWord(b, "Wait    ");
        s.program = b.PGDR + name;
        break;
    }

    for (;;) {
        if (FileTable* files = platform().files) files->closeAll();
        s.files.openTextFloppy = 0;
        const Str file = s.program.find(".EXE") == Str::npos ? s.program + ".EXE" : s.program;
        if (programThere(b, "", file)) break;
        X2100(b, s.program);
    }
    const std::string why = handOverTo(s.program, b);
    // Still here: the program is there but could not be started. The search goes on.
    showMessage(b, why.substr(0, 52));
    b.zexit2 = 0;
    return Step::Entry;
}

}  // namespace lume::ktx250
