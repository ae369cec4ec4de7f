/*
 * Drives the row 25 message box, the diskette prompt, the title line and the menu bar with
 * scripted keys, then checks the screen cells and the shared state b that they leave behind. When
 * the script runs out while a dialog still waits, ScriptExhausted is thrown; several tests provoke
 * that to look at a dialog while it is open. For the bar, X2650 lays out and draws the items and
 * X2600 then reads keys and reports the choice through b, so new items are drawn before they are
 * asked about. The last test runs a prompt without a screen.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/menubar.h"
#include "lib/messages.h"
#include "lib/program.h"
#include "tests/support/engine_fixture.h"

namespace lume {
namespace {

using Dialogs = testing::EngineTest;

const Str kPress = "  Press \x11\xC4\xC4\xD9 to continue ]";

// The box works through the same b fields as its caller, so z, z0, z2, zlen and zinit are filled
// first and must come back unchanged. How the box was left is reported in zesc and zesc2, which do
// change.
TEST_F(Dialogs, MessageBoxKeepsTheCallersFields) {
    b.z = "mine";
    b.z0 = 1234;
    b.z2 = "C030000044";
    b.zlen = 17;
    b.zinit = "init";
    Str msg;
    console.type("x");  // refused with the tune
    console.press(key::Esc);
    try {
        X1900(b, msg);
    } catch (const ScriptExhausted&) {
        FAIL();
    }
    // The text is written back padded to the smallest box width: an empty message returns as 25
    // blanks.
    EXPECT_EQ(msg, Str(25, ' '));
    EXPECT_EQ(b.z, "mine");
    EXPECT_EQ(b.z0, 1234);
    EXPECT_EQ(b.z2, "C030000044");
    EXPECT_EQ(b.zlen, 17);
    EXPECT_EQ(b.zinit, "init");
    EXPECT_EQ(b.zesc, 1);
    EXPECT_EQ(b.zesc2, 1);
    EXPECT_EQ(b.zitem[1], "[ " + Str(25, ' '));
    EXPECT_EQ(b.zitem[2], kPress);
    EXPECT_EQ(b.zlvl[1], 8);
    EXPECT_EQ(tunes(), 1);
    EXPECT_EQ(row(25), Str(80, ' ')) << "row 25 is blank again";
}

TEST_F(Dialogs, MessageBoxIsCentredAndCut) {
    // Look at the screen while the box waits: the script runs out there.
    auto boxRow = [&](Str msg) {
        // The message is passed by value because X1900 pads it in place.
        try {
            X1900(b, msg);
        } catch (const ScriptExhausted&) {
        }
        return row(25);
    };
    Str empty = boxRow("");
    Str expected = "[ " + Str(25, ' ') + "  Press ◄──┘ to continue ]";
    // The 8 added to the 53 cells is bytes: each of the four key glyphs takes three bytes in UTF-8
    // but one cell, 4 * 2 = 8 extra.
    EXPECT_EQ(empty.substr(13, 53 + 8), expected) << "53 cells from column 14: (80 - 53) / 2 = 13.5, up";
    EXPECT_EQ(attrAt(25, 14), colourOfIndex(4));
    EXPECT_EQ(screen().cursor.row, 25);
    EXPECT_EQ(screen().cursor.col, 79);

    Str long60(60, 'm');
    Str full = boxRow(long60);
    EXPECT_EQ(full.substr(0, 2), "[ ");
    // The frame takes 2 cells and the Press text 26, so 80 - 28 = 52 are left for the message, and
    // 8 of the 60 letters are cut off.
    EXPECT_EQ(full.substr(2, 52), Str(52, 'm'));
    EXPECT_EQ(full.substr(54), "  Press ◄──┘ to continue ]");
}

TEST(MessageBoxPieces, ALongMessageIsCutBetweenWordsAndNothingIsDropped) {
    const Str tune =
        "The first music line begins with the tune header: T and the tempo, MN, ML or MS, and O and the "
        "octave, e.g. \"T120 MN O3 ...\".";
    struct Case {
        Str text;
        std::vector<Str> pieces;
    };
    const Case cases[] = {
        {"", {}},
        {"Printer is not ready.", {"Printer is not ready."}},
        {Str(52, 'm'), {Str(52, 'm')}},
        {Str(53, 'm'), {Str(52, 'm'), "m"}},  // one word wider than a box
        {tune,
         {"The first music line begins with the tune header: T", "and the tempo, MN, ML or MS, and O and the octave,",
          "e.g. \"T120 MN O3 ...\"."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(messageBoxPieces(c.text), c.pieces);
        for (const Str& p : c.pieces) EXPECT_LE(p.size(), kMessageBoxWidth);
    }
}

TEST_F(Dialogs, AMessageLongerThanABoxIsShownWholeInBoxesOneAfterTheOther) {
    // The first piece ends after "record 40" at 50 characters, since " as" would make 53; the
    // second box therefore begins with "as the next one".
    const Str text = "C:XRTEXT.002 is damaged: record 12 names record 40 as the next one, past the end.";
    console.press(key::Esc);  // the first box given up: the second still comes
    try {
        showMessageBoxes(b, text);
        FAIL() << "the second box did not wait";
    } catch (const ScriptExhausted&) {
    }
    EXPECT_NE(row(25).find("[ as the next one, past the end.  Press"), Str::npos) << row(25);
    console.press(key::Esc);
    console.press(key::Enter);
    showMessageBoxes(b, text);
    EXPECT_EQ(b.zesc, 1) << "the caller hears how the first box was left";
    EXPECT_EQ(b.zesc2, 1);
}

// The exit key is told by its code: PgDn leaves 4 in both zexit and zexit2, while F3 ends the box
// with zexit and zesc at 0.
TEST_F(Dialogs, MessageBoxEndsOnExitKeysAndFKeys) {
    Str msg = "Printer is not ready.";
    console.press(key::PgDn);
    X1900(b, msg);
    EXPECT_EQ(b.zexit, 4);
    EXPECT_EQ(b.zexit2, 4);
    console.press(key::F(3));
    X1900(b, msg);
    EXPECT_EQ(b.zexit, 0);
    EXPECT_EQ(b.zesc, 0);
}

TEST_F(Dialogs, DiskettePrompt) {
    Str wanted = "KTX110";
    // No key is scripted, so the prompt is drawn and then left waiting with row 25 still filled.
    try {
        X2100(b, wanted);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(row(25).substr(0, 64), "Load the KT diskette with program KTX110 into drive A - <Return>");
    EXPECT_EQ(attrAt(25, 1), colourOfIndex(1));
    EXPECT_EQ(attrAt(25, 10), colourOfIndex(0));
    EXPECT_EQ(attrAt(25, 58), colourOfIndex(2));

    console.type("C:\r");
    X2100(b, wanted);
    // A typed answer replaces the whole argument; the program name is not appended to the drive.
    EXPECT_EQ(wanted, "C:");
    EXPECT_EQ(tunes(), 2);

    Str withDrive = "B:KTX110";
    console.press(key::Enter);
    X2100(b, withDrive);
    EXPECT_EQ(withDrive, "B:KTX110") << "nothing typed: unchanged";
    // A drive in front of the name is split off and shown with its colon, where a bare name shows
    // "A" without one.
    EXPECT_EQ(row(25).substr(0, 65), "Load the KT diskette with program KTX110 into drive B: - <Return>");
}

TEST_F(Dialogs, TitleLine) {
    Str t = "Search & Modify";
    X9300(b, t);
    EXPECT_EQ(row(1).substr(0, 29), "Lumenbrook -- Search & Modify");
    // Unlike the message box, the title line leaves its own field settings in z2, so a caller
    // cannot count on its old value.
    EXPECT_EQ(b.z2, "0230000000");
}

// Sets up menu 3 with three items. ITEM, DESCR and COL count from 1, and MSEL[3] holds the current
// item of this menu. The status word is expected on row 4, the value given to MSGP.
class MenuBar : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        b.PRCH = "Select:";
        b.MENU = 3;
        b.PMAX = 3;
        b.ITEM[1] = "Search";
        b.ITEM[2] = "Print";
        b.ITEM[3] = "Quit";
        b.DESCR[1] = "Search for the next item";
        b.DESCR[2] = "Print this item";
        b.DESCR[3] = " Leave";
        b.MSGP = 4;
    }
};

TEST_F(MenuBar, LayoutAndDrawing) {
    X2650(b);
    // The prompt is 7 wide and gaps are 2: the first item starts at 7 + 2 + 1 = 10, the next at 10
    // + 6 + 2 = 18, the last at 18 + 5 + 2 = 25.
    EXPECT_EQ(b.COL[1], 10);
    EXPECT_EQ(b.COL[2], 18);
    EXPECT_EQ(b.COL[3], 25);
    EXPECT_EQ(b.rmax, 24);
    EXPECT_EQ(b.MSEL[3], 1);
    EXPECT_EQ(row(24).substr(0, 28), "Select:  Search  Print  Quit");
    EXPECT_EQ(attrAt(24, 10), colourOfIndex(4));
    EXPECT_EQ(attrAt(24, 18), colourOfIndex(0)) << "hot letter";
    EXPECT_EQ(attrAt(24, 19), colourOfIndex(1));
    EXPECT_EQ(b.DESCR[1], Str(28, ' ') + "Search for the next item" + Str(28, ' '));
    EXPECT_EQ(b.DESCR[3], " Leave") << "a description starting with a blank is laid out already";
}

TEST_F(MenuBar, ChoiceByLetterEscAndMoving) {
    X2650(b);
    console.type("p");
    X2600(b);
    EXPECT_EQ(b.SI, 2);
    EXPECT_EQ(b.MANS, "P");
    EXPECT_EQ(b.MSEL[3], 2);
    EXPECT_EQ(b.PRCH, "");
    EXPECT_EQ(row(4).substr(72, 8), "Wait    ");
    EXPECT_EQ(attrAt(4, 73), colourOfIndex(5));
    // The 15 characters are centred with the half rounded up: (80 - 15) / 2 = 32.5 gives 33 blanks
    // in front.
    EXPECT_EQ(row(25).substr(33, 15), "Print this item");
    EXPECT_EQ(attrAt(24, 18), colourOfIndex(4));

    // Esc comes back as item 3, the last of this bar, with its letter in MANS; the empty MTYPED
    // and zesc2 show that no letter was typed.
    console.press(key::Esc);
    X2600(b);
    EXPECT_EQ(b.SI, 3);
    EXPECT_EQ(b.MANS, "Q");
    EXPECT_EQ(b.MTYPED, "");
    EXPECT_EQ(b.zesc2, 1);

    // Back from item 1 wraps to the last.
    b.PRCH = "Select:";
    X2650(b);
    console.press(key::Left);
    try {
        X2600(b);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(b.MSEL[3], 3);
    EXPECT_EQ(attrAt(24, 25), colourOfIndex(4));
    EXPECT_EQ(attrAt(24, 10), colourOfIndex(0)) << "hot letter of the old item";
    EXPECT_EQ(attrAt(24, 11), colourOfIndex(1));
    EXPECT_EQ(row(25).substr(0, 6), " Leave");
}

TEST_F(MenuBar, UnknownLetterWarnsAndAsksAgain) {
    X2650(b);
    // The z fits no item and costs one tune; the s is then read by the same call.
    console.type("zs");
    X2600(b);
    EXPECT_EQ(b.SI, 1);
    EXPECT_EQ(tunes(), 1);
}

TEST_F(MenuBar, ExitCodesSixToNineReturnWithoutChoice) {
    X2650(b);
    // With zmexit at -1, Tab returns from X2600 with code 7. The status word stays "Input" instead
    // of "Wait", and SI must not be taken for an answer here.
    b.zmexit = -1;
    b.SI = 0;
    console.press(key::Tab);
    X2600(b);
    EXPECT_EQ(b.zexit2, 7);
    EXPECT_EQ(b.SI, 1) << "SI is the current item, not a choice";
    EXPECT_EQ(row(4).substr(72, 8), "Input   ");
}

// Every bar of the suite as its program draws it: each item is chosen by its own hot key and
// by the arrows and Enter, though a label before it may hold the letter too ("Alt Subjects"
// holds the S of "Scripture") or share it.
struct SuiteMenu {
    const char* name;
    std::vector<Str> labels;
};

TEST_F(MenuBar, EveryMenuOfTheSuiteGivesEachItemByItsHotKeyAndByTheArrows) {
    const std::vector<SuiteMenu> menus = {
        {"action menu", {"Fwd Search", "Bkwd Search", "Print", "Delete", "Modify", "Extend", "tUne", "Quit"}},
        {"action menu after a deletion", {"Fwd Search", "Bkwd Search", "Quit"}},
        {"display more", {"Nothing", "Alternate subjects", "Scripture", "Text [\x18\x19]", "tUne"}},
        {"extend more", {"Alt Subjects", "Scripture", "Text", "Nothing"}},
        {"yes or no", {"Yes", "No"}},
        {"book question", {"No", "Yes"}},
        {"print", {"Printer", "File", "Change"}},
        {"hand-over list", {"Search & Modify", "Group", "Options", "Add new items", "Check and repair", "Quit to menu"}},
        {"two items of one letter", {"Scripture", "Subjects"}},
    };
    // Items of a longer menu stay in ITEM after a shorter one is set, so PMAX has to bound the
    // bar. The prompt is set each time because PRCH is empty once a choice has been made.
    auto draw = [&](const SuiteMenu& m) {
        b.PMAX = static_cast<Int>(m.labels.size());
        for (std::size_t i = 0; i < m.labels.size(); ++i) {
            b.ITEM[i + 1] = m.labels[i];
            b.DESCR[i + 1] = "";
        }
        b.PRCH = "Select:";
        X2650(b);
    };
    for (const SuiteMenu& m : menus) {
        for (std::size_t i = 0; i < m.labels.size(); ++i) {
            const int item = static_cast<int>(i + 1);
            const Str hot = hotLetter(m.labels[i]);
            // The count includes the item itself, so more than 1 means another label has the same
            // hot letter; such items are tried by the arrows only.
            const bool shared = std::count_if(m.labels.begin(), m.labels.end(),
                                              [&](const Str& l) { return hotLetter(l) == hot; }) > 1;
            if (!shared) {
                draw(m);
                Str typed = hot;
                typed[0] = static_cast<char>(typed[0] - 'A' + 'a');  // the field makes it a capital
                console.type(typed);
                X2600(b);
                EXPECT_EQ(b.SI, item) << m.name << ": " << hot << " typed";
                EXPECT_EQ(itemAnswered(b, hot), item) << m.name;
            }
            // Drawing puts the bar back on item 1, so i presses of Right reach item i + 1.
            draw(m);
            for (std::size_t k = 0; k < i; ++k) console.press(key::Right);
            console.press(key::Enter);
            X2600(b);
            EXPECT_EQ(b.SI, item) << m.name << ": " << m.labels[i] << " reached by the arrows";
            EXPECT_EQ(b.MSEL[3], item) << m.name;
            EXPECT_EQ(console.keysLeft(), 0u) << m.name;
        }
    }
}

TEST_F(MenuBar, TracesOfSwitchMAndTheDebugPromptClearingX) {
    console.press("\x03");
    console.type("DMG\r");
    console.press(key::Enter);
    // Set beforehand so that the prompt can be seen to clear it, while the letters typed turn M
    // and G on.
    dbg(b, 'X') = 1;
    Str v;
    b.zinit = "";
    b.zlen = 3;
    b.z2 = "1030000000";
    b.z0 = 1201;
    CURSOR(b);
    EXPECT_EQ(dbg(b, 'M'), 1);
    EXPECT_EQ(dbg(b, 'G'), 1);
    EXPECT_EQ(dbg(b, 'X'), 0);

    // The entry trace, then its wait.
    screen().cursor = {2, 1, true, 6, 7};
    try {
        X2650(b);
        FAIL() << "the trace waits for a line";
    } catch (const ScriptExhausted& e) {
        EXPECT_EQ(screen().rowText(2).substr(0, 54), "In 2650 (just) and MENU%,MSGP%,PMAX%,T0%,T$,SI%,PRCH$=");
        EXPECT_EQ(screen().rowText(3).substr(0, 22), " 3  4  3  0  0 Select:");
    }

    // One entry trace, three position traces and three drawing traces: seven waits, no more.
    for (int i = 0; i < 7; ++i) console.type("\r");
    X2650(b);
    EXPECT_EQ(console.keysLeft(), 0u);
    Str all = screen().text();
    EXPECT_NE(all.find("In loop setting row/col pi%;col%= 3  25"), Str::npos) << all;
    // The position is packed as row * 100 + column: item 3 at row 24, column 25 gives 2425.
    EXPECT_NE(all.find("In disp loop pi%;z0%;z$;z2$= 3  2425 Q0230000000000"), Str::npos) << all;
}

// A question the work of a program without a screen comes to (here the diskette prompt, which
// waits for a key) ends the work with its text and a status, never an abort.
TEST_F(Dialogs, AQuestionWithoutAScreenEndsTheWorkWithItsText) {
    bool after = false;
    ::testing::internal::CaptureStderr();
    const int status = runWithoutScreen("KTX110", [&] {
        Str wanted = "B:KTX110";
        X2100(b, wanted);
        after = true;
        return 0;
    });
    // The leading :: reaches GoogleTest's own namespace, since testing alone is found inside lume
    // first.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, kQuestionWithoutScreenStatus) << err;
    // The statement behind the prompt must not run: the question leaves the work at once rather
    // than returning an answer.
    EXPECT_FALSE(after) << err;
    EXPECT_NE(err.find("KTX110: the work stopped at a question it cannot ask without a screen: "), std::string::npos) << err;
    EXPECT_NE(err.find("into drive B:"), std::string::npos) << "the question itself is named: " << err;
}

}  // namespace
}  // namespace lume
