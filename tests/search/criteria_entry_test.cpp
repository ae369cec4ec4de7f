/*
 * Drives the criteria entry of the search through a scripted console and checks what each key
 * leaves in the subject, scripture, word and All/New fields. A test builds its files, queues its
 * keys and then calls run(), which gives false once the keys are used up; the screen and s then
 * stand as they were at that wait. Enter takes a field's text into s.criteria, while the exit keys
 * move on with the old value. Emptying s between two runs starts the entry afresh, so a scenario
 * can be replayed one key further.
 */
#include <gtest/gtest.h>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;
using CriteriaEntry = testing::SearchTest;

testing::FixtureItem item(const Str& subject, const Str& title, std::vector<Str> refs = {}) {
    testing::FixtureItem it;
    it.subject = subject;
    it.title = title;
    it.lines = {"Text of " + title};
    it.references = std::move(refs);
    return it;
}

// The record found proves which subject was searched for: PgDn in the scripture field starts the
// search with LOVE, although MERCY was the last text typed and is in the files too.
TEST_F(CriteriaEntry, LeavingTheSubjectFieldByAnExitKeyKeepsThePreviousSubject) {
    items = {item("LOVE", "Love"), item("MERCY", "Mercy")};
    build();
    s.criteria.subject = "LOVE";
    console.type("MERCY");
    console.press(key::Down);  // exit code 3: on to the scripture field, MERCY not kept
    console.press(key::PgDn);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.subject, "LOVE");
    EXPECT_NE(rowText(10).find("[Love]"), std::string::npos);
}

// Row 24 under the subject, scripture and word fields.
const Str kFieldHelpRow = PadRight("Enter takes what you typed; Tab, Down, PgDn keep the old. Ctrl-Y, Enter clears", 80);

TEST_F(CriteriaEntry, ASubjectEndingInABlankShowsTheNoticeAndWaitsForAKey) {
    build();
    console.type("LOVE ");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(24, 1, 52), "You have entered a space after the word - Press ◄──┘");
    EXPECT_EQ(attr(24, 1), colour(4));
    s = {};
    console.type("LOVE ");
    console.press(key::Enter);
    console.press(key::Enter);  // the key the notice waits for
    EXPECT_FALSE(run());
    // Six columns from column 2: four letters, the mark for the blank and one column of padding.
    // The mark is only on the screen; the criterion keeps a real blank.
    EXPECT_EQ(text(3, 2, 6), "LOVE◄ ") << "the blank shown as character 17";
    EXPECT_EQ(rowText(24), kFieldHelpRow) << "the notice is gone; the fields' help stands there";
    EXPECT_EQ(s.criteria.subject, "LOVE ");
}

// A group's own key table (its display settings) names the keys of the help: here the field
// is left without its value by F6, the next field and the search by Ctrl-N, cleared by Ctrl-E.
TEST_F(CriteriaEntry, TheFieldsHelpNamesTheKeysOfTheGroupsOwnKeyTable) {
    build();
    // Actions count from 1 and the table from 0, so action 18 is entry 17. In the help, actions
    // 18, 7, 9 and 11 stand where Tab, Down, PgDn and Ctrl-Y stand with the default keys.
    b.zkey[17] = "\x80\x40";  // action 18: F6
    b.zkey[6] = "\x0e";        // action 7: Ctrl-N
    b.zkey[8] = "\x80\x49";   // action 9: PgUp's scan code
    b.zkey[10] = "\x05";       // action 11: Ctrl-E
    b.zkey[7] = "\x80\x51";   // action 8 takes PgDn's, so no key is bound twice
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(24).find("Enter takes what you typed; F6, Ctrl-N, PgUp keep the old. Ctrl-E, Enter clears"),
              std::string::npos)
        << rowText(24);
}

