/*
 * Keeps the names of the 66 books in two orders, and the verse counts, as constants and copies
 * them into the shared block. The canonical number ties the tables together: it stands beside each
 * alphabetical name and is the index of a book in the other two tables. The verse counts are one
 * flat list without offsets, so a book is reached only by walking past those before it; a walk at
 * compile time proves the list's shape, and the run-time builder then reads it unchecked.
 * canonicalBookName answers from the constants and needs no block.
 */
#include "lib/scripture_tables.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace lume {
namespace {

// The number travels with the name because the place in the alphabetical table says nothing about
// it: "1 CHRONICLES" stands first there but is book 13.
struct NamedBook {
    const char* name;
    int number;  // canonical: 1 GENESIS .. 66 REVELATION
};

// Already in the order of the character codes of the names, so the lookup can halve it as it
// stands: digits before letters, and a blank before every letter.
constexpr std::array<NamedBook, 66> kAlphabetical = {{
    {"1 CHRONICLES", 13}, {"1 CORINTHIANS", 46}, {"1 JOHN", 62}, {"1 KINGS", 11}, {"1 PETER", 60},
    {"1 SAMUEL", 9}, {"1 THESSALONIANS", 52}, {"1 TIMOTHY", 54}, {"2 CHRONICLES", 14},
    {"2 CORINTHIANS", 47}, {"2 JOHN", 63}, {"2 KINGS", 12}, {"2 PETER", 61}, {"2 SAMUEL", 10},
    {"2 THESSALONIANS", 53}, {"2 TIMOTHY", 55}, {"3 JOHN", 64}, {"ACTS", 44}, {"AMOS", 30},
    {"COLOSSIANS", 51}, {"DANIEL", 27}, {"DEUTERONOMY", 5}, {"ECCLESIASTES", 21}, {"EPHESIANS", 49},
    {"ESTHER", 17}, {"EXODUS", 2}, {"EZEKIEL", 26}, {"EZRA", 15}, {"GALATIANS", 48}, {"GENESIS", 1},
    {"HABAKKUK", 35}, {"HAGGAI", 37}, {"HEBREWS", 58}, {"HOSEA", 28}, {"ISAIAH", 23}, {"JAMES", 59},
    {"JEREMIAH", 24}, {"JOB", 18}, {"JOEL", 29}, {"JOHN", 43}, {"JONAH", 32}, {"JOSHUA", 6},
    {"JUDE", 65}, {"JUDGES", 7}, {"LAMENTATIONS", 25}, {"LEVITICUS", 3}, {"LUKE", 42},
    {"MALACHI", 39}, {"MARK", 41}, {"MATTHEW", 40}, {"MICAH", 33}, {"NAHUM", 34}, {"NEHEMIAH", 16},
    {"NUMBERS", 4}, {"OBADIAH", 31}, {"PHILEMON", 57}, {"PHILIPPIANS", 50}, {"PROVERBS", 20},
    {"PSALMS", 19}, {"REVELATION", 66}, {"ROMANS", 45}, {"RUTH", 8}, {"SONG OF SOLOMON", 22},
    {"TITUS", 56}, {"ZECHARIAH", 38}, {"ZEPHANIAH", 36},
}};

// A book stands at its canonical number minus 1, so PSALMS, number 19, is element 18. The numbers
// in kAlphabetical and the order of kVerseList follow this same order, so the three must change
// together. With a name too few the array would still compile and end in a null pointer, which
// must not reach a string.
constexpr std::array<const char*, 66> kCanonical = {
    "GENESIS", "EXODUS", "LEVITICUS", "NUMBERS", "DEUTERONOMY", "JOSHUA", "JUDGES", "RUTH",
    "1 SAMUEL", "2 SAMUEL", "1 KINGS", "2 KINGS", "1 CHRONICLES", "2 CHRONICLES", "EZRA",
    "NEHEMIAH", "ESTHER", "JOB", "PSALMS", "PROVERBS", "ECCLESIASTES", "SONG OF SOLOMON", "ISAIAH",
    "JEREMIAH", "LAMENTATIONS", "EZEKIEL", "DANIEL", "HOSEA", "JOEL", "AMOS", "OBADIAH", "JONAH",
    "MICAH", "NAHUM", "HABAKKUK", "ZEPHANIAH", "HAGGAI", "ZECHARIAH", "MALACHI", "MATTHEW", "MARK",
    "LUKE", "JOHN", "ACTS", "ROMANS", "1 CORINTHIANS", "2 CORINTHIANS", "GALATIANS", "EPHESIANS",
    "PHILIPPIANS", "COLOSSIANS", "1 THESSALONIANS", "2 THESSALONIANS", "1 TIMOTHY", "2 TIMOTHY",
    "TITUS", "PHILEMON", "HEBREWS", "JAMES", "1 PETER", "2 PETER", "1 JOHN", "2 JOHN", "3 JOHN",
    "JUDE", "REVELATION",
};

// King James numbering. Per book in canonical order: its chapter count, then the number of
// verses of each chapter.
constexpr std::uint8_t kVerseList[] = {
    // GENESIS
    50, 31, 25, 24, 26, 32, 22, 24, 22, 29, 32, 32, 20, 18, 24, 21, 16, 27, 33, 38, 18, 34, 24, 20,
    67, 34, 35, 46, 22, 35, 43, 55, 32, 20, 31, 29, 43, 36, 30, 23, 23, 57, 38, 34, 34, 28, 34, 31,
    22, 33, 26,
    // EXODUS
    40, 22, 25, 22, 31, 23, 30, 25, 32, 35, 29, 10, 51, 22, 31, 27, 36, 16, 27, 25, 26, 36, 31, 33,
    18, 40, 37, 21, 43, 46, 38, 18, 35, 23, 35, 35, 38, 29, 31, 43, 38,
    // LEVITICUS
    27, 17, 16, 17, 35, 19, 30, 38, 36, 24, 20, 47, 8, 59, 57, 33, 34, 16, 30, 37, 27, 24, 33, 44,
    23, 55, 46, 34,
    // NUMBERS
    36, 54, 34, 51, 49, 31, 27, 89, 26, 23, 36, 35, 16, 33, 45, 41, 50, 13, 32, 22, 29, 35, 41, 30,
    25, 18, 65, 23, 31, 40, 16, 54, 42, 56, 29, 34, 13,
    // DEUTERONOMY
    34, 46, 37, 29, 49, 33, 25, 26, 20, 29, 22, 32, 32, 18, 29, 23, 22, 20, 22, 21, 20, 23, 30, 25,
    22, 19, 19, 26, 68, 29, 20, 30, 52, 29, 12,
    // JOSHUA
    24, 18, 24, 17, 24, 15, 27, 26, 35, 27, 43, 23, 24, 33, 15, 63, 10, 18, 28, 51, 9, 45, 34, 16,
    33,
    // JUDGES
    21, 36, 23, 31, 24, 31, 40, 25, 35, 57, 18, 40, 15, 25, 20, 20, 31, 13, 31, 30, 48, 25,
    // RUTH
    4, 22, 23, 18, 22,
    // 1 SAMUEL
    31, 28, 36, 21, 22, 12, 21, 17, 22, 27, 27, 15, 25, 23, 52, 35, 23, 58, 30, 24, 42, 15, 23, 29,
    22, 44, 25, 12, 25, 11, 31, 13,
    // 2 SAMUEL
    24, 27, 32, 39, 12, 25, 23, 29, 18, 13, 19, 27, 31, 39, 33, 37, 23, 29, 33, 43, 26, 22, 51, 39,
    25,
    // 1 KINGS
    22, 53, 46, 28, 34, 18, 38, 51, 66, 28, 29, 43, 33, 34, 31, 34, 34, 24, 46, 21, 43, 29, 53,
    // 2 KINGS
    25, 18, 25, 27, 44, 27, 33, 20, 29, 37, 36, 21, 21, 25, 29, 38, 20, 41, 37, 37, 21, 26, 20, 37,
    20, 30,
    // 1 CHRONICLES
    29, 54, 55, 24, 43, 26, 81, 40, 40, 44, 14, 47, 40, 14, 17, 29, 43, 27, 17, 19, 8, 30, 19, 32,
    31, 31, 32, 34, 21, 30,
    // 2 CHRONICLES
    36, 17, 18, 17, 22, 14, 42, 22, 18, 31, 19, 23, 16, 22, 15, 19, 14, 19, 34, 11, 37, 20, 12, 21,
    27, 28, 23, 9, 27, 36, 27, 21, 33, 25, 33, 27, 23,
    // EZRA
    10, 11, 70, 13, 24, 17, 22, 28, 36, 15, 44,
    // NEHEMIAH
    13, 11, 20, 32, 23, 19, 19, 73, 18, 38, 39, 36, 47, 31,
    // ESTHER
    10, 22, 23, 15, 17, 14, 14, 10, 17, 32, 3,
    // JOB
    42, 22, 13, 26, 21, 27, 30, 21, 22, 35, 22, 20, 25, 28, 22, 35, 22, 16, 21, 29, 29, 34, 30, 17,
    25, 6, 14, 23, 28, 25, 31, 40, 22, 33, 37, 16, 33, 24, 41, 30, 24, 34, 17,
    // PSALMS
    150, 6, 12, 8, 8, 12, 10, 17, 9, 20, 18, 7, 8, 6, 7, 5, 11, 15, 50, 14, 9, 13, 31, 6, 10, 22,
    12, 14, 9, 11, 12, 24, 11, 22, 22, 28, 12, 40, 22, 13, 17, 13, 11, 5, 26, 17, 11, 9, 14, 20, 23,
    19, 9, 6, 7, 23, 13, 11, 11, 17, 12, 8, 12, 11, 10, 13, 20, 7, 35, 36, 5, 24, 20, 28, 23, 10,
    12, 20, 72, 13, 19, 16, 8, 18, 12, 13, 17, 7, 18, 52, 17, 16, 15, 5, 23, 11, 13, 12, 9, 9, 5, 8,
    28, 22, 35, 45, 48, 43, 13, 31, 7, 10, 10, 9, 8, 18, 19, 2, 29, 176, 7, 8, 9, 4, 8, 5, 6, 5, 6,
    8, 8, 3, 18, 3, 3, 21, 26, 9, 8, 24, 13, 10, 7, 12, 15, 21, 10, 20, 14, 9, 6,
    // PROVERBS
    31, 33, 22, 35, 27, 23, 35, 27, 36, 18, 32, 31, 28, 25, 35, 33, 33, 28, 24, 29, 30, 31, 29, 35,
    34, 28, 28, 27, 28, 27, 33, 31,
    // ECCLESIASTES
    12, 18, 26, 22, 16, 20, 12, 29, 17, 18, 20, 10, 14,
    // SONG OF SOLOMON
    8, 17, 17, 11, 16, 16, 13, 13, 14,
    // ISAIAH
    66, 31, 22, 26, 6, 30, 13, 25, 22, 21, 34, 16, 6, 22, 32, 9, 14, 14, 7, 25, 6, 17, 25, 18, 23,
    12, 21, 13, 29, 24, 33, 9, 20, 24, 17, 10, 22, 38, 22, 8, 31, 29, 25, 28, 28, 25, 13, 15, 22,
    26, 11, 23, 15, 12, 17, 13, 12, 21, 14, 21, 22, 11, 12, 19, 12, 25, 24,
    // JEREMIAH
    52, 19, 37, 25, 31, 31, 30, 34, 22, 26, 25, 23, 17, 27, 22, 21, 21, 27, 23, 15, 18, 14, 30, 40,
    10, 38, 24, 22, 17, 32, 24, 40, 44, 26, 22, 19, 32, 21, 28, 18, 16, 18, 22, 13, 30, 5, 28, 7,
    47, 39, 46, 64, 34,
    // LAMENTATIONS
    5, 22, 22, 66, 22, 22,
    // EZEKIEL
    48, 28, 10, 27, 17, 17, 14, 27, 18, 11, 22, 25, 28, 23, 23, 8, 63, 24, 32, 14, 49, 32, 31, 49,
    27, 17, 21, 36, 26, 21, 26, 18, 32, 33, 31, 15, 38, 28, 23, 29, 49, 26, 20, 27, 31, 25, 24, 23,
    35,
    // DANIEL
    12, 21, 49, 30, 37, 31, 28, 28, 27, 27, 21, 45, 13,
    // HOSEA
    14, 11, 23, 5, 19, 15, 11, 16, 14, 17, 15, 12, 14, 16, 9,
    // JOEL
    3, 20, 32, 21,
    // AMOS
    9, 15, 16, 15, 13, 27, 14, 17, 14, 15,
    // OBADIAH
    1, 21,
    // JONAH
    4, 17, 10, 10, 11,
    // MICAH
    7, 16, 13, 12, 13, 15, 16, 20,
    // NAHUM
    3, 15, 13, 19,
    // HABAKKUK
    3, 17, 20, 19,
    // ZEPHANIAH
    3, 18, 15, 20,
    // HAGGAI
    2, 15, 23,
    // ZECHARIAH
    14, 21, 13, 10, 14, 11, 15, 14, 23, 17, 12, 17, 14, 9, 21,
    // MALACHI
    4, 14, 17, 18, 6,
    // MATTHEW
    28, 25, 23, 17, 25, 48, 34, 29, 34, 38, 42, 30, 50, 58, 36, 39, 28, 27, 35, 30, 34, 46, 46, 39,
    51, 46, 75, 66, 20,
    // MARK
    16, 45, 28, 35, 41, 43, 56, 37, 38, 50, 52, 33, 44, 37, 72, 47, 20,
    // LUKE
    24, 80, 52, 38, 44, 39, 49, 50, 56, 62, 42, 54, 59, 35, 35, 32, 31, 37, 43, 48, 47, 38, 71, 56,
    53,
    // JOHN
    21, 51, 25, 36, 54, 47, 71, 53, 59, 41, 42, 57, 50, 38, 31, 27, 33, 26, 40, 42, 31, 25,
    // ACTS
    28, 26, 47, 26, 37, 42, 15, 60, 40, 43, 48, 30, 25, 52, 28, 41, 40, 34, 28, 41, 38, 40, 30, 35,
    27, 27, 32, 44, 31,
    // ROMANS
    16, 32, 29, 31, 25, 21, 23, 25, 39, 33, 21, 36, 21, 14, 23, 33, 27,
    // 1 CORINTHIANS
    16, 31, 16, 23, 21, 13, 20, 40, 13, 27, 33, 34, 31, 13, 40, 58, 24,
    // 2 CORINTHIANS
    13, 24, 17, 18, 18, 21, 18, 16, 24, 15, 18, 33, 21, 14,
    // GALATIANS
    6, 24, 21, 29, 31, 26, 18,
    // EPHESIANS
    6, 23, 22, 21, 32, 33, 24,
    // PHILIPPIANS
    4, 30, 30, 21, 23,
    // COLOSSIANS
    4, 29, 23, 25, 18,
    // 1 THESSALONIANS
    5, 10, 20, 13, 18, 28,
    // 2 THESSALONIANS
    3, 12, 17, 18,
    // 1 TIMOTHY
    6, 20, 15, 16, 16, 25, 21,
    // 2 TIMOTHY
    4, 18, 26, 17, 22,
    // TITUS
    3, 16, 15, 15,
    // PHILEMON
    1, 25,
    // HEBREWS
    13, 14, 18, 19, 16, 14, 20, 28, 13, 28, 39, 40, 29, 25,
    // JAMES
    5, 27, 26, 18, 17, 20,
    // 1 PETER
    5, 25, 25, 22, 19, 14,
    // 2 PETER
    3, 21, 22, 18,
    // 1 JOHN
    5, 10, 29, 24, 21, 21,
    // 2 JOHN
    1, 13,
    // 3 JOHN
    1, 14,
    // JUDE
    1, 25,
    // REVELATION
    22, 20, 29, 22, 11, 14, 17, 17, 13, 21, 11, 19, 17, 18, 20, 8, 21, 18, 24, 21, 15, 27, 21,
};

constexpr int kBooks = 66;
// Book codes run from 129 (GENESIS) to 194 (REVELATION), above every ASCII character, so a code
// cannot be confused with a letter, digit or blank of a name.
constexpr int kBookCodeBase = 128;

// Walks the list the way the builder reads it, so a slip in the list fails the build rather
// than shifting every later book.
constexpr bool verseListIsWhole() {
    // Each book's chapter count decides where the next book begins. If GENESIS said 51, it would
    // take the 40 that opens EXODUS as its last chapter, and EXODUS would then read 22 as its
    // chapter count.
    std::size_t at = 0;
    int chapters = 0, verses = 0;
    for (int book = 0; book < kBooks; ++book) {
        // The list ended before all the books had their chapter count.
        if (at >= std::size(kVerseList)) return false;
        int n = kVerseList[at++];
        chapters += n;
        for (int c = 0; c < n; ++c) {
            // Stops a chapter count that runs past the end of the list, and a chapter with no
            // verses, since every chapter must have at least one.
            if (at >= std::size(kVerseList) || kVerseList[at] == 0) return false;
            verses += kVerseList[at++];
        }
    }
    // Numbers left over mean that some chapter count is too small. The totals catch a mistyped
    // verse count even where the walk still ends in the right place. They are sums and do not
    // depend on order, so two verse counts that change places leave them as they are; compare
    // edits chapter by chapter.
    return at == std::size(kVerseList) && chapters == 1189 && verses == 31102;
}
// Evaluated by the compiler, so it costs nothing at run time. buildVerseTable has no bounds checks
// of its own and depends on it.
static_assert(verseListIsWhole());

}  // namespace

