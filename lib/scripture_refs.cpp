#include "lib/scripture_refs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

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

// The first entry not below the text, or the last one.
// Whether the name part of entry i (as entry() pads it) sorts below the padded text, compared
// in place: the search runs for every reference a build checks.
bool entryBelow(const SharedBlock& b, int i, const Str& padded) {
    const Str& e = b.BOOKAZ[static_cast<std::size_t>(i)];
    for (std::size_t k = 0; k < 15; ++k) {
        const auto c = static_cast<unsigned char>(k < e.size() ? e[k] : ' ');
        const auto t = static_cast<unsigned char>(padded[k]);
        if (c != t) return c < t;
    }
    return false;
}

int firstNotBelow(const SharedBlock& b, const Str& typed) {
    Str padded = typed;
    padded.resize(15, ' ');
    int lo = 1, hi = kBooks;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (entryBelow(b, mid, padded))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The beginning-of-name rule: the first book, in alphabetical order, whose name begins with
// the text (J is JAMES, JO is JOB, 1 C is 1 CHRONICLES).
bool byBeginning(const SharedBlock& b, const Str& typed, Book& book) {
    if (typed.empty() || typed.size() > 15) return false;
    Str e = entry(b, firstNotBelow(b, typed));
    if (e.compare(0, typed.size(), typed) != 0) return false;
    takeEntry(e, typed, book);
    return true;
}

bool byWholeName(const SharedBlock& b, const Str& name, Book& book) {
    for (int i = 1; i <= kBooks; ++i) {
        Str e = entry(b, i);
        Str n = e.substr(0, 15);
        trimRight(n);
        if (n == name) {
            takeEntry(e, name, book);
            return true;
        }
    }
    return false;
}

// The abbreviations and other names of the published style lists (SBL Handbook of Style,
// Chicago Manual of Style) and of common use that are not the beginning of a book's name;
// the ordinal of a numbered book stands apart ("1 KGS", "II KINGS" are KGS and KINGS after
// an ordinal). They are consulted only when no name begins with what was typed.
struct OtherName {
    const char* typed;
    const char* book;
};
constexpr OtherName kOtherNames[] = {
    {"GN", "GENESIS"}, {"LV", "LEVITICUS"}, {"NM", "NUMBERS"}, {"NB", "NUMBERS"}, {"DT", "DEUTERONOMY"},
    {"JSH", "JOSHUA"}, {"JG", "JUDGES"}, {"JDG", "JUDGES"}, {"JDGS", "JUDGES"}, {"JGS", "JUDGES"},
    {"RTH", "RUTH"}, {"SM", "SAMUEL"}, {"SML", "SAMUEL"}, {"KG", "KINGS"}, {"KGS", "KINGS"},
    {"KNGS", "KINGS"}, {"JB", "JOB"}, {"PSS", "PSALMS"},
    {"PSM", "PSALMS"}, {"PSLM", "PSALMS"}, {"PRV", "PROVERBS"}, {"QOH", "ECCLESIASTES"},
    {"QOHELET", "ECCLESIASTES"}, {"QOHELETH", "ECCLESIASTES"}, {"SOS", "SONG OF SOLOMON"},
    {"SNG", "SONG OF SOLOMON"}, {"SONGS", "SONG OF SOLOMON"}, {"SONG OF SONGS", "SONG OF SOLOMON"},
    {"CANT", "SONG OF SOLOMON"}, {"CANTICLES", "SONG OF SOLOMON"}, {"CANTICLE OF CANTICLES", "SONG OF SOLOMON"},
    {"JR", "JEREMIAH"}, {"EZK", "EZEKIEL"}, {"DN", "DANIEL"}, {"JL", "JOEL"}, {"JNH", "JONAH"},
    {"MC", "MICAH"}, {"HB", "HABAKKUK"}, {"HBK", "HABAKKUK"}, {"ZP", "ZEPHANIAH"}, {"HG", "HAGGAI"},
    {"ZC", "ZECHARIAH"}, {"ML", "MALACHI"}, {"MT", "MATTHEW"}, {"MTT", "MATTHEW"}, {"MK", "MARK"},
    {"MR", "MARK"}, {"MRK", "MARK"}, {"LK", "LUKE"}, {"JN", "JOHN"}, {"JHN", "JOHN"},
    {"RM", "ROMANS"}, {"PHP", "PHILIPPIANS"},
    {"PHLP", "PHILIPPIANS"}, {"THS", "THESSALONIANS"}, {"TM", "TIMOTHY"},
    {"PHM", "PHILEMON"}, {"PHLM", "PHILEMON"}, {"JAS", "JAMES"}, {"JM", "JAMES"}, {"PT", "PETER"}, {"JD", "JUDE"}, {"RV", "REVELATION"}, {"REVELATIONS", "REVELATION"},
    {"APOC", "REVELATION"}, {"APOCALYPSE", "REVELATION"},
};

const char* otherNameOf(const Str& typed) {
    for (const OtherName& o : kOtherNames)
        if (typed == o.typed) return o.book;
    return nullptr;
}

bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }

