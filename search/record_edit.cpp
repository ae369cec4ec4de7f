// Modify and the Extend-more menu of the action menu: the edit form run over the record on
// screen, the save question, and the change handed to the writers. A change that is not
// saved leaves the record on screen as it is stored.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/messages.h"
#include "lib/record_io.h"
#include "lib/text_helpers.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

const MenuItem kSaveYes{"Yes", "Store the changes shown on the screen"};
const MenuItem kSaveNo{"No", "Forget the changes; the item stays as it was"};

bool anyChange(const SearchState& s) {
    return s.edit.alternatesChanged || s.edit.referencesChanged || s.edit.textChanged;
}

// The record view as it was before the form, drawn again: what the user typed and did not
// save must not stand for the stored item, or a later save would take it for the values
// before editing and leave the index entries of the stored ones behind.
void restoreView(SharedBlock& b, SearchState& s, const RecordView& saved) {
    RecordView& v = s.view;
    const bool main = v.areaMain, alts = v.areaAlts, refs = v.areaRefs, text = v.areaText;
    v = saved;
    v.areaMain = v.areaMain || main;
    v.areaAlts = v.areaAlts || alts;
    v.areaRefs = v.areaRefs || refs;
    v.areaText = v.areaText || text;
    drawAlternates(b, s);
    drawReferences(b, s);
    v.titleDrawn = false;
    drawTextWindow(b, s);
}

// The page loaded again from a record, for the records a save has just written or added;
// the tune lines are those already held.
void reloadPage(SharedBlock& b, SearchState& s, Int from) {
    RecordView& v = s.view;
    if (from <= 0) return;
    // The title's forward link changes when lines are added after it (an item without text
    // gets its first lines): the first page is known by it.
    if (v.title > 0 && readTextRecord(b, v.title, 1001.0f)) v.lines[0].forward = recordValues().text.record.forward;
    const std::vector<Str> music = v.music;
    v.nextRecord = from;
    loadPage(b, s);
    v.music = music;
    drawMainSubject(b, s);
    drawTextWindow(b, s);
}

// The forward link of a record, 0 when it cannot be read.
Int forwardOf(SharedBlock& b, Int record) {
    if (record <= 0 || !readTextRecord(b, record, 1001.0f)) return 0;
    return recordValues().text.record.forward;
}

enum class Saved { Yes, Refused, GaveUp };

// Hands the edit state to a writer; on a refusal its reason is shown and nothing changed.
Saved save(SharedBlock& b, SearchState& s, const EditWriters::Save& writer) {
    fillItemEdit(b, s);
    const store::EditResult r = writer(b, s.edit, editIndexOpen(b, s));
    if (!r.problem.empty()) {
        showMessage(b, r.problem);
        b.zexit2 = 0;
        return Saved::Refused;
    }
    if (r.exitCode != 0) {
        b.zexit2 = r.exitCode;
        return Saved::GaveUp;
    }
    s.saving = true;
    RecordView& v = s.view;
    v.altShown = s.edit.alternateBatch;
    v.altPrevious = s.edit.previousBatch;
    v.lastText = s.edit.lastText;
    b.zexit2 = 0;
    return Saved::Yes;
}

// The files of the TEXT floppy opened again after a save: its capacity is tested anew.
bool reopenText(SharedBlock& b, SearchState& s) {
    textFloppyOpen(b, s, s.view.textFloppy);
    return b.zexit2 == 0;
}

void keepValuesBefore(SearchState& s) {
    const RecordView& v = s.view;
    store::ItemEdit& e = s.edit;
    for (std::size_t i = 1; i <= kAlternateLines; ++i) {
        e.alternatesBefore[i] = v.alternates[i];
        e.referencesBefore[i] = v.references[i];
    }
    for (std::size_t n = 0; n <= kTextLines; ++n) e.linesBefore[n] = v.lines[n].text;
}

void clearChangeFlags(SearchState& s) { s.edit.alternatesChanged = s.edit.referencesChanged = s.edit.textChanged = false; }

