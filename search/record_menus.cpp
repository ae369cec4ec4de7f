// The menus of a record on screen: the action menu (on with the search, back, quit and the
// commands on the record) and the Display-more menu with the scrolling and paging of the
// text window.
#include <algorithm>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/index_table.h"
#include "lib/menubar.h"
#include "lib/messages.h"
#include "lib/open_flags.h"
#include "lib/read/floppy_files.h"
#include "lib/record_io.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

// Runs the menus over a record on screen until the user leaves it, and moves the text window along
// the chain of text records. actionMenu is the outer loop: it brings up displayMoreMenu while
// subjects, references or text still wait, then offers the commands and acts on the answer.
// drawMenu fills the shared block and menuChoice reads the answer back, so they are called in that
// order. zexit2 in the block carries the outcome to the caller. The scrolling functions work on
// the view's lines, where 0 is the title and 1 to kTextLines are the window.
const MenuItem kFwd{"Fwd Search", "Get the next one in the forward direction      "};
const MenuItem kBkwd{"Bkwd Search", "Get the previous one (reverse direction)       "};
const MenuItem kPrint{"Print", "Print current text to a file or to a printer   "};
const MenuItem kDelete{"Delete", "Delete the current text from the index         "};
const MenuItem kModify{"Modify", "Change the current indexes &/or text           "};
const MenuItem kExtend{"Extend", "Add to the current indexes &/or text           "};
const MenuItem kVerses{"Verses", "Read the text of the scripture references     "};
const MenuItem kTune{"tUne", "Play the tune for this piece                   "};
const MenuItem kQuit{"Quit", "Quit back to the main menu                     "};

// The scrolling functions end with this, so that a code left by the key or by a read is not taken
// for a wish to leave the record.
void clearExitCodes(SharedBlock& b) {
    b.zexit = 0;
    b.zexit2 = 0;
}

TextLine lineOf(Int record, const TextRecord& r) { return TextLine{r.text, record, r.back, r.forward}; }

// The search goes on in the index of its own INDEX floppy, which a pick list or a writer of
// the editing commands may have replaced by another: it is opened again. False when the
// user gave up at its prompt (zexit2 holds the code).
bool searchIndexBack(SharedBlock& b, SearchState& s, int floppy, int next) {
    // The same floppy number is not enough: the index file may have been closed in the meantime,
    // and the search needs it open.
    if (s.files.indexFloppy == floppy && fileOpen(kIndexFileNo)) return true;
    s.files.indexFloppy = floppy;
    s.files.indexNext = next;
    read::indexOpen(b, s.files);
    return b.zexit2 == 0;
}

}  // namespace

// ITEM and DESCR are filled from 1, so a choice of 0 can mean that no item was chosen. Entries
// beyond PMAX may still hold an earlier, longer menu.
void drawMenu(SharedBlock& b, int menu, const Str& prompt, const std::vector<MenuItem>& items) {
    b.PRCH = prompt;
    b.MENU = static_cast<Int>(menu);
    b.PMAX = static_cast<Int>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        b.ITEM[i + 1] = items[i].name;
        b.DESCR[i + 1] = items[i].help;
    }
    X2650(b);
}

// The exit codes are left alone, so a caller may set zexit2 before or after this call. Clearing
// restricted matters after a deletion, or the next record would get the short menu as well.
void leaveRecord(SearchState& s) {
    s.run.backward = false;
    s.view.restricted = false;
    s.run.foundKey.clear();
    s.run.foundRef.clear();
}

// The floppy number is reset together with the closing, so that the state does not name a TEXT
// floppy whose files are closed.
void closeTextFiles(SearchState& s) {
    read::closeFloppyFile(kTextFileNo);
    read::closeFloppyFile(kKeyExtFileNo);
    s.files.openTextFloppy = 0;
}

