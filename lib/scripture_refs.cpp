#include "lib/scripture_refs.h"

#include <cstddef>
#include <string>

#include "lib/cursor.h"
#include "lib/menubar.h"
#include "lib/messages.h"
#include "lib/verse_check.h"
#include "platform/files/numbers.h"

namespace lume {
namespace {

constexpr int kNone = 199;
constexpr int kBookCodeBase = 128;
constexpr int kBooks = 66;
constexpr int kSongOfSolomon = kBookCodeBase + 22;
constexpr int kPhilippians = kBookCodeBase + 50;
constexpr int kFollowing = 1, kRange = 2, kList = 4;
// A stored byte is the value plus one, so nothing above this survives the packing.
constexpr long long kLargestStorable = 254;

// Obadiah, Philemon, 2 John, 3 John, Jude: the number typed after them is the verse.
bool oneChapterBook(int code) {
    switch (code - kBookCodeBase) {
    case 31: case 57: case 63: case 64: case 65: return true;
    default: return false;
    }
}

bool blank(const Str& s) { return s.find_first_not_of(' ') == Str::npos; }

void trimRight(Str& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

void show(SharedBlock& b, int pos, const Str& text, const char* code) {
    b.z = text;
    b.z0 = static_cast<Int>(pos);
    b.z2 = code;
    CURSOR(b);
}

long long wholeNumber(const Str& text) { return roundToInteger(numberFromText(text)); }

char stored(long long value) { return static_cast<char>(value == kNone ? 1 : value + 1); }

Str pack(int book, long long chapter, long long first, long long second, int form) {
    Str p;
    p += stored(book);
    p += stored(chapter);
    p += stored(first);
    p += stored(second);
    p += stored(form);
    return p;
}

struct Reference {
    int book, chapter, first, second, form;
};

// A short reference reads as if padded with "none"; 0 never occurs in a stored byte and is
// taken as none too.
Reference unpack(const Str& packed) {
    int v[5];
    for (std::size_t i = 0; i < 5; ++i) {
        int byte = i < packed.size() ? static_cast<unsigned char>(packed[i]) : 1;
        v[i] = byte <= 1 ? kNone : byte - 1;
    }
    return {v[0], v[1], v[2], v[3], v[4]};
}

// ---- book lookup ----

enum class Lookup { Found, Refused, Left };

struct Book {
    int code = 0;
    Str name;
};

// An entry as 15 characters of name and the code byte, whatever the table holds; a table
// that was never built gives blank entries, which the check refuses as no book.
Str entry(const SharedBlock& b, int i) {
    Str e = b.BOOKAZ[static_cast<std::size_t>(i)];
    e.resize(16, ' ');
    return e;
}

Lookup takeEntry(const Str& e, const Str& typed, Book& book) {
    book.name = e.substr(0, 15);
    trimRight(book.name);
    book.code = static_cast<unsigned char>(e[15]);
    // PHIL is a prefix of PHILEMON, which sorts first, but readers mean Philippians by it.
    if (typed == "PHIL") {
        book.name = "PHILIPPIANS";
        book.code = kPhilippians;
    }
    return Lookup::Found;
}

Lookup lookUpBook(SharedBlock& b, const Str& typed, Book& book) {
    Str padded = typed;
    padded.resize(15, ' ');
    int lo = 1, hi = kBooks;  // the first entry not below the text, or the last one
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (entry(b, mid).compare(0, 15, padded) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    int at = lo;
    if (entry(b, at).compare(0, typed.size(), typed) == 0) return takeEntry(entry(b, at), typed, book);

    for (;;) {
        Str offered = entry(b, at);
        b.PRCH = typed + " not found.  Do you want " + offered.substr(0, 15) + "?  ";
        b.MENU = 9;
        b.PMAX = 2;
        b.ITEM[1] = "Yes";
        b.ITEM[2] = "No";
        // Whatever the last menu described would otherwise stand under the question.
        b.DESCR[1] = "";
        b.DESCR[2] = "";
        X2650(b);
        X2600(b);
        show(b, 2401, "", "0030000F");

        if (b.zesc2 == 1) {
            book.code = kBookCodeBase;
            book.name = "";
            return Lookup::Refused;
        }
        if (b.zexit2 == 3 || b.zexit2 == 4) continue;
        if (b.zexit2 == 1 || b.zexit2 == 2 || b.zexit2 == 5) {
            book.name = offered.substr(0, 15);
            trimRight(book.name);
            book.code = static_cast<unsigned char>(offered[15]);
            return Lookup::Left;
        }
        if (b.MANS == "Y") return takeEntry(offered, typed, book);
        if (b.MANS == "N") at = at == kBooks ? 1 : at + 1;
    }
}

// ---- parse ----

int refuse(SharedBlock& b, int code, Str message, Str& packed) {
    packed.clear();
    X1900(b, message);
    return code;
}

Str invalidBook(const Str& typedBook) { return "Scripture error -- Invalid book: " + typedBook + "."; }

Str noVerse(const Str& verse, const Book& book, const Str& chapter) {
    // A book of one chapter is named without one, as it is shown.
    if (oneChapterBook(book.code)) return "There is no verse " + verse + " in " + book.name + ".";
    return "There is no verse " + verse + " in " + book.name + " " + chapter + ".";
}

}  // namespace

int parseReference(SharedBlock& b, const Str& typed, Str& packed) {
    if (blank(typed)) {
        packed = typed;
        return 0;
    }
    Str chapter = "199", first = "199", second = "199";
    int form = kNone;

    Str text = typed;
    if (std::size_t ff = text.find("FF"); ff != Str::npos) {
        form = kFollowing;
        text.erase(ff);
    }
    trimRight(text);

    // "1 JOHN": the blank after a leading book number belongs to the name.
    bool numbered = !text.empty() && (text[0] == '1' || text[0] == '2' || text[0] == '3');
    std::size_t cut = text.find(' ', numbered ? 2 : 0);
    Str bookText = text.substr(0, cut);
    Str rest = cut == Str::npos ? Str() : text.substr(cut + 1);
    if (!bookText.empty() && bookText.back() == '.') bookText.pop_back();
    if (blank(bookText)) return refuse(b, 6, "Scripture error -- No book input.", packed);

    b.zexit2 = 0;
    b.zesc2 = 0;
    Book book;
    switch (lookUpBook(b, bookText, book)) {
    case Lookup::Refused: return refuse(b, 1, invalidBook(bookText), packed);
    case Lookup::Left: packed = pack(book.code, kNone, kNone, kNone, form); return 0;
    case Lookup::Found: break;
    }

    if (!rest.empty()) {
        std::size_t colon = rest.find(':');
        bool withColon = colon != Str::npos;
        if (withColon) {
            chapter = rest.substr(0, colon);
            rest.erase(0, colon + 1);
        } else {
            chapter = rest;
            rest.clear();
        }

        bool withVerse = false;
        if (oneChapterBook(book.code)) {
            if (withColon) return refuse(b, 2, "There is no chapter " + chapter + " in " + book.name + ".", packed);
            rest = chapter;
            chapter = "199";
            withVerse = true;
        } else if (withColon) {
            // The book text held only SONG: "OF SOLOMON 2" is left of the colon.
            if (book.code == kSongOfSolomon) {
                if (std::size_t last = chapter.rfind(' '); last != Str::npos) chapter.erase(0, last + 1);
            }
            withVerse = true;
        }

        if (withVerse) {
            std::size_t split = rest.find(',');
            if (split != Str::npos)
                form = kList;
            else if ((split = rest.find('-')) != Str::npos)
                form = kRange;
            if (split == Str::npos) {
                first = rest;
            } else {
                first = rest.substr(0, split);
                second = rest.substr(split + 1);
            }
        }
    }

    Int code = static_cast<Int>(book.code);
    Int result = 0;
    Str c = chapter, a = first, z = second;
    X1950(b, code, a, z, c, result);
    switch (result) {
    case 0: break;
    case 1: return refuse(b, 1, invalidBook(bookText), packed);
    case 2: return refuse(b, 2, "There is no chapter " + chapter + " in " + book.name + ".", packed);
    case 3: return refuse(b, 3, noVerse(first, book, chapter), packed);
    case 4: return refuse(b, 4, noVerse(second, book, chapter), packed);
    case 7: return refuse(b, 7, "Upper verse not greater than lower.", packed);
    default: return refuse(b, 5, "Scripture error -- Bad syntax.", packed);
    }

    long long chapterNo = wholeNumber(chapter), firstNo = wholeNumber(first), secondNo = wholeNumber(second);
    // The check stops at a part given as 199 and never looks at the verses of a book of one
    // chapter, so a verse can pass it that no byte can hold.
    if (chapterNo > kLargestStorable)
        return refuse(b, 2, "There is no chapter " + chapter + " in " + book.name + ".", packed);
    if (firstNo > kLargestStorable) return refuse(b, 3, noVerse(first, book, chapter), packed);
    if (secondNo > kLargestStorable) return refuse(b, 4, noVerse(second, book, chapter), packed);

    packed = pack(book.code, chapterNo, firstNo, secondNo, form);
    return 0;
}

Str decodeReference(SharedBlock& b, const Str& packed) {
    if (blank(packed)) return packed;
    Reference r = unpack(packed);

    int number = r.book - kBookCodeBase;
    if (number < 1 || number > kBooks) {
        show(b, 473, "Message ", "023000002");
        Str message = "Illegal book number (" + std::to_string(number) + ").  Contact BRV.";
        X1900(b, message);
        show(b, 473, "Add     ", "023");
        return "";
    }

    Str out = b.BOOKNM[static_cast<std::size_t>(number)] + " ";
    if (r.chapter != kNone) out += std::to_string(r.chapter);
    int form = r.form == kNone ? 0 : r.form;
    int following = form;
    if (r.first != kNone) {
        if (!oneChapterBook(r.book)) out += ":";
        out += std::to_string(r.first);
        Str separator;
        if (form & kList) separator = ",";
        following = form & ~kList;
        if (following & kRange) separator = "-";
        following &= ~kRange;
        if (r.second != kNone) out += separator + std::to_string(r.second);
    }
    if (following != 0) out += "ff";
    return out;
}

bool matchReference(const Str& query, const Str& record) {
    if (query.empty() || record.empty()) return false;
    Reference q = unpack(query), r = unpack(record);
    if (oneChapterBook(q.book)) q.chapter = 1;
    if (oneChapterBook(r.book)) r.chapter = 1;

    if (q.book != r.book) return false;
    if (q.chapter == kNone) return true;
    if (q.chapter != r.chapter) return false;  // so a whole-book record matches only a whole-book query
    if (q.first == kNone || r.first == kNone) return true;

    const int qa = q.first, qz = q.second, ra = r.first, rz = r.second;
    const bool range = r.form == kRange, following = r.form == kFollowing;
    auto within = [](int lo, int x, int hi) { return lo <= x && x <= hi; };

    switch (q.form) {
    case kRange:
        // A record range around the whole query range, with neither end inside it, does
        // not count.
        if (within(qa, ra, qz) || within(qa, rz, qz)) return true;
        return !range && following && ra <= qz;
    case kList:
        return qa == ra || qa == rz || qz == ra || qz == rz || (range && within(ra, qa, rz)) ||
               (range && qz != kNone && within(ra, qz, rz)) || (following && ra <= qz);
    case kFollowing:
        return ra >= qa || (rz != kNone && rz >= qa) || (following && ra <= qa);
    default:
        return ra == qa || rz == qa || (range && within(ra, qa, rz)) || (following && ra <= qa);
    }
}

}  // namespace lume
