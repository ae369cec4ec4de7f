/*
 * Drives the search with scripted keys and checks the pick list that Esc opens from the subject or
 * Scripture field. Each test fills the fixture's items, calls build() to make the library from
 * them, queues its keys on the console and only then calls run(). What is checked is the screen
 * left after run() returns, read by row, column and length, and the criteria kept in s. The
 * window's left edge is column 10, its entries start at row 6, column 11, and the prompt is on row
 * 19.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;
using PickList = testing::SearchTest;

// Only the subject and the references matter to the list; title and text are filler, so GRACE gets
// the title "About GRACE".
testing::FixtureItem item(const Str& subject, std::vector<Str> refs = {}) {
    testing::FixtureItem it;
    it.subject = subject;
    it.title = "About " + subject;
    it.lines = {"Text"};
    it.references = std::move(refs);
    return it;
}

// Pads to the 28 columns an entry takes, so a comparison also fails when text of an earlier page
// is left to the right of a shorter entry.
std::string entryRow(int, const std::string& letterAndText) {
    std::string s = letterAndText;
    s.resize(28, ' ');
    return s;
}

// Four of the six keys share LOVE before their comma, slash or bracket, so the list has three
// rows, and the bracketed number counts the keys behind each.
TEST_F(PickList, KeysThatDifferOnlyAfterACommaSlashOrBracketAreOneEntryWithACount) {
    items = {item("GRACE"), item("LOVE"), item("LOVE (BROTHERLY)"), item("LOVE, OF GOD"), item("LOVE/CHARITY"), item("MERCY")};
    build();
    console.press(key::Esc);  // in the empty subject field
    EXPECT_FALSE(run());
    EXPECT_EQ(text(5, 10, 3), "╔══");
    EXPECT_EQ(text(6, 11, 28), entryRow(1, "A. GRACE"));
    EXPECT_EQ(text(6, 41, 7), "[   1] ");
    EXPECT_EQ(text(7, 11, 28), entryRow(2, "B. LOVE"));
    EXPECT_EQ(text(7, 41, 7), "[   4] ") << "LOVE, LOVE (BROTHERLY), LOVE, OF GOD and LOVE/CHARITY";
    EXPECT_EQ(text(8, 11, 28), entryRow(3, "C. MERCY"));
    EXPECT_EQ(text(19, 14, 29), "Enter A to C ◄─┘ * or <esc>: ") << "the end of the list asks once more";
    EXPECT_EQ(attr(6, 11), colour(6));
}

// B is the second row, which stands for both LOVE and LOVE, OF GOD. The field receives the
// shortened text of the row, not one of the full keys.
TEST_F(PickList, ALetterChoosesItsEntryForTheField) {
    items = {item("GRACE"), item("LOVE"), item("LOVE, OF GOD"), item("MERCY")};
    build();
    console.press(key::Esc);
    console.idle(20);
    console.type("b");
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.subject, "LOVE");
    EXPECT_EQ(text(3, 2, 15), PadRight("LOVE", 15)) << "the subject field is read again with it";
    EXPECT_EQ(text(5, 1, 6), "Other:") << "the window is gone and the screen under it back";
    EXPECT_EQ(text(6, 10, 1), " ");
}

// With two entries, C is the first letter out of range. One tune and the unchanged prompt show
// that the list stays open after the refusal.
TEST_F(PickList, ALetterBeyondTheLastEntryWarnsAndAsksAgain) {
    items = {item("GRACE"), item("LOVE")};
    build();
    console.press(key::Esc);
    console.idle(20);
    console.type("c");
    EXPECT_FALSE(run());
    EXPECT_EQ(tunes(), 1);
    EXPECT_EQ(text(19, 14, 29), "Enter A to B ◄─┘ * or <esc>: ");
}

// Closing the list must keep the typed GR, though the list started from it. The blank at row 6,
// column 10 shows that the window's edge is gone.
TEST_F(PickList, NothingChosenLeavesTheSubjectAsItWas) {
    items = {item("GRACE"), item("LOVE")};
    build();
    console.type("GR");
    console.press(key::Esc);
    console.idle(20);
    console.press(key::Enter);  // the end of the list: once more, then closed
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.subject, "GR");
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
    EXPECT_EQ(text(6, 10, 1), " ");
}

// The typed text sets a starting place and does not filter: AARON sorts before it and is left out,
// while HOPE, which does not match it, is still listed.
TEST_F(PickList, TheListStartsWhereTheSubjectWouldStand) {
    items = {item("AARON"), item("GRACE"), item("GRACIOUS"), item("HOPE")};
    build();
    console.type("GRACE");
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 11, 28), entryRow(1, "A. GRACE"));
    EXPECT_EQ(text(7, 11, 28), entryRow(2, "B. GRACIOUS"));
    EXPECT_EQ(text(8, 11, 28), entryRow(3, "C. HOPE"));
}

// FAITH ends the first floppy's range and FAMILY begins the second's, so the step from row A to
// row B needs the change of floppy. FAMILY's reference puts a key that is no subject into the
// index, and the list has to end before it.
TEST_F(PickList, RunsFromOneIndexFloppyIntoTheNextAndStopsBeforeTheReferences) {
    floppies = {{1, "1", "FAITH"}, {2, "FAMILY", Str(15, '\xFF')}};
    items = {item("AARON"), item("FAITH"), item("FAMILY", {packRef(1, 1, 1)}), item("GRACE")};
    build();
    console.type("FA");
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 11, 28), entryRow(1, "A. FAITH"));
    EXPECT_EQ(text(7, 11, 28), entryRow(2, "B. FAMILY"));
    EXPECT_EQ(text(8, 11, 28), entryRow(3, "C. GRACE"));
    EXPECT_EQ(text(9, 11, 28), Str(28, ' ')) << "no reference key in a list of subjects";
    EXPECT_EQ(s.files.indexFloppy, 2);
    EXPECT_EQ(text(19, 14, 13), "Enter A to C ");
}

// A page holds 13 entries, so 15 subjects leave two for the second page. Lettering starts again at
// A, and row 8 must be blank, cleared of the first page's third entry.
TEST_F(PickList, AFullPageAsksAndEnterShowsTheNext) {
    for (int i = 1; i <= 15; ++i) items.push_back(item("SUBJECT " + PadZero(i, 2)));
    build();
    console.press(key::Esc);
    console.idle(30);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 11, 28), entryRow(1, "A. SUBJECT 14"));
    EXPECT_EQ(text(7, 11, 28), entryRow(2, "B. SUBJECT 15"));
    EXPECT_EQ(text(8, 11, 28), Str(28, ' '));
    EXPECT_EQ(text(19, 14, 13), "Enter A to B ");
}

// The same 15 subjects without the Enter: the thirteenth entry, M, is on row 6 + 12 = 18, directly
// above the prompt.
TEST_F(PickList, AFullPageStopsTheListAtM) {
    for (int i = 1; i <= 15; ++i) items.push_back(item("SUBJECT " + PadZero(i, 2)));
    build();
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(18, 11, 28), entryRow(13, "M. SUBJECT 13"));
    EXPECT_EQ(text(19, 14, 13), "Enter A to M ");
}

// Thirty subjects make pages of 13, 13 and 4, so the last page runs from 27 to 30. The star passes
// over the question after the second page, but not the one at the end.
TEST_F(PickList, StarListsOnWithoutAskingUntilTheEnd) {
    for (int i = 1; i <= 30; ++i) items.push_back(item("SUBJECT " + PadZero(i, 2)));
    build();
    console.press(key::Esc);
    console.idle(40);
    console.type("*");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 11, 28), entryRow(1, "A. SUBJECT 27"));
    EXPECT_EQ(text(9, 11, 28), entryRow(4, "D. SUBJECT 30"));
    EXPECT_EQ(text(10, 11, 28), Str(28, ' '));
    EXPECT_EQ(text(19, 14, 13), "Enter A to D ");
}

// Enter leaves the subject empty and moves on to the Scripture field. Both items carry GENESIS
// 1:1, hence its count of 2, and the rows follow the order of the books.
TEST_F(PickList, EscInAnEmptyScriptureFieldListsFromGenesis) {
    items = {item("LOVE", {packRef(1, 1, 1), packRef(2, 3, 14)}), item("GRACE", {packRef(1, 1, 1)})};
    build();
    console.press(key::Enter);
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(6, 11, 28), entryRow(1, "A. GENESIS 1:1"));
    EXPECT_EQ(text(6, 41, 7), "[   2] ");
    EXPECT_EQ(text(7, 11, 28), entryRow(2, "B. EXODUS 3:14"));
    EXPECT_EQ(text(19, 14, 13), "Enter A to B ");
}

// The first Esc opens the list and the second closes it; the Scripture field is then asked again,
// still blank.
TEST_F(PickList, NothingChosenInAnEmptyScriptureFieldLeavesItEmpty) {
    items = {item("LOVE", {packRef(1, 1, 1)})};
    build();
    console.press(key::Enter);
    console.press(key::Esc);
    console.idle(20);
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.reference, "");
    EXPECT_EQ(text(3, 19, 25), Str(25, ' '));
    EXPECT_NE(rowText(25).find("Enter Scripture"), std::string::npos);
}

// The criterion holds the packed key while referenceShown holds its readable form. The prompt for
// a word shows that Enter accepted the offered reference and moved on.
TEST_F(PickList, AChosenReferenceBecomesTheCriterion) {
    items = {item("LOVE", {packRef(1, 1, 1), packRef(22, 2, 4)})};
    build();
    console.press(key::Enter);
    console.press(key::Esc);
    console.idle(20);
    console.type("b");
    console.press(key::Enter);  // the field offers it: it stands as it is
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.reference, packRef(22, 2, 4));
    EXPECT_EQ(s.criteria.referenceShown, "SONG OF SOLOMON 2:4");
    EXPECT_NE(rowText(25).find("Enter word"), std::string::npos);
}

// Giving up on the floppy must return the typed LO, just as closing the list does, and leave the
// user in the subject field.
TEST_F(PickList, AMissingIndexFloppyGivesTheStartValueBack) {
    items = {item("LOVE")};
    build();
    // Drive D: is a diskette drive with no diskette in.
    drives->setDirectory('D', homePath() / "driveD");
    b.IXDR = "D:";
    console.type("LO");
    console.press(key::Esc);
    console.press(key::PgUp);  // give up at the prompt
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.subject, "LO");
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
}

}  // namespace
}  // namespace lume