// Leaving the record from the Extend-more menu.
bool leaveWith(SharedBlock& b, SearchState& s, Int code) {
    modeWord(b, "Wait    ");
    closeTextFiles(s);
    leaveRecord(s);
    b.zexit2 = code;
    return true;
}

}  // namespace

Str askYesNo(SharedBlock& b, int menu, const Str& prompt, const MenuItem& yes, const MenuItem& no) {
    drawMenu(b, menu, prompt, {yes, no});
    b.MSGP = 4;
    b.zmexit = 0;
    const int chosen = menuChoice(b);
    return chosen > 0 ? hotLetter(b.ITEM[static_cast<std::size_t>(chosen)]) : Str();
}

store::OpenIndex editIndexOpen(SharedBlock& b, SearchState& s) {
    return [&b, &s](int n) {
        s.files.indexFloppy = n;
        read::indexOpen(b, s.files);
        return b.zexit2;
    };
}

void fillItemEdit(SharedBlock& b, SearchState& s) {
    const RecordView& v = s.view;
    store::ItemEdit& e = s.edit;
    const int K = keyWidth(b);
    e.textFloppy = v.textFloppy;
    e.title = v.title;
    e.firstAlternate = v.firstAlt;
    e.alternateBatch = v.altShown;
    e.previousBatch = v.altPrevious;
    e.firstReference = v.firstRef;
    // On the first page the writer starts at the title, so that a changed title is written
    // with the lines that follow it.
    e.pageStart = e.operation == store::EditOperation::Modify && onFirstPage(b, v) ? v.title : v.lines[1].record;
    if (e.pageStart <= 0) e.pageStart = v.title;
    e.lastText = v.lastText;
    for (std::size_t i = 1; i <= kAlternateLines; ++i) {
        e.alternates[i] = v.alternates[i];
        e.references[i] = v.references[i];
        e.alternateFloppy[i] = indexFloppyOf(b, PadRight(v.alternates[i], K).substr(0, static_cast<std::size_t>(K)));
    }
    for (std::size_t n = 0; n <= kTextLines; ++n) e.lines[n] = v.lines[n].text;
}

void modifyRecord(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    modeWord(b, "Modify  ");
    s.edit.operation = store::EditOperation::Modify;
    textFloppyOpen(b, s, v.textFloppy);
    if (b.zexit2 != 0) return;
    if (s.files.textFull) {
        showMessage(b, "TEXT floppy is full.  Unable to modify.");
        b.zexit2 = 0;
        return;
    }
    keepValuesBefore(s);
    cursorOn(b);
    const RecordView saved = v;
    const bool firstPage = onFirstPage(b, v);
    for (;;) {
        const FormEnd end = editForm(b, s, FormGroup::Alternates, firstPage);
        if (end.code != 0 && end.code != 4) {
            restoreView(b, s, saved);
            b.zexit2 = end.code;
            return;
        }
        if (!anyChange(s)) {
            restoreView(b, s, saved);
            b.zexit2 = 0;
            return;
        }
        ClearMessageLines(b);
        for (;;) {
            const Str answer = askYesNo(b, 1, "Save Changes?  ", kSaveYes, kSaveNo);
            const Int code = b.zexit2;
            if (code == 1 || code == 5) {
                restoreView(b, s, saved);
                b.zexit2 = code;
                return;
            }
            if (code == 2) break;  // the whole form again
            if (answer == "Y") {
                const bool text = s.edit.textChanged;
                const Saved done = save(b, s, s.writers.modify);
                if (done != Saved::Yes) {
                    const Int after = b.zexit2;
                    restoreView(b, s, saved);
                    b.zexit2 = after;
                    return;
                }
                if (text) {
                    if (!reopenText(b, s)) return;
                    reloadPage(b, s, v.lines[1].record > 0 ? v.lines[1].record : forwardOf(b, v.title));
                }
                b.zexit2 = 0;
                return;
            }
            if (answer == "N" || code == 3 || code == 4 || (code == 0 && b.zesc2 != 0)) {
                restoreView(b, s, saved);
                b.zexit2 = 0;
                return;
            }
        }
        clearChangeFlags(s);
    }
}