int menuChoice(SharedBlock& b) {
    X2600(b);
    // Codes 6 to 9 are the line scrolling keys, which choose no item; the caller reads them from
    // zexit2.
    if (b.zexit2 >= 6 && b.zexit2 <= 9) return 0;
    if (b.zexit2 != 0 || b.zesc2 != 0) {
        // Left with Esc or an exit key: the answer "Q" chooses an item only when one has it.
        return itemAnswered(b, b.MANS);
    }
    return b.SI;
}

// Moves the window one line on, starting from the forward link of its last line. Music lines are
// passed over unless CFOPT198 is "Y". The title in lines[0] stays where it is.
void lineDown(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    Int next = v.lines[kTextLines].forward;
    const TextRecord& rec = recordValues().text.record;
    bool moved = false;
    // The bound ends the walk even if the forward links of the music lines run in a circle.
    for (int guard = 0; guard <= kMaxRecordNumber; ++guard) {
        if (next <= 0 || !readTextRecord(b, next, 982.0f)) {
            warnTune(b);
            v.moreText = false;
            break;
        }
        if (isMusicLine(rec.text) && b.CFOPT198 != "Y") {
            next = rec.forward;
            continue;
        }
        // A record with a status below kTextLine is not a line of text, so the window stays as it
        // is and nothing more is offered.
        if (rec.status < kTextLine) {
            v.moreText = false;
            v.nextRecord = 0;
            warnTune(b);
            drawTextWindow(b, s);
            break;
        }
        for (int n = 1; n < kTextLines; ++n) v.lines[static_cast<std::size_t>(n)] = v.lines[static_cast<std::size_t>(n + 1)];
        v.lines[kTextLines] = lineOf(next, rec);
        v.nextRecord = rec.forward;
        moved = true;
        break;
    }
    if (moved) drawTextWindow(b, s);
    clearExitCodes(b);
    drawMoreText(b, s);
}

void lineUp(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    const Int prev = v.lines[1].back;
    const TextRecord& rec = recordValues().text.record;
    // The read has to come before the tests on rec, because it fills the record they look at. A
    // record without a back link is the head of the chain and is not shown as a text line.
    if (prev <= 0 || prev == v.title || !readTextRecord(b, prev, 984.0f) || isMusicLine(rec.text) || rec.back == 0) {
        warnTune(b);
    } else {
        // A line with text is about to drop off the bottom, so there is text below the window
        // again.
        if (!v.lines[kTextLines].text.empty()) v.moreText = true;
        for (int n = kTextLines; n > 1; --n) v.lines[static_cast<std::size_t>(n)] = v.lines[static_cast<std::size_t>(n - 1)];
        v.lines[1] = lineOf(prev, rec);
        drawTextWindow(b, s);
    }
    clearExitCodes(b);
    drawMoreText(b, s);
}

void pageBack(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    const TextRecord& rec = recordValues().text.record;
    for (int i = 0; i < kTextLines; ++i) {
        const Int back = v.lines[1].back;
        if (back <= 0) break;
        if (!readTextRecord(b, back, 985.0f) || isMusicLine(rec.text) || rec.back == 0) {
            v.lines[1].back = 0;
            break;
        }
        v.lines[1].record = back;
        v.lines[1].back = rec.back;
    }
    v.nextRecord = v.lines[1].record;
    loadPage(b, s);
    // The title's forward link names the first line of text. Clearing the back link there makes
    // lineUp warn, and keeps the next pageBack on this page.
    if (v.lines[0].forward == v.lines[1].record) v.lines[1].back = 0;
    drawTextWindow(b, s);
    clearExitCodes(b);
    drawMoreText(b, s);
}

void pageForward(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    if (v.lines[kTextLines].forward <= 0) {
        warnTune(b);
    } else {
        v.nextRecord = v.lines[kTextLines].forward;
        loadPage(b, s);
        drawTextWindow(b, s);
    }
    clearExitCodes(b);
    drawMoreText(b, s);
}

