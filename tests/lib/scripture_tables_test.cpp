/*
 * Checks the tables that loadBookTables writes into a SharedBlock: verse counts, canonical names
 * and the alphabetical list of names. VERSES and BOOKNM are indexed by canonical number, 1 to 66.
 * BOOKAZ is in alphabetical order, and its entries end in the book code, 128 plus the canonical
 * number, which leads back to the other two. The fixture builds the tables anew for each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "lib/scripture_tables.h"

namespace lume {
namespace {

std::size_t at(int i) { return static_cast<std::size_t>(i); }
// Goes through unsigned char, because 176 verses would read as -80 where char is signed.
int code(char c) { return static_cast<unsigned char>(c); }

class ScriptureTables : public ::testing::Test {
protected:
    void SetUp() override { loadBookTables(b); }
    // Chapter 1 is byte 0 of the book's string.
    int verses(int book, int chapter) { return code(b.VERSES[at(book)][at(chapter - 1)]); }
    SharedBlock b;
};

TEST_F(ScriptureTables, VerseTableTotals) {
    // The totals show a single wrong or missing byte, but not two errors that cancel out; the
    // known chapters below help with those.
    long chapters = 0, verseCount = 0;
    for (int book = 1; book <= 66; ++book) {
        chapters += static_cast<long>(b.VERSES[at(book)].size());
        for (char c : b.VERSES[at(book)]) verseCount += code(c);
    }
    EXPECT_EQ(chapters, 1189);
    EXPECT_EQ(verseCount, 31102);
    EXPECT_TRUE(b.VERSES[0].empty());
    EXPECT_TRUE(b.VERSES[67].empty()) << "code 195 names no book";
}

TEST_F(ScriptureTables, KnownChapters) {
    struct Case {
        int book, chapter, verses;
    } cases[] = {
        {19, 119, 176}, {19, 117, 2}, {1, 1, 31}, {1, 50, 26}, {43, 3, 36}, {66, 22, 21},
        {64, 1, 14},    {17, 8, 17},  {23, 66, 24}, {19, 150, 6},
    };
    for (const Case& c : cases) EXPECT_EQ(verses(c.book, c.chapter), c.verses) << c.book << " " << c.chapter;

    struct Count {
        int book;
        std::size_t chapters;
    } counts[] = {{19, 150}, {39, 4}, {29, 3}, {1, 50}, {23, 66}, {66, 22}, {22, 8}};
    for (const Count& c : counts) EXPECT_EQ(b.VERSES[at(c.book)].size(), c.chapters) << b.BOOKNM[at(c.book)];

    int largest = 0;
    for (int book = 1; book <= 66; ++book)
        for (char c : b.VERSES[at(book)]) {
            EXPECT_GT(code(c), 0) << b.BOOKNM[at(book)];
            largest = std::max(largest, code(c));
        }
    // PSALMS 119 has the most verses, and its count still fits one byte.
    EXPECT_EQ(largest, 176);
}

TEST_F(ScriptureTables, BooksOfOneChapter) {
    // A number typed after one of these books is a verse and not a chapter, so the list has to be
    // exact.
    std::vector<Str> single;
    for (int book = 1; book <= 66; ++book)
        if (b.VERSES[at(book)].size() == 1) single.push_back(b.BOOKNM[at(book)]);
    EXPECT_EQ(single, (std::vector<Str>{"OBADIAH", "PHILEMON", "2 JOHN", "3 JOHN", "JUDE"}));
}

TEST_F(ScriptureTables, CanonicalNames) {
    EXPECT_EQ(b.BOOKNM[1], "GENESIS");
    EXPECT_EQ(b.BOOKNM[9], "1 SAMUEL");
    EXPECT_EQ(b.BOOKNM[22], "SONG OF SOLOMON");
    EXPECT_EQ(b.BOOKNM[50], "PHILIPPIANS");
    EXPECT_EQ(b.BOOKNM[57], "PHILEMON");
    EXPECT_EQ(b.BOOKNM[66], "REVELATION");
    EXPECT_TRUE(b.BOOKNM[0].empty());
    for (int book = 1; book <= 66; ++book) {
        EXPECT_FALSE(b.BOOKNM[at(book)].empty());
        // A name must fit the 15 characters of a BOOKAZ entry; SONG OF SOLOMON fills them.
        EXPECT_LE(b.BOOKNM[at(book)].size(), 15u);
    }
}

TEST_F(ScriptureTables, AlphabeticalEntries) {
    struct Case {
        int entry;
        const char* name;
        int code;
    } cases[] = {
        {1, "1 CHRONICLES", 141}, {30, "GENESIS", 129}, {56, "PHILEMON", 185},
        {57, "PHILIPPIANS", 178}, {63, "SONG OF SOLOMON", 150}, {66, "ZEPHANIAH", 164},
    };
    for (const Case& c : cases) {
        Str expected = c.name;
        // An entry is the name padded with blanks to 15 characters, then one byte with the code.
        expected.resize(15, ' ');
        expected += static_cast<char>(c.code);
        EXPECT_EQ(b.BOOKAZ[at(c.entry)], expected) << c.entry;
    }
}

TEST_F(ScriptureTables, AlphabeticalTableAgreesWithTheCanonicalOne) {
    std::set<int> codes;
    for (int i = 1; i <= 66; ++i) {
        const Str& e = b.BOOKAZ[at(i)];
        ASSERT_EQ(e.size(), 16u) << i;
        int c = code(e[15]);
        ASSERT_GE(c, 129);
        ASSERT_LE(c, 194);
        codes.insert(c);
        Str name = e.substr(0, 15);
        name.erase(name.find_last_not_of(' ') + 1);
        EXPECT_EQ(name, b.BOOKNM[at(c - 128)]) << "entry " << i;
        // The lookup halves the table, so it must be in ascending order of character codes.
        if (i > 1) {
            EXPECT_LT(b.BOOKAZ[at(i - 1)], e) << "entry " << i;
        }
    }
    // The codes lie within 129 to 194, which is 66 values, so 66 different ones leave no book out.
    EXPECT_EQ(codes.size(), 66u) << "each book once";
}

TEST_F(ScriptureTables, PhilFindsPhilemonFirst) {
    // Which is why the reference parser makes PHIL mean Philippians.
    Str phil = "PHIL";
    // The padding blank sorts before E, so the search stops at PHILEMON (56), ahead of PHILIPPIANS
    // (57).
    phil.resize(15, ' ');
    auto first = std::find_if(b.BOOKAZ.begin() + 1, b.BOOKAZ.end(), [&](const Str& e) { return e.compare(0, 15, phil) >= 0; });
    ASSERT_NE(first, b.BOOKAZ.end());
    EXPECT_EQ(first - b.BOOKAZ.begin(), 56);
}

TEST_F(ScriptureTables, BuildingAgainChangesNothing) {
    SharedBlock again = b;
    // Loading over filled tables must replace their contents, not add to them.
    loadBookTables(again);
    EXPECT_EQ(again, b);
}

}  // namespace
}  // namespace lume
