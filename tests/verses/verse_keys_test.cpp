/*
 * Packed references go through verseKeys, which turns each into spans of verses or into a sentence
 * saying why it names none. The first span then goes through osisReference, which writes it in
 * OSIS form. The references are built byte by byte by a small helper, so forms that a parser might
 * refuse can be tried too. No Bible text is read.
 */
#include <gtest/gtest.h>

#include "lib/verses/verse_keys.h"

namespace lume::verses {
namespace {

// Marks a part that is left out; packed() writes it as the byte 1.
constexpr int kNone = 199;
// Bits that can be joined: L | F is 5, a list whose second verse runs on to the end of its
// chapter.
constexpr int F = 1, R = 2, L = 4;

// A packed reference as the records hold one: each part + 1, none as 1.
Str packed(int book, int chapter = kNone, int first = kNone, int second = kNone, int form = kNone) {
    Str p;
    // John 3:16 becomes the bytes 172, 4, 17, 1, 1: the book is 128 + 43 + 1, and the last two
    // parts are left out.
    for (int v : {128 + book, chapter, first, second, form}) p += static_cast<char>(v == kNone ? 1 : v + 1);
    return p;
}

TEST(VerseKeys, EveryFormOfReferenceBecomesItsSpans) {
    struct Case {
        const char* what;
        Str reference;
        std::vector<VerseSpan> spans;
        const char* osis;  // of the first span
    };
    const Case cases[] = {
        {"a verse", packed(43, 3, 16), {{43, 3, 16, 3, 16}}, "John.3.16"},
        {"a range", packed(46, 13, 4, 7, R), {{46, 13, 4, 13, 7}}, "1Cor.13.4-1Cor.13.7"},
        {"a list of two", packed(45, 5, 1, 8, L), {{45, 5, 1, 5, 1}, {45, 5, 8, 5, 8}}, "Rom.5.1"},
        {"and following", packed(1, 3, 16, kNone, F), {{1, 3, 16, 3, kToEnd}}, "Gen.3.16-Gen.3"},
        {"a whole chapter", packed(19, 23), {{19, 23, 1, 23, kToEnd}}, "Ps.23"},
        {"a chapter and following", packed(19, 148, kNone, kNone, F), {{19, 148, 1, kToEnd, kToEnd}}, "Ps.148-Ps"},
        {"a whole book", packed(8), {{8, 1, 1, kToEnd, kToEnd}}, "Ruth"},
        {"a verse of a one-chapter book", packed(65, kNone, 5), {{65, 1, 5, 1, 5}}, "Jude.1.5"},
        {"a one-chapter book whole", packed(31), {{31, 1, 1, 1, kToEnd}}, "Obad.1"},
        {"the one chapter named", packed(57, 1, 4), {{57, 1, 4, 1, 4}}, "Phlm.1.4"},
        {"a list whose second verse follows on", packed(43, 3, 16, 18, L | F), {{43, 3, 16, 3, 16}, {43, 3, 18, 3, kToEnd}}, "John.3.16"},
    };
    for (const Case& c : cases) {
        const VerseKeys k = verseKeys(c.reference);
        EXPECT_EQ(k.problem, "") << c.what;
        EXPECT_EQ(k.spans, c.spans) << c.what;
        // front() needs a span; the comparison above has already failed if there is none.
        if (!k.spans.empty()) {
            EXPECT_EQ(osisReference(k.spans.front()), c.osis) << c.what;
        }
    }
}

TEST(VerseKeys, WhatNamesNoVersesSaysWhy) {
    struct Case {
        Str reference;
        const char* problem;
    };
    // The byte 5 gives 5 - 1 - 128 = -124: the number is worked out before it is judged, and a
    // string of one byte is still read.
    const Case cases[] = {
        {"", "no reference"},
        {"     ", "no reference"},
        {packed(67, 1, 1), "book number 67 is not a book of the Bible"},
        {Str(1, '\x05'), "book number -124 is not a book of the Bible"},
        {packed(43, 3, 18, 16, R), "the range 18-16 ends before it begins"},
    };
    for (const Case& c : cases) {
        const VerseKeys k = verseKeys(c.reference);
        EXPECT_TRUE(k.spans.empty()) << c.problem;
        EXPECT_EQ(k.problem, c.problem);
    }
}

TEST(VerseKeys, EveryBookHasItsOsisName) {
    EXPECT_STREQ(osisBook(1), "Gen");
    EXPECT_STREQ(osisBook(43), "John");
    EXPECT_STREQ(osisBook(66), "Rev");
    // Numbers just outside 1 to 66 give an empty string, not a null pointer.
    EXPECT_STREQ(osisBook(0), "");
    EXPECT_STREQ(osisBook(67), "");
}

}  // namespace
}  // namespace lume::verses
