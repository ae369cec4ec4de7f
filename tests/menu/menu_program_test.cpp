/*
 * Drives the menu program without a terminal: a test queues keys in the scripted console, calls
 * run(), and then reads the screen, the shared block b and the files in the home directory. Keys
 * must be queued before run(), which gives false when the program still waits for input after the
 * last key, and true when it ended by itself. A second run() carries on with the block the first
 * one left, so a test that wants a new session puts a new SharedBlock into b. Group, menu and
 * index files are written before the run that is to read them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lib/block_io.h"
#include "lib/menubar.h"
#include "lib/text_helpers.h"
#include "tests/menu/menu_fixture.h"

namespace lume {
namespace {

using MenuProgram = testing::MenuTest;
using ktx000::MenuState;
using ktx000::Step;

// A row of 80 columns: two edge glyphs with 78 lines between them. The glyph takes three bytes in
// UTF-8, so it is appended in a loop; the string constructor that repeats a character takes a
// single char.
const std::string kSep = "╟" + [] { std::string s; for (int i = 0; i < 78; ++i) s += "─"; return s; }() + "╢";

// Cells hold code page 437 bytes while text() and row() give UTF-8, so the fill is compared as a
// number: 0xB2 is the dense shade for mode 2, and 0xB0 the light one for mode 7.
TEST_F(MenuProgram, WelcomeScreenFillFollowsTheVideoMode) {
    b.VIDMOD = 2;
    ktx000::welcomeScreen(b);
    EXPECT_EQ(text(1, 1, 2), "╔═");
    EXPECT_EQ(screen().get(2, 2).ch, 0xB2);
    EXPECT_EQ(screen().get(25, 80).ch, 0xBC);
    EXPECT_NE(row(10).find("│   Welcome to Lumenbrook   │"), std::string::npos);
    EXPECT_EQ(screen().get(11, 26).attr, colourOfIndex(2));
    EXPECT_EQ(screen().get(11, 41).attr, colourOfIndex(1));
    b.VIDMOD = 7;
    ktx000::welcomeScreen(b);
    EXPECT_EQ(screen().get(2, 2).ch, 0xB0);
}

// One run without keys draws the menu and stops at the selection, so the checks below read the
// same screen and the same block.
TEST_F(MenuProgram, MainMenuScreen) {
    EXPECT_FALSE(run()) << "the menu waits for a selection";
    EXPECT_EQ(text(3, 45, 2), "tm");
    EXPECT_EQ(screen().get(3, 45).attr, b.zdsp[1][4]);
    EXPECT_EQ(text(4, 34, 11), "Lumenbrook ");
    EXPECT_EQ(text(15, 36, 9), "Main Menu") << "the title two rows below the notices";
    EXPECT_EQ(row(19), kSep);
    EXPECT_EQ(row(23), kSep);
    // The prompt has 16 characters, then come a blank and the letter: 18 columns from 31, which
    // puts the S in column 48.
    EXPECT_EQ(text(22, 31, 18), "Enter Selection: S") << "the field on the last blank shows the letter";
    EXPECT_EQ(text(18, 29, 10), "12-22-2026");
    EXPECT_EQ(text(1, 70, 6), "[LORE]");
    EXPECT_EQ(text(1, 60, 8), "════════");
    EXPECT_EQ(text(20, 10, 15), "Search & Modify");
    // Three attributes are told apart here: zdsp[1][4] for the highlighted item, zdsp[1][0] for
    // the letter of an item not highlighted and zdsp[1][1] for the rest of its name.
    EXPECT_EQ(screen().get(20, 10).attr, b.zdsp[1][4]) << "item 1 highlighted";
    EXPECT_EQ(screen().get(20, 45).attr, b.zdsp[1][0]) << "the letter of another item stands out";
    EXPECT_EQ(screen().get(20, 46).attr, b.zdsp[1][1]);
    EXPECT_NE(row(24).find("Search the library, read, print and edit"), std::string::npos);
    EXPECT_EQ(b.PGNAM, "KTX000");
    EXPECT_EQ(b.SESON, 1);
    EXPECT_EQ(b.BOOKNM[1], "GENESIS") << "book tables loaded at the first start";
    EXPECT_EQ(b.IXCNT, 2);
    EXPECT_EQ(b.RB15, 30);
    // Read again from the file, since the block alone would not show that the date was stored. The
    // record keeps the year in two digits, so the 2026 on the screen is 26 here.
    GroupConfig c = readConfig("XR");
    EXPECT_EQ(c.year, 26);
    EXPECT_EQ(c.month, 12);
    EXPECT_EQ(c.day, 22) << "today's date written back";
}

TEST_F(MenuProgram, HighlightMovesWithWrapAround) {
    console.press(key::Up);
    EXPECT_FALSE(run());
    EXPECT_EQ(screen().get(21, 45).attr, b.zdsp[1][4]) << "up from item 1 is the last";
    EXPECT_EQ(b.SI, 4);
    // Two steps down end on 3 only when the new start puts the highlight back on item 1. Going on
    // from item 4 they would wrap to 1 and stop on 2.
    console.press(key::Down);
    console.press(key::Down);
    b.GRABB = "";
    b.SESON = 1;
    EXPECT_FALSE(run());
    EXPECT_EQ(b.SI, 3);
}

TEST_F(MenuProgram, LettersSelectTheFirstItemThatBeginsWithThem) {
    // Quit and Query both begin with Q. Quit comes first and its program SYSTEM ends the run, so a
    // true result with SI at 1 shows that the first match was taken.
    writeMenu({{20, 10, "Quit", "SYSTEM", "Quit Lumenbrook"}, {20, 45, "Query", "KTX250", "Another Q"},
               {21, 10, "Options", "KTX000", "Set up"}});
    console.type("x");  // no item: the error tune, asked again
    console.type("q");
    EXPECT_TRUE(run());
    EXPECT_EQ(tunes(), 1);
    EXPECT_EQ(b.SI, 1);
    EXPECT_EQ(exitCode, 0);
}

// Enter takes the item the arrows reached, though an item before it begins with its letter.
TEST_F(MenuProgram, EnterTakesTheItemTheArrowsReached) {
    // Query has no program, so taking it only draws the menu again. That makes the two choices
    // differ: Quit gives true, Query gives false with SI at 2 and nothing handed over.
    writeMenu({{20, 10, "Quit", "SYSTEM", "Quit Lumenbrook"}, {20, 45, "Query", "", "Nothing to run"},
               {21, 10, "Options", "KTX000", "Set up"}});
    console.press(key::Down);
    console.press(key::Enter);
    EXPECT_FALSE(run()) << "Quit would have ended the program";
    EXPECT_EQ(b.SI, 2);
    EXPECT_EQ(processes.handOvers.size(), 0u);
}

TEST_F(MenuProgram, EmptyProgramOnlyRedraws) {
    writeMenu({{20, 10, "Redraw", "", "Nothing to run"}, {20, 45, "Quit", "SYSTEM", "Quit"},
               {21, 10, "Options", "KTX000", "Set up"}});
    // The q is read only if the menu comes back after r. A true result therefore shows both that
    // the empty program did nothing and that the menu went on taking keys.
    console.type("r");
    console.type("q");
    EXPECT_TRUE(run());
    EXPECT_EQ(processes.handOvers.size(), 0u);
}

TEST_F(MenuProgram, HandOverListHasQuitToMenuAndNoGroup) {
    EXPECT_FALSE(run());
    // The four items of the main menu become three: the group change is left out, and the last
    // item now leads back to KTX000.
    ASSERT_EQ(b.N2, 3);
    EXPECT_EQ(b.PROG2[1], "Search & Modify");
    EXPECT_EQ(b.CH2[1], "KTX250");
    EXPECT_EQ(b.PROG2[2], "Options");
    EXPECT_EQ(b.PROG2[3], "Quit to menu");
    EXPECT_EQ(b.CH2[3], "KTX000");
    EXPECT_EQ(b.DESCR2[3], "Return to the main menu");
    // The entry is third in this list but keeps the place of the main menu's fourth item, row 21
    // and column 45.
    EXPECT_EQ(b.ROW2[3], 21);
    EXPECT_EQ(b.COL2[3], 45);
    EXPECT_EQ(b.DESCR[1].size(), 78u) << "descriptions are kept centred in 78 columns";
}

TEST_F(MenuProgram, GroupChangeToDigAndBack) {
    // The keys follow the order of the questions: g for the menu item, the group with its Enter,
    // then y or n for making it the default. Lower case is accepted; the block holds the
    // abbreviation in capitals.
    console.type("g");
    console.type("dig\r");
    console.type("n");
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "DIG");
    EXPECT_EQ(b.GRNAM, "DIGEST");
    EXPECT_EQ(text(1, 70, 8), "[DIGEST]");
    EXPECT_FALSE(std::filesystem::exists(homePath() / "KTXFLT")) << "only Y writes the default";

    console.type("g");
    console.press(key::Enter);  // empty: the default group
    console.type("y");
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "XR");
    EXPECT_EQ(filetest::readFile(homePath() / "KTXFLT"), "XR\r\n");

    console.type("g");
    // LORE is the group's name and XR its abbreviation. Whichever is typed, GRABB must hold the
    // abbreviation, because the names of the group's files begin with it.
    console.type("LORE\r");
    console.type("n");
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "XR");
}

// Groups of other widths have files of other record lengths: the group changed to is read
// by its own parameter file, not by the one of the group left.
TEST_F(MenuProgram, AGroupOfOtherWidthsIsReadByItsOwnParameterFile) {
    // The widths differ from those of XR, whose keys are 30 wide. Records read with the old
    // group's lengths would start at the wrong bytes, and the volumes and keys checked below would
    // not come out.
    writeGroup("NAR", "NARROW", [](GroupConfig& c) {
        c.RB15 = 5;
        c.TXTLEN = 21;
        c.RB16 = 3;
    });
    console.type("g");
    console.type("nar\r");
    console.type("n");
    EXPECT_FALSE(run());
    ASSERT_EQ(b.GRABB, "NAR");
    EXPECT_EQ(b.RB15, 5);
    ASSERT_EQ(b.IXCNT, 2);
    EXPECT_EQ(b.IXVOL[1], 1);
    EXPECT_EQ(b.IXVOL[2], 2);
    EXPECT_EQ(TrimRight(b.IXLO[2]), "FAMIL") << "the key of 5 as the table holds it";
    // The flag makes the test fail when the table has no such entry; otherwise the loop would pass
    // without having compared a length.
    bool cdky = false;
    for (Int i = 1; i <= b.XP; ++i)
        if (b.XPNAME[static_cast<std::size_t>(i)].find("XRCDKY") != Str::npos) {
            // The record length follows from the key width: 2 * 5 + 6 is 16 here, where the width
            // 30 of XR gives 2 * 30 + 6 = 66.
            EXPECT_EQ(b.XPLEN[static_cast<std::size_t>(i)], 2 * 5 + 6);
            cdky = true;
        }
    EXPECT_TRUE(cdky);
}

TEST_F(MenuProgram, AGroupWithoutItsParameterFileKeepsTheOldOne) {
    writeGroup("NAR", "NARROW");
    std::filesystem::remove(homePath() / "NARFILE");
    console.type("g");
    console.type("nar\r");
    EXPECT_FALSE(run());
    EXPECT_NE(row(25).find("NARFILE"), std::string::npos) << "refused before it can be made the default: " << row(25);
    // The first run ended inside the message. The change is typed again, this time with an Enter
    // for the message, to see which group the menu then stands on.
    console.type("g");
    console.type("nar\r");
    console.press(key::Enter);  // the message
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "XR");
    EXPECT_EQ(text(1, 70, 6), "[LORE]");
    EXPECT_EQ(b.IXCNT, 2) << "the old group's table is read again";
    EXPECT_FALSE(std::filesystem::exists(homePath() / "KTXFLT"));
}

TEST_F(MenuProgram, UnknownGroupKeepsTheOldOne) {
    console.type("g");
    // No y or n is queued: the unknown name is turned down before the question about the default
    // group, and the menu is back with the old group.
    console.type("NONE\r");
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "XR");
    EXPECT_EQ(text(1, 70, 6), "[LORE]");
}

TEST_F(MenuProgram, DefaultsFileNamesTheGroupOfANewSession) {
    // The file holds the abbreviation and a line end of two characters, which must not become part
    // of GRABB.
    filetest::writeFile(homePath() / "KTXFLT", "DIG\r\n");
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "DIG");
}

TEST_F(MenuProgram, SetupWritesTheBuiltInGroupsForTheDrive) {
    // The answers are o for the set-up item, n for no colour monitor and c for the drive. From the
    // n come mode 7, the cursor value 1213 and zcolor 0.
    console.type("o");
    console.type("n");
    console.type("c");
    EXPECT_FALSE(run());
    for (const char* g : {"XR", "DIG", "SONG"}) {
        GroupConfig c = readConfig(g);
        EXPECT_EQ(c.DSKTYP, "H") << g;
        EXPECT_EQ(c.PGDR, "C:") << g;
        EXPECT_EQ(c.VIDMOD, 7) << g;
        EXPECT_EQ(c.CURSHP, 1213) << g;
        EXPECT_EQ(c.RB23, "N") << g;
        EXPECT_EQ(TrimField(c.groupAbb), g);
        // The reference file has records of 256 bytes, so offset 256 is the start of the second
        // record. Its first 255 bytes each hold the drive letter chosen.
        std::string map = filetest::readFile(homePath() / (testing::MenuTest::prefix(g) + "REFR.DDF")).substr(256, 255);
        EXPECT_EQ(map, std::string(255, 'C')) << g;
    }
    EXPECT_EQ(b.zcolor, 0);
    // The whole file is compared, line ends included. Two lengths follow from the key width 30: 37
    // for the index is 30 + 7, and 66 is 2 * 30 + 6. The drive chosen stands before each data
    // file's name.
    EXPECT_EQ(filetest::readFile(homePath() / "XRFILE"),
              "N0000000000\r\nNNNNNNNNNNNNNNNNN\r\n"
              "\"\",\"LMD000.SQL\",0,\"S\",30\r\n"
              "\"\",\"C:XRVDEO.DDF\",20,\"R\",1\r\n"
              "\"\",\"C:XRTEXT.DDF\",100,\"R\",1\r\n"
              "\"\",\"C:XRKEYS.IX1\",37,\"I\",1\r\n"
              "\"\",\"C:XRKEYS.TMP\",38,\"I\",1\r\n"
              "\"\",\"C:XRKEXT.DDF\",42,\"R\",1\r\n"
              "\"\",\"C:XRCDKY.DDF\",66,\"R\",1\r\n"
              "\"\",\"C:XRREFR.DDF\",256,\"R\",1\r\n");
    EXPECT_TRUE(std::filesystem::exists(homePath() / "SONGFILE")) << "a group not installed is set up too";
}

// Enter on a set-up question keeps what is stored: each question offers the answer in force.
TEST_F(MenuProgram, EnterOnEachSetupQuestionKeepsTheStoredAnswer) {
    struct Case { Int vidmod, curshp; std::string offered; };
    for (const Case& c : {Case{2, 707, "Y"}, Case{7, 1213, "N"}}) {
        SCOPED_TRACE(c.offered);
        // Both groups get the same values, because the set-up writes its answers to each group and
        // both are read back below.
        for (const auto& [abb, name] : {std::pair{"XR", "LORE"}, std::pair{"DIG", "DIGEST"}})
            writeGroup(abb, name, [&](GroupConfig& g) {
                g.VIDMOD = c.vidmod;
                g.CURSHP = c.curshp;
            });
        // The block is made new so that the offered answers come from the files. This run stops
        // one Enter early, leaving both questions on the screen to be read; the next one answers
        // both.
        b = SharedBlock{};
        console.type("o");
        console.press(key::Enter);
        EXPECT_FALSE(run()) << "stops at the drive question";
        EXPECT_NE(row(20).find("Are you using a color monitor [" + c.offered + "]"), std::string::npos) << row(20);
        EXPECT_NE(row(21).find("Name the drive where your LORE files reside [C:]"), std::string::npos) << row(21);

        b = SharedBlock{};
        console.type("o");
        console.press(key::Enter);
        console.press(key::Enter);
        EXPECT_FALSE(run());
        EXPECT_EQ(text(22, 31, 16), "Enter Selection:");
        for (const char* g : {"XR", "DIG"}) {
            const GroupConfig now = readConfig(g);
            EXPECT_EQ(now.VIDMOD, c.vidmod) << g;
            EXPECT_EQ(now.CURSHP, c.curshp) << g;
            EXPECT_EQ(now.PGDR, "C:") << g;
            EXPECT_EQ(now.DSKTYP, "H") << g;
        }
        EXPECT_EQ(b.zcolor, c.vidmod == 7 ? 0 : 1);
    }
    // The default group: Enter on its question leaves the defaults file as it is.
    filetest::writeFile(homePath() / "KTXFLT", "DIG\r\n");
    // The session starts in DIG, as the file says, and changes to XR. Enter on the question means
    // no, so XR holds for this session while the file still names DIG.
    b = SharedBlock{};
    console.type("g");
    console.type("xr\r");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(b.GRABB, "XR");
    EXPECT_EQ(filetest::readFile(homePath() / "KTXFLT"), "DIG\r\n");
}

TEST_F(MenuProgram, SetupForAFloppyDriveForcesTheSetupAgain) {
    console.type("o");
    console.type("y");
    console.type("b");
    // Back at the start-up, the drive check fails (data on B:, program on C:): the set-up
    // comes straight back.
    console.type("y");
    // No second o is queued. These two answers reach the set-up only if it returned by itself, and
    // the H read back below shows that the second round replaced the floppy setting of the first.
    console.type("c");
    EXPECT_FALSE(run());
    GroupConfig c = readConfig("XR");
    EXPECT_EQ(c.DSKTYP, "H");
    EXPECT_EQ(c.VIDMOD, 2);
    EXPECT_EQ(text(22, 31, 16), "Enter Selection:") << "set up for C: the menu is read again";
}

TEST_F(MenuProgram, DataOnFloppiesWhileRunningFromCForcesTheSetup) {
    writeGroup("XR", "LORE", [](GroupConfig& c) { c.DSKTYP = "F"; });
    EXPECT_FALSE(run());
    EXPECT_NE(row(20).find("Are you using a color monitor [Y]"), std::string::npos) << "the colour in force offered";
}

TEST_F(MenuProgram, PrinterNumberAndKeysWithByteZero) {
    // A stored 4 is not kept: the start puts 1 in its place, in the block and in the group's
    // record alike.
    writeGroup("XR", "LORE", [](GroupConfig& c) { c.PRTNUM = "4"; });
    EXPECT_FALSE(run());
    EXPECT_EQ(b.PRTNUM, "1");
    EXPECT_EQ(readConfig("XR").PRTNUM, "1") << "written back as 1";
    EXPECT_EQ(b.zkey[1], std::string("\x80K")) << "the file's 0 before a scan code is 128";
}

TEST_F(MenuProgram, IndexFloppyTable) {
    // The last argument is the count put into the table's header. Here it promises 2 entries and
    // none follow; further down it says 40 with one entry. What counts is the entries actually
    // there.
    writeIndexTable("XR", 30, {}, 2);
    EXPECT_FALSE(run());
    EXPECT_EQ(b.IXCNT, 0);

    // The volumes stand in the file as 3, 1, 2 with lowest keys M, A, A. Sorting gives A, A, M,
    // and the two equal keys stay in file order, so the volumes become 1, 2, 3.
    writeIndexTable("XR", 30, {{"A", 3, "M", "Z", 1, 2}, {"B", 1, "A", "L", 3, 4}, {"C", 2, "A", "B", 5, 6}});
    b = SharedBlock{};
    EXPECT_FALSE(run());
    ASSERT_EQ(b.IXCNT, 3);
    EXPECT_EQ(b.IXVOL[1], 1) << "sorted by lowest key; equal keys keep their order";
    EXPECT_EQ(b.IXVOL[2], 2);
    EXPECT_EQ(b.IXVOL[3], 3);
    EXPECT_EQ(b.IXLO[1], std::string("A") + std::string(29, ' '));

    writeIndexTable("XR", 30, {{"A", 3, "M", "Z", 1, 2}}, 40);
    b = SharedBlock{};
    EXPECT_FALSE(run());
    EXPECT_EQ(b.IXCNT, 1) << "a header naming more entries than the file holds";
}

TEST_F(MenuProgram, IndexFloppyTableOfOneEntryAndABlankPrinterNumber) {
    writeGroup("XR", "LORE", [](GroupConfig& c) { c.PRTNUM = " "; });
    writeIndexTable("XR", 30, {{"A", 7, "M", "Z", 1, 2}}, 3);
    EXPECT_FALSE(run());
    EXPECT_EQ(b.IXCNT, 1);
    EXPECT_EQ(b.IXVOL[1], 7);
    EXPECT_EQ(b.PRTNUM, "1");
}

TEST_F(MenuProgram, TracesOfTheStartUp) {
    // Switch Q: the drive check, one trace and its wait.
    dbg(b, 'Q') = 1;
    // The program is called directly and not through run(), because the text to check is the
    // screen carried by the exception.
    try {
        ktx000::runMenuProgram(b);
        FAIL() << "the trace waits for a line";
    } catch (const ScriptExhausted& e) {
        // Traces run on from where the cursor stands, here the end of row 1.
        std::string joined = e.screen;
        // The trace starts at the end of row 1 and goes on in row 2, so a line break falls inside
        // the text. It is taken out before the search.
        joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
        EXPECT_NE(joined.find("AT 5300, RB23$=N"), std::string::npos) << e.screen;
    }

    // Switch G: the file-name traces, then the configuration's. Each trace waits for a line:
    // with n lines typed the run stops at the trace after the n-th.
    bool seen110a = false, seen110b = false;
    // Each round is a new session with one more line typed than the last, so it stops one trace
    // later. The limit of 40 ends the loop if the wanted trace does not come.
    for (int n = 0; n < 40 && !seen110b; ++n) {
        b = SharedBlock{};
        dbg(b, 'G') = 1;
        for (int i = 0; i < n; ++i) console.type("\r");
        try {
            ktx000::runMenuProgram(b);
        } catch (const ScriptExhausted& e) {
            // This flag is kept over the rounds, because the screen on which 110a stands last need
            // not be the one that shows 110b. The other flag ends the loop, so it needs no memory.
            seen110a = seen110a || e.screen.find("In kt0000 at 110a") != std::string::npos;
            seen110b = e.screen.find("In kt0000 @ 110b") != std::string::npos &&
                       e.screen.find("grnam$,grabb$,grdr$,rbdr$, len(rbdr$)=LOREXR") != std::string::npos;
        }
    }
    EXPECT_TRUE(seen110a);
    EXPECT_TRUE(seen110b);
}

TEST_F(MenuProgram, PowerDownQuestion) {
    writeGroup("XR", "LORE", [](GroupConfig& c) { c.PWRDN = "Y"; });
    console.type("x");  // neither Y nor N: asked again
    console.type("n");
    // The hand-over looks for a program file in the program directory, so an executable stand-by
    // script is put there. It is not run: the recorder notes the path and refuses.
    std::filesystem::path fake = homePath() / "KTX160";
    filetest::writeFile(fake, "#!/bin/sh\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    drives->setProgramDirectory(homePath());
    console.press(key::Enter);  // the message: the recorder does not start programs
    EXPECT_FALSE(run());
    ASSERT_EQ(processes.handOvers.size(), 1u);
    EXPECT_EQ(std::filesystem::path(processes.handOvers[0]).filename(), "KTX160");
}

// A return to the menu later in the session (no power-down question) and the user leaves:
// the flag a cut-off save left is cleared through the writing layer, the rest of the record
// as the start stamped it, and no journal is left.
TEST_F(MenuProgram, LeavingClearsThePowerDownFlag) {
    writeGroup("XR", "LORE", [](GroupConfig& c) { c.PWRDN = "Y"; });
    // With SESON at 1 the start takes this for a session already going and keeps the group named
    // in the block, so the flag in the file brings up no question.
    b.GRABB = "XR";
    b.SESON = 1;
    console.type("q");
    EXPECT_TRUE(run());
    const GroupConfig c = readConfig("XR");
    EXPECT_EQ(c.PWRDN, "N");
    EXPECT_EQ(b.PWRDN, "N");
    EXPECT_EQ(c.year, clock.date().year % 100) << "the start's date stamp";
    EXPECT_FALSE(std::filesystem::exists(homePath() / "XRSAVE.JNL"));
}

// A group whose reference file is gone is not given an empty one by the start: it is named,
// and the default group taken instead.
TEST_F(MenuProgram, AGroupWithoutItsReferenceFileGetsNone) {
    writeGroup("DIG", "DIGEST");
    // The file is removed after the group is written, so the rest of the group is in place and
    // just the reference file is wanting.
    std::filesystem::remove(homePath() / "DIGREFR.DDF");
    b.GRABB = "DIG";
    console.press(key::Enter);  // the message
    console.type("q");
    EXPECT_TRUE(run());
    EXPECT_FALSE(std::filesystem::exists(homePath() / "DIGREFR.DDF"));
    EXPECT_EQ(b.GRABB, "XR");
}

TEST_F(MenuProgram, LeavingWithAndWithoutTheExitNotice) {
    console.type("q");
    EXPECT_TRUE(run());
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(readConfig("XR").PWRDN, "N");

    // The two control characters set a colour and take no column. "Thank you" fills columns 1 to
    // 9, the first colour starts at column 10 and the second at column 15 with "using". The escape
    // \x1f ends before the u, which is no hex digit; a letter from a to f there would be read as
    // part of it.
    filetest::writeFile(homePath() / "BYEMSG.DAT", "Thank you\x07 for \x1fusing\r\nLumenbrook\r\n");
    b = SharedBlock{};
    console.type("q");
    EXPECT_FALSE(run()) << "the notice waits for Enter";
    EXPECT_EQ(text(1, 1, 20), "Thank you for using ");
    EXPECT_EQ(screen().get(1, 1).attr, b.zdsp[1][1]);
    EXPECT_EQ(screen().get(1, 10).attr, b.zdsp[1][5]);
    EXPECT_EQ(screen().get(1, 15).attr, b.zdsp[1][2]);
    EXPECT_EQ(text(2, 1, 10), "Lumenbrook");
    EXPECT_EQ(text(25, 30, 18), "Press ◄──┘ to exit");
}

TEST_F(MenuProgram, HandOverWritesTheSessionAndStartsTheProgram) {
    std::filesystem::path fake = homePath() / "KTX250";
    filetest::writeFile(fake, "#!/bin/sh\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    drives->setProgramDirectory(homePath());
    // The environment belongs to the whole test process, so the variable is taken out again at the
    // end of the test.
    setenv("XDG_RUNTIME_DIR", homePath().c_str(), 1);
    console.type("s");
    console.press(key::Enter);  // the recorder's refusal is shown
    EXPECT_FALSE(run());
    ASSERT_EQ(processes.handOvers.size(), 1u);
    EXPECT_EQ(processes.handOvers[0], fake.string());
    EXPECT_FALSE(std::filesystem::exists(processes.lastSession)) << "removed when the start failed";
    unsetenv("XDG_RUNTIME_DIR");
}

// The menu the sample library ships reaches the check and repair without a power failure,
// and its hand-over list, as the other programs lay it out on one row, fits the screen.
TEST_F(MenuProgram, TheShippedMenuStartsTheCheckAndRepair) {
    filetest::writeFile(homePath() / "KTX000.SQL", filetest::readFile(std::filesystem::path(LUME_SOURCE_DIR) / "data" / "KTX000.SQL"));
    EXPECT_FALSE(run());
    EXPECT_EQ(text(20, 38, 11), "Check files");
    int item = 0;
    for (int i = 1; i <= b.PMAX; ++i)
        if (b.PROG[static_cast<std::size_t>(i)] == "Check files") item = i;
    ASSERT_GT(item, 0);
    EXPECT_EQ(b.CH[static_cast<std::size_t>(item)], "KTX160");
    ASSERT_GE(b.N2, 1);
    EXPECT_EQ(b.PROG2[static_cast<std::size_t>(b.N2)], "Quit to menu");

    // The bar is drawn from a copy, with the hand-over list moved into the item and description
    // tables and PMAX set to its length. The tables in b stay as the menu loaded them. The tables
    // count from 1.
    SharedBlock bar = b;
    for (std::size_t i = 1; i <= static_cast<std::size_t>(bar.N2); ++i) {
        bar.ITEM[i] = bar.PROG2[i];
        bar.DESCR[i] = bar.DESCR2[i];
    }
    bar.MENU = 1;
    bar.PRCH = "Selection:  ";
    bar.PMAX = bar.N2;
    X2650(bar);
    EXPECT_NE(row(24).find("Check files"), std::string::npos) << row(24);
    EXPECT_NE(row(24).find("Quit to menu"), std::string::npos) << "the last item is whole: " << row(24);

    std::filesystem::path fake = homePath() / "KTX160";
    filetest::writeFile(fake, "#!/bin/sh\n");
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    drives->setProgramDirectory(homePath());
    setenv("XDG_RUNTIME_DIR", homePath().c_str(), 1);
    // A new block, so that c is typed at the menu of a new start and not at the bar drawn above.
    b = SharedBlock{};
    console.type("c");
    console.press(key::Enter);  // the recorder's refusal is shown
    EXPECT_FALSE(run());
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(processes.handOvers.size(), 1u);
    EXPECT_EQ(std::filesystem::path(processes.handOvers[0]).filename(), "KTX160");
}

TEST_F(MenuProgram, MissingProgramAsksForItsDiskette) {
    // The program directory is the home directory, where this test puts no KTX250. The same key
    // that hands over in the test above now leads to the prompt for the diskette.
    drives->setProgramDirectory(homePath());
    console.type("s");
    EXPECT_FALSE(run());
    EXPECT_NE(row(25).find("Load the KT diskette with program KTX250 into drive A"), std::string::npos);
}

}  // namespace
}  // namespace lume
