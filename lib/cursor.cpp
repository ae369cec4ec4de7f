/*
 * Carries out one field-engine call described by the shared block. CURSOR handles a few whole-word
 * codes first, then reads z2 position by position to choose a box operation, a tune, and one of
 * text, input field or number. Screen positions are packed as row * 100 + column. The helpers
 * below fill the block and call CURSOR, overwriting what an earlier call left there, so results
 * must be taken before the next call.
 */
#include "lib/cursor.h"

#include <algorithm>

#include "lib/engine.h"
#include "lib/lowlevel.h"
#include "lib/numtext.h"
#include "lib/text_helpers.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace lume {
namespace {

using engine::colour;
using engine::colourOf;

void initialise(SharedBlock& b) {
    if (b.zready == 0) {
        b.ztime = "hh:mm:ss:cc";
        b.zbuf.assign(81, ' ');
        b.zovr = 1;
        b.zready = 1;
    }
    engine::showCursor(b);
}

// A nine-character code takes its ninth character as the field colour too; a shorter one is
// filled up with "0" to the ten positions the engine reads.
void normalise(Str& z2) {
    // "023000004" becomes "0230000044"; an empty code becomes all zeros, so the fixed positions
    // CURSOR indexes exist.
    if (z2.size() == 9) z2 += z2[8];
    if (z2.size() < 10) z2 += "0000000000";
}

void playTune(SharedBlock& b, char how) {
    int times = 1;
    if (how == '9') {
        // Again and again until a key is pressed; that key is consumed.
        Console& con = *platform().console;
        for (;;) {
            engine::warn(b);
            if (!con.pollKey().empty()) return;
        }
    }
    // The letter counts from A as 0: "A" is silent, "B" plays once, "C" twice. Other characters
    // leave the single play.
    if (how >= 'A' && how <= 'Z') times = how - 'A';
    for (int i = 0; i < times; ++i) engine::warn(b);
}

void boxOperation(SharedBlock& b, char op, Int textColour) {
    int row = b.z0 / 100, col = b.z0 % 100;
    Int blankColour = colour(b, 9);
    switch (op) {
    case 'A': {
        Screen& s = platform().console->screen();
        s.clear(static_cast<std::uint8_t>(blankColour & 0xFF));
        // These corners cover rows 1 to 25 and columns 1 to 80. The paint step below rereads z0
        // for that reason, and text written later in the same call starts at row 1, column 1.
        b.z0 = 101;
        b.zlen = 2580;
        [[fallthrough]];
    }
    case 'P': {
        Int t = static_cast<Int>(b.z0 / 100), l = static_cast<Int>(b.z0 % 100);
        Int bt = static_cast<Int>(b.zlen / 100), r = static_cast<Int>(b.zlen % 100);
        PAINTBOX(t, l, bt, r, textColour);
        break;
    }
    case 'W': {
        Int t = static_cast<Int>(row), l = static_cast<Int>(col);
        Int bt = static_cast<Int>(b.zlen / 100), r = static_cast<Int>(b.zlen % 100), zero = 0;
        WIND2(t, l, bt, r, zero, blankColour);
        break;
    }
    case 'L':
    case 'F':
        // Blanks run to the right edge: column 70 needs 11 spaces.
        if (col >= 1 && col <= 80) engine::write(row, col, Str(static_cast<std::size_t>(81 - col), ' '), blankColour);
        if (op == 'F' && row < 25) {
            Int t = static_cast<Int>(row + 1), l = 1, bt = 25, r = 80, zero = 0;
            WIND2(t, l, bt, r, zero, blankColour);
        }
        break;
    default:
        break;  // no other letter is used
    }
}

void menuBar(SharedBlock& b) {
    int row = b.z0 / 100, col = b.z0 % 100;
    for (int i = 1; i <= b.zcnt && i <= 20; ++i) {
        const Str& item = b.zitem[static_cast<std::size_t>(i)];
        int level = b.zlvl[static_cast<std::size_t>(i)];
        // The mask keeps the level within the 16 entries of the style table.
        Int attr = colour(b, b.zpal[static_cast<std::size_t>(level & 15)]);
        engine::write(row, col, item, attr);
        col += static_cast<int>(item.size());
    }
}

void textBlock(SharedBlock& b) {
    Screen& s = platform().console->screen();
    s.cursor.row = b.z0 / 100;
    s.cursor.col = b.z0 % 100;
    engine::hideCursor();
    if (b.zcnt < 1) return;
    Int count = static_cast<Int>(b.zcnt > 20 ? 20 : b.zcnt), start = 1, width = b.zlen;
    // The whole block takes its colour from the first item's level.
    Int attr = colour(b, b.zpal[static_cast<std::size_t>(b.zlvl[1] & 15)]);
    APRINT(&b.zitem[1], count, start, width, attr);
}

void showNumber(SharedBlock& b, Int textColour) {
    engine::write(b.z0 / 100, b.z0 % 100, formatUsing(b.zusing, b.znum), textColour);
    engine::hideCursor();
}

}  // namespace

