// Delete of the action menu: the question, then the item handed to the writer that marks its
// index entries and records deleted, and the record area emptied behind it.
#include "lib/cursor.h"
#include "lib/messages.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

const MenuItem kDeleteYes{"Yes", "Delete this item and every index entry that finds it"};
const MenuItem kDeleteNo{"No", "Keep this item as it is"};

// The record area as the criteria entry leaves it, with no marker waiting.
void emptyRecordArea(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    ClearMessageLines(b);
    showAt(b, 601, Str(6, ' '), "023000002");
    showAt(b, 649, Str(6, ' '), "023000002");
    showAt(b, moreTextMarkerAt(b), Str(6, '\xCD'), "023");
    v.moreAlts = v.moreRefs = v.moreText = false;
    v.areaMain = v.areaAlts = v.areaRefs = v.areaText = true;
    blankShownAreas(b, s);
    // The title of an item that is gone would read as if it were still there.
    drawSeparator(b, "[Information]");
}

}  // namespace

void deleteRecord(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    for (;;) {
        modeWord(b, "Delete  ");
        const Str answer = askYesNo(b, 8, "Are you sure you want to delete this?  ", kDeleteYes, kDeleteNo);
        const Int code = b.zexit2;
        if (code == 1 || code == 5) {
            modeWord(b, "Search  ");
            return;
        }
        if (answer == "Y") break;
        if (answer == "N" || (code == 0 && b.zesc2 != 0)) {
            b.zexit2 = 0;
            return;
        }
    }
    textFloppyOpen(b, s, v.textFloppy);
    if (b.zexit2 != 0) return;
    fillItemEdit(b, s);
    const store::EditResult r = s.writers.remove(b, s.edit, editIndexOpen(b, s));
    if (!r.problem.empty()) {
        // Refused: nothing was changed, the record stays on screen with its whole menu.
        showMessage(b, r.problem);
        modeWord(b, "Search  ");
        b.zexit2 = 0;
        return;
    }
    if (r.exitCode != 0) {
        b.zexit2 = r.exitCode;
        return;
    }
    emptyRecordArea(b, s);
    // The way back: the item as it was waits in the group's recycle file.
    if (!r.keptIn.empty()) showMessage(b, "Deleted.  Kept in " + r.keptIn + ".");
    // The maintenance program then drops the deleted entries and frees the item's records.
    s.saving = true;
    v.restricted = true;
    modeWord(b, "Search  ");
    b.zexit2 = 0;
}

}  // namespace lume::ktx250