bool extendMoreMenu(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    const std::vector<MenuItem> items = {
        {"Alt Subjects", "Add more alternate subjects                   "},
        {"Scripture", "Add more Scripture references                 "},
        {"Text", "Add more pages of text                        "},
        {"Nothing", "Don't add anything else                       "},
    };
    for (;;) {
        drawUpperMarkers(b, s);
        drawMoreText(b, s);
        cursorOn(b);
        ClearMessageLines(b);
        drawMenu(b, 2, "Extend More:  ", items);
        b.MSGP = 4;
        b.zmexit = 0;
        const int chosen = menuChoice(b);
        const Int code = b.zexit2;
        if (code == 0 && b.zesc2 != 0) continue;
        ClearMessageLines(b);
        if (code == 1 || code == 5) return leaveWith(b, s, code);
        if (code != 0 || chosen == 0) continue;
        const Str letter = hotLetter(b.ITEM[static_cast<std::size_t>(chosen)]);
        if (letter == "N") {
            b.zexit2 = 0;
            return false;
        }
        if (letter != "A" && letter != "S" && letter != "T") continue;

        clearChangeFlags(s);
        cursorOn(b);
        modeWord(b, "Extend  ");
        textFloppyOpen(b, s, v.textFloppy);
        if (b.zexit2 == 1) return leaveWith(b, s, 1);
        if (b.zexit2 != 0) continue;
        const bool waiting = (letter == "A" && v.moreAlts) || (letter == "S" && v.moreRefs) || (letter == "T" && v.moreText);
        if (waiting) {
            showMessage(b, "Cannot extend until last page displayed.");
            const Int after = b.zexit2;
            if (after == 1 || after == 5 || b.zesc2 != 0) return leaveWith(b, s, after);
            if (after == 2 || after == 3 || after == 4) continue;
            // To page on to the end; the Display-more menu comes back to the action menu.
            v.displayMoreLeft = false;
            return displayMoreMenu(b, s);
        }
        s.edit.operation = store::EditOperation::Extend;
        if (s.files.textFull) {
            showMessage(b, "TEXT floppy is full.  Unable to extend.");
            continue;
        }
        // An extension adds to what is stored: nothing comes before it.
        for (Str& a : s.edit.alternatesBefore) a.clear();
        for (Str& r : s.edit.referencesBefore) r.clear();
        for (Str& l : s.edit.linesBefore) l.clear();
        s.edit.linesBefore[0] = v.lines[0].text;
        const RecordView saved = v;
        const Int oldLast = v.lastText;
        const FormGroup group = letter == "A" ? FormGroup::Alternates : letter == "S" ? FormGroup::References : FormGroup::Text;
        const FormEnd end = editForm(b, s, group);
        if (end.esc) {
            restoreView(b, s, saved);
            b.zexit2 = 0;
            return false;
        }
        if (end.code != 0 && end.code != 4) {
            restoreView(b, s, saved);
            return leaveWith(b, s, end.code);
        }
        if (!anyChange(s)) {
            restoreView(b, s, saved);
            b.zexit2 = 0;
            return false;
        }
        ClearMessageLines(b);
        for (;;) {
            const Str answer = askYesNo(b, 5, "Save Changes?  ", kSaveYes, kSaveNo);
            const Int after = b.zexit2;
            if (after == 1 || after == 5) {
                restoreView(b, s, saved);
                return leaveWith(b, s, after);
            }
            if (answer == "Y") break;
            if (answer == "N" || after == 2 || (after == 0 && b.zesc2 != 0)) {
                restoreView(b, s, saved);
                b.zexit2 = 0;
                return false;
            }
        }
        const bool text = s.edit.textChanged;
        const Saved done = save(b, s, s.writers.extend);
        if (done == Saved::GaveUp) {
            restoreView(b, s, saved);
            return leaveWith(b, s, b.zexit2);
        }
        if (done == Saved::Refused) {
            restoreView(b, s, saved);
            continue;
        }
        if (group == FormGroup::Alternates) v.altRecord = v.altShown;
        if (!reopenText(b, s)) return leaveWith(b, s, b.zexit2);
        // The new lines follow what was the end of the text.
        if (text) reloadPage(b, s, forwardOf(b, oldLast));
    }
}

}  // namespace lume::ktx250
