// The main menu: the menu definition, the screen, the drive and power-down checks, and
// reading a selection.
#include <cstdio>

#include "lib/cursor.h"
#include "lib/file_numbers.h"
#include "lib/file_params.h"
#include "lib/lowlevel.h"
#include "lib/messages.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "menu/group_records.h"
#include "platform/clock.h"
#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"

namespace lume::ktx000 {
namespace {

// 80 characters, so that drawn from column 1 it fills the whole row.
const Str kSeparator = "\xC7" + Str(78, '\xC4') + "\xB6";

// The item tables are used from index 1, so entry i is item i of the menu.
std::size_t at(int i) { return static_cast<std::size_t>(i); }

// The description as the menu keeps it: centred in 78 columns.
Str centred78(const Str& d) {
    Str t = TrimRight(d);
    // The 78 blanks at the end make the text long enough for the cut below whatever its length, so
    // the result is exactly 78 characters. Drawn on the description row, it fully replaces the one
    // before.
    Str out = Str(static_cast<std::size_t>(centrePadding(static_cast<int>(t.size()), 78)), ' ') + t + Str(78, ' ');
    return out.substr(0, 78);
}

// Reads the menu definition; what is wrong with it when it gives no item (empty: it is sound).
Str readDefinition(SharedBlock& b, MenuState& s) {
    // Reset before the file is opened, so that a failure leaves no items of an earlier reading
    // behind. rmax and smallestRow start at opposite ends, and the first item sets both.
    b.rmax = 0;
    s.smallestRow = 25;
    b.PMAX = 0;
    b.N2 = 0;
    FileTable* files = platform().files;
    if (!files) return "KTX000.SQL cannot be opened.";
    if (FileResult r = files->openText(kPassingTextFileNo, "KTX000.SQL", TextMode::Input); r != FileResult::Ok)
        return r == FileResult::NotFound ? Str("The menu file KTX000.SQL is missing.")
                                         : "The menu file KTX000.SQL cannot be opened: " + Str(describe(r)) + ".";
    TextFile* f = files->text(kPassingTextFileNo);
    double count = 0;
    f->readNumber(count);
    f->readValue(s.title);
    // Held to 0 to 10 items: a count of 12 in the file reads ten.
    int n = count < 0 ? 0 : count > 10 ? 10 : static_cast<int>(count);
    int n2 = 0;
    for (int i = 1; i <= n; ++i) {
        double row = 0, col = 0;
        Str prog, ch, descr;
        // A file with fewer items than its count ends the list here. With a count of 8 and six
        // items, PMAX stays at 6 and the menu works with those.
        if (f->readNumber(row) != FileResult::Ok) break;
        f->readNumber(col);
        f->readValue(prog);
        f->readValue(ch);
        f->readValue(descr);
        b.PMAX = static_cast<Int>(i);
        // Positions are kept on the screen, whatever the file says.
        b.ROW[at(i)] = static_cast<Int>(row < 1 ? 1 : row > 25 ? 25 : row);
        b.COL[at(i)] = static_cast<Int>(col < 1 ? 1 : col > 80 ? 80 : col);
        b.PROG[at(i)] = prog;
        b.CH[at(i)] = ch;
        b.DESCR[at(i)] = centred78(descr);
        // The lowest and highest rows in use place the rest of the item area: the separators go to
        // smallestRow - 1 and rmax + 2, the prompt to rmax + 1.
        if (b.ROW[at(i)] > b.rmax) b.rmax = b.ROW[at(i)];
        if (b.ROW[at(i)] < s.smallestRow) s.smallestRow = b.ROW[at(i)];
        if (gdbg(b)) {
            traceLine({"In kt0000 @ 1000"});
            traceLine({"si%, ROW%(SI%);COL%(SI%);PROG$(SI%);CH$(SI%);DESCR$(SI%)=", long{i}, long{b.ROW[at(i)]},
                       long{b.COL[at(i)]}, prog, ch, b.DESCR[at(i)]});
            traceWait();
        }
        // A second list without the "Group" item, numbered without a gap: if that item is the
        // third, the fourth item becomes entry 3 here.
        if (prog != "Group") {
            ++n2;
            b.ROW2[at(n2)] = b.ROW[at(i)];
            b.COL2[at(n2)] = b.COL[at(i)];
            b.PROG2[at(n2)] = prog;
            b.CH2[at(n2)] = ch;
            b.DESCR2[at(n2)] = b.DESCR[at(i)];
        }
        // In the second list the quitting item leads back to KTX000 instead; the first list keeps
        // what the file says, which is what select and dispatch use.
        if (descr.find("Quit") != Str::npos && n2 > 0) {
            b.PROG2[at(n2)] = "Quit to menu";
            b.CH2[at(n2)] = "KTX000";
            b.DESCR2[at(n2)] = "Return to the main menu";
        }
    }
    b.N2 = static_cast<Int>(n2);
    files->close(kPassingTextFileNo);
    if (b.PMAX > 0) return {};
    return count == 0 && s.title.empty() ? Str("The menu file KTX000.SQL is empty.") : Str("The menu file KTX000.SQL names no item.");
}

// Draws the whole name, then its first letter again in another attribute to mark the key to press.
// Positions are row * 100 + column, so row 8, column 12 is 812.
void drawPlain(SharedBlock& b, int i) {
    showAt(b, b.ROW[at(i)] * 100 + b.COL[at(i)], b.PROG[at(i)], "02300000H");
    showAt(b, b.ROW[at(i)] * 100 + b.COL[at(i)], b.PROG[at(i)].substr(0, 1), "023000000");
}

void drawHighlighted(SharedBlock& b, int i) {
    showAt(b, b.ROW[at(i)] * 100 + b.COL[at(i)], b.PROG[at(i)], "023000004");
    showAt(b, 2402, b.DESCR[at(i)].substr(0, 78), "02300000H");
}

// The notice lines of the menu screen; a group of songs says where its texts come from.
std::vector<Str> noticeLines(const SharedBlock& b) {
    std::vector<Str> lines = {
        "A reference library for preachers and teachers",
        "",
        "Search by subject or scripture reference, read what is found,",
        "print it as 3x5 cards or continuous text, play the tunes,",
        "and keep the library up to date.",
        "",
        "Sample content written for Lumenbrook.",
        "Press the letter of your choice, or move with the arrow keys.",
    };
    if (b.GRABB == "SONG") lines.push_back("Hymn texts and tunes of the public domain.");
    return lines;
}

// Passes when the group is set up for the drive the program runs from.
bool driveCheck(SharedBlock& b) {
    if (dbg(b, 'Q')) {
        traceLine({"AT 5300, RB23$=", b.RB23});
        traceWait();
    }
    Int drive = 0;
    GETDRIVE(drive);
    char letter = static_cast<char>(drive & 0xFF);
    Str current = Str(1, letter) + ":";
    // On a drive beyond B:, a group set up as "F", or as "H" for another letter, is marked as
    // needing the set-up. Running from C: with DSKTYP "H" and DSKLET "D" sets RB23 to "Y". The
    // mark stays in the block, so select will see it too.
    if (current > "B:" && (b.DSKTYP == "F" || (b.DSKTYP == "H" && b.DSKLET != Str(1, letter)))) b.RB23 = "Y";
    return !b.PGDR.empty() && b.PGDR[0] == letter && b.RB23 != "Y";
}

// false: the user did not ignore the condition.
bool powerDownCheck(SharedBlock& b) {
    if (b.PWRDN != "Y") return true;
    showAt(b, 2402, Str(78, ' '), "02300000");
    showAt(b, 2402, "Power down condition detected (see manual).  Ignore [Y]", "023000004");
    // Asks again until the answer is Y or N; Y is the answer offered.
    for (;;) {
        readAt(b, 2455, "Y", -1, "C034000044");
        if (b.z == "Y") return true;
        if (b.z == "N") return false;
    }
}

}  // namespace

Str todayForScreen() {
    CalendarDate d = platform().clock->date();
    char buf[16];
    // Month, day, year: 3 July 2024 gives "07-03-2024". The remainders hold the parts to two, two
    // and four digits, so that the text fits the buffer.
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", d.month % 100, d.day % 100, d.year % 10000);
    return buf;
}

// Reads the definition before drawing, as the title and the item rows come from it. The drive
// check comes before the power-down check, so a group that does not fit the drive goes to the
// set-up first.
Step menuScreen(SharedBlock& b, MenuState& s) {
    if (Str why = readDefinition(b, s); !why.empty()) {
        // No item to choose: the menu says why and ends rather than wait on keys that do nothing.
        reportDamage(b, why);
        return Step::End;
    }
    drawFrame(b);
    showAt(b, 345, "tm", "023000004");
    showAt(b, 434, "Lumenbrook ", "023000004");
    int row = 6;
    for (const Str& line : noticeLines(b)) {
        if (!line.empty()) showAt(b, row * 100 + CentreColumn(line), line, "02300000H");
        ++row;
    }
    // The eight notice lines start at row 6 and end at row 13; the SONG group's extra line takes
    // row 14. Both numbers have to follow a change to noticeLines, or the title two rows below
    // will be misplaced.
    int lastNotice = b.GRABB == "SONG" ? 14 : 13;
    showAt(b, (lastNotice + 2) * 100 + CentreColumn(s.title), s.title, "023");
    showAt(b, 170, TrimRight(b.GRNAM), "023000004");

    if (!driveCheck(b)) {
        // The same answer that select gives when it forces the set-up.
        b.MANS = "O";
        b.SESON = 1;
        return Step::Setup;
    }
    // Asked only at the first start of a session; answering N hands over to KTX160 instead of
    // showing the items.
    if (s.firstOfSession && !powerDownCheck(b)) {
        s.program = "KTX160";
        return Step::HandOver;
    }
    return Step::ItemArea;
}

Step itemArea(SharedBlock& b, MenuState& s) {
    s.highlighted = 1;
    // Items that start on row 1 leave no row above for the separator; the one below is likewise
    // left out when it would fall past row 25.
    if (s.smallestRow > 1) showAt(b, (s.smallestRow - 1) * 100 + 1, kSeparator, "02300000H");
    showAt(b, 2002, Str(78, ' '), "02300000H");
    showAt(b, 2102, Str(78, ' '), "02300000H");
    for (int i = 1; i <= b.PMAX; ++i) {
        if (i == s.highlighted)
            drawHighlighted(b, i);
        else
            drawPlain(b, i);
    }
    if (b.rmax + 2 <= 25) showAt(b, (b.rmax + 2) * 100 + 1, kSeparator, "02300000H");
    showAt(b, 1829, todayForScreen(), "02300000H");
    return Step::Select;
}

Step select(SharedBlock& b, MenuState& s) {
    for (;;) {  // a letter no item begins with starts the selection again
        showAt(b, 160, Str(8, '\xCD'), "02300000H");
        showAt(b, 170, "[" + TrimRight(b.GRNAM) + "]", "023000004");

        Str answer;
        bool forced = false;
        // Stricter than driveCheck: here any RB23 other than "N" forces the set-up, not only "Y".
        // The test for an empty PGDR has to come before its first character is read.
        if (b.RB23 != "N" || b.PGDR.empty() || [&] {
                Int d = 0;
                GETDRIVE(d);
                return b.PGDR[0] != static_cast<char>(d & 0xFF);
            }()) {
            answer = "O";
            forced = true;
        } else {
            b.T = "Enter Selection:  ";
            b.t0 = 31;
            for (;;) {
                showAt(b, (b.rmax + 1) * 100 + b.t0, b.T, "023");
                if (b.PMAX < 1) return Step::Leave;  // a menu without items can only be left
                b.ztpos = 1844;
                // The prompt is 18 characters from column 31, so the answer is read at column 48,
                // its last blank. The highlighted item's first letter is offered, so that Enter
                // takes that item.
                readAt(b, (b.rmax + 1) * 100 + b.t0 + 17, b.PROG[at(s.highlighted)].substr(0, 1), -1, "C030000001");
                if (b.zexit == 0) {
                    answer = b.z;
                    break;
                }
                if (b.zexit == 5) {
                    answer = "Q";
                    break;
                }
                // Exit code 2 moves to the item before and 3 to the one after, going round at the
                // ends: from item 1 back gives 0, which becomes PMAX, and from the last item on
                // gives PMAX + 1, which becomes 1.
                if (b.zexit == 2) s.target = s.highlighted - 1;
                if (b.zexit == 3) s.target = s.highlighted + 1;
                if (s.target > b.PMAX) s.target = 1;
                if (s.target < 1) s.target = b.PMAX;
                drawPlain(b, s.highlighted);
                s.highlighted = s.target;
                b.SI = static_cast<Int>(s.target);
                drawHighlighted(b, s.highlighted);
            }
        }

        // Enter takes the item the arrows reached, though another item may begin with its letter.
        int found = 0;
        if (!forced && s.highlighted >= 1 && s.highlighted <= b.PMAX &&
            b.PROG[at(s.highlighted)].compare(0, answer.size(), answer) == 0)
            found = s.highlighted;
        // Otherwise the first item in menu order that begins with the answer is taken, so of two
        // items with the same letter the later one is reached only by the arrows.
        for (int i = 1; i <= b.PMAX && found == 0; ++i)
            if (b.PROG[at(i)].compare(0, answer.size(), answer) == 0) {
                found = i;
                break;
            }
        if (found == 0 && forced) {
            // The group must be set up first, and the menu names no item for it.
            b.MANS = answer;
            return Step::Setup;
        }
        if (found == 0) {
            showAt(b, 101, "", "0004");
            continue;
        }
        if (found != s.highlighted) {
            drawPlain(b, s.highlighted);
            drawHighlighted(b, found);
        }
        // dispatch needs both values set here: the program from the item and the answer in MANS.
        s.program = b.CH[at(found)];
        s.highlighted = found;
        b.SI = static_cast<Int>(found);
        // Blanks columns 31 to 50, which covers the prompt and the answer.
        showAt(b, (b.rmax + 1) * 100 + b.t0, Str(20, ' '), "023");
        b.MANS = answer;
        return Step::Dispatch;
    }
}

// The order of the tests matters: an item without a program only redraws the items, even for G or
// O. Those two letters then decide by themselves, whatever program the item names; "SYSTEM"
// leaves, and any other name is handed over to.
Step dispatch(SharedBlock& b, MenuState& s) {
    if (s.program.empty()) return Step::ItemArea;
    if (b.MANS == "G") return Step::GroupChange;
    if (b.MANS == "O") return Step::Setup;
    if (s.program == "SYSTEM") return Step::Leave;
    return Step::HandOver;
}

}  // namespace lume::ktx000