// True means that the record is to be left, false that the action menu follows. The outer loop
// builds the item list anew, since a loaded batch can use up a choice; the inner loop asks again
// after scrolling without drawing the menu again.
bool displayMoreMenu(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    for (;;) {
        // The text files may be closed by now: choosing Nothing closes them, and the action menu
        // can bring this menu up again afterwards.
        textFloppyOpen(b, s, v.textFloppy);
        if (b.zexit2 != 0) {
            leaveRecord(s);
            return true;
        }
        if (!v.moreAlts && !v.moreRefs && !v.moreText) {
            if (v.displayMoreLeft)
                v.displayMoreLeft = false;
            else
                closeTextFiles(s);
            return false;
        }
        drawUpperMarkers(b, s);
        const bool textItem = v.lines[1].forward > 0 && v.textOffered;
        std::vector<MenuItem> items = {{"Nothing", "Choose none of the other options"}};
        if (v.moreAlts) items.push_back({"Alternate subjects", "View more alternate subjects    "});
        if (v.moreRefs) items.push_back({"Scripture", "View more Scripture references  "});
        const Str textName = "Text [\x18\x19]";
        if (textItem) items.push_back({textName.c_str(), "View the rest of text or scroll "});
        if (!v.music.empty()) items.push_back({"tUne", "Play the tune for this piece    "});
        drawMoreText(b, s);
        drawMenu(b, 3, "Display more:  ", items);

        for (;;) {
            b.MSGP = 4;
            b.zmexit = textItem ? Int{-1} : Int{0};
            b.zexit = b.zmexit;
            const int chosen = menuChoice(b);
            const Int code = b.zexit2;
            const Str letter = chosen > 0 ? hotLetter(b.ITEM[static_cast<std::size_t>(chosen)]) : Str();
            if (letter == "U") {
                playTune(b, s);
                break;
            }
            if (code == 6 || code == 8) {
                lineUp(b, s);
                continue;
            }
            if (code == 7 || code == 9) {
                lineDown(b, s);
                continue;
            }
            if (code == 10) {
                pageBack(b, s);
                continue;
            }
            if (code == 11) {
                pageForward(b, s);
                continue;
            }
            if (code == 1 || code == 5) {
                leaveRecord(s);
                return true;
            }
            if (b.zesc2 != 0) {
                // To the action menu, which would otherwise bring this menu straight back.
                v.displayMoreLeft = true;
                return false;
            }
            if (letter == "N") {
                closeTextFiles(s);
                ClearMessageLines(b);
                v.displayMoreLeft = true;
                return false;
            }
            if (letter == "A" && v.moreAlts) {
                modeWord(b, "Search  ");
                v.displayMoreLeft = true;
                loadAlternateBatch(b, s);
                drawAlternates(b, s);
            } else if (letter == "S" && v.moreRefs) {
                modeWord(b, "Search  ");
                v.displayMoreLeft = true;
                loadReferenceBatch(b, s);
                drawReferences(b, s);
            } else if (letter == "T" && textItem) {
                modeWord(b, "Search  ");
                v.displayMoreLeft = true;
                pageForward(b, s);
            }
            break;
        }
    }
}

