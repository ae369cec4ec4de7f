/*
 * Checks the record screen from the outside: a test fills `items`, lets build() write them to
 * disk, queues a search and keystrokes on a scripted console, and calls run(). The run is expected
 * to return false, having used up the keys, which leaves the last screen in place to be read by
 * row, column and attribute. Settings that shape the stored records must therefore be assigned
 * before build(), and keys queued before run(). A test that runs again on the same disk first
 * resets the session state `s`, then queues its search afresh. The highlighting cases need none of
 * this and call the splitting function directly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/record_formats.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;
using RecordDisplay = testing::SearchTest;
using ktx250::highlightPieces;
using ktx250::Piece;

// Alternates and references stay empty for the caller to add. The default gives the record one
// text line; a record without text needs an explicit `{}`.
testing::FixtureItem item(const Str& subject, const Str& title, std::vector<Str> lines = {"Text"}) {
    testing::FixtureItem it;
    it.subject = subject;
    it.title = title;
    it.lines = std::move(lines);
    return it;
}

std::vector<Str> numberedLines(int n) {
    std::vector<Str> lines;
    for (int i = 1; i <= n; ++i) lines.push_back("Line " + PadZero(i, 2));
    return lines;
}

// A line is split into pieces of style 4 for a match and 0 for the rest, ignoring case but keeping
// the line's own letters. The pieces must fill the width of 12 exactly: "love is" has 7
// characters, so a last piece of 5 blanks is added. Matches do not overlap, which makes twelve a's
// six pairs. A blank in the word counts, so "LOVE " takes the blank after "love". The longest line
// is cut after "longer than ", and its "the", lying beyond the cut, yields no piece.
TEST(HighlightPieces, EveryMatchOfTheWordStandsOutAsItIsWritten) {
    struct Case {
        Str line, word;
        std::vector<std::pair<Str, int>> pieces;
    };
    const Case cases[] = {
        {"love is Love", "LOVE", {{"love", 4}, {" is ", 0}, {"Love", 4}}},
        {"love is", "LOVE", {{"love", 4}, {" is", 0}, {"     ", 0}}},
        {"lovex", "LOVE", {{"love", 4}, {"x", 0}, {"       ", 0}}},
        {"nothing", "LOVE", {{"nothing", 0}, {"     ", 0}}},
        {"a love b", "LOVE ", {{"a ", 0}, {"love ", 4}, {"b", 0}, {"    ", 0}}},
        {"aaaaaaaaaaaa", "AA", {{"aa", 4}, {"aa", 4}, {"aa", 4}, {"aa", 4}, {"aa", 4}, {"aa", 4}}},
        {"longer than the window", "THE", {{"longer than ", 0}}},
    };
    for (const Case& c : cases) {
        std::vector<Piece> got = highlightPieces(c.line, c.word, 12);
        // Stops the test on a wrong count, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(got.size(), c.pieces.size()) << c.line;
        std::size_t width = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].text, c.pieces[i].first) << c.line << " piece " << i;
            EXPECT_EQ(got[i].style, c.pieces[i].second) << c.line << " piece " << i;
            width += got[i].text.size();
        }
        EXPECT_EQ(width, 12u) << c.line;
    }
}

// Fixes the layout the other tests rely on: main subject in row 4 and alternates from row 5, both
// at column 8, references from row 5 at column 55, title in the border of row 10, text from row 11
// at column 11. Attribute colour(0) marks what was searched for and colour(1) the rest.
TEST_F(RecordDisplay, ARecordOnScreen) {
    testing::FixtureItem it = item("LOVE", "  God is love  ", {"Beloved, let us love one another", "for love is of God"});
    it.alternates = {"CHARITY", "GOD, LOVE OF"};
    it.references = {packRef(62, 4, 7, 8, 2), packRef(43, 3, 16)};
    items = {it};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(4, 8, 4), "LOVE");
    EXPECT_EQ(attr(4, 8), colour(0)) << "the subject searched for stands out";
    EXPECT_EQ(text(5, 8, 7), "CHARITY");
    EXPECT_EQ(attr(5, 8), colour(1));
    EXPECT_EQ(text(6, 8, 12), "GOD, LOVE OF");
    EXPECT_EQ(text(7, 8, 40), Str(40, ' ')) << "the reserved slot shows nothing";
    EXPECT_EQ(text(5, 55, 12), "1 JOHN 4:7-8");
    EXPECT_EQ(text(6, 55, 9), "JOHN 3:16");
    EXPECT_EQ(attr(5, 55), colour(1));
    EXPECT_NE(rowText(10).find("═[God is love]═"), std::string::npos) << "the title trimmed both sides";
    EXPECT_EQ(text(11, 11, 32), "Beloved, let us love one another");
    EXPECT_EQ(text(12, 11, 18), "for love is of God");
    EXPECT_EQ(attr(11, 11), colour(1)) << "text lines in style 0";
    EXPECT_EQ(text(4, 73, 8), "Input   ") << "the action menu reads a selection";
    EXPECT_EQ(text(6, 1, 6), Str(6, ' ')) << "no more alternate subjects";
    EXPECT_EQ(text(6, 49, 6), Str(6, ' '));
    EXPECT_EQ(text(23, 49, 6), "══════") << "no more text";
    EXPECT_EQ(text(24, 1, 12), "Selection: F") << "the prompt, with the letter of the current item";
    EXPECT_NE(rowText(24).find("Fwd Search Bkwd Search Print Delete Modify Extend Verses Quit"), std::string::npos)
        << "with Verses the items stand one blank apart, to fit the row";
    EXPECT_EQ(text(3, 76, 4), "   1");
}

// The more-text marker stands on the window's bottom border however narrow the text is: at
// column 49 where it fits (text of 60), else ending before the border's corner.
TEST_F(RecordDisplay, TheMoreTextMarkerStaysOnANarrowWindowsBorder) {
    // Assigned before build() so that the files and the screen agree on them. The corners expected
    // at columns 29 and 51 enclose 21 columns, and a six-character marker starting at column 49
    // would run to column 54, past the right corner.
    K = 5;
    W = 21;
    X = 3;
    // Fourteen lines are two more than the twelve rows of the window, so there is more text to
    // announce.
    items = {item("LOVE", "Love", numberedLines(14))};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    const std::string bottom = rowText(23);
    EXPECT_EQ(text(23, 29, 1), "╚") << bottom;
    EXPECT_EQ(text(23, 51, 1), "╝") << bottom;
    EXPECT_EQ(text(23, 52, 4), "    ") << "nothing past the corner: " << bottom;
    EXPECT_NE(bottom.find("[More]"), std::string::npos) << bottom;
}

// Both long subjects are compared over 40 columns, padded with blanks, so a subject cut short or
// followed by leftover characters fails.
TEST_F(RecordDisplay, SubjectsLongerThanTheKeyAreShownWhole) {
    testing::FixtureItem it = item("LOVE OF GOD AND OF NEIGHBOUR", "Long");
    it.alternates = {"CHARITY", "PATIENCE WHICH OUTLASTS EVERY TRIAL"};
    items = {it};
    build();
    searchSubject("LOVE OF GOD");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(4, 8, 40), PadRight("LOVE OF GOD AND OF NEIGHBOUR", 40));
    EXPECT_EQ(attr(4, 8), colour(0)) << "its first K characters are the key found";
    EXPECT_EQ(text(6, 8, 40), PadRight("PATIENCE WHICH OUTLASTS EVERY TRIAL", 40));
    EXPECT_EQ(attr(6, 8), colour(1));
}

TEST_F(RecordDisplay, AnEmptyOrBlankTitleIsInformation) {
    items = {item("LOVE", "   ")};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(10, 34, 13), "[Information]");
    EXPECT_NE(rowText(24).find("Fwd Search"), std::string::npos) << "with the record on screen";
}

// The matching reference is put second, so the highlight has to follow the match and not simply
// the first slot: row 6 stands out while row 5 and both subjects keep the normal colour.
TEST_F(RecordDisplay, AReferenceSearchHighlightsNoSubject) {
    testing::FixtureItem it = item("LOVE", "Love");
    it.alternates = {"CHARITY"};
    it.references = {packRef(1, 1, 1), packRef(43, 3, 16)};
    items = {it};
    build();
    searchReference("JOHN 3:16");
    EXPECT_FALSE(run());
    EXPECT_EQ(attr(4, 8), colour(1));
    EXPECT_EQ(attr(5, 8), colour(1));
    EXPECT_EQ(attr(6, 55), colour(0)) << "the reference found";
    EXPECT_EQ(attr(5, 55), colour(1));
}

TEST_F(RecordDisplay, MatchesOfTheTextWordAreHighlightedEveryTime) {
    items = {item("LOVE", "Love", {"love is love, lovex", "no match here"})};
    build();
    // Typed by hand instead of through searchSubject(), because a second word has to be entered
    // further on in the search form.
    console.type("LOVE");
    console.press(key::Enter);
    console.press(key::Enter);
    console.type("LOVE");
    console.press(key::Enter);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    const int c = 11;
    EXPECT_EQ(text(11, c, 19), "love is love, lovex");
    // The first and last letter of each match, at offsets 0-3, 8-11 and 14-17. The next loop takes
    // the neighbours that must stay plain: the blanks, the comma, the x of "lovex", the first
    // padding column and the last column of the window.
    for (int col : {c, c + 3, c + 8, c + 11, c + 14, c + 17}) EXPECT_EQ(attr(11, col), colour(0)) << col;
    for (int col : {c + 4, c + 7, c + 12, c + 18, c + 19, c + 59}) EXPECT_EQ(attr(11, col), colour(1)) << col;
    EXPECT_EQ(text(12, c, 13), "no match here");
    EXPECT_EQ(attr(12, c), colour(1));
    EXPECT_EQ(text(11, 71, 1), "║") << "the line is padded to the window, not beyond";
}

// The option's value with what the first two text rows must then show.
struct MusicCase {
    const char* option;
    const char* line1;
    const char* line2;
};
// A case is named by its setting: in the test list and in the name ctest gives it.
void PrintTo(const MusicCase& c, std::ostream* os) { *os << "option 198 " << c.option; }
class MusicLines : public testing::SearchTest, public ::testing::WithParamInterface<MusicCase> {};

// Lines that begin with `~` or the character 0x0E are music. With N they give up their rows to the
// words; with Y they are shown, 0x0E appearing as a note sign. Either way both are collected in
// `view.music`, without the leading mark.
TEST_P(MusicLines, AreSetAsideUnlessTheOptionShowsThem) {
    b.CFOPT198 = GetParam().option;
    // The hex escape ends at the letter O because O is not a hex digit. A tune starting with A to
    // F there would be swallowed into the escape.
    items = {item("HYMN", "Hymn", {"~T120 L4 C D E", "\x0EO3 F G", "First verse", "Second verse"})};
    build();
    searchSubject("HYMN");
    EXPECT_FALSE(run());
    EXPECT_EQ(TrimRight(text(11, 11, 14)), GetParam().line1);
    EXPECT_EQ(TrimRight(text(12, 11, 14)), GetParam().line2);
    EXPECT_EQ(s.view.music.size(), 2u);
    EXPECT_EQ(TrimRight(s.view.music[0]), "T120 L4 C D E");
    EXPECT_NE(rowText(24).find("Extend  tUne  Quit"), std::string::npos) << "a record with a tune offers it";
}

INSTANTIATE_TEST_SUITE_P(Option198, MusicLines,
                         ::testing::Values(MusicCase{"N", "First verse", "Second verse"},
                                           MusicCase{"Y", "~T120 L4 C D E", "♫O3 F G"}));

TEST_F(RecordDisplay, NoMoreThanNineteenMusicLines) {
    std::vector<Str> lines(21, "~C");
    lines.push_back("Words");
    items = {item("HYMN", "Hymn", lines)};
    build();
    searchSubject("HYMN");
    console.press(key::Enter);  // the message for the 20th
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Too many music lines."), std::string::npos) << "again for the 21st";
    s = {};
    searchSubject("HYMN");
    console.press(key::Enter);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.view.music.size(), 19u);
    EXPECT_EQ(text(11, 11, 5), "Words");
}

TEST_F(RecordDisplay, ScrollingUpStopsAtTheMusicAfterTheTitle) {
    std::vector<Str> lines = {"~C D E"};
    for (const Str& l : numberedLines(14)) lines.push_back(l);
    items = {item("HYMN", "Hymn", lines)};
    build();
    searchSubject("HYMN");
    console.press(key::ShiftTab);
    EXPECT_FALSE(run());
    EXPECT_EQ(tunes(), 1);
    EXPECT_EQ(text(11, 11, 7), "Line 01");
}

// One row of the scrolling table: keys pressed on a record of 20 lines and the state they must
// leave.
struct ScrollCase {
    std::vector<std::string> keys;
    const char* first;  // line 1 of the window
    const char* last;   // line 12
    // How many of the keys were answered with a tune because the window could not move.
    int tunes;
    // Checked both in the view's flag and in the marker on the bottom border.
    bool more;
    const char* menu = "Nothing  Text [↑↓]";  // what row 24 offers next
};
// A case is named by the keys it presses: in the test list and in the name ctest gives it.
void PrintTo(const ScrollCase& c, std::ostream* os) {
    // Special keys are stored as raw codes, so they are printed by name. A new special key in the
    // table below needs an entry here, or its raw characters end up in the test's name.
    const std::pair<const std::string*, const char*> names[] = {
        {&key::Tab, "Tab"},         {&key::ShiftTab, "ShiftTab"}, {&key::CtrlUp, "CtrlUp"},
        {&key::CtrlDown, "CtrlDown"}, {&key::CtrlPgDn, "CtrlPgDn"}, {&key::CtrlPgUp, "CtrlPgUp"}};
    if (c.keys.empty()) *os << "no key";
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        *os << (i ? "+" : "");
        // Compares contents through the pointer; a key without an entry, such as "t", is printed
        // as it is.
        const auto named = std::find_if(std::begin(names), std::end(names), [&](const auto& n) { return *n.first == c.keys[i]; });
        *os << (named != std::end(names) ? std::string(named->second) : c.keys[i]);
    }
}
class Scrolling : public testing::SearchTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(Scrolling, AndPagingAtBothEnds) {
    items = {item("LONG", "Long", numberedLines(20))};
    build();
    searchSubject("LONG");
    for (const auto& k : GetParam().keys) console.press(k);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(11, 11, 7), GetParam().first);
    // An empty expectation becomes seven blanks here, so it demands an empty row.
    EXPECT_EQ(text(22, 11, 7), PadRight(GetParam().last, 7));
    EXPECT_EQ(tunes(), GetParam().tunes);
    EXPECT_EQ(s.view.moreText, GetParam().more);
    EXPECT_EQ(text(23, 49, 6), GetParam().more ? "[More]" : "══════");
    EXPECT_NE(rowText(24).find(GetParam().menu), std::string::npos);
}

// Tab and Ctrl-Down move one line down, Shift-Tab and Ctrl-Up one line up, and a move past either
// end sounds a tune. Paging differs at the ends: Ctrl-PgDn on the last page sounds one, Ctrl-PgUp
// on the first page is silent. Reaching the end with Ctrl-PgDn keeps the display-more menu,
// whereas the menu's own text item moves on to the action menu.
INSTANTIATE_TEST_SUITE_P(
    Keys, Scrolling,
    ::testing::Values(ScrollCase{{}, "Line 01", "Line 12", 0, true},
                      ScrollCase{{key::Tab}, "Line 02", "Line 13", 0, true},
                      ScrollCase{{key::CtrlDown, key::CtrlDown}, "Line 03", "Line 14", 0, true},
                      ScrollCase{{key::Tab, key::ShiftTab}, "Line 01", "Line 12", 0, true},
                      ScrollCase{{key::ShiftTab}, "Line 01", "Line 12", 1, true},
                      ScrollCase{{key::CtrlUp}, "Line 01", "Line 12", 1, true},
                      ScrollCase{{key::CtrlPgDn}, "Line 13", "", 0, false},
                      ScrollCase{{key::CtrlPgDn, key::CtrlPgDn}, "Line 13", "", 1, false},
                      ScrollCase{{key::CtrlPgDn, key::Tab}, "Line 13", "", 1, false},
                      ScrollCase{{key::CtrlPgDn, key::CtrlPgUp}, "Line 01", "Line 12", 0, true},
                      ScrollCase{{key::CtrlPgDn, key::CtrlPgUp, key::ShiftTab}, "Line 01", "Line 12", 1, true},
                      ScrollCase{{key::CtrlPgUp}, "Line 01", "Line 12", 0, true},
                      // The text item pages on; with nothing more to show the action menu follows.
                      ScrollCase{{std::string("t")}, "Line 13", "", 0, false, "Fwd Search  Bkwd Search"}));

TEST_F(RecordDisplay, TheTextItemScrollsAWindowOfTextLinesToTheEnd) {
    items = {item("LONG", "Long", numberedLines(14))};
    build();
    searchSubject("LONG");
    console.press(key::Tab);
    console.press(key::Tab);
    console.press(key::Tab);  // past the last line
    EXPECT_FALSE(run());
    EXPECT_EQ(text(11, 11, 7), "Line 03");
    EXPECT_EQ(text(22, 11, 7), "Line 14");
    EXPECT_EQ(tunes(), 1);
}

TEST_F(RecordDisplay, NothingInTheDisplayMoreMenuGoesToTheActionMenu) {
    items = {item("LONG", "Long", numberedLines(20))};
    build();
    // The letter is wrapped in std::string because a braced list in a range-for needs elements of
    // one type.
    for (const auto& leave : {std::string("n"), key::Esc}) {
        s = {};
        searchSubject("LONG");
        console.press(leave);
        EXPECT_FALSE(run());
        EXPECT_NE(rowText(24).find("Fwd Search  Bkwd Search"), std::string::npos) << key::name(leave);
        EXPECT_EQ(text(23, 49, 6), "[More]");
    }
}

// Four alternates are one more than a batch, which brings up the display-more menu even without
// text; that menu must then leave out its text item.
TEST_F(RecordDisplay, ARecordWithNoTextAfterItsTitle) {
    testing::FixtureItem it = item("LOVE", "Title only", {});
    it.alternates = {"A1", "A2", "A3", "A4"};
    items = {it};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(11, 11, 60), Str(60, ' '));
    EXPECT_EQ(text(23, 49, 6), "══════");
    EXPECT_EQ(text(6, 1, 6), "[More]") << "more alternate subjects";
    EXPECT_EQ(rowText(24).find("Text"), std::string::npos) << "no text item";
    EXPECT_NE(rowText(24).find("Display more: N  Nothing  Alternate subjects"), std::string::npos);
    EXPECT_EQ(text(4, 8, 4), "LOVE") << "the main subject, from the title record";
}

// The first batch fills rows 5 to 7 with A1 to A3. The second holds A4 alone, so the rows below it
// must be cleared of the old values.
TEST_F(RecordDisplay, MoreAlternateSubjectsComeInBatchesOfThree) {
    testing::FixtureItem it = item("LOVE", "Love");
    it.alternates = {"A1", "A2", "A3", "A4"};
    items = {it};
    build();
    searchSubject("LOVE");
    console.type("a");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(5, 8, 2), "A4");
    EXPECT_EQ(text(6, 8, 2), "  ");
    EXPECT_EQ(text(6, 1, 6), Str(6, ' ')) << "that was the last batch";
    EXPECT_NE(rowText(24).find("Fwd Search  Bkwd Search"), std::string::npos) << "nothing more: the action menu";
}

// The boundary of the case above: a full batch with nothing after it must not announce more.
TEST_F(RecordDisplay, ThreeAlternatesBeforeTheReferencesNeedNoMarker) {
    testing::FixtureItem it = item("LOVE", "Love");
    it.alternates = {"A1", "A2", "A3"};
    items = {it};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 1, 6), Str(6, ' '));
    EXPECT_EQ(text(7, 8, 2), "A3");
}

// References are shown three at a time, so after 1 to 3 the four presses of S bring 4 to 6, 7 to
// 9, 10 to 12 and finally 13 by itself.
TEST_F(RecordDisplay, TheThirteenthReferenceComesFromTheSecondReferenceRecord) {
    testing::FixtureItem it = item("LOVE", "Love");
    for (int v = 1; v <= 13; ++v) it.references.push_back(packRef(43, 1, v));
    items = {it};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 49, 6), "[More]");
    s = {};
    searchSubject("LOVE");
    console.type("ssss");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(5, 55, 9), "JOHN 1:13");
    EXPECT_EQ(text(6, 55, 25), Str(25, ' ')) << "an empty slot ends the references";
    EXPECT_EQ(text(6, 49, 6), Str(6, ' '));
    EXPECT_NE(rowText(24).find("Fwd Search Bkwd Search"), std::string::npos);
}

// Two records match, yet PgDn does not go on to the second: the count stays at 1 and the search
// form returns.
TEST_F(RecordDisplay, PgDnAtTheActionMenuEndsTheSearch) {
    items = {item("LOVE A", "A"), item("LOVE B", "B")};
    build();
    searchSubject("LOVE");
    console.press(key::PgDn);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.view.found, 1);
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
}

TEST_F(RecordDisplay, DebugSwitchDShowsWhereTheRecordCameFrom) {
    items = {item("LOVE", "Love", {"one", "two"})};
    build();
    // Set after build() and before run(), so the switch is on while the record is displayed.
    dbg(b, 'D') = 1;
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(9, 60, 9), "[K1/3/T1]");
    // The record number of each text line stands to the right of the window; the first line is
    // record 3 and the second record 4.
    EXPECT_EQ(text(11, 74, 5), "    3");
    EXPECT_EQ(text(12, 74, 5), "    4");
}

// The message takes two boxes, so three runs are made, with no, one and two Enters: the first
// reads box one, the next box two, and the last the record itself. Each line is shown once and row
// 14 stays blank, so the repeated part is not displayed again.
TEST_F(RecordDisplay, AChainThatLoopsIsReportedAndEnds) {
    items = {item("LOOP", "Loop", numberedLines(3))};
    build();
    // Line 3 (record 5) links forward to line 1 (record 3) instead of the alternates.
    std::string bytes = filetest::readFile(homePath() / "XRTEXT.001");
    // Records are numbered from 1 and have equal length, so record 5 starts at 4 * len.
    const std::size_t len = static_cast<std::size_t>(K + W + 10);
    std::string rec = bytes.substr(4 * len, len);
    TextRecord r = unpackTextRecord(widths(), rec);
    // Makes sure the right record was unpacked before it is altered; a change in the record layout
    // stops the test here.
    ASSERT_EQ(r.text.substr(0, 7), "Line 03");
    r.forward = 3;
    packTextRecord(widths(), r, rec);
    // The packed record replaces the same number of bytes, so the records around it keep their
    // positions.
    bytes.replace(4 * len, len, rec);
    filetest::writeFile(homePath() / "XRTEXT.001", bytes);
    searchSubject("LOOP");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("runs into a loop"), std::string::npos);
    s = {};
    searchSubject("LOOP");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("[ at record 3.  Press"), std::string::npos) << "the record the loop returns to, whole: " << rowText(25);
    s = {};
    searchSubject("LOOP");
    console.press(key::Enter);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(13, 11, 7), "Line 03");
    EXPECT_EQ(text(14, 11, 7), "       ");
}

// The rest of a long main subject cannot be read (its key-extension file cut short): the
// message names the file and the record, and the record is shown with what could be read. (A
// key-extension file lost altogether is named when the floppy is opened: the damage table.)
TEST_F(RecordDisplay, ASubjectWhoseRestCannotBeReadNamesTheKeyExtensionFile) {
    items = {item("PATIENCE IN AFFLICTION AND TRIAL", "Waiting")};
    build();
    // Leaves a single record in the file, as the "(1 record)" expected below confirms, so reading
    // record 2 for the rest of the subject fails.
    std::filesystem::resize_file(homePath() / "XRKEXT.001", static_cast<std::uintmax_t>(X + 2));
    std::string words;  // the boxes' words, without their frames
    // Each pass starts over and dismisses one box more than the last, so the runs end on the
    // first, second and third box in turn.
    for (int enters = 0; enters < 3; ++enters) {  // the message takes three boxes
        s = {};
        searchSubject("PATIENCE");
        for (int i = 0; i < enters; ++i) console.press(key::Enter);
        EXPECT_FALSE(run());
        const std::string r = rowText(25);
        const std::size_t open = r.find("[ "), press = r.find("  Press");
        // Without both marks the length computed below would be meaningless, so the test stops and
        // prints the row.
        ASSERT_TRUE(open != std::string::npos && press != std::string::npos) << r;
        // The blank added after each box rejoins the sentence, since the phrase looked for may be
        // spread over several boxes.
        words += r.substr(open + 2, press - open - 2) + " ";
    }
    EXPECT_NE(words.find("key-extension record 2, past the end of C:XRKEXT.001 (1 record)."), std::string::npos)
        << words;
}

}  // namespace
}  // namespace lume