// Blanks alone clear a value, so the test for an all-blank field has to win over the one for a
// final blank; the other way round the word " " would bring up the notice.
TEST_F(CriteriaEntry, AFieldOfBlanksClearsItsCriterion) {
    build();
    s.criteria.subject = "LOVE";
    s.criteria.word = "GOD";
    console.type("   ");
    console.press(key::Enter);
    console.press(key::Enter);  // scripture: empty
    console.type(" ");
    console.press(key::Enter);  // the word, a blank
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.subject, "");
    EXPECT_EQ(s.criteria.word, "");
    EXPECT_EQ(text(24, 1, 10), Str(10, ' ')) << "a cleared word is no word ending in a blank";
    EXPECT_EQ(rowText(25).find("A'll = every one"), 8u) << "waiting in the All/New field";
}

TEST_F(CriteriaEntry, AWordEndingInABlankShowsTheNotice) {
    build();
    console.press(key::Enter);
    console.press(key::Enter);
    console.type("GRACE ");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(text(24, 1, 52), "You have entered a space after the word - Press ◄──┘");
    s = {};
    console.press(key::Enter);
    console.press(key::Enter);
    console.type("GRACE ");
    console.press(key::Enter);
    console.press(key::Enter);
    EXPECT_FALSE(run());
    // The fields share row 3: the subject starts in column 2, the scripture in 19, the word in 46
    // and All/New in 63.
    EXPECT_EQ(text(3, 46, 6), "GRACE◄");
    EXPECT_EQ(s.criteria.word, "GRACE ");
}

// Genesis has 50 chapters, so the chapter is what fails. Only s.criteria.reference is held back:
// the text stays in the field to be corrected, and the entry waits in the scripture field instead
// of going on to the word.
TEST_F(CriteriaEntry, AReferenceTheParserRejectsIsOfferedAgainForCorrection) {
    build();
    console.press(key::Enter);
    console.type("GEN 51");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("There is no chapter 51 in GENESIS."), std::string::npos);
    s = {};
    console.press(key::Enter);
    console.type("GEN 51");
    console.press(key::Enter);
    console.press(key::Enter);  // the message
    EXPECT_FALSE(run());
    EXPECT_EQ(text(3, 19, 6), "GEN 51") << "the typed text is the field's default again";
    EXPECT_EQ(s.criteria.reference, "");
    EXPECT_NE(rowText(25).find("Enter Scripture"), std::string::npos);
}

// A value must survive the round trip from typed text to criterion to display form and back. FF is
// packed as second verse 199 with mark 1 and shown as ff; losing that on the way would narrow the
// criterion to verse 16 alone.
TEST_F(CriteriaEntry, AReferenceIsShownInItsDisplayFormAndStandsWhenEnteredAgain) {
    items = {item("LOVE", "John", {packRef(43, 3, 17)})};
    build();
    console.press(key::Enter);
    console.type("JOHN 3:16FF");
    console.press(key::Enter);
    console.press(key::PgDn);  // search
    console.type("q");
    console.press(key::Enter);  // the subject, empty
    console.press(key::Enter);  // the reference as the field offers it: "JOHN 3:16ff"
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.reference, packRef(43, 3, 16, 199, 1)) << "and following, still";
    EXPECT_EQ(text(3, 19, 11), "JOHN 3:16ff");
    EXPECT_NE(rowText(25).find("Enter word"), std::string::npos);
}

TEST_F(CriteriaEntry, AnEmptyScriptureFieldWithoutEscClearsTheReference) {
    build();
    s.criteria.reference = packRef(43, 3, 16);
    s.criteria.referenceShown = s.criteria.referenceField = "JOHN 3:16";
    console.press(key::Enter);
    console.type(" ");
    console.press(key::Enter);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.criteria.reference, "");
    EXPECT_EQ(s.criteria.referenceShown, "");
    EXPECT_EQ(text(3, 19, 25), Str(25, ' '));
}