// The book part of a typed reference as people write it: an ordinal of a numbered book
// ("1", "1.", "I", "II", "1ST", "FIRST", ...; a digit may touch the name: "1COR"), then the
// words of the name up to the first that does not begin with a letter. names[i] is the name
// made of the first i + 1 words without their points; restAt[i] is where the rest begins.
struct BookWords {
    int ordinal = 0;
    std::vector<Str> names;
    std::vector<std::size_t> restAt;
};

BookWords bookWords(const Str& text) {
    BookWords out;
    static const std::pair<const char*, int> kOrdinals[] = {
        {"FIRST", 1}, {"SECOND", 2}, {"THIRD", 3}, {"1ST", 1}, {"2ND", 2}, {"3RD", 3},
        {"III", 3},   {"II", 2},     {"I", 1},     {"1", 1},   {"2", 2},   {"3", 3}};
    std::size_t at = 0;
    for (const auto& [word, n] : kOrdinals) {
        const std::size_t len = std::strlen(word);
        if (text.compare(0, len, word) != 0) continue;
        std::size_t p = len;
        bool apart = false;
        if (p < text.size() && text[p] == '.') ++p, apart = true;
        while (p < text.size() && text[p] == ' ') ++p, apart = true;
        const bool digit = len == 1 && word[0] >= '1' && word[0] <= '3';
        if ((apart || digit) && p < text.size() && isLetter(text[p])) {
            out.ordinal = n;
            at = p;
            break;
        }
    }
    Str name;
    std::size_t p = at;
    while (p < text.size() && isLetter(text[p])) {
        std::size_t end = p;
        while (end < text.size() && (isLetter(text[end]) || text[end] == '.')) ++end;
        Str word = text.substr(p, end - p);
        word.erase(std::remove(word.begin(), word.end(), '.'), word.end());
        const bool glued = end < text.size() && text[end] >= '0' && text[end] <= '9';  // JN3:16
        if (!glued && end < text.size() && text[end] != ' ') break;  // not a word of a name
        name += (name.empty() ? "" : " ") + word;
        while (end < text.size() && text[end] == ' ') ++end;
        out.names.push_back(name);
        out.restAt.push_back(end);
        p = end;
        if (glued) break;
    }
    return out;
}

// The book of the longest run of name words that names one by the beginning-of-name rule or
// by another name; rest is the text after that run.
bool bookAsTyped(const SharedBlock& b, const Str& text, Book& book, Str& rest) {
    const BookWords w = bookWords(text);
    const Str ordinal = w.ordinal ? Str(1, static_cast<char>('0' + w.ordinal)) + " " : Str();
    for (std::size_t i = w.names.size(); i-- > 0;) {
        bool found = byBeginning(b, ordinal + w.names[i], book);
        if (!found)
            if (const char* other = otherNameOf(w.names[i])) found = byWholeName(b, ordinal + other, book);
        if (found) {
            rest = text.substr(w.restAt[i]);
            return true;
        }
    }
    return false;
}