// Fills rows 1 to 66 and leaves element 0 alone. Each row has 16 characters with the book code
// last: "1 CHRONICLES" gets three blanks and then character 141 (128 + 13).
void buildAlphabeticalBooks(SharedBlock& b) {
    for (int i = 1; i <= kBooks; ++i) {
        const NamedBook& entry = kAlphabetical[static_cast<std::size_t>(i - 1)];
        Str name = entry.name;
        // The longest names, such as "2 THESSALONIANS" and "SONG OF SOLOMON", have exactly 15
        // characters, so nothing is cut. A longer name would lose its end here, because resize
        // also shortens.
        name.resize(15, ' ');
        b.BOOKAZ[static_cast<std::size_t>(i)] = name + static_cast<char>(kBookCodeBase + entry.number);
    }
}

// These names stay unpadded, unlike the alphabetical rows.
void buildCanonicalBooks(SharedBlock& b) {
    for (int i = 1; i <= kBooks; ++i) b.BOOKNM[static_cast<std::size_t>(i)] = kCanonical[static_cast<std::size_t>(i - 1)];
}

// One position runs on through the whole list across all books, so the books must be taken in
// canonical order and none skipped.
void buildVerseTable(SharedBlock& b) {
    std::size_t at = 0;
    for (int book = 1; book <= kBooks; ++book) {
        Str chapters;
        // The chapter count only steers the loop and is not stored; the length of the finished
        // string gives it again. GENESIS becomes 50 characters, the first with code 31.
        int n = kVerseList[at++];
        // Counts above 127, such as the 176 verses of Psalm 119, turn negative where char is
        // signed, so a reader must go through unsigned char to get the number back.
        for (int c = 0; c < n; ++c) chapters += static_cast<char>(kVerseList[at++]);
        b.VERSES[static_cast<std::size_t>(book)] = chapters;
    }
}

// No builder reads what another has written, and each assigns its 66 entries afresh, so a second
// call leaves the same contents.
void loadBookTables(SharedBlock& b) {
    buildAlphabeticalBooks(b);
    buildCanonicalBooks(b);
    buildVerseTable(b);
}

Str canonicalBookName(int number) {
    // Numbers such as 0 and 67 end here, before the subtraction below could index outside the
    // array.
    if (number < 1 || number > static_cast<int>(kCanonical.size())) return "";
    return kCanonical[static_cast<std::size_t>(number - 1)];
}

}  // namespace lume
