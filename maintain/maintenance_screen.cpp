// The maintenance program's screen: the title line with the group, one line per stage of the
// work, a progress line while files are written, and the summary.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/messages.h"
#include "lib/store/group_open.h"
#include "lib/text_helpers.h"
#include "lib/upkeep/maintenance_batch.h"
#include "maintain/maintenance_program.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lume::ktx110 {
namespace {

constexpr int kWidth = 78;  // the text of a row, columns 2 to 79

// A long text over the rows from `row` on, cut at blanks; returns the row after it.
int wrapped(SharedBlock& b, int row, const Str& text, int lastRow) {
    // A text of up to 78 characters takes one row as it is. A longer one is cut at the last blank
    // at or before index 78, so a word that ends exactly in the 78th column stays whole. What is
    // left once lastRow is filled is not shown.
    Str rest = text;
    while (!rest.empty() && row <= lastRow) {
        std::size_t cut = rest.size() <= static_cast<std::size_t>(kWidth) ? rest.size() : rest.rfind(' ', kWidth);
        // With no blank to cut at, or one only at the very start, the row is filled to its full
        // width; a cut of 0 would use up a row with nothing on it.
        if (cut == Str::npos || cut == 0) cut = std::min<std::size_t>(rest.size(), kWidth);
        showRow(b, row++, rest.substr(0, cut), "023000004");
        rest = TrimField(rest.substr(cut));
    }
    return row;
}

}  // namespace

// When the group cannot be opened, the reason goes into s.report as a Refused outcome, so summary
// shows it like a refusal by the maintenance itself and the work step is skipped.
Step startUp(SharedBlock& b, MaintenanceState& s) {
    showAt(b, 101, "", "0030000A");  // a clear screen
    Str title = "Index Maintenance";
    X9300(b, title);
    showAt(b, 170, "[" + TrimRight(b.GRNAM) + "]", "023000004");
    b.GRLAST = b.GRABB;
    showRow(b, kGroupRow, "File Group " + TrimRight(b.GRNAM) + " (" + b.GRABB + "): the pending changes go into its index.",
            "02300000H");
    s.stageRow = kFirstStageRow;
    // Brought to the screen before the group is opened, so that the user sees it while the opening
    // runs.
    refreshScreen();
    if (Str why = store::openGroup(b); !why.empty()) {
        s.report = {};
        s.report.outcome = store::MaintenanceOutcome::Refused;
        s.report.problem = why;
        return Step::Summary;
    }
    return Step::Work;
}

// Hands the maintenance two callbacks that draw on the screen while it runs. The outcome is not
// judged here: it is kept in s.report for summary.
Step work(SharedBlock& b, MaintenanceState& s) {
    store::MaintenanceWatch watch;
    watch.stage = [&](const Str& stage) {
        showRow(b, s.stageRow, stage + "...");
        // The first ten stages take rows 5 to 14; from the eleventh on, each overwrites row 14,
        // which keeps them clear of the progress line on row 16.
        if (s.stageRow < kLastStageRow) ++s.stageRow;
        refreshScreen();
    };
    watch.progress = [&](long done, long total) {
        showRow(b, kProgressRow, "Writing: " + std::to_string(done) + " of " + Counted(total, "file", "files") + " done.",
                "02300000H");
        refreshScreen();
    };
    s.report = upkeep::maintainGroup(b, watch);
    return Step::Summary;
}

// Chooses the text by the outcome and goes on to the hand-over in each case. Only a damaged group
// sets exit code 1 here; a refusal leaves it as it was.
Step summary(SharedBlock& b, MaintenanceState& s) {
    const store::MaintenanceReport& r = s.report;
    int row = kFirstSummaryRow;
    Str message;
    switch (r.outcome) {
    case store::MaintenanceOutcome::NothingToDo:
        for (const Str& n : r.notes) row = wrapped(b, row, n, 24);
        showAt(b, 2401, PadRight(" Nothing to do: no pending changes, no full INDEX floppy.", 78), "023000004");
        refreshScreen();
        // With nothing done there is no closing message through X1900, as the other outcomes have.
        return Step::HandOver;
    case store::MaintenanceOutcome::Done:
        showRow(b, row++, Counted(r.merged, "entry merged into the index", "entries merged into the index") + ".");
        showRow(b, row++, Counted(r.dropped, "deleted entry dropped", "deleted entries dropped") + ".");
        showRow(b, row++, Counted(r.floppiesSplit, "INDEX floppy split", "INDEX floppies split") + "; the index is on " +
                              Counted(r.indexFloppies, "INDEX floppy", "INDEX floppies") + ".");
        showRow(b, row++, Counted(r.textReclaimed + r.extReclaimed, "record", "records") + " of deleted items and replaced subjects reclaimed.");
        // The four counts took rows 18 to 21, so the notes have rows 22 to 24.
        for (const Str& n : r.notes) row = wrapped(b, row, n, 24);
        message = "Index maintenance done.";
        break;
    case store::MaintenanceOutcome::Refused:
        wrapped(b, row, r.problem, 24);
        message = "Nothing was changed.";
        break;
    case store::MaintenanceOutcome::Damaged:
        wrapped(b, row, r.problem, 24);
        message = "Nothing was changed: the group needs repair.";
        s.exitCode = 1;
        break;
    }
    refreshScreen();
    X1900(b, message);
    return Step::HandOver;
}

}  // namespace lume::ktx110
