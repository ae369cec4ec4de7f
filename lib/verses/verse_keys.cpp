/*
 * Decodes a packed reference into chapter and verse spans, and writes a span back as OSIS text.
 * verseKeys reads the five bytes through part, rejects a blank reference or unknown book, then
 * lets the form bits choose which spans to push. It fills either the spans or the problem, and
 * leaves open ends as kToEnd because no versification is known here. osisReference works on a
 * finished span and needs nothing from the packed bytes.
 */
#include "lib/verses/verse_keys.h"

#include <array>
#include <cstddef>

namespace lume::verses {
namespace {

constexpr int kNone = 199;
constexpr int kBookCodeBase = 128;
// Bits of the fifth part, which can be set together. verseKeys tests list before range before
// following.
constexpr int kFollowing = 1, kRange = 2, kList = 4;

constexpr std::array<const char*, 66> kOsis = {
    "Gen",   "Exod",  "Lev",    "Num",    "Deut",  "Josh",   "Judg",  "Ruth",  "1Sam", "2Sam", "1Kgs",
    "2Kgs",  "1Chr",  "2Chr",   "Ezra",   "Neh",   "Esth",   "Job",   "Ps",    "Prov", "Eccl", "Song",
    "Isa",   "Jer",   "Lam",    "Ezek",   "Dan",   "Hos",    "Joel",  "Amos",  "Obad", "Jonah", "Mic",
    "Nah",   "Hab",   "Zeph",   "Hag",    "Zech",  "Mal",    "Matt",  "Mark",  "Luke", "John", "Acts",
    "Rom",   "1Cor",  "2Cor",   "Gal",    "Eph",   "Phil",   "Col",   "1Thess", "2Thess", "1Tim", "2Tim",
    "Titus", "Phlm",  "Heb",    "Jas",    "1Pet",  "2Pet",   "1John", "2John", "3John", "Jude", "Rev",
};

// Obadiah, Philemon, 2 John, 3 John, Jude.
bool oneChapterBook(int book) { return book == 31 || book == 57 || book == 63 || book == 64 || book == 65; }

// A stored byte is the value plus one, and 1 (or a byte missing) stands for none.
int part(const Str& packed, std::size_t i) {
    // Read as unsigned because book codes lie above 127 and would be negative in a signed char.
    const int byte = i < packed.size() ? static_cast<unsigned char>(packed[i]) : 1;
    return byte <= 1 ? kNone : byte - 1;
}

}  // namespace

const char* osisBook(int book) {
    if (book < 1 || book > static_cast<int>(kOsis.size())) return "";
    return kOsis[static_cast<std::size_t>(book - 1)];
}

VerseKeys verseKeys(const Str& packed) {
    VerseKeys out;
    if (packed.find_first_not_of(' ') == Str::npos) {
        out.problem = "no reference";
        return out;
    }
    // Code 171 gives book 43, John. A missing book byte gives 199 - 128 = 71, which the range
    // check below turns away.
    const int book = part(packed, 0) - kBookCodeBase;
    int chapter = part(packed, 1);
    const int first = part(packed, 2), second = part(packed, 3);
    // 199 has all three form bits set, so an absent form must become 0 or it would read as list,
    // range and following at once.
    const int form = part(packed, 4) == kNone ? 0 : part(packed, 4);
    if (book < 1 || book > 66) {
        out.problem = "book number " + std::to_string(book) + " is not a book of the Bible";
        return out;
    }
    if (oneChapterBook(book) && chapter == kNone) chapter = 1;

    VerseSpan whole{book, 1, 1, kToEnd, kToEnd};
    if (chapter == kNone) {
        out.spans.push_back(whole);
        return out;
    }
    if (first == kNone) {
        // A book of one chapter named alone is the whole book, which is its chapter.
        whole.firstChapter = chapter;
        // The last verse stays open in both cases: PS 23 runs from 23:1 to the end of 23, PS 23ff
        // to the end of the book.
        whole.lastChapter = (form & kFollowing) ? kToEnd : chapter;
        out.spans.push_back(whole);
        return out;
    }
    auto verse = [&](int from, int to) { out.spans.push_back({book, chapter, from, chapter, to}); };
    // List or range without a second verse falls through to the single-verse forms. The two verses
    // of a list may stand in any order, and ROM 5:1,8ff gives 5:1 and then 5:8 to the chapter's
    // end.
    if ((form & kList) && second != kNone) {
        verse(first, first);
        verse(second, (form & kFollowing) ? kToEnd : second);
    } else if ((form & kRange) && second != kNone) {
        // Equal ends pass and give a span of one verse.
        if (second < first) {
            out.problem = "the range " + std::to_string(first) + "-" + std::to_string(second) + " ends before it begins";
            return out;
        }
        verse(first, second);
    } else if (form & kFollowing) {
        verse(first, kToEnd);
    } else {
        verse(first, first);
    }
    return out;
}

std::string osisReference(const VerseSpan& s) {
    const std::string b = osisBook(s.book);
    auto point = [&](int chapter, int verse) {
        std::string p = b;
        if (chapter != kToEnd) p += "." + std::to_string(chapter);
        if (chapter != kToEnd && verse != kToEnd) p += "." + std::to_string(verse);
        return p;
    };
    const bool wholeChapters = s.firstVerse == 1 && s.lastVerse == kToEnd;
    if (wholeChapters && s.firstChapter == 1 && s.lastChapter == kToEnd) return b;
    if (wholeChapters && s.firstChapter == s.lastChapter) return point(s.firstChapter, kToEnd);
    if (s.firstChapter == s.lastChapter && s.firstVerse == s.lastVerse) return point(s.firstChapter, s.firstVerse);
    // Ends are written separately, so PS 23ff becomes "Ps.23-Ps": an open last chapter drops its
    // verse too.
    const std::string from = wholeChapters ? point(s.firstChapter, kToEnd) : point(s.firstChapter, s.firstVerse);
    return from + "-" + point(s.lastChapter, s.lastVerse);
}

}  // namespace lume::verses
