/*
 * Tests Bible references both ways: parseReference packs typed text into five bytes,
 * decodeReference turns them back into display text, and matchReference compares two packed forms.
 * The fixture loads the book tables into the shared block first, because books are looked up
 * there. Key presses are scripted; a box or question that finds the script empty throws
 * ScriptExhausted, and the tests catch it to read the screen at that moment. The last tests feed
 * random text and bytes from fixed seeds and check only what must hold for whatever comes in.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <vector>

#include "lib/scripture_refs.h"
#include "lib/scripture_tables.h"
#include "lib/text_helpers.h"
#include "tests/support/engine_fixture.h"

namespace lume {
namespace {

// Builds a packed reference from numbers. Book bytes lie above 127, so the cast to char is needed
// and may give negative values.
Str bytes(std::initializer_list<int> values) {
    Str s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The reverse of bytes(). Going through unsigned char keeps a book byte such as 130 from turning
// into -126 where char is signed.
std::vector<int> codesOf(const Str& s) {
    std::vector<int> out;
    for (char c : s) out.push_back(static_cast<unsigned char>(c));
    return out;
}

class ScriptureRefs : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The tables must be in place before any parse: without them no book is found, as
        // WithoutBookTables shows.
        loadBookTables(b);
        b.MSGP = 4;
        b.zmexit = 0;
    }

    // The code starts at -1, outside the 0 to 7 that the parse returns, so a run that never
    // returned cannot pass for a result.
    struct Outcome {
        int code = -1;
        Str packed;
        Str message;  // the message box on row 25, "" when none came up
    };

    // The text inside the message box on row 25, or "" when there is none.
    Str boxText(const Str& screenRow) {
        // The message sits between "[ " and the "  Press " that begins the key hint. Without both
        // marks, in that order, the row holds no box and the answer is "".
        std::size_t open = screenRow.find("[ ");
        std::size_t close = screenRow.find("  Press ");
        if (open == Str::npos || close == Str::npos || close < open) return "";
        return screenRow.substr(open + 2, close - open - 2);
    }

    void script(const std::vector<Str>& keys) {
        for (const Str& k : keys) console.press(k);
    }

    // Runs the parse with the keys given for a question. When the run stops at a message box
    // the box is read off the screen, and the parse is run again with Enter to acknowledge it.
    Outcome parse(const Str& typed, const std::vector<Str>& keys = {}) {
        Outcome o;
        // A marker that the parse has to replace: with the packed form on success, with "" on a
        // refusal.
        o.packed = "unchanged";
        script(keys);
        try {
            o.code = parseReference(b, typed, o.packed);
            return o;
        } catch (const ScriptExhausted&) {
            // The screen still shows the box that was waiting when the script ran out, so its text
            // is read here, before the second run clears it.
            o.message = boxText(row(25));
        }
        // The first run used up the keys, so they are queued again for the same path, followed by
        // the Enter that closes the box.
        script(keys);
        console.press(key::Enter);
        o.packed = "unchanged";
        o.code = parseReference(b, typed, o.packed);
        // A key left over would mean that the second run asked less than the script answers, and
        // it would leak into the next case.
        EXPECT_EQ(console.keysLeft(), 0u) << typed;
        return o;
    }

    // The parse of text that must be accepted without a question or a message.
    Str packedOf(const Str& typed) {
        // No keys are queued, so a question or a message box would throw ScriptExhausted out of
        // this helper and fail the test.
        Str packed;
        int code = parseReference(b, typed, packed);
        EXPECT_EQ(code, 0) << typed;
        return packed;
    }
};

using ScriptureParse = ScriptureRefs;
using ScriptureQuestion = ScriptureRefs;
using ScriptureDecode = ScriptureRefs;
using ScriptureMatch = ScriptureRefs;
using ScriptureFuzz = ScriptureRefs;

// ---- parse ----

TEST_F(ScriptureParse, AcceptedReferences) {
    // Stored numbers are one higher than typed and 1 stands for none: GEN 3:16 is 130, 4, 17, 1,
    // 1. The form byte is 1 for a single reference, 2 for ff, 3 for a range and 5 for a list. A
    // beginning of a name is enough and the first in the alphabet wins, so J is JAMES and JO is
    // JOB; PHIL is an exception, giving PHILIPPIANS although PHILEMON sorts first. In a book of
    // one chapter a lone number is the verse, so JUDE 5 stores no chapter.
    struct Case {
        const char* typed;
        std::vector<int> packed;  // book, chapter, first verse, second verse, form, as stored
        const char* display;
    } cases[] = {
        {"GENESIS", {130, 1, 1, 1, 1}, "GENESIS "},
        {"GEN 3", {130, 4, 1, 1, 1}, "GENESIS 3"},
        {"GEN 3:16", {130, 4, 17, 1, 1}, "GENESIS 3:16"},
        {"GEN 3:16-18", {130, 4, 17, 19, 3}, "GENESIS 3:16-18"},
        {"GEN 3:16,18", {130, 4, 17, 19, 5}, "GENESIS 3:16,18"},
        {"GEN 3:16FF", {130, 4, 17, 1, 2}, "GENESIS 3:16ff"},
        {"GEN 3FF", {130, 4, 1, 1, 2}, "GENESIS 3ff"},
        {"GEN 3 FF", {130, 4, 1, 1, 2}, "GENESIS 3ff"},
        {"GEN 3:16-18FF", {130, 4, 17, 19, 3}, "GENESIS 3:16-18"},
        {"GEN 199", {130, 1, 1, 1, 1}, "GENESIS "},
        {"GEN. 3", {130, 4, 1, 1, 1}, "GENESIS 3"},
        {"GEN 3   ", {130, 4, 1, 1, 1}, "GENESIS 3"},
        {"GEN 12A:1", {130, 13, 2, 1, 1}, "GENESIS 12:1"},
        {"JUDE 5", {194, 1, 6, 1, 1}, "JUDE 5"},
        {"JUDE 5-7", {194, 1, 6, 8, 3}, "JUDE 5-7"},
        {"JUDE 1:5", {194, 1, 6, 1, 1}, "JUDE 5"},
        {"PHILEMON 1:4-6", {186, 1, 5, 7, 3}, "PHILEMON 4-6"},
        {"JUDE", {194, 1, 1, 1, 1}, "JUDE "},
        {"OBADIAH 3", {160, 1, 4, 1, 1}, "OBADIAH 3"},
        {"3 JOHN 14", {193, 1, 15, 1, 1}, "3 JOHN 14"},
        {"SONG OF SOLOMON 2:4", {151, 3, 5, 1, 1}, "SONG OF SOLOMON 2:4"},
        {"SONG 2:4", {151, 3, 5, 1, 1}, "SONG OF SOLOMON 2:4"},
        {"SONG OF SOLOMON 2", {151, 3, 1, 1, 1}, "SONG OF SOLOMON 2"},
        {"PHIL 4:13", {179, 5, 14, 1, 1}, "PHILIPPIANS 4:13"},
        {"PHILE 4", {186, 1, 5, 1, 1}, "PHILEMON 4"},
        {"1 COR. 13:4-7", {175, 14, 5, 8, 3}, "1 CORINTHIANS 13:4-7"},
        {"1 JOHN 3", {191, 4, 1, 1, 1}, "1 JOHN 3"},
        {"1 C 1", {142, 2, 1, 1, 1}, "1 CHRONICLES 1"},
        {"1", {142, 1, 1, 1, 1}, "1 CHRONICLES "},
        {"J 1", {188, 2, 1, 1, 1}, "JAMES 1"},
        {"JO 1", {147, 2, 1, 1, 1}, "JOB 1"},
        {"PS 23", {148, 24, 1, 1, 1}, "PSALMS 23"},
        {"PS 119:176", {148, 120, 177, 1, 1}, "PSALMS 119:176"},
        {"PS 117:1-2", {148, 118, 2, 3, 3}, "PSALMS 117:1-2"},
        {"REV 22:21", {195, 23, 22, 1, 1}, "REVELATION 22:21"},
    };
    for (const Case& c : cases) {
        // Parsed through parse() rather than packedOf(), so that an unexpected message box is
        // reported by its text instead of ending the whole table.
        Outcome o = parse(c.typed);
        EXPECT_EQ(o.code, 0) << c.typed;
        EXPECT_EQ(o.message, "") << c.typed;
        EXPECT_EQ(codesOf(o.packed), c.packed) << c.typed;
        // The display need not repeat the typed text: GEN 3:16-18FF comes back without the ff, and
        // JUDE 1:5 as JUDE 5.
        EXPECT_EQ(decodeReference(b, o.packed), c.display) << c.typed;
    }
}

// Book codes (128 + canonical number) of the books named in the tables below.
enum : int { kGen = 129, kLev = 131, kNum = 132, kDeut = 133, kJudg = 135, kRuth = 136, kSam1 = 137,
             kKings1 = 139, kKings2 = 140, kChron2 = 142, kJob = 146, kPs = 147, kProv = 148, kEccl = 149,
             kSong = 150, kIsa = 151, kEzek = 154, kDan = 155, kJonah = 160, kHab = 163, kMatt = 168,
             kMark = 169, kLuke = 170, kJohn = 171, kRom = 173, kCor1 = 174, kCor2 = 175, kPhil = 178,
             kThess1 = 180, kThess2 = 181, kTim1 = 182, kPhlm = 185, kJas = 187, kPet1 = 188,
             kJohn1 = 190, kJohn2 = 191, kJohn3 = 192, kJude = 193, kRev = 194 };

// Each name must lead to its book whichever way it is shortened or numbered. Only the book and
// chapter bytes are checked, since the verse forms have their own table.
TEST_F(ScriptureParse, BookNamesAsPeopleTypeThem) {
    // The chapter is 199 where the stored byte says none. That includes books of one chapter,
    // where the number typed is the verse, as in PHM 6.
    struct Case {
        const char* typed;
        int book;
        int chapter;  // as typed; 199 for none
    } cases[] = {
        // The beginning of a name is taken as before, so these are unchanged.
        {"J 1", kJas, 1}, {"JO 1", kJob, 1}, {"JOH 3", kJohn, 3}, {"PS 23", kPs, 23}, {"PSA 23", kPs, 23},
        {"PSALM 23", kPs, 23}, {"1 C 1", 141, 1}, {"1 COR 13", kCor1, 13}, {"PHIL 4", kPhil, 4}, {"EZ 1", kEzek, 1},
        {"MA 1", 167, 1}, {"SONG 2", kSong, 2},
        // Abbreviations of the style guides that are no beginning of a name.
        {"JN 3", kJohn, 3}, {"JHN 3", kJohn, 3}, {"MT 5", kMatt, 5}, {"MK 1", kMark, 1}, {"MR 1", kMark, 1},
        {"LK 2", kLuke, 2}, {"JAS 1", kJas, 1}, {"SOS 2", kSong, 2}, {"CANT 2", kSong, 2},
        {"SONG OF SONGS 2", kSong, 2}, {"QOH 3", kEccl, 3}, {"EZK 37", kEzek, 37}, {"JDG 6", kJudg, 6},
        {"JGS 6", kJudg, 6}, {"PSS 23", kPs, 23}, {"PRV 3", kProv, 3}, {"GN 1", kGen, 1}, {"LV 19", kLev, 19},
        {"NM 6", kNum, 6}, {"DT 6", kDeut, 6}, {"RTH 1", kRuth, 1}, {"JB 1", kJob, 1}, {"DN 7", kDan, 7},
        {"JNH 2", kJonah, 2}, {"HBK 2", kHab, 2}, {"RM 8", kRom, 8}, {"PHP 4", kPhil, 4}, {"RV 21", kRev, 21},
        {"APOC 21", kRev, 21}, {"REVELATIONS 21", kRev, 21},
        // Numbered books: the number touching the name, with a point, in Roman figures or words.
        {"1COR 13", kCor1, 13}, {"1CO 13", kCor1, 13}, {"1. COR 13", kCor1, 13}, {"1.COR. 13", kCor1, 13},
        {"I COR 13", kCor1, 13}, {"II COR 5", kCor2, 5}, {"1 KGS 18", kKings1, 18}, {"1KGS 18", kKings1, 18},
        {"II KINGS 2", kKings2, 2}, {"2 KGS 2", kKings2, 2}, {"2 CHR 7", kChron2, 7}, {"1 SM 17", kSam1, 17},
        {"FIRST JOHN 3", kJohn1, 3}, {"1ST JOHN 3", kJohn1, 3}, {"1JOHN 3", kJohn1, 3}, {"1 JN 3", kJohn1, 3},
        {"SECOND JOHN 5", kJohn2, 199}, {"III JOHN 4", kJohn3, 199}, {"THIRD JN 4", kJohn3, 199},
        {"1 THS 4", kThess1, 4}, {"2 THESS 2", kThess2, 2}, {"1 TM 3", kTim1, 3}, {"1 PT 2", kPet1, 2},
        {"PHM 6", kPhlm, 199}, {"PHLM 6", kPhlm, 199}, {"JD 3", kJude, 199},
        // The name touching the chapter.
        {"JN3:16", kJohn, 3},
        // I alone is still ISAIAH; an ordinal needs a name after it.
        {"I 53", kIsa, 53},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.typed);
        // ASSERT rather than EXPECT: after a refusal the packed text is empty and the bytes
        // indexed below would not exist.
        ASSERT_EQ(o.code, 0) << c.typed << ": " << o.message;
        ASSERT_EQ(o.packed.size(), 5u) << c.typed;
        // The codes in the table are 128 plus the book number, and the stored byte is one more: JN
        // 3 gives 171 + 1 = 172.
        EXPECT_EQ(static_cast<unsigned char>(o.packed[0]), c.book + 1) << c.typed;
        const int chapter = static_cast<unsigned char>(o.packed[1]);
        // Undoes the stored form: byte 4 is chapter 3, while byte 1 is none and becomes 199 to
        // agree with the table.
        EXPECT_EQ(chapter == 1 ? 199 : chapter - 1, c.chapter) << c.typed;
    }
    // An abbreviation leaves no trace in the packed form, so references typed either way compare
    // equal.
    EXPECT_EQ(packedOf("JN 3:16"), packedOf("JOHN 3:16"));
    EXPECT_EQ(decodeReference(b, packedOf("1COR 13:4-7")), "1 CORINTHIANS 13:4-7");
}

TEST_F(ScriptureParse, ListsOfReferencesAreRefusedNotCut) {
    // The packed form holds one chapter and at most two verses; more is refused aloud.
    struct Case {
        const char* typed;
        const char* message;
    } cases[] = {
        {"ROM 5:1; 8:28", "Scripture error -- One reference at a time."},
        {"ROM 5:1;8:28", "Scripture error -- One reference at a time."},
        {"ROM 5:1; JOHN 3:16", "Scripture error -- One reference at a time."},
        {"ROM 5:1, 8:28", "Scripture error -- One chapter per reference."},
        {"ROM 5:1-8:28", "Scripture error -- One chapter per reference."},
        {"GEN 3:16,18,20", "Scripture error -- A list or range of two verses."},
        {"GEN 3:16-18,20", "Scripture error -- A list or range of two verses."},
        {"GEN 3:16,18-20", "Scripture error -- A list or range of two verses."},
        {"JUDE 5,7,9", "Scripture error -- A list or range of two verses."},
    };
    // A semicolon is reported ahead of a second chapter: ROM 5:1; 8:28 has both and gets the
    // message about one reference. A comma or hyphen followed by another chapter gets the message
    // about chapters, and a third verse the one about two verses. They share code 5 with bad
    // syntax, so only the message tells them apart.
    for (const Case& c : cases) {
        Outcome o = parse(c.typed);
        EXPECT_EQ(o.code, 5) << c.typed;
        EXPECT_EQ(o.message, c.message) << c.typed;
        EXPECT_EQ(o.packed, "") << c.typed;
    }
}

TEST_F(ScriptureParse, RefusedReferences) {
    // The code says which part was refused: 2 the chapter, 3 the first verse, 4 the second verse,
    // 5 the syntax, 6 a missing book, 7 verses out of order. Equal verses count as out of order,
    // so 16-16 is refused like 18-16. A leading blank means no book, although trailing blanks are
    // accepted.
    struct Case {
        const char* typed;
        int code;
        const char* message;
    } cases[] = {
        {"GEN 51", 2, "There is no chapter 51 in GENESIS."},
        {"GEN 3:25", 3, "There is no verse 25 in GENESIS 3."},
        {"GEN 3:16-30", 4, "There is no verse 30 in GENESIS 3."},
        {"GEN 3:16,25", 4, "There is no verse 25 in GENESIS 3."},
        {"GEN 3:18-16", 7, "Upper verse not greater than lower."},
        {"GEN 3:16-16", 7, "Upper verse not greater than lower."},
        {"GEN 3:", 5, "Scripture error -- Bad syntax."},
        {"GEN 3:16-", 5, "Scripture error -- Bad syntax."},
        {"GEN 0", 5, "Scripture error -- Bad syntax."},
        {"GEN -3", 5, "Scripture error -- Bad syntax."},
        {"GEN X", 5, "Scripture error -- Bad syntax."},
        {"JUDE 2:5", 2, "There is no chapter 2 in JUDE."},
        {"JUDE 0", 5, "Scripture error -- Bad syntax."},
        {"SONG OF SOLOMON X", 5, "Scripture error -- Bad syntax."},
        {"PHILIPPIANS 5", 2, "There is no chapter 5 in PHILIPPIANS."},
        {"PS 119:177", 3, "There is no verse 177 in PSALMS 119."},
        {"PS 117:3", 3, "There is no verse 3 in PSALMS 117."},
        {" GEN 3", 6, "Scripture error -- No book input."},
        {"FF", 6, "Scripture error -- No book input."},
        {".", 6, "Scripture error -- No book input."},
        // Values the check lets through but no stored byte can hold.
        {"JUDE 300", 3, "There is no verse 300 in JUDE."},
        {"JUDE 5-999", 4, "There is no verse 999 in JUDE."},
        {"GEN 199:5-1000", 4, "There is no verse 1000 in GENESIS 199."},
    };
    for (const Case& c : cases) {
        Outcome o = parse(c.typed);
        EXPECT_EQ(o.code, c.code) << c.typed;
        EXPECT_EQ(o.message, c.message) << c.typed;
        // A refusal empties the result, so a caller cannot go on with an earlier reference by
        // mistake.
        EXPECT_EQ(o.packed, "") << c.typed;
    }
    EXPECT_EQ(row(25), Str(80, ' ')) << "the box is gone once acknowledged";
}

TEST_F(ScriptureParse, BlankTextComesBackAsItIs) {
    for (const Str& typed : {Str(), Str("   ")}) {
        // Starts as "x", so the empty text expected for the first case must have been assigned by
        // the parse.
        Str packed = "x";
        EXPECT_EQ(parseReference(b, typed, packed), 0);
        EXPECT_EQ(packed, typed);
    }
}

// The fields start with values left from an earlier prompt. A parse that asks nothing must still
// reset them, or its caller would see an exit key that nobody pressed.
TEST_F(ScriptureParse, ExitFieldsClearedWhenNoQuestionIsAsked) {
    b.zexit2 = 3;
    b.zesc2 = 1;
    packedOf("GEN 3");
    EXPECT_EQ(b.zexit2, 0);
    EXPECT_EQ(b.zesc2, 0);
}

// ---- the question for a book not found ----

TEST_F(ScriptureQuestion, OffersTheLikeliestBookWithYesFirst) {
    // No key is queued, so the parse stops at its question, and the row can be read with the
    // question still up.
    try {
        Str packed;
        parseReference(b, "JHON 3", packed);
        FAIL() << "no question asked";
    } catch (const ScriptExhausted&) {
    }
    // The answer field is the prompt's last blank, showing the highlighted item's letter.
    Str prompt = "JHON not found.  Do you want JOHN           ? ";
    // The offered name is padded to 15 characters, which keeps the question mark in the same place
    // after it whichever book is offered.
    EXPECT_EQ(row(24).substr(0, prompt.size() + 10), prompt + "Y  Yes  No");
    EXPECT_EQ(b.MENU, 9);
    EXPECT_EQ(b.PMAX, 2);
}

TEST_F(ScriptureQuestion, LikeliestFirstForCommonSlips) {
    struct Case {
        const char* typed;
        const char* offered;
    } cases[] = {
        {"JHON", "JOHN           ? Y  Yes  No"},      // two letters swapped
        {"GENSIS", "GENESIS        ? Y  Yes  No"},    // one left out
        {"REVELATOIN", "REVELATION     ? Y  Yes  No"},
        {"MATHEW", "MATTHEW        ? Y  Yes  No"},
        {"EPHESANS", "EPHESIANS      ? Y  Yes  No"},
        {"1 CORINTHAINS", "1 CORINTHIANS  ? Y  Yes  No"},
        {"ZPH", "ZEPHANIAH      ? Y  Yes  No"},        // its letters in order
        // Nothing like it: the nearest is offered with No first, so Enter does not take it.
        {"ZZZ", "ZECHARIAH      ? N  No  Yes"},
        {"QQQ", "1 CHRONICLES   ? N  No  Yes"},
    };
    // Each question is left unanswered. Only the start of the row is compared, as long as the
    // expected prompt, because blanks follow it.
    for (const Case& c : cases) {
        try {
            Str packed;
            parseReference(b, Str(c.typed) + " 1", packed);
            ADD_FAILURE() << c.typed << ": no question asked";
        } catch (const ScriptExhausted&) {
        }
        Str prompt = Str(c.typed) + " not found.  Do you want " + c.offered;
        EXPECT_EQ(row(24).substr(0, prompt.size()), prompt) << c.typed;
        // A program without a screen names, as a hint, the book the question offers with Yes first.
        const Str offered = c.offered;
        // Cuts the table's text at the question mark and drops the padding: "JOHN           ? Y
        // Yes  No" becomes "JOHN". The hint must be empty where No comes first.
        const Str name = TrimRight(offered.substr(0, offered.find('?')));
        EXPECT_EQ(likelyMeantBook(b, Str(c.typed) + " 1"), offered.find("? Y") != Str::npos ? name : Str()) << c.typed;
    }
    // A book that is found, or no book typed, needs no hint.
    for (const char* typed : {"JOHN 3:16", "1 JOHN 2", "JN 3", "SOS 2:1", "", "3:16"}) EXPECT_EQ(likelyMeantBook(b, typed), "") << typed;
    // The number in front counts as part of the name, so 1 JHON leads to 1 JOHN and not to the
    // Gospel, while the chapter and verse after the name do not disturb the search.
    EXPECT_EQ(likelyMeantBook(b, "1 JHON 2"), "1 JOHN");
    EXPECT_EQ(likelyMeantBook(b, "GENSIS 1:1FF"), "GENESIS");
}

TEST_F(ScriptureQuestion, Answers) {
    // Book bytes met here are 172 JOHN, 161 JONAH, 160 OBADIAH, 165 ZEPHANIAH and 167 ZECHARIAH.
    // Yes keeps the chapter and verse typed. PgUp and F10 leave with code 0 and the offered book
    // alone, so 3:16 is dropped, while an ff typed survives as form 2. Esc gives code 1 and the
    // message for an invalid book.
    struct Case {
        const char* name;
        const char* typed;
        std::vector<Str> keys;
        int code;
        std::vector<int> packed;
        // Expected after a run without a message: PgUp puts 1 and F10 puts 5 in zexit2.
        int zexit2, zesc2;
        const char* message;
    } cases[] = {
        {"yes", "JHON 3", {"Y"}, 0, {172, 4, 1, 1, 1}, 0, 0, ""},
        {"Enter takes the highlighted Yes", "JHON 3", {key::Enter}, 0, {172, 4, 1, 1, 1}, 0, 0, ""},
        {"no, then yes: the next likeliest, JONAH", "JHON 3", {"N", "Y"}, 0, {161, 4, 1, 1, 1}, 0, 0, ""},
        {"a book of one chapter offered: the number is the verse", "OBADAIH 3", {"Y"}, 0, {160, 1, 4, 1, 1}, 0, 0, ""},
        {"the offered book is checked", "JHON 37", {"Y"}, 2, {}, 0, 0, "There is no chapter 37 in JOHN."},
        {"Esc", "JHON 3", {key::Esc}, 1, {}, 0, 0, "Scripture error -- Invalid book: JHON."},
        {"PgUp leaves with the whole book", "JHON 3", {key::PgUp}, 0, {172, 1, 1, 1, 1}, 1, 0, ""},
        {"F10 leaves with the whole book", "JHON 3:16", {key::F(10)}, 0, {172, 1, 1, 1, 1}, 5, 0, ""},
        {"leaving keeps and-following", "JHON 3FF", {key::PgUp}, 0, {172, 1, 1, 1, 2}, 1, 0, ""},
        {"PgDn asks again", "JHON 3", {key::PgDn, "Y"}, 0, {172, 4, 1, 1, 1}, 0, 0, ""},
        {"exit code 10 asks again", "JHON 3", {key::CtrlPgUp, "N", "Y"}, 0, {161, 4, 1, 1, 1}, 0, 0, ""},
        {"Down moves to No", "JHON 3", {key::Down, key::Enter, "Y"}, 0, {161, 4, 1, 1, 1}, 0, 0, ""},
        {"Enter on an unlikely book is No", "ZZZ 1", {key::Enter, "Y"}, 0, {165, 2, 1, 1, 1}, 0, 0, ""},
        {"Y takes an unlikely book", "ZZZ 1", {"Y"}, 0, {167, 2, 1, 1, 1}, 0, 0, ""},
    };
    for (const Case& c : cases) {
        // Both fields start at 9, a value no case expects, so each expected 0 has to be set by the
        // parse.
        b.zexit2 = 9;
        b.zesc2 = 9;
        Outcome o = parse(c.typed, c.keys);
        EXPECT_EQ(o.code, c.code) << c.name;
        EXPECT_EQ(codesOf(o.packed), c.packed) << c.name;
        EXPECT_EQ(o.message, c.message) << c.name;
        // The exit fields are compared only where no message is expected; a message box is a
        // further prompt after the question.
        if (*c.message == 0) {
            EXPECT_EQ(b.zexit2, c.zexit2) << c.name;
            EXPECT_EQ(b.zesc2, c.zesc2) << c.name;
        }
        EXPECT_EQ(row(24), Str(80, ' ')) << c.name << ": the question is cleared";
    }
}

TEST_F(ScriptureQuestion, AfterNoOnEveryBookTheFirstComesAgain) {
    // 66 answers of No, one for each book, use up the whole list. The Y that follows takes
    // whatever is offered next, which must be the first book again.
    std::vector<Str> keys(66, "N");
    keys.push_back("Y");
    Outcome o = parse("ZZZ 1", keys);
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(codesOf(o.packed), (std::vector<int>{167, 2, 1, 1, 1})) << "ZECHARIAH again";
    // A single No, then an empty script: the parse stops at its second question and the row shows
    // the second choice.
    console.type("N");
    try {
        Str packed;
        parseReference(b, "ZZZ 1", packed);
        FAIL() << "no second question";
    } catch (const ScriptExhausted&) {
    }
    Str prompt = "ZZZ not found.  Do you want ZEPHANIAH      ? N";
    EXPECT_EQ(row(24).substr(0, prompt.size()), prompt) << "the next likeliest, not the next in the alphabet";
}

TEST_F(ScriptureQuestion, WithoutBookTables) {
    // A program started without the menu program: every book is refused.
    SharedBlock empty = b;
    // Names and verse counts go together, as in a block that was never filled. The Y in the script
    // cannot help: the book is refused with code 1, the code that Esc gives in the Answers table.
    empty.BOOKAZ = {};
    empty.BOOKNM = {};
    empty.VERSES = {};
    b = empty;
    Outcome o = parse("GEN 3", {"Y"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.message, "Scripture error -- Invalid book: GEN.");
    EXPECT_EQ(o.packed, "");
}

// ---- decode ----

TEST_F(ScriptureDecode, DisplayForms) {
    // The rows go through the form bytes one by one, including 4, a range with ff, which typing
    // GEN 3:16-18FF does not produce. Chapter byte 1 is left out of the display, so JUDE 5 has no
    // colon, and a whole book keeps the blank after its name.
    struct Case {
        std::vector<int> packed;
        const char* display;
    } cases[] = {
        {{130, 1, 1, 1, 1}, "GENESIS "},
        {{130, 4, 1, 1, 1}, "GENESIS 3"},
        {{130, 4, 17, 1, 1}, "GENESIS 3:16"},
        {{130, 4, 17, 19, 3}, "GENESIS 3:16-18"},
        {{130, 4, 17, 19, 5}, "GENESIS 3:16,18"},
        {{130, 4, 17, 1, 2}, "GENESIS 3:16ff"},
        {{130, 4, 17, 19, 4}, "GENESIS 3:16-18ff"},
        {{130, 4, 1, 1, 2}, "GENESIS 3ff"},
        {{130, 1, 1, 1, 2}, "GENESIS ff"},
        {{194, 1, 6, 1, 1}, "JUDE 5"},
        {{194, 1, 6, 8, 3}, "JUDE 5-7"},
        {{148, 24, 1, 1, 1}, "PSALMS 23"},
        {{148, 24, 2, 1, 1}, "PSALMS 23:1"},
        {{195, 23, 22, 1, 1}, "REVELATION 22:21"},
        // Short references read as padded with "none"; a zero byte is none as well.
        {{130, 4}, "GENESIS 3"},
        {{130}, "GENESIS "},
        {{130, 4, 0, 0, 0}, "GENESIS 3"},
    };
    for (const Case& c : cases) {
        Str packed;
        for (int v : c.packed) packed += static_cast<char>(v);
        EXPECT_EQ(decodeReference(b, packed), c.display) << c.display;
    }
    // Text that is empty or all blanks comes back unchanged, matching what the parse does with
    // blank input.
    EXPECT_EQ(decodeReference(b, ""), "");
    EXPECT_EQ(decodeReference(b, "     "), "     ");
}

TEST_F(ScriptureDecode, IllegalBookNumber) {
    // The number shown is the byte less 129: 196 gives 67, one past the last book, and 65 gives
    // -64. Byte 1 stands for none, which reads as 199, so it shows 199 - 128 = 71.
    struct Case {
        int bookByte;
        const char* message;
    } cases[] = {
        {129, "Illegal book number (0).  Contact BRV."},
        {196, "Illegal book number (67).  Contact BRV."},
        {255, "Illegal book number (126).  Contact BRV."},
        {1, "Illegal book number (71).  Contact BRV."},
        {65, "Illegal book number (-64).  Contact BRV."},
    };
    for (const Case& c : cases) {
        Str packed = bytes({c.bookByte, 4, 17, 1, 1});
        // The first decode has no key to close the box, so it stops there, and the screen can be
        // checked while the message is up.
        try {
            decodeReference(b, packed);
            ADD_FAILURE() << "no message for " << c.bookByte;
        } catch (const ScriptExhausted&) {
        }
        EXPECT_EQ(boxText(row(25)), c.message);
        // The mode label fills the last eight columns. The string index counts from 0 and attrAt
        // from 1, so 72 and 73 are the same column.
        EXPECT_EQ(row(4).substr(72), "Message ");
        EXPECT_EQ(attrAt(4, 73), colourOfIndex(2));

        // With Enter queued the same decode runs to its end: it returns "", and label, colour and
        // row 25 must be back as they were.
        console.press(key::Enter);
        EXPECT_EQ(decodeReference(b, packed), "") << c.bookByte;
        EXPECT_EQ(row(4).substr(72), "Add     ");
        EXPECT_EQ(attrAt(4, 73), colourOfIndex(0));
        EXPECT_EQ(row(25), Str(80, ' '));
    }
}

// ---- match ----

TEST_F(ScriptureMatch, Table) {
    // The order of the two matters. A whole-book query finds any reference in the book, but a
    // verse query does not find a record that names only the book. A whole chapter matches its
    // verses from either side. For a range query an end of the record's range has to fall inside
    // it: 7-9 meets 5-7 at verse 7, while 1-10 has both ends outside.
    struct Case {
        const char *query, *record;
        bool matches;
    } cases[] = {
        // Book, chapter and whole-chapter references.
        {"GENESIS", "GEN 3:16", true},
        {"GENESIS", "GENESIS", true},
        {"GENESIS", "EXODUS 3:16", false},
        {"GEN 3", "GEN 3:16", true},
        {"GEN 3", "GEN 4:1", false},
        {"GEN 3", "GENESIS", false},
        {"GEN 3:16", "GEN 3", true},
        {"GEN 3:16", "GENESIS", false},
        {"PSALMS 23", "PSALMS 23:1", true},
        {"PSALMS 23:1", "PSALMS 23", true},
        {"PSALMS 23", "PSALMS", false},
        {"1 JOHN 3:16", "JOHN 3:16", false},
        // Range query 5-7.
        {"GEN 3:5-7", "GEN 3:5", true},
        {"GEN 3:5-7", "GEN 3:7", true},
        {"GEN 3:5-7", "GEN 3:4", false},
        {"GEN 3:5-7", "GEN 3:8", false},
        {"GEN 3:5-7", "GEN 3:1-5", true},
        {"GEN 3:5-7", "GEN 3:7-9", true},
        {"GEN 3:5-7", "GEN 3:6-7", true},
        {"GEN 3:5-7", "GEN 3:1-10", false},  // contains the query with neither end inside it
        {"GEN 3:5-7", "GEN 3:8-10", false},
        {"GEN 3:5-7", "GEN 3:2FF", true},
        {"GEN 3:5-7", "GEN 3:7FF", true},
        {"GEN 3:5-7", "GEN 3:8FF", false},
        {"GEN 3:5-7", "GEN 3:1,6", true},
        {"GEN 3:5-7", "GEN 3:1,9", false},
        // List query 5,9.
        {"GEN 3:5,9", "GEN 3:5", true},
        {"GEN 3:5,9", "GEN 3:9", true},
        {"GEN 3:5,9", "GEN 3:7", false},
        {"GEN 3:5,9", "GEN 3:1,9", true},
        {"GEN 3:5,9", "GEN 3:9,12", true},
        {"GEN 3:5,9", "GEN 3:2,5", true},
        {"GEN 3:5,9", "GEN 3:1,7", false},
        {"GEN 3:5,9", "GEN 3:6-8", false},
        {"GEN 3:5,9", "GEN 3:4-6", true},
        {"GEN 3:5,9", "GEN 3:8-10", true},
        {"GEN 3:5,9", "GEN 3:9FF", true},
        {"GEN 3:5,9", "GEN 3:10FF", false},
        // And-following query 16ff.
        {"GEN 3:16FF", "GEN 3:16", true},
        {"GEN 3:16FF", "GEN 3:20", true},
        {"GEN 3:16FF", "GEN 3:15", false},
        {"GEN 3:16FF", "GEN 3:10-16", true},
        {"GEN 3:16FF", "GEN 3:10-15", false},
        {"GEN 3:16FF", "GEN 3:1FF", true},
        {"GEN 3:16FF", "GEN 3:20FF", true},
        {"GEN 3:16FF", "GEN 3:10,17", true},
        {"GEN 3:16FF", "GEN 3:10,12", false},
        {"GEN 3:16FF", "GEN 4:16", false},
        // Single verse 16.
        {"GEN 3:16", "GEN 3:16", true},
        {"GEN 3:16", "GEN 3:15", false},
        {"GEN 3:16", "GEN 3:15-17", true},
        {"GEN 3:16", "GEN 3:16-17", true},
        {"GEN 3:16", "GEN 3:17-20", false},
        {"GEN 3:16", "GEN 3:10,16", true},
        {"GEN 3:16", "GEN 3:16,20", true},
        {"GEN 3:16", "GEN 3:10,20", false},
        {"GEN 3:16", "GEN 3:10FF", true},
        {"GEN 3:16", "GEN 3:16FF", true},
        {"GEN 3:16", "GEN 3:17FF", false},
        // Books of one chapter: the chapter counts as 1 on both sides.
        {"JUDE 5", "JUDE 5", true},
        {"JUDE 5", "JUDE 6", false},
        {"JUDE", "JUDE 5", true},
        {"JUDE 5", "JUDE", true},
        {"JUDE 3-7", "JUDE 1-10", false},
        {"JUDE 3-7", "JUDE 7-10", true},
    };
    // Both sides go through the parser first, so every text in the table has to be one it accepts
    // without a question.
    for (const Case& c : cases)
        EXPECT_EQ(matchReference(packedOf(c.query), packedOf(c.record)), c.matches) << c.query << " / " << c.record;
}

// An empty reference matches nothing, not even another empty one, so records without a reference
// are not found by a blank query.
TEST_F(ScriptureMatch, NoReferenceMatchesNothing) {
    Str gen = packedOf("GEN 3:16");
    EXPECT_FALSE(matchReference("", gen));
    EXPECT_FALSE(matchReference(gen, ""));
    EXPECT_FALSE(matchReference("", ""));
    // A short reference reads as padded with "none", as the display does.
    EXPECT_TRUE(matchReference(bytes({130, 4}), gen));
    // A lone book byte reads as the whole book, which a verse query does not find, just as GEN
    // 3:16 does not find GENESIS in the table.
    EXPECT_FALSE(matchReference(gen, bytes({130})));
}

// ---- random input ----

TEST_F(ScriptureFuzz, RandomTextNeverCrashesOrHangs) {
    // The seed is fixed and mt19937 gives the same sequence on every platform, so a failing round
    // comes up again on the next run.
    std::mt19937 rng(19500);
    const Str alphabet = "0123456789:,-.F FF GENJUDPHILSOMAOBX123 ";
    const std::vector<Str> answers = {key::Enter, "Y", "N", key::Esc, key::PgUp, key::PgDn, key::F(10), key::Down, key::CtrlPgUp, "x"};
    // Gives an index from 0 to n - 1; n must not be 0.
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };

    console.setIdleLimit(10);
    int accepted = 0, refused = 0, stopped = 0;
    for (int round = 0; round < 4000; ++round) {
        Str typed;
        std::size_t length = pick(31);
        // About three characters in four come from the alphabet, which is rich in digits, marks
        // and pieces of book names; the rest are arbitrary bytes, zero and values above 127
        // included.
        for (std::size_t i = 0; i < length; ++i)
            typed += pick(4) == 0 ? static_cast<char>(pick(256)) : alphabet[pick(alphabet.size())];
        // Every third round gets a real book in front, so that enough of the random text reaches
        // the chapter and verse part instead of failing at the name.
        if (round % 3 == 0) typed = Str(pick(2) ? "GEN " : "1JOHN ") + typed;

        while (console.keysLeft() > 0) console.pollKey();
        // Zero to five answers, whether or not the parse will ask; leftovers are cleared at the
        // start of the next round.
        for (std::size_t k = pick(6); k > 0; --k) console.press(answers[pick(answers.size())]);

        Str packed = "unchanged";
        int code = -1;
        try {
            code = parseReference(b, typed, packed);
        } catch (const ScriptExhausted&) {
            // The parse did not return, so there is no code or packed form to check in this round.
            ++stopped;  // waiting for an answer or an acknowledgement
            continue;
        }
        ASSERT_GE(code, 0) << typed;
        ASSERT_LE(code, 7) << typed;
        // Checked ahead of the code, because blank text returns 0 like an accepted reference but
        // is handed back as typed, not as five bytes.
        if (typed.find_first_not_of(' ') == Str::npos) {
            ASSERT_EQ(packed, typed);
            continue;
        }
        if (code != 0) {
            ++refused;
            ASSERT_EQ(packed, "") << typed;
            continue;
        }
        ++accepted;
        ASSERT_EQ(packed.size(), 5u) << typed;
        int book = static_cast<unsigned char>(packed[0]);
        // 130 is the first of the 66 books and 195 the last.
        ASSERT_GE(book, 130) << typed;
        ASSERT_LE(book, 195) << typed;
        // Adding one to each stored number keeps zero out of the packed form; the decode would
        // read a zero as none.
        for (char c : packed) ASSERT_NE(c, '\0') << typed;
        Str shown = decodeReference(b, packed);
        // Book byte 130 belongs to BOOKNM[1], hence the 129. Searching backwards from position 0
        // is a test for a prefix.
        ASSERT_EQ(shown.rfind(b.BOOKNM[static_cast<std::size_t>(book - 129)] + " ", 0), 0u) << typed;
        // The result is not checked; the call only has to return for whatever the parse has
        // packed.
        matchReference(packed, packed);
    }
    // These floors keep the test honest: if the generator drifted so that nearly everything was
    // refused, the checks above would pass without having tested much.
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 100);
    EXPECT_GT(stopped, 0);
}

TEST_F(ScriptureFuzz, RandomTextWithoutBookTables) {
    // With the tables empty there is no book to find or to offer. The parse must still return a
    // code from 0 to 7 or wait for a key, and an error code must still come with an empty result.
    b.BOOKAZ = {};
    b.BOOKNM = {};
    b.VERSES = {};
    std::mt19937 rng(1400);
    const std::vector<Str> answers = {key::Enter, "Y", "N", key::Esc, key::PgUp, key::PgDn};
    console.setIdleLimit(10);
    for (int round = 0; round < 1000; ++round) {
        Str typed;
        // The length, 0 to 19, is drawn once when the loop starts; every byte value may occur.
        for (std::size_t i = rng() % 20; i > 0; --i) typed += static_cast<char>(rng() % 256);
        while (console.keysLeft() > 0) console.pollKey();
        for (std::size_t k = rng() % 4; k > 0; --k) console.press(answers[rng() % answers.size()]);
        Str packed = "unchanged";
        try {
            int code = parseReference(b, typed, packed);
            ASSERT_GE(code, 0);
            ASSERT_LE(code, 7);
            if (code != 0) {
                ASSERT_EQ(packed, "");
            }
        } catch (const ScriptExhausted&) {
        }
    }
}

TEST_F(ScriptureFuzz, RandomBytesDecodeAndMatch) {
    std::mt19937 rng(2650);
    auto randomReference = [&] {
        Str s;
        // 0 to 7 bytes, so references shorter and longer than the regular five are covered.
        std::size_t length = rng() % 8;
        for (std::size_t i = 0; i < length; ++i) s += static_cast<char>(rng() % 256);
        return s;
    };
    for (int round = 0; round < 5000; ++round) {
        Str packed = randomReference();
        while (console.keysLeft() > 0) console.pollKey();
        // Queued each round, because an illegal book opens a box; the loop above removes it when
        // the round before did not need it.
        console.press(key::Enter);  // for an illegal book's message
        Str shown = decodeReference(b, packed);
        int book = packed.empty() ? 0 : static_cast<unsigned char>(packed[0]);
        // True for an empty text as well, since nothing other than a blank is found in it.
        bool blankText = packed.find_first_not_of(' ') == Str::npos;
        // Blank text has to be sorted out first: its first byte, 32, would otherwise count as an
        // illegal book, for which "" is expected.
        if (blankText) {
            ASSERT_EQ(shown, packed);
        } else if (book >= 130 && book <= 195) {
            ASSERT_EQ(shown.rfind(b.BOOKNM[static_cast<std::size_t>(book - 129)] + " ", 0), 0u);
        } else {
            ASSERT_EQ(shown, "");
        }

        Str other = randomReference();
        bool once = matchReference(packed, other);
        // Random bytes have no expected answer, so the check is that the same pair gives the same
        // answer twice, which it would not if the match read past the end of a short reference.
        ASSERT_EQ(matchReference(packed, other), once);
    }
}

}  // namespace
}  // namespace lume
