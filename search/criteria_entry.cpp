// The criteria entry: subject, scripture reference, text word and All/New, visited in that
// order; exit keys move between them, start the search or leave the program, and Esc in the
// subject or scripture field opens the pick list.
#include "lib/cursor.h"
#include "lib/edit_keys.h"
#include "lib/file_numbers.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/read/floppy_files.h"
#include "lib/read/index_picks.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

const Str kSubjectPrompt = "Enter subject (partial or comma ok) then " + kReturnKey + " or <esc> for list";
const Str kScripturePrompt = "Enter Scripture (ch. & verse ok) then return or <esc> for list";
const Str kWordPrompt = "Enter word (phrase ok too) in text body to narrow the search";
const Str kModePrompt = "A'll = every one even if seen this session: N'ew = only new ones";
const Str kModeHint = "Press <Esc> to change, <Return> to search";
const Str kBlankNotice = "You have entered a space after the word - Press " + kReturnKey;
// What the keys do with typed text, under the prompt of each criterion, named from the group's
// own key table: Tab, Down and PgDn are the shipped keys of actions 18, 7 and 9, Ctrl-Y of 11.
Str fieldHelpText(const SharedBlock& b) {
    const Str text = "Enter takes what you typed; " + editKeyName(b, 18) + ", " + editKeyName(b, 7) + ", " +
                     editKeyName(b, 9) + " keep the old. " + editKeyName(b, 11) + ", Enter clears";
    return text.substr(0, 80);
}
const Str kNothingToSearch = "Give a subject or a scripture reference to search.";

bool allBlank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

void fieldHelp(SharedBlock& b) {
    const Str help = fieldHelpText(b);
    showAt(b, 2400 + CentreColumn(help), help, "02300000H");
}

// The value a criterion field gave back with Enter or Esc: none when it was emptied.
Str criterionValue(const SharedBlock& b, int len) {
    const Str v = fieldValue(b, len);
    return allBlank(v) ? Str() : v;
}

// A search needs a subject or a reference; without either, and without a word that the
// search would name, say so here rather than start it. Leaving the program always goes on.
Step toSearch(SharedBlock& b, SearchState& s) {
    const Criteria& c = s.criteria;
    if (b.zexit2 == 5 || !c.subject.empty() || !c.reference.empty() || !c.word.empty()) return Step::Search;
    modeWord(b, "Message ");
    showMessage(b, kNothingToSearch);
    return Step::Subject;
}

// The notice for a criterion that ends in a blank, and the wait for one key.
void blankNotice(SharedBlock& b) {
    showAt(b, 2401, PadRight(kBlankNotice, 78), "023000004");
    readAt(b, 2457, "", -1, "1034");
    ClearMessageLines(b);
}

}  // namespace

Step entrySetUp(SharedBlock& b, SearchState& s) {
    resetRunState(s);
    s.view.searchSeen.clear();
    cursorOn(b);
    for (Int f : {kTextFileNo, kKeyExtFileNo, kIndexFileNo, kPendingFileNo}) read::closeFloppyFile(f);
    s.files.openTextFloppy = 0;
    // The whole of each marker place: the "[" of a "[More]" at column 1 would stay otherwise.
    showAt(b, 601, Str(6, ' '), "02300000H");
    showAt(b, 649, Str(6, ' '), "02300000H");
    showAt(b, moreTextMarkerAt(b), Str(6, '\xCD'), "023");
    ClearMessageLines(b);
    blankShownAreas(b, s);
    drawSeparator(b, "[Information]");
    if (b.zexit2 == 5) return Step::HandOver;
    return Step::Subject;
}

Step subjectField(SharedBlock& b, SearchState& s) {
    const int K = keyWidth(b);
    Criteria& c = s.criteria;
    for (;;) {
        modeWord(b, "Input   ");
        ClearMessageLines(b);
        showAt(b, 2500 + CentreColumn(kSubjectPrompt), kSubjectPrompt, "02300000H");
        fieldHelp(b);
        readAt(b, 302, PadRight(c.subject, K), K, "C030000044");
        b.zexit2 = b.zexit;
        switch (b.zexit) {
        case 1:
        case 2: continue;
        case 3: return Step::Scripture;
        case 4:
        case 5: return toSearch(b, s);
        default: break;
        }
        c.subject = criterionValue(b, K);
        if (!c.subject.empty() && c.subject.back() == ' ') blankNotice(b);
        const bool esc = b.zesc == 1;
        showAt(b, 302, PadRight(shownForm(c.subject), K), "023000004");
        if (!esc) return Step::Scripture;
        PickAnswer a = read::pickList(b, s.files, false, c.subject, "", false);
        c.subject = a.text;
    }
}