void CURSOR(SharedBlock& b) {
    initialise(b);

    // These codes are compared before normalise pads z2, since "9200" with zeros added would no
    // longer match.
    if (b.z2 == "9200") return;
    if (b.z2 == "9900") return menuBar(b);
    if (b.z2 == "9950") return textBlock(b);
    if (b.z2 == "WINDOW") return engine::openWindow(b);
    if (b.z2 == "UNWINDOW") return engine::closeWindow(b);

    normalise(b.z2);
    const Str code = b.z2;
    // The sign of zexit is input here and must be read before the input field leaves its ending
    // there.
    const bool sixSeven = b.zexit < 0;
    if (code[0] == '0') engine::hideCursor();
    Int textColour = colourOf(b, code[8]);

    if (code[7] != '0') boxOperation(b, code[7], textColour);
    if (code[3] != '0') playTune(b, code[3]);
    // Only one of these branches runs, and text wins over input. With "023" the first position
    // hides the cursor and the second writes z. Boxes come earlier so that they do not wipe the
    // text.
    if (code[1] != '0')
        engine::write(b.z0 / 100, b.z0 % 100, b.z, textColour);
    else if (code[0] != '0')
        engine::inputField(b, sixSeven);
    else if (code[4] != '0')
        showNumber(b, textColour);
}

void showAt(SharedBlock& b, int pos, const Str& text, const Str& code) {
    b.z = text;
    b.z0 = static_cast<Int>(pos);
    b.z2 = code;
    CURSOR(b);
}

void showRow(SharedBlock& b, int row, const Str& text, const Str& code) {
    constexpr std::size_t kWidth = 78;
    // Padding wipes the tail of a longer earlier line; row 5 gives position 502.
    showAt(b, row * 100 + 2, PadRight(text.substr(0, kWidth), kWidth), code);
}

void refreshScreen() {
    if (platform().console) platform().console->refresh();
}

void readAt(SharedBlock& b, int pos, const Str& init, int len, const Str& code, int exitIn) {
    b.zinit = init;
    b.zlen = static_cast<Int>(len);
    // Set on each call, so the previous field's ending is not mistaken for this one's input.
    b.zexit = static_cast<Int>(exitIn);
    b.z0 = static_cast<Int>(pos);
    b.z2 = code;
    CURSOR(b);
}

Str fieldValue(const SharedBlock& b, int len) {
    const auto blank = [](const Str& t) { return t.find_first_not_of(' ') == Str::npos; };
    const std::size_t n = static_cast<std::size_t>(std::max(len, 0));
    if (!blank(b.zinit) && blank(b.zbuf.substr(0, std::min(n, b.zbuf.size())))) return Str();
    return b.z;
}

}  // namespace lume
