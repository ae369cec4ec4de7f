/*
 * Runs the field engine against a scripted console and checks the shared block b and the screen
 * cells afterwards. show draws with a format code, and input runs a field until a key ends it, so
 * its keys must be queued before the call. Positions are row times 100 plus column: 512 is row 5,
 * column 12. The block and console last for the whole test, so insert mode, the tune count and
 * unused keys carry over from one call to the next.
 */
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "tests/support/engine_fixture.h"

namespace lume {
namespace {

using Cursor = testing::EngineTest;
using testing::ProgramEnded;

// The code in b.z2 is rewritten in place: a nine-character code gets its last character doubled,
// and a short one is filled up with zeros.
TEST_F(Cursor, FormatCodesAreNormalisedAndColoured) {
    show("Hello", "023000004", 512);
    EXPECT_EQ(b.z2, "0230000044");
    EXPECT_EQ(row(5).substr(11, 5), "Hello");
    EXPECT_EQ(attrAt(5, 12), colourOfIndex(4));
    EXPECT_FALSE(screen().cursor.visible);
    EXPECT_EQ(b.zready, 1);
    EXPECT_EQ(b.zovr, 1) << "a session starts in overtype";
    EXPECT_EQ(b.zbuf, Str(81, ' '));

    show("Title", "02300000H", 101);
    EXPECT_EQ(attrAt(1, 1), colourOfIndex(1));
    show("Plain", "023", 201);
    EXPECT_EQ(b.z2, "0230000000000");
    EXPECT_EQ(attrAt(2, 1), colourOfIndex(0));
}

TEST_F(Cursor, NineCharacterInputCodeTypesInItsTextColour) {
    console.type("ab\r");
    input("", 5, "103000004", 1010);
    EXPECT_EQ(b.z, "ab");
    EXPECT_EQ(attrAt(10, 10), colourOfIndex(4));
}

// C capitalises what is typed, and the 4 in fourth place asks for one warning tune. The code names
// no colour, so the zeros filled in select colour 0.
TEST_F(Cursor, ShortCapitalCodePlaysTheTuneOnceAndReadsInColourZero) {
    console.type("abc\r");
    input("", 4, "C034", 1010);
    EXPECT_EQ(b.z2, "C0340000000000");
    EXPECT_EQ(b.z, "ABC");
    EXPECT_EQ(tunes(), 1);
    EXPECT_EQ(attrAt(10, 10), colourOfIndex(0));
}

TEST_F(Cursor, DefaultTypingAndTheScreen) {
    console.press(key::Enter);
    // Nothing was typed, so Enter gives back the whole default, and the C code leaves its
    // lower-case letters alone.
    input("All", 3, "C030000001", 2010);
    EXPECT_EQ(b.z, "All");
    EXPECT_EQ(b.zexit, 0);

    // Overtype: "Ne" over "All" returns "Ne" while the screen still shows "Nel".
    console.type("Ne\r");
    input("All", 3, "1030000001", 2010);
    EXPECT_EQ(b.z, "Ne");
    EXPECT_EQ(row(20).substr(9, 4), "Nel ");

    // Insert mode pushes the default along.
    b.zovr = 0;
    console.type("x\r");
    // The x goes in front of abc and leaves the cursor on the a, so the buffer holds xabc but the
    // returned value is just x.
    input("abc", 5, "1030000001", 2010);
    EXPECT_EQ(b.z, "x");
    EXPECT_EQ(row(20).substr(9, 5), "xabc ") << "only what is before the cursor is written back";
    EXPECT_EQ(b.zbuf.substr(0, 5), "xabc ");
}

// znum takes the number at the start of the text, and zint is that number rounded with halves
// going upward: 28.5 gives 29 and -2.5 gives -2. For 40000 and 123456 znum keeps the value while
// zint becomes 0 instead of the nearest limit.
TEST_F(Cursor, NumericValuesOfTheReturnedText) {
    struct Case { const char* typed; int len; Dbl num; Int whole; };
    const Case cases[] = {
        {"28.5", 5, 28.5, 29}, {"12abc", 5, 12, 12}, {"abc", 5, 0, 0}, {"-2.5", 5, -2.5, -2},
        {"40000", 5, 40000, 0}, {"123456", 6, 123456, 0}, {"1E3", 5, 1000, 1000},
    };
    for (const auto& c : cases) {
        console.type(c.typed);
        console.press(key::Enter);
        input("", c.len, "1030000000", 501);
        EXPECT_DOUBLE_EQ(b.znum, c.num) << c.typed;
        EXPECT_EQ(b.zint, c.whole) << c.typed;
    }
    // The last case left 1000 in znum, so the 0 below shows that the old number is cleared and not
    // just left alone.
    console.type("1234567890123456\r");
    input("", 16, "1030000000", 501);
    EXPECT_EQ(b.znum, 0) << "16 characters are too many for a number";
    EXPECT_EQ(b.zsng, 0);
}

TEST_F(Cursor, AutoAcceptAndOneCharacterFields) {
    console.type("q");
    // A negative length makes the field end by itself once it is full, so no Enter is queued. With
    // a positive length a full field still waits for an ending key.
    input("", -1, "C030000000", 501);
    EXPECT_EQ(b.z, "Q");
    EXPECT_EQ(b.zlen, 1) << "the length is made positive";
    EXPECT_EQ(row(1).substr(59, 8), "        ") << "no insert indicator for one character";

    b.zovr = 0;
    // In a one-character field Left and Right have nowhere to move, so they leave it with the exit
    // codes of Up (2) and Down (3).
    console.press(key::Left);
    input("Y", 1, "C030000000", 501);
    EXPECT_EQ(b.zexit, 2);
    EXPECT_EQ(b.z, "Y");
    EXPECT_EQ(row(1).substr(59, 8), "        ");
    console.press(key::Right);
    input("Y", 1, "C030000000", 501);
    EXPECT_EQ(b.zexit, 3);

    // An indicator shows for longer fields in insert mode and goes when the field ends.
    console.press(key::Esc);
    input("", 4, "1030000000", 501);
    EXPECT_EQ(b.zesc, 1);
    EXPECT_EQ(attrAt(1, 60), colourOfIndex(1));
}

// The returned text is what stands before the cursor, or the default when the cursor is at the
// start. After a, b, c the first Backspace only steps back onto the c, so Enter gives ab; a second
// one removes the c and steps left again. End puts the cursor behind the last cell, which is why
// such cases return the field padded to its full length.
TEST_F(Cursor, EditActions) {
    struct Case {
        const char* what;
        std::vector<std::string> keys;
        const char* init;
        int len;
        const char* z;
        int exit;
    };
    const std::vector<Case> cases = {
        {"End twice ends with the whole field", {key::End, key::End}, "ab", 5, "ab   ", 0},
        {"Backspace at the end steps onto the last character", {"a", "b", "c", "\b", "\r"}, "", 5, "ab", 0},
        {"Backspace twice removes it", {"a", "b", "c", "\b", "\b", key::End, "\r"}, "", 5, "ab   ", 0},
        {"Backspace as 127", {"a", "b", "\x7f", "\x7f", "x", "\r"}, "", 5, "x", 0},
        {"Home then type", {key::End, key::Home, "Z", "\r"}, "abc", 5, "Z", 0},
        {"Left and Right", {"a", "b", "c", key::Left, key::Left, "X", key::Right, "\r"}, "", 5, "aXc", 0},
        {"Delete keeps the cursor", {key::Home, key::Delete, key::End, "\r"}, "abc", 3, "bc ", 0},
        {"Ctrl-Y clears", {"a", "\x19", "\r"}, "xyz", 3, "xyz", 0},
        {"F1 ends like Enter", {"a", "b", key::F(1)}, "", 5, "ab", 0},
        {"Shift-F1 ends like Enter", {"a", key::ShiftF(1)}, "", 5, "a", 0},
        {"Down gives 3", {"a", key::Down}, "", 5, "a", 3},
        {"Up gives 2", {key::Up}, "def", 5, "def", 2},
        {"PgUp gives 1", {key::PgUp}, "", 5, "", 1},
        {"PgDn gives 4", {key::PgDn}, "", 5, "", 4},
        {"F10 leaves", {key::F(10)}, "", 5, "", 5},
        {"Alt-X leaves", {key::Alt('x')}, "", 5, "", 5},
        {"Ctrl-Up gives 8", {key::CtrlUp}, "", 5, "", 8},
        {"Ctrl-Down gives 9", {key::CtrlDown}, "", 5, "", 9},
        {"Ctrl-PgUp gives 10", {key::CtrlPgUp}, "", 5, "", 10},
        {"Ctrl-PgDn gives 11", {key::CtrlPgDn}, "", 5, "", 11},
        {"Shift-Tab gives 2", {key::ShiftTab}, "", 5, "", 2},
        {"Tab gives 3", {key::Tab}, "", 5, "", 3},
        {"unbound keys are ignored", {key::CtrlLeft, "\x01", "k", "\r"}, "", 5, "k", 0},
        {"typing past the end is refused", {"a", "b", "c", "d", "\r"}, "", 3, "abc", 0},
    };
    for (const auto& c : cases) {
        for (const auto& k : c.keys) console.press(k);
        input(c.init, c.len, "1030000000", 1201);
        EXPECT_EQ(b.z, c.z) << c.what;
        EXPECT_EQ(b.zexit, c.exit) << c.what;
        // No key may be left over: that would mean the field ended before its last key and would
        // spoil the next case, which uses the same console.
        EXPECT_EQ(console.keysLeft(), 0u) << c.what;
    }
}

// The extra argument of -1 asks for separate Tab codes; without it Shift-Tab and Tab give 2 and 3,
// the same as Up and Down.
TEST_F(Cursor, TabKeysGiveSixAndSevenWhenAsked) {
    console.press(key::ShiftTab);
    input("", 5, "1030000000", 1201, -1);
    EXPECT_EQ(b.zexit, 6);
    console.press(key::Tab);
    input("", 5, "1030000000", 1201, -1);
    EXPECT_EQ(b.zexit, 7);
}

// Five refused keys give five tunes, and neither the text nor the cursor changes: abc still fills
// the field and comes back whole.
TEST_F(Cursor, RefusedKeysWarn) {
    console.press("\b");      // at index 1
    console.press(key::Left);  // at index 1
    console.type("abc");
    console.press(key::Right);  // past the end
    console.press(key::Delete);  // past the end
    console.type("d\r");         // typing past the end
    input("", 3, "1030000000", 1201);
    EXPECT_EQ(tunes(), 5);
    EXPECT_EQ(b.z, "abc");
}

TEST_F(Cursor, CodePageLettersAreTypedAndOthersRefused) {
    // CP437: 128 C-cedilla, 130 e-acute, 133 a-grave, 129 u-umlaut, 164 n-tilde, 144 E-acute,
    // 171 one half, 248 degree. The field engine capitalises a..z only, as the text search does.
    struct Case {
        const char* what;
        std::vector<Str> keys;
        const char* code;
        // Where a letter that is also a hex digit follows an escape, the literal is split in two,
        // or the compiler would read both as one longer escape.
        Str value;
        int warnings;
    } cases[] = {
        {"cafe with e-acute", {"c", "a", "f", "\x82"}, "C030000044", "CAF\x82", 0},
        {"C-cedilla is typed, not an edit key", {"\x80", "a"}, "1030000000", "\x80" "a", 0},
        {"the letters of the code page", {"\x85", "\x81", "\xa4", "\x90", "\xab", "\xf8"}, "1030000000",
         "\x85\x81\xa4\x90\xab\xf8", 0},
        {"a character outside the code page", {"n", key::NotInCodePage, "o"}, "1030000000", "no", 1},
        {"box-drawing and the last byte", {"\xcd", "\xff"}, "1030000000", "\xcd\xff", 0},
    };
    for (const Case& c : cases) {
        // The tune count runs on through the cases, so each one compares with the count before its
        // own keys.
        const int before = tunes();
        for (const Str& k : c.keys) console.press(k);
        console.press(key::Enter);
        input("", 10, c.code, 1201);
        EXPECT_EQ(b.z, c.value) << c.what;
        EXPECT_EQ(b.zexit, 0) << c.what;
        EXPECT_EQ(tunes() - before, c.warnings) << c.what;
        // Screen rows are read as UTF-8, where one code page character can take several bytes, so
        // the comparison length comes from the converted text and not from c.value.
        const Str shown = cp437ToUtf8(c.value);
        EXPECT_EQ(row(12).substr(0, shown.size()), shown) << c.what << ": shown as typed";
    }
}

// zkey counts from 0 and the actions from 1, so zkey[10] holds the keys of action 11. A key listed
// under two actions runs the lower one.
TEST_F(Cursor, KeyInTwoEntriesRunsTheLowerAction) {
    b.zkey[10] += Str(1, '\x80') + static_cast<char>(80);  // Down also in action 11 (clear)
    b.zkey[2] += "\x02";                                    // Ctrl-B in action 3 ...
    b.zkey[3] += "\x02";                                    // ... and in action 4
    console.type("ab");
    console.press("\x02");
    console.type("X\r");
    input("", 5, "1030000000", 1201);
    // From the start of the field the X overtypes the a, and only the X stands before the cursor.
    // At the end of the text it would have followed ab.
    EXPECT_EQ(b.z, "X") << "action 3 (start of field) ran, not 4";
    console.type("a");
    console.press(key::Down);
    input("", 5, "1030000000", 1201);
    EXPECT_EQ(b.zexit, 3) << "action 7 ran, not 11";
}

// Insert flips zovr in the block, and the mode outlives the field: 1 becomes 0 in the first field,
// and the second starts from 0 and goes back to 1.
TEST_F(Cursor, InsertToggleAndSilentField) {
    b.zovr = 1;
    console.press(key::Insert);
    console.type("\r");
    input("", 5, "1030000000", 1201);
    EXPECT_EQ(b.zovr, 0);
    console.type("se");
    // While the field waits, the indicator shows: look before Enter.
    console.press(key::Insert);
    console.type("\r");
    input("", 5, "H030000000", 1201);
    EXPECT_EQ(b.zovr, 1);
    EXPECT_EQ(b.z, "SE");
    EXPECT_EQ(row(12).substr(0, 2), "SE") << "a silent field shows its value when it ends";
}

// In an ordinary field Left after a typed letter just moves the cursor. Here it ends the field
// with exit 0, and the typed a is not returned.
TEST_F(Cursor, MenuFieldLeavesAtOnceOnLeftAndRight) {
    console.type("a");
    console.press(key::Left);
    input("", 3, "M030000000", 1201);
    EXPECT_EQ(b.z, "");
    EXPECT_EQ(b.zexit, 0);
}

TEST_F(Cursor, AbortPromptAutoEnterAndDebugSwitches) {
    // "*": this field and every later one accepts its default until a key is pressed.
    console.press("\x03");
    console.type("*");
    input("def", 3, "1030000000", 1201);
    EXPECT_EQ(b.z, "def");
    EXPECT_EQ(row(1).substr(40, 28), Str(28, ' ')) << "the prompt is gone";
    input("two", 3, "1030000000", 1201);
    EXPECT_EQ(b.z, "two");
    console.type("x\r");
    input("thr", 3, "1030000000", 1201);
    EXPECT_EQ(b.z, "x") << "a key pressed ends the automatic Enter";

    // "D" then "ag": switches A and G on, every other off.
    dbg(b, 'X') = 1;
    console.press("\x03");
    // The first Enter ends the list of letters and the second ends the field. Lower-case letters
    // name the same switches as capitals.
    console.type("Dag\r\r");
    input("", 3, "1030000000", 1201);
    for (char c = 'A'; c <= 'Z'; ++c) EXPECT_EQ(dbg(b, c), c == 'A' || c == 'G' ? 1 : 0) << c;

    // "N" goes back to the same field with its buffer and cursor.
    console.type("ab");
    console.press("\x03");
    console.type("Nc\r");
    input("", 5, "1030000000", 1201);
    EXPECT_EQ(b.z, "abc");
    EXPECT_EQ(row(1).substr(40, 28), Str(28, ' '));

    console.press("\x03");
    console.type("Y");
    EXPECT_THROW(input("", 5, "1030000000", 1201), ProgramEnded);
}

// The script runs out while the prompt waits for its answer, and the exception carries the screen
// of that moment. This is how a test can look at a field that has not ended.
TEST_F(Cursor, AbortPromptShowsItsText) {
    console.press("\x03");
    try {
        input("", 5, "1030000000", 1201);
    } catch (const ScriptExhausted& e) {
        EXPECT_NE(e.screen.find("Abort Program [Y/N/S/D/*]:"), std::string::npos);
    }
    EXPECT_EQ(attrAt(1, 41), colourOfIndex(4));
    // The prompt takes columns 41 to 68, the same 28 cells other tests expect to be blank
    // afterwards, and the cursor waits in the last of them.
    EXPECT_EQ(screen().cursor.col, 68);
}

TEST_F(Cursor, ShellEscapeRestoresTheScreenAndEndsAnOpenWindow) {
    show("before", "023", 1005);
    b.z0 = 510;
    // For window and box codes zlen is not a length but the lower right corner, written like a
    // position: 2048 is row 20, column 48. It is set again before each such call.
    b.zlen = 2048;
    show("", "WINDOW", 510);
    b.zlen = 2048;
    Screen withWindow = screen();
    console.press("\x03");
    console.type("S\r");
    input("", 5, "1030000000", 2201);
    EXPECT_EQ(processes.shells, 1);
    // The block is left describing the full screen, from row 1, column 1 to row 25, column 80.
    EXPECT_EQ(b.z0, 101);
    EXPECT_EQ(b.zlen, 2580);
    // Row 1 is left out because the prompt and the insert indicator are drawn there.
    for (int r = 2; r <= 25; ++r) EXPECT_EQ(row(r), withWindow.rowText(r)) << r;
    // The window's picture is back on the screen, but its saved cells are given up, so closing it
    // now ends the program with a message.
    b.z0 = 510;
    b.zlen = 2048;
    b.z2 = "UNWINDOW";
    try {
        CURSOR(b);
        FAIL() << "the window was ended by the shell escape";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.message, "In 9850 - must save window first");
    }
}

// The saved window is the console's: a program (or a test) with a console of its own finds no
// window of another's open, and nothing has to forget one.
TEST_F(Cursor, AWindowIsKeptWithItsConsole) {
    b.z0 = 510;
    b.zlen = 2048;
    show("", "WINDOW", 510);
    HeadlessConsole other;
    // The platform is copied and only its console exchanged, so everything else stays that of the
    // fixture.
    Platform p = platform();
    p.console = &other;
    installPlatform(p);
    b.z0 = 510;
    b.zlen = 2048;
    b.z2 = "UNWINDOW";
    // A flag is used instead of FAIL, which would return at once and leave the second console
    // installed after it is destroyed.
    bool ended = false;
    try {
        CURSOR(b);
    } catch (const ProgramEnded& e) {
        ended = true;
        EXPECT_EQ(e.message, "In 9850 - must save window first");
    }
    EXPECT_TRUE(ended) << "the other console has no window open";
    p.console = &console;
    installPlatform(p);
    b.z0 = 510;
    b.zlen = 2048;
    b.z2 = "UNWINDOW";
    // The failed close on the other console did not touch this window, so closing it here works
    // and clears windowSaved.
    CURSOR(b);  // its own console's window closes
    EXPECT_FALSE(engine::state().windowSaved);
}

TEST_F(Cursor, WindowSavesFramesAndRestoresItsCells) {
    // Letter and attribute both depend on row and column, so cells put back one place off would be
    // noticed: row 1, column 1 gets the letter i and attribute 2, and its right neighbour j and 3.
    for (int r = 1; r <= 25; ++r)
        for (int c = 1; c <= 80; ++c) screen().set(r, c, Cell{static_cast<std::uint8_t>('a' + (r * 7 + c) % 26), static_cast<std::uint8_t>(r + c)});
    Screen before = screen();
    b.zlen = 2048;
    show("", "WINDOW", 510);
    Int frame = colourOfIndex(6);
    EXPECT_EQ(row(5).substr(0, 9), before.rowText(5).substr(0, 9));
    // The frame's corners stand in columns 10 and 48 with 37 line characters between them. The old
    // row is plain ASCII, so offset 48 in it is column 49, the first cell right of the window.
    EXPECT_EQ(row(5).substr(9), "╔" + [] { std::string s; for (int i = 0; i < 37; ++i) s += "═"; return s; }() + "╗" + before.rowText(5).substr(48));
    for (int r = 6; r <= 19; ++r) {
        EXPECT_EQ(screen().get(r, 10), (Cell{0xBA, static_cast<std::uint8_t>(frame)}));
        EXPECT_EQ(screen().get(r, 48), (Cell{0xBA, static_cast<std::uint8_t>(frame)}));
        EXPECT_EQ(screen().get(r, 11), (Cell{' ', static_cast<std::uint8_t>(frame)}));
        EXPECT_EQ(screen().get(r, 49), before.get(r, 49));
    }
    EXPECT_EQ(screen().get(20, 10).ch, 0xC8);
    EXPECT_EQ(screen().get(20, 48).ch, 0xBC);
    EXPECT_EQ(screen().get(21, 10), before.get(21, 10));

    b.zlen = 2048;
    show("", "UNWINDOW", 510);
    // Rows 5 to 20 and columns 10 to 48 make 16 times 39 cells, the 624 of the message.
    EXPECT_EQ(screen().cells(), before.cells()) << "all 624 cells come back";

    b.zlen = 2048;
    // Closing uses up the saved window, so a second close without a new save ends the program.
    EXPECT_THROW(show("", "UNWINDOW", 510), ProgramEnded);
}

TEST_F(Cursor, BoxOperations) {
    for (int r = 1; r <= 25; ++r) show(Str(80, 'x'), "023", r * 100 + 1);
    // With position 1010 this corner gives rows 10 to 12 and columns 10 to 15. The x left on each
    // side and in row 13 shows that the clearing stops at the edges.
    b.zlen = 1215;
    show("", "0030000W", 1010);
    EXPECT_EQ(row(10).substr(8, 8), "x      x");
    EXPECT_EQ(row(12).substr(9, 6), "      ");
    EXPECT_EQ(attrAt(11, 12), colourOfIndex(9));
    EXPECT_EQ(row(13).substr(9, 6), "xxxxxx");

    // L clears from the position to the end of its row, here columns 75 to 80, and F below clears
    // from the position to the end of the screen.
    show("", "0030000L", 1475);
    EXPECT_EQ(row(14).substr(70), "xxxx      ");
    show("", "0030000F", 2301);
    EXPECT_EQ(row(23), Str(80, ' '));
    EXPECT_EQ(row(25), Str(80, ' '));
    EXPECT_EQ(row(22), Str(80, 'x'));

    b.zlen = 305;
    // P changes only the colour and keeps the characters: rows 2 and 3, columns 1 to 5, get colour
    // 4, and column 6 keeps its old one.
    show("", "0030000P4", 201);
    EXPECT_EQ(screen().get(2, 1), (Cell{'x', static_cast<std::uint8_t>(colourOfIndex(4))}));
    EXPECT_EQ(screen().get(3, 5).attr, colourOfIndex(4));
    EXPECT_EQ(screen().get(3, 6).attr, colourOfIndex(0));

    // A clears the whole screen whatever position is given, and sets z0 and zlen to its corners.
    show("", "0030000A", 1212);
    EXPECT_EQ(b.z0, 101);
    EXPECT_EQ(b.zlen, 2580);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), Str(80, ' '));
    EXPECT_EQ(attrAt(25, 80), colourOfIndex(0));

    // A box operation followed by a text in the same call.
    show("after", "0230000L4", 1601);
    EXPECT_EQ(row(16).substr(0, 5), "after");
}

