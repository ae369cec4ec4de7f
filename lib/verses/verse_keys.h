// The system's scripture references as SWORD addresses them: each packed reference (the
// five bytes of lib/scripture_refs.h) becomes the spans of verses it names, each span a book
// by its OSIS name (the names every SWORD versification knows its books by) with a first and
// a last chapter and verse. What a reference leaves open - the end of a chapter for "and
// following", every chapter of a whole book - is left as kToEnd here and settled against the
// versification of the module that is read (lib/verses/verse_text.h).
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::verses {

inline constexpr int kToEnd = 0;  // the last chapter of the book, the last verse of the chapter

struct VerseSpan {
    int book = 0;                 // canonical number, 1 GENESIS .. 66 REVELATION
    int firstChapter = 1, firstVerse = 1;
    int lastChapter = kToEnd, lastVerse = kToEnd;
    bool operator==(const VerseSpan&) const = default;
};

struct VerseKeys {
    std::vector<VerseSpan> spans;  // in the order the reference names them
    std::string problem;           // why the reference names no verses ("" when it does)
};

// The spans of a packed reference:
//   a verse (JOHN 3:16)              one verse
//   a range (1 COR 13:4-7)           the verses from the first to the second
//   a list of two (ROM 5:1,8)        the two verses, one span each
//   and following (GEN 3:16ff)       the verse to the end of its chapter
//   a chapter (PS 23)                the whole chapter; with "ff", it to the end of the book
//   a book (JUDE, RUTH)              the whole book
// A book of one chapter is stored without one (JUDE 5): its chapter is 1. A book code outside
// the canon, a range that ends before it begins, and an empty reference give no spans and a
// problem.
VerseKeys verseKeys(const Str& packed);

// The OSIS name of a book by its canonical number ("Gen", "1Cor", "Jude"); "" outside 1..66.
const char* osisBook(int book);

// A span as an OSIS reference, for messages and SWORD's own tools: "John.3.16",
// "1Cor.13.4-1Cor.13.7", "Ps.23"; an end left open is written as the chapter or book alone
// ("Gen.3.16-Gen.3", "Jude").
std::string osisReference(const VerseSpan& span);

}  // namespace lume::verses