void actionMenu(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    for (;;) {
        // The flag skips the Display-more menu for one pass only, as it is cleared below. It
        // counts when extendMoreMenu ran that menu itself and the user left it with Esc: the
        // action menu then comes up at once.
        if ((v.moreAlts || v.moreRefs || v.moreText) && !v.displayMoreLeft && displayMoreMenu(b, s)) return;
        drawUpperMarkers(b, s);
        drawMoreText(b, s);
        cursorOn(b);
        ClearMessageLines(b);
        v.displayMoreLeft = false;

        std::vector<MenuItem> items;
        if (v.restricted) {
            items = {kFwd, kBkwd, kQuit};
        } else {
            items = {kFwd, kBkwd, kPrint, kDelete, kModify, kExtend};
            if (hasReferences(v)) items.push_back(kVerses);
            if (!v.music.empty()) items.push_back(kTune);
            items.push_back(kQuit);
        }
        drawMenu(b, 1, "Selection:  ", items);
        b.MSGP = 4;
        b.zmexit = 0;
        const int chosen = menuChoice(b);
        ClearMessageLines(b);
        const Int code = b.zexit2;
        const Str letter = chosen > 0 ? hotLetter(b.ITEM[static_cast<std::size_t>(chosen)]) : Str();

        // zexit2 goes back to the caller as it stands, 4 for the key or 0 for the item.
        if (code == 4 || (code == 0 && letter == "F")) {
            leaveRecord(s);
            return;
        }
        if (code == 1 || code == 5) {
            leaveRecord(s);
            return;
        }
        if (letter == "Q") {
            // Esc comes here too: the menu answers it with Quit.
            leaveRecord(s);
            b.zexit2 = 1;
            return;
        }
        if (chosen == 0) continue;
        // After a deletion only the way back remains here; forward and quit were handled above,
        // and commands on the deleted item must not run.
        if (v.restricted && letter != "B") continue;
        if (letter == "B") {
            // After a deletion too: the search goes back from the place of the deleted item.
            v.restricted = false;
            // leaveRecord is not called on this path, because it would set backward to false
            // again; the found key and reference are cleared here instead.
            s.run.backward = true;
            closeTextFiles(s);
            s.run.foundKey.clear();
            s.run.foundRef.clear();
            // Both counts go back by two but not below zero: 5 becomes 3, and 1 becomes 0.
            v.found = std::max(v.found - 2, 0);
            s.run.examined = std::max(s.run.examined - 2, 0);
            b.zexit2 = 0;
            return;
        }
        if (letter == "V") {
            versesView(b, s);
            if (b.zexit2 == 1 || b.zexit2 == 5) {
                leaveRecord(s);
                return;
            }
            continue;
        }
        if (letter == "U" || letter == "P") {
            // A command ending with any other exit code is run again.
            for (;;) {
                if (letter == "U")
                    playTune(b, s);
                else
                    printMenu(b, s);
                const Int after = b.zexit2;
                // The player leaves the code as the menu gave it: nothing to run again.
                if (after == 0 || letter == "U") break;
                // Codes 1, 2 and 5 leave the record with zexit2 unchanged; after another nonzero
                // code, such as 3, the print menu comes up again.
                if (after == 1 || after == 2 || after == 5) {
                    leaveRecord(s);
                    return;
                }
            }
            continue;
        }
        if (letter == "D" || letter == "M" || letter == "E") {
            // Modify and Extend go back to the menu when IXSPLIT is nonzero after X4600, while
            // Delete passes by this test. The local variables only serve the call; their values
            // are not used afterwards.
            if (letter != "D") {
                Int quiet = 0;
                Dbl counter1 = 0, counter2 = 0, spare = 0, size = 0;
                X4600(b, quiet, counter1, counter2, spare, size);
                if (b.IXSPLIT != 0) {
                    modeWord(b, "Quit    ");
                    continue;
                }
            }
            // Remembered before the command runs, because the writers open other INDEX floppies
            // through the same s.files. If the search was on floppy 2 and a writer went on to 3,
            // searchIndexBack opens 2 again.
            const int floppy = s.files.indexFloppy, next = s.files.indexNext;
            if (letter == "E") {
                if (extendMoreMenu(b, s)) {
                    leaveRecord(s);
                    return;
                }
            } else {
                // A command that ends with a code other than 0, 1, 2 or 5 starts over. The edit
                // form left with 3, for example, has its old values restored by modifyRecord and
                // is then run again.
                for (;;) {
                    if (letter == "D")
                        deleteRecord(b, s);
                    else
                        modifyRecord(b, s);
                    const Int after = b.zexit2;
                    if (after == 0) break;
                    if (after == 1 || after == 2 || after == 5) {
                        leaveRecord(s);
                        b.zexit2 = after;
                        return;
                    }
                }
            }
            // Reached after refused or abandoned commands too, as they may also have changed the
            // open index. On failure zexit2 holds the code from the prompt and goes back to the
            // caller.
            if (!searchIndexBack(b, s, floppy, next)) {
                leaveRecord(s);
                return;
            }
            continue;
        }
    }
}

}  // namespace lume::ktx250
