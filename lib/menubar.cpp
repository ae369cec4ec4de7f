/*
 * Draws a one-row menu bar with a description below it and lets the user choose an item by letter
 * or by moving along the bar. X2650 lays out and draws the bar; X2600 then reads keys through
 * CURSOR until an item is chosen or the menu is left. X2650 has to run first, because X2600 uses
 * the positions, the prompt and the row it stores in the shared block. MSEL keeps the current item
 * of each menu between the two, and the outcome is left in SI and MANS.
 */
#include "lib/menubar.h"

#include "lib/cursor.h"
#include "lib/trace.h"
#include "platform/files/numbers.h"

namespace lume {

// The first capital anywhere in the label is its hot letter; a label without one gives an empty
// text.
Str hotLetter(const Str& label) {
    for (char c : label)
        if (c >= 'A' && c <= 'Z') return Str(1, c);
    return "";
}

namespace {

// Row and column travel as one number: row 24, column 5 is 2405.
void show(SharedBlock& b, int row, int col, const Str& text, const char* code) { showAt(b, row * 100 + col, text, code); }

int items(const SharedBlock& b) { return b.PMAX < 1 ? 0 : b.PMAX > 10 ? 10 : b.PMAX; }
std::size_t at(int i) { return static_cast<std::size_t>(i); }
// Menu numbers outside 0 to 47 share slot 0, which keeps the index inside MSEL.
std::size_t menuSlot(const SharedBlock& b) { return static_cast<std::size_t>(b.MENU < 0 || b.MENU > 47 ? 0 : b.MENU); }

void drawPlain(SharedBlock& b, int i) {
    show(b, b.ROW[at(i)], b.COL[at(i)], b.ITEM[at(i)], "02300000H");
    Str hot = hotLetter(b.ITEM[at(i)]);
    if (!hot.empty()) show(b, b.ROW[at(i)], b.COL[at(i)] + static_cast<int>(b.ITEM[at(i)].find(hot[0])), hot, "023");
}

void drawCurrent(SharedBlock& b, int i) { show(b, b.ROW[at(i)], b.COL[at(i)], b.ITEM[at(i)], "023000004"); }

void drawDescription(SharedBlock& b, int i) { show(b, b.rmax + 1, 1, b.DESCR[at(i)], "02300000H"); }

bool debugM(SharedBlock& b) { return dbg(b, 'M') != 0; }

}  // namespace

// The current item is tried first, so when "Print" and "Purge" share P and Purge is current, "P"
// gives Purge. Then the first item with that hot letter wins, and last the first label that
// contains the answer at all. Capitals and small letters differ throughout.
int itemAnswered(const SharedBlock& b, const Str& answer) {
    const int n = items(b);
    const int current = b.MSEL[menuSlot(b)];
    if (current >= 1 && current <= n && hotLetter(b.ITEM[at(current)]) == answer) return current;
    for (int i = 1; i <= n; ++i)
        if (hotLetter(b.ITEM[at(i)]) == answer) return i;
    for (int i = 1; i <= n; ++i)
        if (b.ITEM[at(i)].find(answer) != Str::npos) return i;
    return 0;
}

void X2650(SharedBlock& b) {
    if (debugM(b)) {
        traceLine({"In 2650 (just) and MENU%,MSGP%,PMAX%,T0%,T$,SI%,PRCH$="});
        traceLine({long{b.MENU}, long{b.MSGP}, long{b.PMAX}, long{b.t0}, b.T, long{b.SI}, b.PRCH});
        traceWait();
    }
    b.MSEL[menuSlot(b)] = 1;
    b.rmax = 24;
    // Leaves two blanks after the prompt: a prompt of 10 characters puts the first item in column
    // 13.
    int col = static_cast<int>(b.PRCH.size()) + 3;
    show(b, 24, 1, "", "0030000F");
    // Two blanks between the items, or one where two would carry the last past the row's end.
    int wide = col - 1;
    for (int i = 1; i <= items(b); ++i) wide += static_cast<int>(b.ITEM[at(i)].size()) + (i > 1 ? 2 : 0);
    // With that prompt, six items of 10 letters would end in column 12 + 60 + 10 = 82, so single
    // blanks are used and the bar ends in column 77.
    const int gap = wide > 80 ? 1 : 2;

    for (int i = 1; i <= items(b); ++i) {
        b.ROW[at(i)] = 24;
        b.COL[at(i)] = static_cast<Int>(col);
        col += static_cast<int>(b.ITEM[at(i)].size()) + gap;
        Str d = b.DESCR[at(i)];
        while (!d.empty() && d.back() == ' ') d.pop_back();
        if (d.empty() || d[0] != ' ') {
            // Centred on the row below the bar; a description that starts with a blank is
            // taken as laid out already.
            d = Str(static_cast<std::size_t>(centrePadding(static_cast<int>(d.size()), 80)), ' ') + d;
            // The full width makes each description wipe out the one shown before it, and cuts a
            // longer one to the row.
            d.resize(80, ' ');
            b.DESCR[at(i)] = d;
        }
        if (debugM(b)) {
            traceLine({"In loop setting row/col pi%;col%=", long{i}, long{b.COL[at(i)]}});
            traceWait();
        }
    }

    // X2600 computes its input position from T and t0, so they must still hold the prompt when it
    // runs.
    b.T = b.PRCH;
    b.t0 = 1;
    show(b, 24, 1, b.T, "023");
    for (int i = 1; i <= items(b); ++i) {
        if (i == 1)
            drawCurrent(b, i);
        else
            drawPlain(b, i);
        if (debugM(b)) {
            traceLine({"In disp loop pi%;z0%;z$;z2$=", long{i}, long{b.z0}, b.z, b.z2});
            traceWait();
        }
    }
}

void X2600(SharedBlock& b) {
    for (;;) {  // a letter that is no item's hot key starts the choice again
        b.MTYPED = "";
        show(b, b.MSGP, 73, "Input   ", "02300000H");
        b.SI = b.MSEL[menuSlot(b)];
        if (b.SI < 1 || b.SI > items(b)) b.SI = 1;

        bool ended = false;  // Esc or an exit key
        for (;;) {
            drawDescription(b, b.SI);
            // CURSOR takes the permitted exit keys in zexit and returns the key used in the same
            // field, so it is set again before each call.
            b.zexit = b.zmexit;
            b.zlen = -1;
            // If this letter comes back unchanged, itemAnswered settles on the current item even
            // where another shares it.
            b.zinit = hotLetter(b.ITEM[at(b.SI)]);
            b.z0 = static_cast<Int>(b.rmax * 100 + b.t0 + static_cast<int>(b.T.size()) - 1);
            if (debugM(b)) {
                traceLine({"In 2602: z0%;t0%;len(t$);rmax%=", long{b.z0}, long{b.t0}, static_cast<long>(b.T.size()), long{b.rmax}});
                traceWait();
            }
            b.z2 = "C030000099";
            CURSOR(b);
            b.MANS = b.MTYPED = b.z;
            b.zexit2 = b.zexit;
            b.zesc2 = b.zesc;

            if (b.zexit == 0 && b.zesc == 0) break;
            // These keys leave at once, with SI on the current item and the key in zexit2 for the
            // caller.
            if (b.zexit >= 6 && b.zexit <= 9) return;
            if (b.zexit == 2 || b.zexit == 3) {
                int old = b.SI;
                int n = items(b);
                // Movement wraps round: with five items, code 2 on item 1 goes to 5 and code 3 on
                // item 5 goes to 1.
                b.SI = static_cast<Int>(b.zexit == 2 ? (old == 1 ? n : old - 1) : (old == n ? 1 : old + 1));
                drawPlain(b, old);
                drawCurrent(b, b.SI);
                b.MSEL[menuSlot(b)] = b.SI;
                continue;
            }
            b.MANS = b.MTYPED = "";
            // Leaving is looked up like an answer of "Q", so an item with that letter gets chosen;
            // the empty MTYPED tells it from a typed Q.
            b.MANS = "Q";
            ended = true;
            break;
        }

        const int chosen = itemAnswered(b, b.MANS);
        if (chosen == 0) {
            // With no item for "Q" the caller still gets MANS "Q", and PRCH keeps its text.
            if (ended) return;
            b.z2 = "0004";
            CURSOR(b);
            continue;
        }
        b.SI = static_cast<Int>(chosen);
        int current = b.MSEL[menuSlot(b)];
        if (b.SI != current) {
            if (current >= 1 && current <= items(b)) drawPlain(b, current);
            drawCurrent(b, b.SI);
            drawDescription(b, b.SI);
            b.MSEL[menuSlot(b)] = b.SI;
        }
        // The prompt is used up by a choice, so it must be set again before the next X2650.
        b.PRCH = "";
        show(b, b.MSGP, 73, "Wait    ", "023000005");
        return;
    }
}

}  // namespace lume
