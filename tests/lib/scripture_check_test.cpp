/*
 * Pins the result code X1950 gives for a book, a chapter and two verses passed as text. The tests
 * fill the verse counts of a fresh SharedBlock by hand or with loadBookTables, or leave them
 * empty, and then call X1950, mostly through the check helper. The codes seen here are 0 accepted,
 * 1 book, 2 chapter, 3 first verse, 4 second verse, 5 not a usable number and 7 second verse not
 * above the first. The text 199 stands for "none".
 */
#include <gtest/gtest.h>

#include "lib/scripture_tables.h"
#include "lib/verse_check.h"

namespace lume {
namespace {

// X1950 takes the verses before the chapter, so the order changes here. A result still at -1 would
// mean that it was never set.
Int check(SharedBlock& b, int book, Str chapter, Str first, Str last) {
    Int code = static_cast<Int>(book);
    Int result = -1;
    X1950(b, code, first, last, chapter, result);
    return result;
}

TEST(ScriptureCheck, BookOfThreeChapters) {
    SharedBlock b;
    // Code 129 reads VERSES[1] (129 - 128), one byte per chapter: chapter 3 has 18 verses and
    // there is no chapter 4.
    b.VERSES[1] = Str{char(20), char(31), char(18)};
    // Fractions are rounded: 3.5 becomes the missing chapter 4 and gives 2, while 2.4 becomes
    // chapter 2, which has a verse 31.
    struct Case {
        const char *chapter, *first, *last;
        int result;
    } cases[] = {
        {"4", "199", "199", 2},   {"3", "5", "18", 0},     {"3", "5", "19", 4},
        {"3", "19", "199", 3},    {"3", "7", "7", 7},      {"3", "8", "7", 7},
        {"199", "5", "3", 0},     {"199", "999", "1", 0},  {"199", "0", "5", 5},
        {"3", "199", "5", 0},     {"3", "199", "199", 0},  {"3", "18", "199", 0},
        {"2", "31", "199", 0},    {"2", "32", "199", 3},   {"1", "21", "199", 3},
        {"1", "1", "20", 0},      {"", "199", "199", 5},   {"3", "", "199", 5},
        {"3", "5", "", 5},        {"0", "199", "199", 5},  {"-1", "199", "199", 5},
        {"3", "-5", "7", 5},      {"A", "199", "199", 5},  {"12A", "199", "199", 2},
        {" 3", " 5", " 18", 0},   {"40000", "199", "199", 2}, {"1E9", "199", "199", 2},
        {"3.5", "1", "2", 2}, {"2.4", "31", "199", 0},     {"199.2", "0", "1", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(check(b, 129, c.chapter, c.first, c.last), c.result)
            << "chapter '" << c.chapter << "' verses '" << c.first << "' '" << c.last << "'";
}

TEST(ScriptureCheck, BookCodes) {
    SharedBlock b;
    loadBookTables(b);
    struct Case {
        int book;
        const char* chapter;
        int result;
    } cases[] = {
        {128, "1", 1}, {196, "1", 1}, {0, "1", 1},     {-129, "1", 1}, {199, "199", 1},
        {129, "50", 0}, {129, "51", 2}, {194, "22", 0}, {194, "23", 2},
        {195, "199", 0}, {195, "1", 2},  // 195 is accepted but has no chapters
    };
    for (const Case& c : cases) EXPECT_EQ(check(b, c.book, c.chapter, "199", "199"), c.result) << c.book;
    EXPECT_EQ(check(b, 128, "", "", ""), 1) << "the book is checked before the numbers";
}

TEST(ScriptureCheck, AgainstTheBuiltTables) {
    SharedBlock b;
    loadBookTables(b);
    EXPECT_EQ(check(b, 147, "119", "176", "199"), 0);
    EXPECT_EQ(check(b, 147, "119", "177", "199"), 3);
    EXPECT_EQ(check(b, 147, "117", "1", "2"), 0);
    EXPECT_EQ(check(b, 147, "117", "1", "3"), 4);
    EXPECT_EQ(check(b, 193, "1", "25", "199"), 0) << "JUDE 1:25";
    EXPECT_EQ(check(b, 193, "2", "1", "199"), 2);
}

TEST(ScriptureCheck, TablesNotBuilt) {
    SharedBlock b;
    EXPECT_EQ(check(b, 129, "1", "1", "199"), 2) << "no chapters to find";
    // With no chapter named, the empty table does not matter.
    EXPECT_EQ(check(b, 129, "199", "1", "199"), 0);
}

TEST(ScriptureCheck, LeavesItsTextsAlone) {
    SharedBlock b;
    loadBookTables(b);
    Int book = 129, result = 9;
    Str first = "16", last = "18", chapter = "3";
    X1950(b, book, first, last, chapter, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(book, 129);
    EXPECT_EQ(first, "16");
    EXPECT_EQ(last, "18");
    EXPECT_EQ(chapter, "3");
}

}  // namespace
}  // namespace lume
