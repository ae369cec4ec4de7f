/*
 * Checks which records a search finds and in what order: by subject prefix, by reference, by text
 * word, in New and All mode, with floppy grouping, and going forward and back. The first tests
 * call the range and tag functions directly; the others build a small group, queue keys and run
 * the program until the script is used up. Most of these set CFOPT109 to Y, because in New mode
 * the seen list keeps what was shown and shownTitles() can read it back in order. rangeCount
 * counts the keys in the range from 0, so three keys give 2 and none gives -1.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lib/open_flags.h"
#include "lib/read/reference_range.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;
using IndexSearch = testing::SearchTest;
using Titles = std::vector<std::string>;

// The title is unlike the others in its group, so a list of titles tells exactly which records
// were shown.
testing::FixtureItem item(const Str& subject, const Str& title, int floppy = 1) {
    testing::FixtureItem it;
    it.subject = subject;
    it.title = title;
    it.lines = {"A line of " + title};
    it.floppy = floppy;
    return it;
}

// Each item gets a subject of its own, built from its title, so that a reference search can bring
// it up by its references alone.
testing::FixtureItem referenced(const Str& title, std::vector<Str> refs, int floppy = 1) {
    testing::FixtureItem it = item("SUBJECT " + title, title, floppy);
    it.references = std::move(refs);
    return it;
}


// The range is wider than the match. It starts at the chapter, so John 3:1 is in the range of a
// search for John 3:16 although it is not a match, and it ends at the last key that could still
// match. The match then picks from the keys inside.
TEST(ReferenceRange, KeysOfTheBookAndChapterUpToTheHighestVerseMatchCanTake) {
    using testing::packRef;
    struct Case {
        Str criterion, key;
        bool inRange;
        const char* why;
    };
    // The fourth argument of packRef is the second verse and the fifth says how the two belong
    // together: 2 for a range such as 16-18, 4 for a list, and 1 with verse 199 for "and
    // following".
    const Case cases[] = {
        {packRef(43, 3, 16), packRef(43, 3, 1), true, "a lower verse of the chapter"},
        {packRef(43, 3, 16), packRef(43, 3, 16), true, "the verse itself"},
        {packRef(43, 3, 16), packRef(43, 3, 17), false, "a single verse ends the range after itself"},
        {packRef(43, 3, 16, 199, 1), packRef(43, 3, 36), true, "and following keeps the rest of the chapter"},
        {packRef(43, 3, 16, 199, 1), packRef(43, 4, 1), false, "but not the next chapter"},
        {packRef(43, 3), packRef(43, 3, 36), true, "a whole chapter"},
        {packRef(43), packRef(43, 21, 25), true, "a whole book"},
        {packRef(43), packRef(44, 1, 1), false, "another book"},
        {packRef(43, 3, 16, 18, 2), packRef(43, 3, 18), true, "a range up to its second verse"},
        {packRef(43, 3, 16, 18, 2), packRef(43, 3, 19), false, "a second verse the key's verse passes"},
        {packRef(43, 3, 16, 18, 4), packRef(43, 3, 17), true, "a list reaches its higher verse"},
        {packRef(43, 3, 18, 16, 4), packRef(43, 3, 17), false, "a second verse below the key's verse"},
        {packRef(43, 3, 16), packRef(43), false, "a whole-book key before the chapter"},
    };
    for (const Case& c : cases) EXPECT_EQ(read::referenceInRange(c.criterion, c.key), c.inRange) << c.why;
}

// The verse is left out of the start key, because a key for the whole chapter comes before its
// verses and may match too. Chapter 3 is stored as 4 and a part that is absent as 1, so the two
// keys differ in their second byte alone.
TEST(ReferenceRange, StartKeyIsTheBookOrBookAndChapterWithNoneAfter) {
    EXPECT_EQ(read::referenceStartKey(packRef(43, 3, 16), 6), Str("\xAC\x04\x01\x01\x01\x01\x01"));
    EXPECT_EQ(read::referenceStartKey(packRef(43), 6), Str("\xAC\x01\x01\x01\x01\x01\x01"));
}

// A tag is three bytes, the floppy and then a two-byte record number, and a list is tags set end
// to end. A tag counts as present only at a multiple of three.
TEST(RecordTags, PresentOnlyWhereTheFirstOccurrenceStartsATag) {
    const Str a = ktx250::recordTag(1, 0x4141), c = ktx250::recordTag(2, 0x0101);
    // The literal is in two pieces because A is a hex digit: written as one, the escape would take
    // in both letters.
    EXPECT_EQ(a, "\x01" "AA");
    // The result is a byte offset, so the second tag is found at 3.
    EXPECT_EQ(ktx250::tagAt(a + c, c), 3u);
    EXPECT_EQ(ktx250::tagAt(a + c, ktx250::recordTag(0x41, 0x0141)), Str::npos) << "inside a tag, not on a boundary";
    EXPECT_EQ(ktx250::tagAt("", a), Str::npos);
}

// A plain search stops at the first place where the bytes agree. If that place is not a multiple
// of three the search has to go on, or a record already seen would be shown again.
TEST(RecordTags, AnUnalignedMatchDoesNotHideAnAlignedOne) {
    // Floppy 1 record 0x4141, then floppy 0x41 record 0x4101: bytes 2 to 4 read "AAA", the tag
    // of floppy 0x41 record 0x4141.
    const Str t1 = ktx250::recordTag(1, 0x4141), t2 = ktx250::recordTag(0x41, 0x4101);
    const Str inside = t1.substr(1) + t2.substr(0, 1);  // "AAA": bytes 2..4 of the list
    const Str shown = ktx250::recordTag(0x41, 0x4141);
    ASSERT_EQ(shown, inside);
    // The offsets are in bytes, three to a tag: 6 is the third tag and 12 the fifth.
    struct Case {
        Str list;
        Str tag;
        std::size_t at;
        const char* why;
    } cases[] = {
        {t1 + t2 + shown, shown, 6u, "seen third, spelled earlier across the first two"},
        {t1 + t2, shown, Str::npos, "only spelled across two tags: not seen"},
        {shown + t1, shown, 0u, "aligned at the start"},
        {t1 + t1 + t2 + t2 + shown, shown, 12u, "several unaligned matches before it"},
    };
    for (const Case& c : cases) EXPECT_EQ(ktx250::tagAt(c.list, c.tag), c.at) << c.why;
}

// LOVD and MERCY are the neighbours on either side of the range, so a range that starts too early
// or ends too late would show one of them.
TEST_F(IndexSearch, ASubjectSelectsEveryKeyThatBeginsWithIt) {
    b.CFOPT109 = "Y";  // New mode: the seen list tells what was shown, in order
    items = {item("LOVD", "Before"), item("LOVE", "Love"), item("LOVE OF GOD", "Love of God"), item("LOVELY", "Lovely"),
             item("MERCY", "Mercy")};
    build();
    searchSubject("LOVE");
    // The first record comes up by itself, so three steps forward pass the second and third and
    // then run into the end of the range.
    forwardThrough(3);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"Love", "Love of God", "Lovely"}));
    EXPECT_EQ(s.run.rangeCount, 2);
    EXPECT_NE(rowText(25).find("No more in selected range."), std::string::npos);
    EXPECT_EQ(text(3, 70, 4), "   0") << "nothing left to go";
    EXPECT_EQ(text(3, 76, 4), "   3");
}

// The blank keeps out LOVELY, whose fifth letter is not a blank, but the bare subject LOVE still
// matches.
TEST_F(IndexSearch, AFinalBlankIsPartOfTheSubject) {
    b.CFOPT109 = "Y";
    items = {item("LOVE", "Love"), item("LOVE OF GOD", "Love of God"), item("LOVELY", "Lovely")};
    build();
    console.type("LOVE ");
    console.press(key::Enter);
    // A final blank brings up a notice, which takes one more Enter than a plain subject does.
    console.press(key::Enter);  // the notice about the blank
    console.press(key::PgDn);
    forwardThrough(2);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"Love", "Love of God"}));
    EXPECT_EQ(s.run.rangeCount, 1);
    EXPECT_EQ(s.criteria.subject, "LOVE ");
    EXPECT_EQ(text(3, 2, 5), "LOVE◄");
}

// The blank after the comma counts: LOVE,OFTEN is left out because its letters follow the comma
// directly.
TEST_F(IndexSearch, ACommaPrefixIsMatchedCharacterForCharacter) {
    b.CFOPT109 = "Y";
    items = {item("LOVE (BROTHERLY)", "Brotherly"), item("LOVE, OF GOD", "Of God"), item("LOVE, OF NEIGHBOUR", "Of neighbour"),
             item("LOVE,OFTEN", "Often")};
    build();
    searchSubject("LOVE, OF");
    forwardThrough(2);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"Of God", "Of neighbour"}));
}

// LOVF would stand between the two subjects, so the place found for it in the index is MERCY's,
// which does not begin with it.
TEST_F(IndexSearch, APrefixThatMatchesNothing) {
    items = {item("LOVE", "Love"), item("MERCY", "Mercy")};
    build();
    searchSubject("LOVF");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Nothing found in selected range."), std::string::npos);
    EXPECT_EQ(s.view.found, 0);
    EXPECT_EQ(text(10, 34, 13), "[Information]") << "no record shown";
}

TEST_F(IndexSearch, DeletedEntriesAreNeverShown) {
    b.CFOPT109 = "Y";
    // Both items have the same subject, so the deleted mark alone can keep the first one out.
    items = {item("GRACE", "Gone"), item("GRACE", "Kept")};
    items[0].deleted = true;
    build();
    searchSubject("GRACE");
    forwardThrough(1);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"Kept"}));
}

// In key order the floppies are 2, 1, 2, 3, 1. The first match is on floppy 2, so all of floppy 2
// is shown first; floppies 1 and 3 are each put off once and shown in the second pass.
TEST_F(IndexSearch, FloppyGroupingShowsOneTextFloppyAfterTheOther) {
    b.CFOPT109 = "Y";
    b.CFOPT111 = "Y";
    items = {item("GRACE A", "A on 2", 2), item("GRACE B", "B on 1", 1), item("GRACE C", "C on 2", 2), item("GRACE D", "D on 3", 3),
             item("GRACE E", "E on 1", 1), item("HOPE", "Hope", 1)};
    build();
    searchSubject("GRACE");
    forwardThrough(5);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"A on 2", "C on 2", "B on 1", "E on 1", "D on 3"}));
    EXPECT_NE(rowText(25).find("No more in selected range."), std::string::npos);
    // One entry per floppy put off, not per record: floppy 1 has two records here and a single
    // entry.
    ASSERT_EQ(s.run.deferred.size(), 2u);
    EXPECT_EQ(s.run.deferred[0].floppy, 1);
    EXPECT_EQ(s.run.deferred[1].floppy, 3);
    EXPECT_EQ(text(3, 70, 4), "   0");
}

// With nothing put off to another floppy, the end of the first pass is the end of the search.
TEST_F(IndexSearch, FloppyGroupingWithOneMatchHasNoSecondPass) {
    b.CFOPT109 = "Y";
    b.CFOPT111 = "Y";
    items = {item("GRACE", "Only", 2), item("HOPE", "Hope", 1)};
    build();
    searchSubject("GRACE");
    forwardThrough(1);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"Only"}));
    EXPECT_FALSE(s.run.secondPassStarted);
}

// Notes the title on the screen each time the record's action menu waits for a new key.
class TitleRecorder : public HeadlessConsole {
public:
    // The menu may wait more than once on the same record, so a title is noted only when row 10
    // has changed. Two records in a row with the same title would be noted as one.
    std::string waitKey(int ms) override {
        const std::string title = screen().rowText(10);
        if (screen().rowText(24).find("Fwd Search") != std::string::npos && title != last) {
            // The title stands between square brackets on the row: from "[A on 2]" the text "A on
            // 2" is kept.
            const auto from = title.find('['), to = title.find(']');
            if (from != std::string::npos && to != std::string::npos) shown.push_back(title.substr(from + 1, to - from - 1));
            last = title;
        }
        return HeadlessConsole::waitKey(ms);
    }
    std::vector<std::string> shown;
    // Holds the whole row as it was last seen, rules and brackets included, and not just the
    // title.
    std::string last;
};

// The seen list cannot serve here, since going back cuts it short. The recorder notes each title
// as it comes up, including those met a second time.
TEST_F(IndexSearch, FloppyGroupingGoesBackThroughTheSecondPassAndIntoTheFirst) {
    b.CFOPT109 = "Y";
    b.CFOPT111 = "Y";
    items = {item("GRACE A", "A on 2", 2), item("GRACE B", "B on 1", 1), item("GRACE C", "C on 2", 2), item("GRACE D", "D on 3", 3),
             item("GRACE E", "E on 1", 1), item("GRACE F", "F on 3", 3), item("GRACE G", "G on 1", 1), item("HOPE", "Hope", 1)};
    build();
    TitleRecorder recorder;
    // The recorder takes the place of the fixture's console, so keys must be queued on it and the
    // screen read from it.
    Platform p{&recorder, &clock, sound.get(), &processes};
    p.settings = &settings;
    p.drives = drives.get();
    p.files = files.get();
    installPlatform(p);
    recorder.type("GRACE");
    recorder.press(key::Enter);
    recorder.press(key::PgDn);
    // Forward into floppy 3 of the second pass, back through floppy 1 into the first pass, and
    // on from there: the second pass, once made, is not made again.
    for (const char* k : {"f", "f", "f", "f", "f", "f", "b", "b", "b", "b", "b", "f"}) recorder.type(k);
    EXPECT_FALSE(run());
    // Six steps forward from A lead to F and five back lead to C, which makes 7 + 5 = 12 titles.
    // The last step forward shows no further record.
    EXPECT_EQ(recorder.shown, (Titles{"A on 2", "C on 2", "B on 1", "E on 1", "G on 1", "D on 3", "F on 3", "D on 3", "G on 1",
                                      "E on 1", "B on 1", "C on 2"}));
    EXPECT_NE(recorder.screen().rowText(25).find("Nothing found in selected range."), std::string::npos)
        << recorder.screen().rowText(25);
}

// One record is filed under two subjects. After it is seen under MERCY, the search for LOVE has to
// pass over it by its tag alone, without opening its text.
TEST_F(IndexSearch, NewModeSkipsARecordAlreadySeenWithoutAskingForItsFloppy) {
    b.CFOPT109 = "Y";
    testing::FixtureItem both = item("MERCY", "Seen", 2);
    both.alternates = {"LOVE"};
    items = {both, item("LOVE", "Unseen", 1)};
    build();
    searchSubject("MERCY");
    forwardThrough(1);
    EXPECT_FALSE(run());
    ASSERT_EQ(shownTitles(), (Titles{"Seen"}));

    // Its TEXT floppy is gone now: looking at it again would ask for it.
    std::filesystem::remove(homePath() / "XRTEXT.002");
    // s is not reset between the two runs, so the seen list from the first search is still there
    // for the second.
    searchSubject("LOVE");
    forwardThrough(1);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"Seen", "Unseen"}));
    EXPECT_NE(rowText(25).find("No more in selected range."), std::string::npos);
}

// CFOPT109 is left alone here, which gives All mode: a record seen under one subject comes up
// again under another.
TEST_F(IndexSearch, AllModeShowsARecordAgain) {
    items = {item("MERCY", "Twice")};
    items[0].alternates = {"LOVE"};
    build();
    searchSubject("MERCY");
    forwardThrough(1);
    // Answers the message that ended the first search. Both searches belong to a single run.
    console.press(key::Enter);
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(10).find("[Twice]"), std::string::npos) << "shown again in the second search";
    EXPECT_NE(rowText(24).find("Fwd Search"), std::string::npos) << "the second search waits in the action menu";
    EXPECT_EQ(s.view.found, 1);
    EXPECT_EQ(s.view.seen, "") << "All mode keeps no seen list";
}

// While B is on the screen it is counted as found but is not on the seen list, which holds just A.
TEST_F(IndexSearch, BackwardInNewModeRetracesTheSeenListAndTheFoundCountStopsAt0) {
    b.CFOPT109 = "Y";
    items = {item("LOVE A", "A"), item("LOVE B", "B"), item("LOVE C", "C")};
    build();
    searchSubject("LOVE");
    console.type("ff");  // A, B, C
    console.type("b");   // back to B
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(10).find("[B]"), std::string::npos);
    EXPECT_EQ(shownTitles(), (Titles{"A"})) << "B and what came after it are cut off the list";
    EXPECT_EQ(text(3, 76, 4), "   2");
}

// The count goes from 2 to 1 to 0 as the search steps back to A and then out of the range.
TEST_F(IndexSearch, BackwardPastTheFirstRecord) {
    b.CFOPT109 = "Y";
    items = {item("LOVE A", "A"), item("LOVE B", "B")};
    build();
    searchSubject("LOVE");
    console.type("f");   // B
    console.type("bb");  // A, then before the range
    EXPECT_FALSE(run());
    EXPECT_EQ(s.view.found, 0);
    EXPECT_NE(rowText(25).find("Nothing found in selected range."), std::string::npos);
    EXPECT_EQ(shownTitles(), Titles{});
}

// LOVE A lies just before the range of LOVE B, so the first step back already leaves it. The count
// drops from 1 to 0 and goes no lower.
TEST_F(IndexSearch, BackwardWithTheFoundCountAt1StaysAt0) {
    items = {item("LOVE A", "A"), item("LOVE B", "B")};
    build();
    searchSubject("LOVE B");
    console.type("b");
    EXPECT_FALSE(run());
    EXPECT_EQ(s.view.found, 0);
}

// rangeCount is the number of keys in the range less one, and may be higher than the titles shown
// would suggest, since not every key in the range matches.
struct ReferenceCase {
    const char* typed;
    Titles shown;
    int rangeCount;
};

// A case is named by the reference typed: in the test list and in the name ctest gives it.
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.typed; }
class ReferenceSearch : public testing::SearchTest, public ::testing::WithParamInterface<ReferenceCase> {};

// One group serves all the cases. It has keys for a whole book, a whole chapter, single verses and
// a span of verses, with neighbours just outside each range.
TEST_P(ReferenceSearch, RangeAndMatch) {
    b.CFOPT109 = "Y";
    items = {referenced("J3 1", {packRef(43, 3, 1)}),
             referenced("J3 16", {packRef(43, 3, 16)}),
             referenced("J3 17", {packRef(43, 3, 17)}),
             referenced("J3 36", {packRef(43, 3, 36)}),
             referenced("J4 1", {packRef(43, 4, 1)}),
             referenced("PS", {packRef(19)}),
             referenced("PS23", {packRef(19, 23)}),
             referenced("PS23 1", {packRef(19, 23, 1)}),
             referenced("PS24 1", {packRef(19, 24, 1)}),
             referenced("COR13", {packRef(46, 13, 4, 7, 2)}),
             referenced("COR13 8", {packRef(46, 13, 8)})};
    build();
    searchReference(GetParam().typed);
    // A case with no titles takes no step forward, so its message is the one from the search
    // itself.
    forwardThrough(static_cast<int>(GetParam().shown.size()));
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), GetParam().shown);
    EXPECT_EQ(s.run.rangeCount, GetParam().rangeCount);
    // The wording depends on whether a record was shown before the range ran out.
    EXPECT_NE(rowText(25).find(GetParam().shown.empty() ? "Nothing found in selected range." : "No more in selected range."),
              std::string::npos);
}

// JOHN 3:16 has the keys 3:1 and 3:16 in its range, which gives a count of 1 with one title shown.
// PSALMS 23:1 also shows the key for the whole chapter, because it takes in the verse. 1 COR 13:5
// falls within the key for verses 4 to 7, while verse 8 lies past the end. JOHN 5 has no keys at
// all, hence -1.
INSTANTIATE_TEST_SUITE_P(
    Criteria, ReferenceSearch,
    ::testing::Values(ReferenceCase{"JOHN 3:16FF", {"J3 16", "J3 17", "J3 36"}, 3},
                      ReferenceCase{"JOHN 3:16", {"J3 16"}, 1},
                      ReferenceCase{"JOHN 3", {"J3 1", "J3 16", "J3 17", "J3 36"}, 3},
                      ReferenceCase{"JOHN", {"J3 1", "J3 16", "J3 17", "J3 36", "J4 1"}, 4},
                      ReferenceCase{"PSALMS 23", {"PS23", "PS23 1"}, 1},
                      ReferenceCase{"PSALMS 23:1", {"PS23", "PS23 1"}, 1},
                      ReferenceCase{"1 COR 13:5", {"COR13"}, 0},
                      ReferenceCase{"1 COR 13:4-7", {"COR13"}, 0},
                      ReferenceCase{"JOHN 5", {}, -1}));

// The subject is the same in both items, so the reference has to decide between them.
TEST_F(IndexSearch, ASubjectWithAReferenceShowsTheItemsWhoseReferencesMatch) {
    b.CFOPT109 = "Y";
    testing::FixtureItem a = item("LOVE", "John"), r = item("LOVE", "Romans");
    // The reference that matches is second in the list, so its highlight belongs on row 6, while
    // row 5 keeps the ordinary colour.
    a.references = {packRef(1, 1, 1), packRef(43, 3, 16)};
    r.references = {packRef(45, 5, 8)};
    items = {a, r};
    build();
    console.type("LOVE");
    console.press(key::Enter);
    console.type("JOHN 3:16");
    console.press(key::Enter);
    console.press(key::PgDn);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"John"}));
    EXPECT_EQ(text(6, 55, 9), "JOHN 3:16");
    EXPECT_EQ(attr(6, 55), colour(0)) << "the reference that matched stands out";
    EXPECT_EQ(attr(5, 55), colour(1));
    EXPECT_EQ(attr(4, 8), colour(0)) << "so does the subject";
}

// The word is in the second line of the text, so looking at the first line alone would miss it.
TEST_F(IndexSearch, ATextWordNarrowsTheSearch) {
    b.CFOPT109 = "Y";
    testing::FixtureItem a = item("LOVE", "With"), c = item("LOVE", "Without");
    a.lines = {"first line", "the love of God is great"};
    c.lines = {"nothing of the kind"};
    items = {c, a};
    build();
    console.type("LOVE");
    console.press(key::Enter);
    // Passes over the empty scripture field to reach the text word.
    console.press(key::Enter);
    console.type("GOD");
    console.press(key::Enter);
    console.press(key::Enter);  // All/New: search
    forwardThrough(1);
    EXPECT_FALSE(run());
    EXPECT_EQ(shownTitles(), (Titles{"With"}));
}

// A text word can narrow a search but not start one, as the index is entered by a subject or a
// reference. The refusal comes after the All/New field and not when the word is typed.
TEST_F(IndexSearch, ATextWordAloneIsRefused) {
    items = {item("LOVE", "Love")};
    build();
    console.press(key::Enter);
    console.press(key::Enter);
    console.type("GOD");
    console.press(key::Enter);
    console.press(key::Enter);  // All/New: search
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Cannot search for text word only."), std::string::npos);
    EXPECT_EQ(text(4, 73, 8), "Message ");
}

// With CFOPT194 at Y the keyboard is looked at while the search runs, so an Esc already waiting is
// taken before the first record comes up.
TEST_F(IndexSearch, EscStopsASearchWhenTheOptionAllowsIt) {
    b.CFOPT194 = "Y";
    items = {item("LOVE A", "A"), item("LOVE B", "B")};
    build();
    searchSubject("LOVE");
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_EQ(s.view.found, 0) << "stopped before the first record";
    EXPECT_EQ(text(4, 73, 8), "Input   ") << "back in the criteria entry";
}

// The same keys as in the test before, without the option. The Esc stays in the queue until the
// action menu asks for a key, so one record has been found by then.
TEST_F(IndexSearch, WithoutTheOptionTheKeyboardIsNotLookedAtDuringASearch) {
    items = {item("LOVE A", "A")};
    build();
    searchSubject("LOVE");
    console.press(key::Esc);  // read by the action menu: Quit
    EXPECT_FALSE(run());
    EXPECT_EQ(s.view.found, 1);
    EXPECT_EQ(text(4, 73, 8), "Input   ");
}

// Quit clears what the record left on the screen but keeps what was typed, so the same search can
// be changed and started again.
TEST_F(IndexSearch, QuitGoesBackToTheCriteriaWithTheCriteriaKept) {
    items = {item("LOVE A", "A"), item("LOVE B", "B")};
    build();
    searchSubject("LOVE");
    console.type("q");
    EXPECT_FALSE(run());
    EXPECT_EQ(text(3, 2, 4), "LOVE") << "the subject is the field's default";
    EXPECT_EQ(text(10, 34, 13), "[Information]");
    EXPECT_EQ(text(11, 11, 10), Str(10, ' ')) << "the text window was blanked";
    // Column 10 is the frame's side, next to the first column blanked.
    EXPECT_EQ(text(11, 10, 1), "║") << "but not its sides";
}

// The two subjects are on different TEXT floppies, so each search has to change the floppy the
// last one left. A file or a piece of state left behind would add up over 300 rounds.
TEST_F(IndexSearch, SearchAfterSearchLeavesNothingBehind) {
    items = {item("LOVE", "Love", 2), item("MERCY", "Mercy", 1)};
    build();
    for (int i = 0; i < 300; ++i) {
        // The last round is i = 299, which is odd, so LOVE is the subject left in the criteria.
        searchSubject(i % 2 ? "LOVE" : "MERCY");
        console.type("q");
    }
    // A single run goes through all the queued keys; s is not reset between the searches.
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("Enter subject"), std::string::npos);
    EXPECT_EQ(s.criteria.subject, "LOVE");
    // Both records of what is open are checked, the program's own flag and the file layer, since
    // one could be cleared without the other.
    for (int f : {2, 3, 32, 42}) {
        EXPECT_FALSE(fileOpen(static_cast<Int>(f))) << f;
        EXPECT_FALSE(files->isOpen(f)) << f;
    }
    // These searches are in All mode, which keeps no list however many records are shown.
    EXPECT_EQ(s.view.seen, "");
}

}  // namespace
}  // namespace lume