// How unlike a book name the typed text is, in half edits: 0 when it is the beginning of the
// name; 1 when its letters come in the name in order, the first one first (HBK, HABAKKUK);
// else twice the fewest edits (a letter wrong, left out, added, or two swapped) that turn it
// into the name or into a beginning of the name, and one more when the first letters differ.
// Blanks and points do not count.
int unlikeness(const Str& typedText, const Str& nameText) {
    auto squeeze = [](const Str& s) {
        Str out;
        for (char c : s)
            if (c != ' ' && c != '.') out += c;
        return out;
    };
    const Str t = squeeze(typedText), n = squeeze(nameText);
    if (t.empty() || n.empty()) return 1000;
    if (n.compare(0, t.size(), t) == 0) return 0;
    // A slip seldom strikes the first letter: a book with another first letter comes after.
    const int otherStart = t[0] == n[0] ? 0 : 1;
    if (t[0] == n[0]) {
        std::size_t k = 0;
        for (char c : n)
            if (k < t.size() && c == t[k]) ++k;
        if (k == t.size()) return 1;
    }
    auto edits = [](const Str& a, const Str& c) {
        const std::size_t la = a.size(), lc = c.size();
        std::vector<std::vector<int>> d(la + 1, std::vector<int>(lc + 1));
        for (std::size_t i = 0; i <= la; ++i) d[i][0] = static_cast<int>(i);
        for (std::size_t j = 0; j <= lc; ++j) d[0][j] = static_cast<int>(j);
        for (std::size_t i = 1; i <= la; ++i)
            for (std::size_t j = 1; j <= lc; ++j) {
                const int cost = a[i - 1] == c[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == c[j - 2] && a[i - 2] == c[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[la][lc];
    };
    int best = edits(t, n);
    const std::size_t from = t.size() > 1 ? t.size() - 1 : 1;
    for (std::size_t len = from; len <= t.size() + 1 && len < n.size(); ++len)
        best = std::min(best, edits(t, n.substr(0, len)));
    return 2 * best + otherStart;
}

// At most this unlike, an offered book is taken to be what was meant, and Yes is offered first.
constexpr int kLikely = 2;

// The entries in the order the question offers them: the likeliest first, ties in
// alphabetical order.
std::vector<int> likeliestFirst(const SharedBlock& b, const Str& typed, std::vector<int>& score) {
    std::vector<int> order(kBooks);
    std::iota(order.begin(), order.end(), 1);
    score.assign(kBooks + 1, 0);
    for (int i = 1; i <= kBooks; ++i) score[static_cast<std::size_t>(i)] = unlikeness(typed, entry(b, i).substr(0, 15));
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return score[static_cast<std::size_t>(x)] < score[static_cast<std::size_t>(y)];
    });
    return order;
}

Lookup lookUpBook(SharedBlock& b, const Str& typed, Book& book) {
    if (byBeginning(b, typed, book)) return Lookup::Found;

    std::vector<int> score;
    const std::vector<int> order = likeliestFirst(b, typed, score);
    std::size_t next = 0;
    for (;;) {
        const int at = order[next];
        Str offered = entry(b, at);
        b.PRCH = typed + " not found.  Do you want " + offered.substr(0, 15) + "?  ";
        b.MENU = 9;
        b.PMAX = 2;
        // The first item is the one Enter takes: Yes only for a book that is likely meant.
        const bool likely = score[static_cast<std::size_t>(at)] <= kLikely;
        b.ITEM[1] = likely ? "Yes" : "No";
        b.ITEM[2] = likely ? "No" : "Yes";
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
        if (b.MANS == "N") next = (next + 1) % order.size();
    }
}

// ---- parse ----

int refuse(SharedBlock& b, int code, Str message, Str& packed) {
    packed.clear();
    X1900(b, message);
    return code;
}

Str invalidBook(const Str& typedBook) { return "Scripture error -- Invalid book: " + typedBook + "."; }

// A typed reference taken apart as the parse reads it: "FF" cut off (form), the text trimmed,
// the book as typed up to the first blank (the blank after a leading book number belongs to
// the name: "1 JOHN") and the rest after it.
struct TypedParts {
    Str text, bookText, rest;
    int form = kNone;
};

TypedParts typedParts(const Str& typed) {
    TypedParts p;
    p.text = typed;
    if (std::size_t ff = p.text.find("FF"); ff != Str::npos) {
        p.form = kFollowing;
        p.text.erase(ff);
    }
    trimRight(p.text);
    const bool numbered = !p.text.empty() && (p.text[0] == '1' || p.text[0] == '2' || p.text[0] == '3');
    const std::size_t cut = p.text.find(' ', numbered ? 2 : 0);
    p.bookText = p.text.substr(0, cut);
    p.rest = cut == Str::npos ? Str() : p.text.substr(cut + 1);
    if (!p.bookText.empty() && p.bookText.back() == '.') p.bookText.pop_back();
    return p;
}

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
    TypedParts parts = typedParts(typed);
    const Str& text = parts.text;
    const Str& bookText = parts.bookText;
    Str& rest = parts.rest;
    int form = parts.form;
    if (blank(bookText)) return refuse(b, 6, "Scripture error -- No book input.", packed);

    // Several references in one: the search looks for one at a time, and the builder takes
    // its "ref = A; B" lines apart before they come here.
    if (text.find(';') != Str::npos) return refuse(b, 5, "Scripture error -- One reference at a time.", packed);

    b.zexit2 = 0;
    b.zesc2 = 0;
    Book book;
    if (!bookAsTyped(b, text, book, rest)) {
        switch (lookUpBook(b, bookText, book)) {
        case Lookup::Refused: return refuse(b, 1, invalidBook(bookText), packed);
        case Lookup::Left: packed = pack(book.code, kNone, kNone, kNone, form); return 0;
        case Lookup::Found: break;
        }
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
            // JUDE 1:5 is JUDE 5: the one chapter may be named.
            if (withColon && chapter != "1")
                return refuse(b, 2, "There is no chapter " + chapter + " in " + book.name + ".", packed);
            if (!withColon) rest = chapter;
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
            // What the packed form cannot hold is refused rather than dropped: a verse of
            // another chapter (5:1, 8:28 or 5:1-8:28) or a third verse (3:16,18,20).
            if (first.find(':') != Str::npos || second.find(':') != Str::npos)
                return refuse(b, 5, "Scripture error -- One chapter per reference.", packed);
            if (second.find_first_of(",-") != Str::npos || first.find('-') != Str::npos)
                return refuse(b, 5, "Scripture error -- A list or range of two verses.", packed);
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

Str likelyMeantBook(const SharedBlock& b, const Str& typed) {
    const TypedParts parts = typedParts(typed);
    Book book;
    Str rest;
    if (blank(parts.bookText) || bookAsTyped(b, parts.text, book, rest) || byBeginning(b, parts.bookText, book)) return "";
    std::vector<int> score;
    const std::vector<int> order = likeliestFirst(b, parts.bookText, score);
    const int first = order.front();
    if (score[static_cast<std::size_t>(first)] > kLikely) return "";
    Str name = entry(b, first).substr(0, 15);
    trimRight(name);
    return name;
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