// The loop fills all three criteria before each case, so the table shows both that the right one
// goes and that the other two stay. Clearing needs Enter: Ctrl-Y followed by Down leaves the old
// subject in force.
TEST_F(CriteriaEntry, ClearingAFieldClearsItsCriterion) {
    const Str ctrlY = "\x19";
    struct Case {
        const char* what;
        std::vector<Str> keys;  // from the subject field on; the run stops in the next field
        Str subject, reference, word;
    } cases[] = {
        {"Ctrl-Y, Enter on the subject", {ctrlY, key::Enter}, "", packRef(43, 3, 16), "GOD"},
        {"Delete until empty, Enter", {key::Delete, key::Delete, key::Delete, key::Delete, key::Enter}, "", packRef(43, 3, 16), "GOD"},
        {"Enter alone keeps the subject", {key::Enter}, "LOVE", packRef(43, 3, 16), "GOD"},
        {"Ctrl-Y then a new subject", {ctrlY, "M", "E", "R", "C", "Y", key::Enter}, "MERCY", packRef(43, 3, 16), "GOD"},
        {"Ctrl-Y, Down keeps the subject", {ctrlY, key::Down}, "LOVE", packRef(43, 3, 16), "GOD"},
        {"Ctrl-Y, Enter on the reference", {key::Enter, ctrlY, key::Enter}, "LOVE", "", "GOD"},
        {"Ctrl-Y, Enter on the word", {key::Enter, key::Enter, ctrlY, key::Enter}, "LOVE", packRef(43, 3, 16), ""},
    };
    for (const Case& c : cases) {
        build();
        s = {};
        s.criteria.subject = "LOVE";
        s.criteria.reference = packRef(43, 3, 16);
        s.criteria.referenceShown = s.criteria.referenceField = "JOHN 3:16";
        s.criteria.word = "GOD";
        for (const Str& k : c.keys) console.press(k);
        EXPECT_FALSE(run()) << c.what;
        EXPECT_EQ(s.criteria.subject, c.subject) << c.what;
        EXPECT_EQ(s.criteria.reference, c.reference) << c.what;
        EXPECT_EQ(s.criteria.word, c.word) << c.what;
    }
}

// Which message comes depends on the word: with no criterion at all the program asks for a subject
// or a reference, with a word alone it refuses the word-only search.
TEST_F(CriteriaEntry, ASearchWithNothingToSearchForSaysSo) {
    build();
    console.type("LOVE");
    console.press(key::PgDn);  // search at once: the typed subject is not taken
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Give a subject or a scripture reference to search."), std::string::npos);
    EXPECT_EQ(rowText(25).find("Cannot search for text word only."), std::string::npos);
    s = {};
    console.press(key::Enter);
    console.press(key::Enter);
    console.type("GRACE");
    console.press(key::PgDn);  // a word, taken or not, with nothing to narrow
    // The criterion is set directly, so the outcome does not rest on whether PgDn takes the typed
    // word.
    s.criteria.word = "GRACE";
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Cannot search for text word only."), std::string::npos);
}