Step scriptureField(SharedBlock& b, SearchState& s) {
    const int K = keyWidth(b);
    Criteria& c = s.criteria;
    for (;;) {
        rowPrompt(b, kScripturePrompt);
        fieldHelp(b);
        readAt(b, 304 + K, PadRight(c.referenceField, 25), 25, "C030000044");
        b.zexit2 = b.zexit;
        b.zesc2 = b.zesc;
        const bool fieldEsc = b.zesc == 1;
        bool emptyField = false;
        if (b.zexit == 0) {
            Str typed = criterionValue(b, 25);
            bool parse = true;
            if (typed.empty() && !fieldEsc) {
                c.reference.clear();
                c.referenceShown.clear();
                parse = false;
            } else if (typed.empty()) {
                typed = "GENESIS";
                emptyField = true;
            } else if (!c.reference.empty() && TrimRight(typed) == TrimRight(c.referenceShown)) {
                // The field offered the criterion's own display form and it came back as it
                // was: the criterion stands. Parsing the display form again would lose what
                // it cannot say back (a chapter of SONG OF SOLOMON reads as bad syntax).
                parse = false;
            }
            if (parse) {
                // The default is not typed, so its letters are not capitals yet ("3:16ff").
                UPS(typed);
                Str packed;
                const int error = parseReference(b, typed, packed);
                if (error != 0 || packed.empty()) {
                    c.referenceField = typed;
                    continue;
                }
                c.reference = packed;
                c.referenceShown = decodeReference(b, packed);
            }
        }
        c.referenceField = c.referenceShown;
        showAt(b, 304 + K, PadRight(c.referenceShown, 25), "023000004");
        switch (b.zexit2) {
        case 1:
        case 2: return Step::Subject;
        case 3: return Step::TextWord;
        case 4: return toSearch(b, s);
        case 5: return Step::HandOver;
        default: break;
        }
        if (b.zesc == 1) {
            PickAnswer a = read::pickList(b, s.files, true, emptyField ? Str() : c.referenceShown, c.reference, emptyField);
            if (a.chosen) {
                c.reference = a.packed;
                c.referenceShown = a.text;
            } else if (emptyField) {
                c.reference.clear();
                c.referenceShown.clear();
            }
            c.referenceField = c.referenceShown;
            continue;
        }
        if (fieldEsc) return Step::Subject;
        return Step::TextWord;
    }
}

Step textWordField(SharedBlock& b, SearchState& s) {
    const int K = keyWidth(b);
    Criteria& c = s.criteria;
    ClearMessageLines(b);
    rowPrompt(b, kWordPrompt);
    fieldHelp(b);
    readAt(b, 331 + K, c.word, 15, "C030000044");
    b.zexit2 = b.zexit;
    switch (b.zexit) {
    case 1: return Step::Subject;
    case 2: return Step::Scripture;
    case 3: return Step::AllNew;
    case 4:
    case 5: return toSearch(b, s);
    default: break;
    }
    c.word = criterionValue(b, 15);
    if (!c.word.empty() && c.word.back() == ' ') {
        cursorOn(b);
        showAt(b, 2401, PadRight(kBlankNotice, 78), "023000004");
        showAt(b, 2457, Str(23, ' '), "02300000H");
        readAt(b, 2457, "", -1, "1034");
        ClearMessageLines(b);
    }
    showAt(b, 331 + K, PadRight(shownForm(c.word), 15), "023000004");
    return Step::AllNew;
}

Step allNewField(SharedBlock& b, SearchState& s) {
    const int K = keyWidth(b);
    Criteria& c = s.criteria;
    cursorOn(b);
    rowPrompt(b, kModePrompt);
    showAt(b, 2401, Str(80, ' '), "02300000H");  // the text fields' help
    showAt(b, 2400 + CentreColumn(kModeHint), kModeHint, "02300000H");
    for (;;) {
        showMode(b, s);
        readAt(b, 348 + K, c.newMode ? "New" : "All", -1, "C030000004");
        b.zexit2 = b.zexit;
        switch (b.zexit) {
        case 1: return Step::Subject;
        case 2: return Step::TextWord;
        case 3:
        case 4: return toSearch(b, s);
        case 5: return Step::HandOver;
        default: break;
        }
        const char first = b.z.empty() ? ' ' : b.z[0];
        if (first != 'A' && first != 'N') continue;
        const bool esc = b.zesc == 1;
        if (esc)
            c.newMode = !c.newMode;
        else
            c.newMode = first == 'N';
        showMode(b, s);
        if (!c.newMode) s.view.seen.clear();
        if (!esc) return toSearch(b, s);
    }
}

}  // namespace lume::ktx250