// The fourth character of the code chooses the tunes: 4 plays one, D three, A none, and 9 repeats
// until a key is pressed. The counts add up over the test: 1, 4, 4, then 7.
TEST_F(Cursor, WarningTuneCounts) {
    show("", "0004", 101);
    EXPECT_EQ(tunes(), 1);
    show("", "000D", 101);
    EXPECT_EQ(tunes(), 4);
    show("", "000A", 101);
    EXPECT_EQ(tunes(), 4);
    console.idle(2);
    console.type("k");
    show("", "0009", 101);
    EXPECT_EQ(tunes(), 7) << "played until the key came";
    // The key that stops the tune is used up and does not reach the next field.
    EXPECT_EQ(console.keysLeft(), 0u);
}

TEST_F(Cursor, NumbersMenuBarAndTextBlock) {
    b.znum = 41.5;
    b.zusing = "#####";
    show("", "00305", 710);
    // The number is rounded and set to the right in the five places of the picture.
    EXPECT_EQ(row(7).substr(9, 5), "   42");

    b.zitem[1] = "Load ";
    b.zitem[2] = "KT";
    b.zitem[3] = " now";
    b.zlvl[1] = 0;
    b.zlvl[2] = 4;
    b.zlvl[3] = 2;
    b.zcnt = 3;
    show("", "9900", 2405);
    // The three items are joined without gaps, so they start in columns 5, 10 and 12, where the
    // colours are checked below. Items count from 1.
    EXPECT_EQ(row(24).substr(4, 11), "Load KT now");
    EXPECT_EQ(attrAt(24, 5), colourOfIndex(1));
    EXPECT_EQ(attrAt(24, 10), colourOfIndex(0));
    EXPECT_EQ(attrAt(24, 12), colourOfIndex(2));

    b.zitem[1] = "first row is long";
    b.zitem[2] = "two";
    b.zcnt = 2;
    b.zlen = 6;
    show("", "9950", 1020);
    EXPECT_EQ(row(10).substr(19, 7), "first  ") << "cut to the width";
    EXPECT_EQ(row(11).substr(19, 6), "two   ");
    // Column 25 is the last of the six, so the blanks that fill up a short row are coloured too.
    EXPECT_EQ(attrAt(11, 25), colourOfIndex(1));
}

TEST_F(Cursor, ClockRunsWhileTheFieldWaits) {
    clock.now = {10, 4, 5, 0};
    b.ztpos = 270;
    // One wait without a key gives the engine the chance to draw the clock before Enter ends the
    // field.
    console.idle(1);
    console.type("\r");
    input("", 3, "1030000000", 1201);
    EXPECT_EQ(row(2).substr(69, 8), "10:04:05");
    EXPECT_EQ(attrAt(2, 70), colourOfIndex(1));
    EXPECT_EQ(b.ztpos, 0) << "the caller sets the clock before every field";
}

}  // namespace
}  // namespace lume
