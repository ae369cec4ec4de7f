// The verse reader on the King James text SWORD finds on this machine (Debian's sword-text-kjv),
// and without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "lib/block.h"
#include "lib/scripture_tables.h"
#include "lib/source/reference_parser.h"
#include "lib/verses/bible.h"
#include "lib/verses/verse_text.h"
#include "platform/settings.h"
#include "tests/support/headless_platform.h"

namespace lume::verses {
namespace {

constexpr int kNone = 199;

// Builds a reference without the parser, for those it would refuse. Jude verse 26, packed(65,
// kNone, 26), becomes the bytes 194, 1, 27, 1, 1.
Str packed(int book, int chapter = kNone, int first = kNone, int second = kNone, int form = kNone) {
    Str p;
    for (int v : {128 + book, chapter, first, second, form}) p += static_cast<char>(v == kNone ? 1 : v + 1);
    return p;
}

class VerseText : public testing::HeadlessPlatform {
protected:
    // A reference typed as people write them, read by the system's one parser.
    Str typed(const std::string& text) {
        lumebuild::ReferenceParser parser;
        Str p;
        std::string why;
        // A text that does not parse fails the test with the parser's reason, but the test goes on
        // with whatever p holds.
        EXPECT_TRUE(parser.parse(text, p, why)) << text << ": " << why;
        return p;
    }
    static std::vector<int> numbers(const ReferenceText& t) {
        std::vector<int> n;
        // One number for chapter and verse, so a whole passage compares in one line: 1 Corinthians
        // 13:4 is 13004. It works because no chapter has 1000 verses.
        for (const VerseLine& v : t.verses) n.push_back(v.chapter * 1000 + v.verse);
        return n;
    }
    VerseReader reader;  // the settings' Bible, where SWORD looks
};

TEST_F(VerseText, TheKingJamesTextIsFoundWhereSwordLooks) {
    ASSERT_EQ(reader.problem(), "");
    EXPECT_EQ(reader.bibleName(), "engKJV2006eb: King James Version");
}

TEST_F(VerseText, ReferencesAsPeopleWriteThemGiveTheirVerses) {
    struct Case {
        const char* typed;
        std::vector<int> verses;  // chapter * 1000 + verse
        const char* first;        // the text of the first verse
        const char* last;         // of the last
    };
    // A null first or last text means that it is not compared. JUDE 1 and OBAD 1 give one verse
    // each: in a book of one chapter a lone number is the verse. GEN 3:16FF stops at verse 24, the
    // end of the chapter, and ROM 5:1,8 gives two verses and none between them.
    const Case cases[] = {
        {"JOHN 3:16", {3016},
         "\xC2\xB6 For God so loved the world, that he gave his only begotten Son, that whosoever believeth in him "
         "should not perish, but have everlasting life.",
         nullptr},
        {"PS 23", {23001, 23002, 23003, 23004, 23005, 23006}, "The LORD is my shepherd; I shall not want.",
         "Surely goodness and mercy shall follow me all the days of my life: and I will dwell in the house of the "
         "LORD for ever."},
        {"1 COR 13:4-7", {13004, 13005, 13006, 13007}, "Charity suffereth long, and is kind; charity envieth not; "
         "charity vaunteth not itself, is not puffed up,",
         "Beareth all things, believeth all things, hopeth all things, endureth all things."},
        {"JUDE 1", {1001}, "Jude, the servant of Jesus Christ, and brother of James, to them that are sanctified by "
         "God the Father, and preserved in Jesus Christ, and called:", nullptr},
        {"OBAD 1", {1001}, "The vision of Obadiah. Thus saith the Lord GOD concerning Edom; We have heard a rumour "
         "from the LORD, and an ambassador is sent among the heathen, Arise ye, and let us rise up against her in "
         "battle.", nullptr},
        {"GEN 3:16FF", {3016, 3017, 3018, 3019, 3020, 3021, 3022, 3023, 3024},
         "Unto the woman he said, I will greatly multiply thy sorrow and thy conception; in sorrow thou shalt bring "
         "forth children; and thy desire shall be to thy husband, and he shall rule over thee.",
         "So he drove out the man; and he placed at the east of the garden of Eden Cherubims, and a flaming sword "
         "which turned every way, to keep the way of the tree of life."},
        {"ROM 5:1,8", {5001, 5008}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const ReferenceText t = reader.read(typed(c.typed));
        EXPECT_EQ(t.problem, "") << c.typed;
        EXPECT_EQ(numbers(t), c.verses) << c.typed;
        // The comparison above has already failed in this case; front() and back() on an empty
        // list would be undefined.
        if (t.verses.empty()) continue;
        if (c.first) {
            EXPECT_EQ(t.verses.front().text, c.first) << c.typed;
        }
        if (c.last) {
            EXPECT_EQ(t.verses.back().text, c.last) << c.typed;
        }
        for (const VerseLine& v : t.verses) {
            // Plain text: no markup, no Strong's numbers, no note left in.
            EXPECT_EQ(v.text.find_first_of("<>"), std::string::npos) << c.typed << " " << v.verse;
            EXPECT_EQ(v.text.find("strong"), std::string::npos) << c.typed << " " << v.verse;
            // Two spaces in a row would show where markup was taken out and the gap left behind.
            EXPECT_EQ(v.text.find("  "), std::string::npos) << c.typed << " " << v.verse;
        }
    }
}

TEST_F(VerseText, WholeBooksOfOneChapterAndChaptersThatFollowAreReadToTheirEnd) {
    EXPECT_EQ(reader.read(typed("JUDE")).verses.size(), 25u);
    EXPECT_EQ(reader.read(typed("OBADIAH")).verses.size(), 21u);
    const ReferenceText t = reader.read(packed(19, 148, kNone, kNone, 1));  // PSALMS 148ff
    EXPECT_EQ(t.problem, "");
    // Psalms 148, 149 and 150 have 14, 9 and 6 verses: "and following" after a whole chapter runs
    // on to the end of the book, not of the chapter.
    ASSERT_EQ(t.verses.size(), 14u + 9u + 6u);
    EXPECT_EQ(t.verses.back().chapter * 1000 + t.verses.back().verse, 150006);
    EXPECT_TRUE(spansChapters(t));
    // The second argument decides whether the chapter is written before the verse number. A
    // passage that crosses chapters needs it, since verse 6 occurs in each of these psalms.
    EXPECT_EQ(numberedVerse(t.verses.back(), true), "150:6 Let every thing that hath breath praise the LORD. Praise ye the LORD.");
    EXPECT_EQ(numberedVerse(t.verses.back(), false), "6 Let every thing that hath breath praise the LORD. Praise ye the LORD.");
}

TEST_F(VerseText, AReferencePastTheEndOfItsBookIsNamedWithWhatThereIs) {
    // The parser refuses these; a record damaged or written by another program may hold them.
    struct Case {
        Str reference;
        std::size_t verses;
        const char* problem;
    };
    // A range that starts inside the chapter and ends past it gives both verses and a problem: 1
    // Corinthians 13:4-20 yields the 10 verses 4 to 13 and names verse 20. An empty problem
    // therefore has to be checked even when verses came back. The others begin past the end and
    // yield nothing.
    const Case cases[] = {
        {packed(1, 51, 1), 0, "There is no chapter 51 in GENESIS."},
        {packed(65, kNone, 26), 0, "There is no verse 26 in JUDE."},
        {packed(46, 13, 4, 20, 2), 10, "There is no verse 20 in 1 CORINTHIANS 13."},
        {packed(19, 151), 0, "There is no chapter 151 in PSALMS."},
        {packed(43, 3, 40, kNone, 1), 0, "There is no verse 40 in JOHN 3."},
        {packed(90, 1, 1), 0, "The reference names no verses: book number 90 is not a book of the Bible."},
    };
    for (const Case& c : cases) {
        const ReferenceText t = reader.read(c.reference);
        EXPECT_EQ(t.verses.size(), c.verses) << c.problem;
        EXPECT_EQ(t.problem, c.problem);
    }
}

TEST_F(VerseText, TheModuleAgreesWithTheKingJamesVerseCountsAndTheSystemsOwnTable) {
    std::ifstream counts(std::filesystem::path(LUME_SOURCE_DIR) / "data" / "kjv-verse-counts.txt");
    ASSERT_TRUE(counts) << "data/kjv-verse-counts.txt";
    SharedBlock b;
    loadBookTables(b);
    VerseReader counted;
    ASSERT_EQ(counted.problem(), "");
    int books = 0, chapters = 0, verses = 0;
    std::string line;
    while (std::getline(counts, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string number, name, chapterCount, list;
        // A line holds the book's number, its name and its count of chapters, each ended by a bar,
        // and then the verse counts of its chapters with spaces between.
        std::getline(fields, number, '|');
        std::getline(fields, name, '|');
        std::getline(fields, chapterCount, '|');
        std::getline(fields, list);
        const int book = std::stoi(number);
        ++books;
        EXPECT_EQ(name, canonicalBookName(book));
        const Str& table = b.VERSES[static_cast<std::size_t>(book)];
        // Stops the test when the sizes differ, because the loop below indexes the table by
        // chapter.
        ASSERT_EQ(static_cast<int>(table.size()), std::stoi(chapterCount)) << name;
        std::istringstream each(list);
        int c = 0;
        for (int n = 0; each >> n;) {
            ++c;
            ++chapters;
            verses += n;
            // The table holds one byte for each chapter, the first at index 0. Psalm 119 has 176
            // verses, which a signed char would read as -80, hence the cast to unsigned.
            EXPECT_EQ(static_cast<unsigned char>(table[static_cast<std::size_t>(c - 1)]), n) << name << " " << c;
            // The module's versification counts as many, and the text holds the last of them.
            EXPECT_EQ(counted.verses(book, c), n) << name << " " << c;
            const ReferenceText last = counted.read(VerseSpan{book, c, n, c, n});
            EXPECT_EQ(last.problem, "") << name << " " << c;
            EXPECT_EQ(last.verses.size(), 1u) << name << " " << c;
        }
        EXPECT_EQ(c, std::stoi(chapterCount)) << name;
        EXPECT_EQ(counted.chapters(book), c) << name;
        // One chapter past the last must be reported, so the reader does not run on into the next
        // book.
        EXPECT_NE(counted.read(VerseSpan{book, c + 1, 1, c + 1, kToEnd}).problem, "") << name;
    }
    // The totals catch a counts file that is cut short or has no lines, with which the loop above
    // would pass having compared little or nothing.
    EXPECT_EQ(books, 66);
    EXPECT_EQ(chapters, 1189);
    EXPECT_EQ(verses, 31102);
}

TEST_F(VerseText, WithoutTheModuleTheMessageSaysWhatToInstall) {
    const std::filesystem::path empty = std::filesystem::path(::testing::TempDir()) / "lume_no_sword";
    std::filesystem::create_directories(empty);
    struct Case {
        ReaderOptions options;
        const char* problem;
    };
    // The options are the Bible's name, the directory to look in and the library that bridges to
    // SWORD; an empty path leaves the usual one. The two ASV cases differ only in the directory:
    // in the empty one there is no Bible to offer, in the usual place the one that is there is
    // named.
    const Case cases[] = {
        {{"KJV", empty, {}}, "The King James text is not installed: apt-get install sword-text-kjv"},
        {{"kjv", empty, {}}, "The King James text is not installed: apt-get install sword-text-kjv"},
        {{"ASV", empty, {}}, "The Bible text ASV is not installed, nor any other: apt-get install sword-text-kjv"},
        {{"ASV", {}, {}}, "The Bible text ASV is not installed; SWORD has engKJV2006eb (KJV)."},
        {{"KJV", {}, empty / "liblumesword.so"},
         "The verse reader liblumesword.so cannot be loaded: "},
        {{"KJV", {}, LUME_BRIDGE_WITHOUT_SWORD},
         "The SWORD library cannot be loaded (libsword_absent.so.0: cannot open shared object file: No such file or "
         "directory): apt-get install " LUME_SWORD_PACKAGE},
    };
    for (const Case& c : cases) {
        VerseReader r(c.options);
        // Only the beginning is compared, as the message may go on with the loader's own words,
        // which differ between systems.
        EXPECT_EQ(r.problem().substr(0, std::string(c.problem).size()), c.problem);
        // A reader that could not open its text can still be asked: it answers with no verses and
        // its own problem, so a caller need not test the reader first.
        const ReferenceText t = r.read(typed("JOHN 3:16"));
        EXPECT_TRUE(t.verses.empty());
        EXPECT_EQ(t.problem, r.problem());
        EXPECT_EQ(r.bibleName(), "");
    }
}

TEST_F(VerseText, TheBibleIsChosenByTheSettingsAndFoundByNameOrAbbreviation) {
    // With no settings given the real environment decides, so the expected value is read from it
    // too. The cases below pass an environment of their own and do not depend on the machine.
    EXPECT_EQ(chosenBible(nullptr), std::getenv("LUMENBROOK_BIBLE") ? std::getenv("LUMENBROOK_BIBLE") : "KJV");
    const Settings none = Settings::parse("", {}, environmentFrom({}));
    EXPECT_EQ(chosenBible(&none), "KJV");
    const Settings file = Settings::parse("BIBLE=ASV\n", {}, environmentFrom({}));
    EXPECT_EQ(chosenBible(&file), "ASV");
    // With both set, the environment wins over the settings file.
    const Settings both = Settings::parse("BIBLE=ASV\n", {}, environmentFrom({{"LUMENBROOK_BIBLE", "engKJV2006eb"}}));
    EXPECT_EQ(chosenBible(&both), "engKJV2006eb");
    // The full module name and the abbreviation both lead to the module, whatever their case.
    for (const char* name : {"engKJV2006eb", "ENGKJV2006EB", "Kjv"}) {
        VerseReader r({name, {}, {}});
        EXPECT_EQ(r.problem(), "") << name;
        EXPECT_EQ(r.read(typed("JOHN 11:35")).verses.at(0).text, "Jesus wept.") << name;
    }
}

TEST_F(VerseText, OneReaderServesSeveralThreadsAtOnce) {
    const Str ps23 = typed("PS 23"), john = typed("JOHN 3:16");
    // Read before any thread starts, as the measure for what the threads read.
    const ReferenceText want = reader.read(ps23);
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the counts are read only
    // after the joins.
    std::vector<int> right(4, 0);
    VerseReader second;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Threads 0 and 2 share one reader, 1 and 3 the other, so both one reader under two
            // threads and two readers side by side are tried.
            VerseReader& r = i % 2 ? second : reader;
            for (int n = 0; n < 20; ++n) {
                const ReferenceText t = r.read(n % 2 ? john : ps23);
                // Adds 1 when the reading is right: one verse for John on odd rounds, the numbers
                // of Psalm 23 on even ones. Twenty rounds without a mix-up give 20.
                right[static_cast<std::size_t>(i)] += n % 2 ? t.verses.size() == 1 : numbers(t) == numbers(want);
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(right, std::vector<int>(4, 20));
}

}  // namespace
}  // namespace lume::verses
