/*
 * Drives the search program's print menu with keystrokes queued on a fake console, then checks the
 * files, settings and screen rows that result. A test first has the fixture build a one-record
 * library, adjusts the settings, calls searchSubject, queues its keys and calls run(), which works
 * through them. Layout is checked line by line and, for the main layouts, against a stored
 * expected file. The printed count in s outlives a single print, so tests that go through several
 * runs in one body reset s themselves along with the fixture.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lib/file_numbers.h"
#include "lib/open_flags.h"
#include "search/print.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using ktx250::cardNumber;

// Expected print files live beside this test; LUME_WRITE_EXPECTED=1 writes them afresh from
// the output (to be read through before they are kept).
std::filesystem::path expectedPath(const std::string& name) {
    return std::filesystem::path(LUME_SOURCE_DIR) / "tests/search/print_expected" / name;
}

// Gives a line of exactly `length` characters by repeating the seed with single blanks and cutting
// it. A blank in last place becomes an x, so trimming cannot shorten the line: words(60, "alpha")
// has ten words in 59 characters and a blank after them, so it ends in "alphax". The length must
// be above zero because back() needs a character, and an empty seed would leave the loop without
// end.
Str words(int length, const Str& seed) {
    Str out;
    while (static_cast<int>(out.size()) < length) {
        if (!out.empty()) out += ' ';
        out += seed;
    }
    out.resize(static_cast<std::size_t>(length));
    if (out.back() == ' ') out.back() = 'x';
    return out;
}

class Printing : public testing::SearchTest {
protected:
    // Replaces the whole library with one GRACE record and puts the print settings at known
    // values: PRINTED.TXT, format 3, printer 1, music off. A test that wants another format,
    // printer or file name must set it after this call, or it is overwritten here. The print width
    // b.RB17 is not touched.
    void item(const Str& title, std::vector<Str> lines) {
        testing::FixtureItem it;
        it.subject = "GRACE";
        it.title = title;
        it.lines = std::move(lines);
        items = {it};
        build();
        b.CFTEXT = PadRight("PRINTED.TXT", 40);
        b.PRTFMT = "3";
        b.PRTNUM = "1";
        b.CFOPT200 = "N";
        b.CFOPT198 = "N";
    }
    // Prints the record found for GRACE to the print file, `times` times; a file there already
    // is replaced (answer "r") or added to ("a"), and the message saying where the print went
    // is acknowledged. A record longer than the window brings up the Display-more menu first:
    // Nothing passes it.
    std::string printToFile(int times = 1, bool displayMore = false, const char* answer = "r") {
        searchSubject("GRACE");
        // Looked up before the loop because the keys are only queued there and nothing is printed
        // until run(). The replace-or-append question comes for the first print only if the file
        // was there already, but for every later one, since the first print has made it by then.
        // An answer queued without a question would be taken as a menu choice.
        const bool there = std::filesystem::exists(homePath() / "PRINTED.TXT");
        for (int i = 0; i < times; ++i) {
            console.type(displayMore ? "npf" : "pf");
            if (i > 0 || there) console.type(answer);
            console.press(key::Enter);
        }
        EXPECT_FALSE(run());
        return filetest::readFile(homePath() / "PRINTED.TXT");
    }
    // When the expected file is being written afresh, it is written before the comparison, so that
    // comparison passes by itself and the other checks of the test are what still count. The
    // ASSERT leaves only this helper; the calling test goes on after it.
    void expectFile(const std::string& name, const std::string& got) {
        const std::filesystem::path p = expectedPath(name);
        if (const char* w = std::getenv("LUME_WRITE_EXPECTED"); w && std::string(w) == "1")
            filetest::writeFile(p, got);
        ASSERT_TRUE(std::filesystem::exists(p)) << p;
        EXPECT_EQ(got, filetest::readFile(p)) << name;
    }
    // Splits at each LF and leaves the LF out, so an empty line comes back as an empty string.
    // Text after the last LF is not returned but fails the check below. Empty output passes that
    // check with no lines, which is why callers compare sizes as well.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::size_t from = 0;
        for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
            out.push_back(text.substr(from, at - from));
        EXPECT_EQ(from, text.size()) << "every line ends with LF";
        return out;
    }
};

// The card counts as tenths added to the record's number, and a zero tenth is dropped: record 3,
// card 10 is 3 + 1.0, shown as "4", and card 12 is "4.2". Numbers of long records therefore run
// into those of the next record: card 11 of record 3 has the same 4.1 as card 1 of record 4.
TEST(CardNumber, PrintedCountAndTheCardInTenths) {
    struct Case {
        int printed, card;
        const char* shown;
    };
    const Case cases[] = {{1, 1, "1.1"}, {12, 3, "12.3"}, {3, 10, "4"}, {3, 12, "4.2"}, {1, 20, "3"}, {7, 5, "7.5"}};
    for (const Case& c : cases) EXPECT_EQ(cardNumber(c.printed, c.card), c.shown) << c.printed << "/" << c.card;
}

TEST_F(Printing, AShortTitleIsCentredOnTheFirstLine) {
    W = 60;
    item("  Amazing Grace  ", {"How sweet the sound"});
    b.PRTFMT = "C";
    const std::string out = printToFile();
    expectFile("short_title_continuous.txt", out);
    // (60 - 13) / 2 = 23 blanks, not the 24 an exact half upward would give.
    EXPECT_EQ(lines(out)[2], Str(23, ' ') + "Amazing Grace");
    EXPECT_EQ(text(4, 73, 8), "Input   ") << "back in the action menu";
}

// At a width of 42 a line holds 40 characters. The title up to "far" takes 39 and " and" would
// make it 43, so the break falls there, and the broken title starts at the left edge instead of
// being centred.
TEST_F(Printing, ATitleLongerThanTheWidthIsBrokenLikeText) {
    item("The grace that brought me safe thus far and leads me home", {"Line"});
    b.RB17 = 42;
    const std::string out = printToFile();
    expectFile("long_title_cards.txt", out);
    EXPECT_EQ(lines(out)[2], "The grace that brought me safe thus far");
}

// The title and 29 text lines make 30 full lines, 15 to a card; the other 3 of its 18 lines go to
// the heading and spacing. The count comes out even on purpose: a new card may be started only
// when another line is waiting for it, otherwise a third one would follow with nothing below its
// heading.
TEST_F(Printing, ThirtyFullLinesFillTwoCardsOfEighteenLines) {
    std::vector<Str> text;
    for (int i = 1; i <= 29; ++i) text.push_back(words(60, "w" + PadZero(i, 2)));
    item(words(60, "title"), text);
    const std::string out = printToFile(1, true);
    expectFile("thirty_lines_two_cards.txt", out);
    const std::vector<std::string> l = lines(out);
    ASSERT_EQ(l.size(), 36u) << "two cards, no third holding only its heading";
    // The heading is 60 wide: the subject padded to 54, then the card number set to the right in 6
    // columns.
    EXPECT_EQ(l[0], PadRight("GRACE", 54) + "   1.1");
    EXPECT_EQ(l[18], PadRight("GRACE (Cont.)", 54) + "   1.2");
    EXPECT_EQ(l[17], "");
    EXPECT_EQ(l[35], "");
    for (const std::string& line : l) EXPECT_LE(line.size(), 60u);
}

// The title and 150 lines at 15 a card give ten full cards and an eleventh with a single line,
// which is still filled up to 18. With the third print, the first card is 3.1, the tenth 4 and the
// eleventh 4.1.
TEST_F(Printing, TheTenthCardOfTheThirdRecordPrintedIsNumberFour) {
    std::vector<Str> text;
    for (int i = 1; i <= 150; ++i) text.push_back("Line " + std::to_string(i));
    item("Long", text);
    const std::vector<std::string> l = lines(printToFile(3, true));  // the file is replaced each time
    ASSERT_GE(l.size(), 10u * 18u);
    EXPECT_EQ(l[0], PadRight("GRACE", 54) + "   3.1");
    EXPECT_EQ(l[9 * 18], PadRight("GRACE (Cont.)", 54) + "     4");
    EXPECT_EQ(l[10 * 18], PadRight("GRACE (Cont.)", 54) + "   4.1");
    EXPECT_EQ(l.size() % 18, 0u) << "every card is 18 lines";
}

TEST_F(Printing, ContinuousParagraphsStaySeparatedAndEndWithTwoEmptyLines) {
    // Lines of 60 at a width of 42 carry text over; the paragraph still ends before its break.
    item("Paragraphs", {words(60, "alpha"), words(60, "beta"), words(60, "gamma"), "", words(60, "delta"), "",
                        "short", "", words(30, "eps")});
    b.PRTFMT = "C";
    b.RB17 = 42;
    const std::string out = printToFile();
    expectFile("paragraphs_continuous.txt", out);
    const std::vector<std::string> l = lines(out);
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[l.size() - 1], "");
    EXPECT_EQ(l[l.size() - 2], "");
    // Together with the two checks above, this makes the empty lines at the end exactly two.
    EXPECT_NE(l[l.size() - 3], "");
    // The text of a paragraph all comes before the break that ends it.
    int lastGamma = -1, firstDelta = -1;
    for (int i = 0; i < static_cast<int>(l.size()); ++i) {
        if (l[static_cast<std::size_t>(i)].find("gam") != std::string::npos) lastGamma = i;
        if (firstDelta < 0 && l[static_cast<std::size_t>(i)].find("delta") != std::string::npos) firstDelta = i;
    }
    ASSERT_GT(firstDelta, 0);
    // At least one line must lie between the last of gamma and the first of delta; text carried
    // over past the break would land on that line or after it.
    EXPECT_LT(lastGamma, firstDelta - 1);
    // A break between paragraphs is a line of two blanks, unlike the truly empty lines that end
    // the print.
    EXPECT_EQ(l[static_cast<std::size_t>(firstDelta - 1)], "  ");
}

// The word does not fit behind "A", so it first moves to a line of its own and is split only
// because it is longer than a whole line: 40 characters at width 42, then the remaining 13, with "
// ends" following on the same line.
TEST_F(Printing, AWordLongerThanTheLineIsSplitWithoutLosingACharacter) {
    const Str word = "Supercalifragilisticexpialidocious-and-then-some-more";  // 53
    item("Word", {"A " + word + " ends"});
    b.RB17 = 42;
    const std::string out = printToFile();
    expectFile("long_word_cards.txt", out);
    const std::vector<std::string> l = lines(out);
    EXPECT_EQ(l[3], "A");
    EXPECT_EQ(l[4], word.substr(0, 40));
    EXPECT_EQ(l[5], word.substr(40) + " ends");
}

TEST_F(Printing, MusicLinesArePrintedOnlyWhenTheOptionSaysSo) {
    for (const char* option : {"N", "Y"}) {
        SCOPED_TRACE(option);
        // One test body goes through two runs, so the fixture is taken down and set up by hand.
        // Taking down comes first because the framework has already set it up once, and it will
        // take down the last one itself.
        TearDown();
        SetUp();
        s = {};  // a new run of the program: the printed count starts again
        // The record has two forms of music line, one starting with ~ and one with the character
        // 0x0E. That literal is in two pieces because E, D and C are hex digits and would
        // otherwise be read as part of the escape.
        item("Song", {"~T150 ML O3 CDE", "Verse one", "\x0e" "EDC", "Verse two"});
        b.CFOPT198 = option;
        const std::string out = printToFile();
        expectFile(std::string("music_") + option + ".txt", out);
        // Looks only for the notes of the ~ line; the other music line is covered by the expected
        // file.
        EXPECT_EQ(out.find("CDE") != std::string::npos, *option == 'Y');
        EXPECT_NE(out.find("Verse two"), std::string::npos);
    }
}

TEST_F(Printing, TheChangeDialogAsksAgainForValuesOutsideItsLimits) {
    item("Title", {"Text"});
    searchSubject("GRACE");
    // Format, printer and verses take a single key, while width and file name need Enter. A
    // refused value must leave the dialog at the same field: if one were taken, every later key
    // would land one field too far and the values checked at the end would differ.
    console.type("pc");
    console.type("x");                      // format: refused
    console.type("c");                      // continuous
    for (const char* width : {"41", "65", "4", "4x"}) {
        console.type(width);
        console.press(key::Enter);          // refused: asked again
    }
    console.type("50");
    console.press(key::Enter);
    console.type("7");                      // printer: refused
    console.type("2");
    console.type("x");                      // verses: refused
    console.press(key::Enter);              // verses as they are (off)
    console.press(key::Enter);              // the print file as it is
    EXPECT_FALSE(run());
    EXPECT_EQ(b.PRTFMT, "C");
    EXPECT_EQ(b.RB17, 50);
    EXPECT_EQ(b.PRTNUM, "2");
    EXPECT_FALSE(s.print.verses);
    EXPECT_NE(rowText(25).find("Output to your printer in Continuous format"), std::string::npos)
        << "the print menu again, with the new format";
    // Changing the settings prints nothing by itself; that takes a choice from the print menu.
    EXPECT_FALSE(std::filesystem::exists(homePath() / "PRINTED.TXT"));
}

// Off by default; the Change dialog's Verses adds the text of each reference after the item's.
TEST_F(Printing, TheVersesChoiceAddsTheTextOfTheReferences) {
    testing::FixtureItem it;
    it.subject = "GRACE";
    it.title = "Grace";
    it.lines = {"Saved by grace"};
    // The first reference names one verse, the second only a chapter, which is printed whole.
    it.references = {testing::packRef(43, 11, 35), testing::packRef(19, 117)};
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose);
        TearDown();
        SetUp();
        s = {};
        items = {it};
        build();
        b.CFTEXT = PadRight("PRINTED.TXT", 40);
        b.PRTFMT = "C";
        b.PRTNUM = "1";
        b.RB17 = 50;
        searchSubject("GRACE");
        if (choose) {
            console.type("pc");
            console.press(key::Enter);  // format, width and printer as they are
            console.press(key::Enter);
            console.press(key::Enter);
            console.type("y");
            console.press(key::Enter);  // the file name as it is: the print menu again
            // The dialog has come back to the print menu, so only its own key is needed here, not
            // the "p" that opens it from the action menu.
            console.type("f");
        } else {
            console.type("pf");
        }
        console.press(key::Enter);
        EXPECT_FALSE(run());
        EXPECT_EQ(s.print.verses, choose);
        const std::string out = filetest::readFile(homePath() / "PRINTED.TXT");
        EXPECT_NE(out.find("Saved by grace\n"), std::string::npos) << out;
        if (!choose) {
            EXPECT_EQ(out.find("JOHN"), std::string::npos) << out;
            continue;
        }
        // Each reference apart, its verses flowing on as the print width breaks them.
        EXPECT_NE(out.find("Saved by grace\n\nJOHN 11:35\n35 Jesus wept.\n\nPSALMS 117\n"
                           "1 O praise the LORD, all ye nations: praise him,\nall ye people. 2 For his merciful kindness is\n"
                           "great toward us: and the truth of the LORD\nendureth for ever. Praise ye the LORD.\n\n\n"),
                  std::string::npos)
            << out;
    }
}

// Esc goes past the print menu straight to the action menu, and the format stays as it was.
TEST_F(Printing, EscInTheChangeDialogGoesBackToTheActionMenu) {
    item("Title", {"Text"});
    searchSubject("GRACE");
    console.type("pc");
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(b.PRTFMT, "3");
    EXPECT_EQ(text(24, 1, 12), "Selection: F") << "the action menu";
}

// No key is queued after "pp", so the message is still on the screen when run() returns. The count
// must stay at 0, or the first record really printed would be numbered from 2.1.
TEST_F(Printing, APrinterNotReadyPrintsNothing) {
    item("Title", {"Text"});
    settings = Settings::parse("LPT1=none\n", homePath(), environmentFrom({}));
    searchSubject("GRACE");
    console.type("pp");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Printer is not ready."), std::string::npos);
    EXPECT_EQ(text(4, 73, 8), "Message ");
    EXPECT_EQ(s.print.printedCount, 0);
}

// The name after "file:" is relative and ends up in the home folder. Even in continuous format the
// first line is the heading with its card number.
TEST_F(Printing, ThePrinterPortWritesThroughItsSetting) {
    item("Amazing Grace", {"How sweet the sound"});
    settings = Settings::parse("LPT2=file:printer.out\n", homePath(), environmentFrom({}));
    b.PRTNUM = "2";
    b.PRTFMT = "C";
    searchSubject("GRACE");
    console.type("pp");
    EXPECT_FALSE(run());
    const std::string out = filetest::readFile(homePath() / "printer.out");
    EXPECT_EQ(out.substr(0, out.find('\n')), PadRight("GRACE", 54) + "   1.1");
    EXPECT_NE(out.find(Str(23, ' ') + "Amazing Grace\n"), std::string::npos);
    EXPECT_EQ(s.print.outputName, "LPT2:");
}

TEST_F(Printing, TheDebugSwitchShowsThePrinterTest) {
    item("Title", {"Text"});
    settings = Settings::parse("LPT1=none\n", homePath(), environmentFrom({}));
    dbg(b, 'D') = 1;
    searchSubject("GRACE");
    console.type("pp");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("In 1099: z0%, ready%= 1 0"), std::string::npos) << rowText(25);
}

// The folders in the name do not exist, so opening fails. The file number must be free again
// afterwards and the count unchanged, so that another name can be tried.
TEST_F(Printing, AFileNameTheSystemCannotOpenIsAskedAgain) {
    item("Title", {"Text"});
    b.CFTEXT = PadRight("no/such/folder/out.txt", 40);
    searchSubject("GRACE");
    console.type("pf");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Error in filename syntax. Re-enter."), std::string::npos);
    EXPECT_EQ(s.print.printedCount, 0);
    EXPECT_FALSE(fileOpen(kPrintFileNo));
}

// The file is there from the start, so both prints meet the question and both replace it. Only the
// second record is left, yet its heading says 2.1, as the count belongs to the run and not to the
// file.
TEST_F(Printing, ThePrintFileIsReplacedAndTheCountGoesOn) {
    item("Title", {"Text"});
    filetest::writeFile(homePath() / "PRINTED.TXT", "old contents\n");
    const std::string out = printToFile(2);
    EXPECT_EQ(out.find("old contents"), std::string::npos);
    EXPECT_EQ(out.substr(0, out.find('\n')), PadRight("GRACE", 54) + "   2.1");
    EXPECT_EQ(text(4, 73, 8), "Input   ");
}

// The Change item's file name: the fifth field of the dialog, after the printer number and the
// verses.
TEST_F(Printing, TheFileNameFieldTakesANameTheDrivesResolveSafely) {
    struct Case {
        const char* typed;
        const char* refusal;   // "" when the name is taken
        const char* printedAt; // for a name taken: where File prints, below the home
    };
    // Drive C: and plain names lead to the home folder, with backslashes taken as folder
    // separators. A name climbing out with ".." is refused with either slash, and library files
    // are recognised in small letters too.
    const Case cases[] = {
        {"SERMON.TXT", "", "SERMON.TXT"},
        {"c:\\notes\\Sermon.txt", "", "notes/Sermon.txt"},
        {"P:CARDS.TXT", "", "own/CARDS.TXT"},              // drive P: is a folder of the user's
        {"..\\OUTSIDE.TXT", "Error in filename syntax. Re-enter.", ""},
        {"/../OUTSIDE.TXT", "Error in filename syntax. Re-enter.", ""},
        {"OUT*.TXT", "Error in filename syntax. Re-enter.", ""},
        {"Q:CARDS.TXT", "The drive of Q:CARDS.TXT is not ready.", ""},
        {"notes", "notes is a folder.", ""},
        {"KTX000.SQL", "KTX000.SQL is a library file.", ""},
        {"xrtext.001", "xrtext.001 is a library file.", ""},
        {"XRREFR.DDF", "XRREFR.DDF is a library file.", ""},
        {"lumenbrook.ini", "lumenbrook.ini is a library file.", ""},
        {"LPT2:", "For LPT2: use the Printer item.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TearDown();
        SetUp();
        s = {};
        item("Title", {"Text"});
        // Serves two cases: "notes" typed alone is refused as a folder, and the C: name prints
        // into it.
        std::filesystem::create_directories(homePath() / "notes");
        std::filesystem::create_directories(homePath() / "own");
        drives->setDirectory('P', homePath() / "own");
        // This folder is deliberately not created, which is what makes drive Q: not ready.
        drives->setDirectory('Q', homePath() / "missing");
        searchSubject("GRACE");
        console.type("pc");
        console.press(key::Enter);  // format, width, printer and verses as they are
        console.press(key::Enter);
        console.press(key::Enter);
        console.press(key::Enter);
        console.type(c.typed);
        console.press(key::Enter);
        // Only after a name is taken does the print menu return. After a refusal the dialog is
        // still at the name, and an "f" would go into that field.
        if (*c.refusal == '\0') console.type("f");
        EXPECT_FALSE(run());
        if (*c.refusal != '\0') {
            EXPECT_NE(rowText(25).find(c.refusal), std::string::npos) << rowText(25);
            EXPECT_EQ(TrimRight(b.CFTEXT), "PRINTED.TXT") << "the name is asked again, the old one kept";
            // Looked for in both places, as the ".." might have been dropped, leaving the file in
            // the home folder, or followed, putting it in the parent.
            EXPECT_FALSE(std::filesystem::exists(homePath() / "OUTSIDE.TXT"));
            EXPECT_FALSE(std::filesystem::exists(homePath().parent_path() / "OUTSIDE.TXT"));
            continue;
        }
        // The setting keeps the name as it was typed, drive and backslashes included, not the path
        // it leads to.
        EXPECT_EQ(TrimRight(b.CFTEXT), c.typed);
        const std::filesystem::path at = homePath() / c.printedAt;
        EXPECT_NE(filetest::readFile(at).find("Title"), std::string::npos) << at;
        EXPECT_NE(rowText(25).find("Printed to "), std::string::npos) << "where the print went: " << rowText(25);
        EXPECT_EQ(s.print.printedCount, 1);
    }
}

TEST_F(Printing, AnExistingPrintFileIsAddedToOrReplacedAsTheUserSays) {
    struct Case {
        const char* answers;   // to the question, in order
        bool kept;             // the old contents are still there
        int prints;            // records printed into the file
    };
    const Case cases[] = {
        {"a", true, 1},
        {"r", false, 1},
        {"xa", true, 1},   // a wrong answer is asked again
        {"\r", true, 1},   // Enter takes the default: append
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        TearDown();
        SetUp();
        s = {};
        item("Title", {"Text"});
        filetest::writeFile(homePath() / "PRINTED.TXT", "old contents\n");
        searchSubject("GRACE");
        console.type("pf");
        for (const char* k = c.answers; *k; ++k) {
            // In the answers '\r' stands for the Enter key; other characters are typed one at a
            // time and need no Enter after them.
            if (*k == '\r') console.press(key::Enter);
            else console.type(Str(1, *k));
        }
        console.press(key::Enter);  // the message saying where it went
        EXPECT_FALSE(run());
        const std::string out = filetest::readFile(homePath() / "PRINTED.TXT");
        // Position 0, not just present: added text has to come after the old contents.
        EXPECT_EQ(out.find("old contents") == 0, c.kept) << out;
        const std::vector<std::string> l = lines(out);
        // The old contents are one line and a printed card is 18, so appending gives 19 lines and
        // replacing gives 18.
        EXPECT_EQ(l.size(), (c.kept ? 1u : 0u) + 18u * static_cast<unsigned>(c.prints));
        EXPECT_EQ(text(4, 73, 8), "Input   ") << "back in the action menu";
    }
}

// No file is there at first, so the first print asks nothing and the "a" answers the second. The
// second record starts a card of its own, without "(Cont.)", numbered 2.1.
TEST_F(Printing, TwoItemsAppendedMakeOneFileOfCardsNumberedOnwards) {
    item("Title", {"Text"});
    const std::vector<std::string> l = lines(printToFile(2, false, "a"));
    ASSERT_EQ(l.size(), 36u);
    EXPECT_EQ(l[0], PadRight("GRACE", 54) + "   1.1");
    EXPECT_EQ(l[18], PadRight("GRACE", 54) + "   2.1");
}

TEST_F(Printing, EscAtTheAppendQuestionWritesNothing) {
    item("Title", {"Text"});
    filetest::writeFile(homePath() / "PRINTED.TXT", "old contents\n");
    searchSubject("GRACE");
    console.type("pf");
    // The keys end at the question, so its text and the default A can be read from the screen.
    // This run stops in the middle of the dialog, which is why everything is set up anew before
    // Esc is tried.
    EXPECT_FALSE(run());
    EXPECT_EQ(rowText(24).find("File PRINTED.TXT exists. A'ppend or R'eplace: A"), 0u) << rowText(24);
    TearDown();
    SetUp();
    s = {};
    item("Title", {"Text"});
    filetest::writeFile(homePath() / "PRINTED.TXT", "old contents\n");
    searchSubject("GRACE");
    console.type("pf");
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(filetest::readFile(homePath() / "PRINTED.TXT"), "old contents\n");
    EXPECT_EQ(s.print.printedCount, 0);
    EXPECT_NE(rowText(25).find("Output to your printer"), std::string::npos) << "the print menu again";
}

// The name comes from the settings and never passes through the Change dialog, so the refusal has
// to happen when File is chosen as well. The file's bytes are compared to show that it was not
// even emptied by an open.
TEST_F(Printing, AConfiguredPrintFileThatIsALibraryFileIsNotWritten) {
    item("Title", {"Text"});
    b.CFTEXT = PadRight("XRKEYS.001", 40);
    const std::string before = filetest::readFile(homePath() / "XRKEYS.001");
    searchSubject("GRACE");
    console.type("pf");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("XRKEYS.001 is a library file"), std::string::npos) << rowText(25);
    EXPECT_EQ(filetest::readFile(homePath() / "XRKEYS.001"), before);
    EXPECT_EQ(s.print.printedCount, 0);
}

}  // namespace
}  // namespace lume
