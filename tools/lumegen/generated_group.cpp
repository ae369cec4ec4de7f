// The made-up items of a generated File Group and the builder source they are written as.
#include "tools/lumegen/generated_group.h"

#include <algorithm>
#include <random>
#include <sstream>

#include "lib/block.h"
#include "lib/record_formats.h"
#include "lib/scripture_tables.h"
#include "lib/text_helpers.h"

namespace lume::lumegen {
namespace {

// Used both to cut the keys counted for the breaks and as the key-width written to the source; the
// two must agree for the breaks to fall where they were worked out.
constexpr int kK = 17;                 // key width of the group
constexpr int kItemsPerTextFloppy = 1000;
// Keys per INDEX floppy: at least this many, more when the group's keys would need more
// floppies than the programs' index floppy table holds, and never more than one index file
// takes (32763).
constexpr std::size_t kKeysPerIndexFloppy = 28000;
// Ranks above the aimed number of floppies: a very large group gets more floppies rather than a
// fuller one.
constexpr std::size_t kMostKeysPerIndexFloppy = 32000;
constexpr std::size_t kIndexFloppiesAimed = 28;  // of the 30 the table holds: room for the breaks' rounding

// The length of each word list takes part in every pick, so adding or removing an entry changes
// what a given seed generates.
const char* const kThemes[] = {
    "Faith", "Hope", "Love", "Grace", "Mercy", "Peace", "Joy", "Patience", "Kindness", "Goodness",
    "Prayer", "Forgiveness", "Repentance", "Humility", "Pride", "Courage", "Fear", "Trust", "Obedience", "Service",
    "Worship", "Holiness", "Justice", "Truth", "Wisdom", "Witness", "Salvation", "Redemption", "Sacrifice", "Suffering",
    "Temptation", "Victory", "Stewardship", "Generosity", "Gratitude", "Contentment", "Perseverance", "Friendship",
    "Family", "Marriage", "Children", "Work", "Rest", "Death", "Heaven", "Resurrection", "Providence", "Guidance",
    "Scripture", "Church", "Fellowship", "Leadership", "Integrity", "Honesty", "Compassion", "Healing", "Comfort",
    "Loneliness", "Anxiety", "Hospitality", "Zeal", "Discipline", "Growth", "Renewal", "Calling", "Time",
};
const char* const kQualifiers[] = {
    "in trials", "of God", "renewed", "tested", "in small things", "at home", "in the church", "at work",
    "in old age", "in youth", "under pressure", "rewarded", "neglected", "restored", "lost", "found",
    "and doubt", "and fear", "in prayer", "in suffering", "of others", "in the dark", "at dawn", "daily",
    "answered", "unanswered", "misplaced", "costly", "quiet", "hidden", "public", "shared",
};
const char* const kTitleWords[] = {
    "Lamp", "Bridge", "Harvest", "Lighthouse", "Garden", "Letter", "Shepherd", "Well", "Road", "Anchor",
    "Candle", "Door", "River", "Seed", "Stone", "Key", "Mirror", "Window", "Compass", "Bell",
};
const char* const kTitleAdjectives[] = {
    "Borrowed", "Broken", "Hidden", "Unopened", "Last", "Old", "Quiet", "Faithful", "Forgotten", "Narrow",
    "Open", "Empty", "Second", "Small", "Long", "Golden",
};
const char* const kSentences[] = {
    "An old man walking home late one evening stopped to rest",
    "by the side of the road, where a boy sat mending a net.",
    "They spoke of the weather, of the harvest, of nothing much;",
    "and yet the boy remembered that evening all his life.",
    "Years later he wrote that he had learned more in that hour",
    "than in all the books his teachers had set before him.",
    "The lesson was plain enough: the small thing done well",
    "outlasts the great thing done for show.",
    "A woman kept a lamp burning in her window every night",
    "for a son who had gone away and sent no word for years.",
    "Her neighbours thought her foolish, and said so.",
    "When he came home at last it was the lamp he saw first.",
    "Most of what matters is like that: unseen, unremarked,",
    "faithful in the dark, and known only when it is needed.",
    "The builders of the old cathedrals never saw the spires;",
    "they laid their stones for people they would never meet.",
    "There is a kind of courage that makes no noise at all.",
    "It gets up in the morning and does the next right thing.",
    "We rarely see the harvest of the seed we sow.",
    "That is no reason to stop sowing.",
};

// Reduces the generator's output by a plain remainder. The C++ standard fixes the sequence of
// mt19937 but not the results of its distributions, so a seed gives the same numbers with any
// standard library.
struct Rng {
    std::mt19937 g;
    explicit Rng(unsigned seed) : g(seed) {}
    // n must be at least 1, as 0 would divide by zero; the result is 0 to n - 1.
    int below(int n) { return static_cast<int>(g() % static_cast<unsigned>(n)); }
};

template <std::size_t N>
const char* pick(Rng& r, const char* const (&list)[N]) {
    return list[r.below(static_cast<int>(N))];
}

// Changes a to z alone and leaves other bytes as they are, whatever the locale.
Str upper(Str s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A subject from the pool: a theme, on its own or with a qualifier.
Str subject(Rng& r) {
    Str s = pick(r, kThemes);
    // Two draws in three add a qualifier, as in "Faith, in trials".
    if (r.below(3) != 0) s += Str(", ") + pick(r, kQualifiers);
    return s;
}

struct Reference {
    Str text;
    int book = 0;
};

// A reference the verse tables accept: a verse, or a short range, of a real chapter.
Reference reference(Rng& r, const lume::SharedBlock& b) {
    const int book = 1 + r.below(66);
    // One byte for each chapter, holding its number of verses; the length of the string is the
    // number of chapters.
    const Str& chapters = b.VERSES[static_cast<std::size_t>(book)];
    const Str name = lume::TrimRight(b.BOOKNM[static_cast<std::size_t>(book)]);
    const int chapter = 1 + r.below(static_cast<int>(chapters.size()));
    // Read as unsigned because a count can pass 127: Psalm 119 has 176 verses, which a signed char
    // would turn negative.
    const int verses = static_cast<unsigned char>(chapters[static_cast<std::size_t>(chapter - 1)]);
    const int verse = 1 + r.below(verses);
    Str text = name + " ";
    // A book of one chapter is cited by verse alone, without chapter and colon.
    if (chapters.size() > 1) text += std::to_string(chapter) + ":";
    text += std::to_string(verse);
    // The end lies after the first verse and within the chapter: verse 10 of 12 gives 11 + 0 or 11
    // + 1. Testing verse < verses first keeps below() from being called with 0.
    if (verse < verses && r.below(3) == 0) text += "-" + std::to_string(verse + 1 + r.below(verses - verse));
    return {text, book};
}

struct Item {
    Str title, subject;
    std::vector<Str> also;
    std::vector<Reference> refs;
    std::vector<Str> lines;
};

// Item i (from 0), made from the next numbers of r.
Item makeItem(Rng& r, const lume::SharedBlock& b, long i) {
    // Each draw moves the generator on, so one more or one fewer anywhere in here changes all
    // items that follow. Nothing but r, the tables and i may decide the outcome, or the two passes
    // of writeGeneratedGroupSource would disagree.
    Item it;
    // The number in brackets keeps titles apart when the same words are picked again: item 0 ends
    // in "(1)".
    it.title = "The " + Str(pick(r, kTitleAdjectives)) + " " + pick(r, kTitleWords) + " (" + std::to_string(i + 1) + ")";
    it.subject = subject(r);
    // Starts with the main subject, so an alternate that repeats it, or an earlier alternate, is
    // dropped. A dropped one is not drawn again, so the item may have fewer than the 0 to 2 asked
    // for.
    std::vector<Str> caps = {upper(it.subject)};
    for (int a = r.below(3); a > 0; --a) {
        Str s = subject(r);
        if (std::find(caps.begin(), caps.end(), upper(s)) != caps.end()) continue;
        caps.push_back(upper(s));
        it.also.push_back(s);
    }
    std::vector<Str> texts;
    // One to three draws, less the repeats. The first is never a repeat, so an item has at least
    // one reference.
    for (int n = 1 + r.below(3); n > 0; --n) {
        Reference ref = reference(r, b);
        if (std::find(texts.begin(), texts.end(), ref.text) != texts.end()) continue;
        texts.push_back(ref.text);
        it.refs.push_back(ref);
    }
    const int lines = 4 + r.below(21);
    // Every fifth line is blank, to part the paragraphs.
    for (int n = 0; n < lines; ++n) it.lines.push_back(n % 5 == 4 ? Str() : Str(pick(r, kSentences)));
    // With a count such as 10 the last line, n = 9, would be blank; a sentence takes its place, so
    // the text does not end in an empty line.
    if (it.lines.back().empty()) it.lines.back() = pick(r, kSentences);
    return it;
}

}  // namespace

// Returns the whole source as one string; the stream form below avoids holding it for large
// groups.
std::string generatedGroupSource(long items, unsigned long seed) {
    std::ostringstream out;
    writeGeneratedGroupSource(out, items, seed);
    return out.str();
}

void writeGeneratedGroupSource(std::ostream& out, long items, unsigned long seed) {
    SharedBlock b;
    loadBookTables(b);
    // The index breaks, written before the items, depend on every item's keys: a first pass
    // makes the items for their keys alone, the second makes them again from the same seed
    // and writes each, so that no more than one item is held (a source of 200,000 items is
    // some 160 MB).
    std::vector<Str> subjectKeys;
    // Indexed by book number 1 to 66; element 0 stays unused.
    std::vector<int> booksUsed(67, 0);
    {
        // This generator ends with the block, and the writing pass starts its own from the same
        // seed.
        Rng r(static_cast<unsigned>(seed));
        for (long i = 0; i < items; ++i) {
            const Item it = makeItem(r, b, i);
            // One key for each subject and alternate, repeats among items included, since the
            // floppies are filled by number of keys and not by number of different ones.
            subjectKeys.push_back(subjectKeyText(upper(it.subject), kK));
            for (const Str& a : it.also) subjectKeys.push_back(subjectKeyText(upper(a), kK));
            for (const Reference& ref : it.refs) ++booksUsed[static_cast<std::size_t>(ref.book)];
        }
    }

    // Index breaks: subject keys in byte order, then the references in canonical book order.
    std::sort(subjectKeys.begin(), subjectKeys.end());
    std::vector<Str> subjectBreaks, referenceBreaks;
    std::size_t keys = subjectKeys.size();
    for (int book = 1; book <= 66; ++book) keys += static_cast<std::size_t>(booksUsed[static_cast<std::size_t>(book)]);
    // Up to 784,000 keys the floor of 28,000 holds. 840,000 keys give (840,000 + 27) / 28 = 30,000
    // a floppy, and 1,000,000 would give 35,715, which is cut to 32,000.
    const std::size_t perFloppy =
        std::min(kMostKeysPerIndexFloppy, std::max(kKeysPerIndexFloppy, (keys + kIndexFloppiesAimed - 1) / kIndexFloppiesAimed));
    std::size_t onFloppy = 0;
    for (std::size_t i = 0; i < subjectKeys.size(); ++i) {
        // A break falls only where the key changes, so equal keys stay on one floppy even if that
        // takes it past perFloppy. i is at least 1 here, because onFloppy is still 0 at the first
        // key.
        if (onFloppy >= perFloppy && subjectKeys[i] != subjectKeys[i - 1]) {
            // The break names the first key of the new floppy, without its trailing blanks.
            subjectBreaks.push_back(TrimRight(subjectKeys[i]));
            onFloppy = 0;
        }
        ++onFloppy;
    }
    // The count carries on from the subjects, so references may share the last subject floppy. A
    // book is never split: with 27,000 keys on the floppy, a limit of 28,000 and 1,500 references
    // in the next book, the break comes before that book and the count restarts with its 1,500.
    for (int book = 1; book <= 66; ++book) {
        const auto n = static_cast<std::size_t>(booksUsed[static_cast<std::size_t>(book)]);
        // The test for onFloppy > 0 prevents a break on a floppy that is still empty when one book
        // alone is over the limit.
        if (onFloppy + n > perFloppy && onFloppy > 0) {
            referenceBreaks.push_back(TrimRight(b.BOOKNM[static_cast<std::size_t>(book)]));
            onFloppy = 0;
        }
        onFloppy += n;
    }

    // The opening line records the item count and seed from which the source can be generated
    // again.
    out << "# A generated File Group of " << items << " items (lumegen --items " << items << " --seed " << seed
        << ").\n\n[group]\nabbreviation          = GEN\nname                  = GENERATED\nkey-width             = "
        << kK << "\ntext-width            = 60\next-width             = 40\nitems-per-text-floppy = " << kItemsPerTextFloppy
        << "\ntext-capacity         = 2000000000\nindex-capacity        = 2000000000\n";
    for (const Str& s : subjectBreaks) out << "index-break           = " << s << "\n";
    for (const Str& s : referenceBreaks) out << "index-break-reference = " << s << "\n";
    // The same seed with the same cast, and makeItem called in the same order, so these are the
    // items whose keys set the breaks above.
    Rng r(static_cast<unsigned>(seed));
    for (long i = 0; i < items; ++i) {
        const Item it = makeItem(r, b, i);
        // Subjects are written in mixed case; capitals were used only for the keys.
        out << "\n[item]\ntitle   = " << it.title << "\nsubject = " << it.subject << "\n";
        for (const Str& a : it.also) out << "also    = " << a << "\n";
        for (const Reference& ref : it.refs) out << "ref     = " << ref.text << "\n";
        out << "[text]\n";
        for (const Str& l : it.lines) out << l << "\n";
        out << "[end]\n";
    }
}

}  // namespace lume::lumegen