TEST_F(CriteriaEntry, TypedAsPeopleWriteThem) {
    testing::FixtureItem cafe = item("COFFEE", "Coffee");
    cafe.lines = {"Un caf\x82 noir, s'il vous pla\x8Ct."};
    items = {item("LOVE", "John", {packRef(43, 3, 16)}), item("CHARITY", "Charity", {packRef(46, 13, 4)}), cafe};
    struct Case {
        const char* what;
        Str subject, reference, word;
        const char* found;  // the title shown, or a message on row 25
    } cases[] = {
        {"an abbreviation", "", "JN 3:16", "", "[John]"},
        {"a numbered book with the number touching", "", "1COR 13", "", "[Charity]"},
        {"Roman figures", "", "I COR 13:4", "", "[Charity]"},
        {"a word with an accented letter", "COFFEE", "", "caf\x82", "[Coffee]"},
        {"without the accent it is another word", "COFFEE", "", "cafe", "Nothing found in selected range."},
        {"a list of references", "", "ROM 5:1; 8:28", "", "One reference at a time."},
    };
    for (const Case& c : cases) {
        build();
        s = {};
        console.type(c.subject);
        console.press(key::Enter);
        console.type(c.reference);
        console.press(key::Enter);
        console.type(c.word);
        console.press(key::Enter);
        // For the rejected list, this Enter and the one before it do other work: the first answers
        // the message, the second enters the offered text again, and the same message stands on
        // row 25 at the end.
        console.press(key::Enter);  // All
        EXPECT_FALSE(run()) << c.what;
        bool shown = false;
        // A title stands on row 10 and a message on row 25, so the whole screen is looked through
        // rather than a row chosen for each case.
        for (int r = 1; r <= 25; ++r) shown = shown || rowText(r).find(c.found) != std::string::npos;
        EXPECT_TRUE(shown) << c.what << ": " << c.found << "\n" << rowText(4) << "\n" << rowText(24) << "\n" << rowText(25);
    }
}

// Esc switches between All and New without searching. The second run keeps s, so it starts with
// All as the mode but in the subject field, which is why three Enters come first again.
TEST_F(CriteriaEntry, EscTwiceInTheModeFieldReturnsToTheModeShownAtFirst) {
    build();
    console.press(key::Enter);
    console.press(key::Enter);
    console.press(key::Enter);
    console.press(key::Esc);
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_FALSE(s.criteria.newMode);
    EXPECT_EQ(text(3, 63, 3), "All");
    console.press(key::Enter);
    console.press(key::Enter);
    console.press(key::Enter);
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_TRUE(s.criteria.newMode);
    EXPECT_EQ(text(3, 63, 3), "New");
    EXPECT_NE(rowText(24).find("Press <Esc> to change, <Return> to search"), std::string::npos);
}

TEST_F(CriteriaEntry, TypingAChoosesAllModeEmptiesTheSeenListAndSearches) {
    b.CFOPT109 = "Y";
    items = {item("LOVE", "Love")};
    build();
    s.view.seen = "\x01\x02\x00";
    console.type("LOVE");
    console.press(key::Enter);
    console.press(key::Enter);
    console.press(key::Enter);
    console.type("x");  // neither A nor N: asked again
    console.type("a");
    EXPECT_FALSE(run());
    EXPECT_FALSE(s.criteria.newMode);
    EXPECT_EQ(s.view.seen, "");
    EXPECT_NE(rowText(10).find("[Love]"), std::string::npos);
}

// The order is subject, scripture, word, All/New. Down and Up move one field, PgUp goes back to
// the subject from the word and from All/New, and Up in the subject stays there.
TEST_F(CriteriaEntry, ExitCodesMoveBetweenTheFields) {
    build();
    struct Case {
        std::vector<std::string> keys;
        const char* waitingIn;  // the prompt on row 25
    };
    const Case cases[] = {
        {{key::Down}, "Enter Scripture"},
        {{key::Down, key::Down}, "Enter word"},
        {{key::Down, key::Down, key::Down}, "A'll = every one"},
        {{key::Down, key::Down, key::Up}, "Enter Scripture"},
        {{key::Down, key::Up}, "Enter subject"},
        {{key::Down, key::Down, key::Down, key::Up}, "Enter word"},
        {{key::Down, key::Down, key::PgUp}, "Enter subject"},
        {{key::Down, key::Down, key::Down, key::PgUp}, "Enter subject"},
        {{key::Up}, "Enter subject"},
    };
    for (const Case& c : cases) {
        s = {};
        for (const auto& k : c.keys) console.press(k);
        EXPECT_FALSE(run());
        EXPECT_NE(rowText(25).find(c.waitingIn), std::string::npos) << c.keys.size() << " keys, " << c.waitingIn;
    }
}

}  // namespace
}  // namespace lume
