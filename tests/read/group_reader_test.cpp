// The read core on its own: a group reader with its own files, the index walk over a subject
// prefix, a reference range, a text word and New mode, checked against the items of the sample
// library read whole; the floppy grouping order over an index made in memory; damaged and
// crafted indexes; and readers on two threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>

#include "cli/commands.h"
#include "lib/words/named_items.h"
#include "lib/lowlevel.h"
#include "lib/read/group_reader.h"
#include "lib/read/group_search.h"
#include "lib/read/index_walk.h"
#include "lib/read/typed_criteria.h"
#include "lib/scripture_refs.h"
#include "lib/text_helpers.h"
#include "lib/words/group_files_open.h"
#include "platform/files/numbers.h"
#include "tests/files/files_test_util.h"
#include "tests/search/search_fixture.h"
#include "tests/support/sample_library.h"

namespace lume {
namespace {

using words::ItemId;

// One search as a test writes it. An empty field sets no condition. The word is given in capitals,
// because expected() turns the item's text into capitals but not the word.
struct Query {
    std::string subject, reference, word;
    bool newMode = false;
};

// Builds the sample library in the home directory, opens group XR for reading and reads its items
// whole. The tests search through a GroupReader and compare the result with a plain count over
// those items.
class GroupReaderTest : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        ASSERT_EQ(testing::buildSampleLore(homePath()), "");
        ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
        std::vector<Str> notices;
        items = words::groupItems(cb, notices);
        ASSERT_TRUE(notices.empty());
        // A library with few items would let the comparisons pass on almost nothing.
        ASSERT_GT(items.size(), 20u);
    }
    // The group's files are closed first, while the base fixture they were opened under is still
    // up.
    void TearDown() override {
        words::closeGroupFiles(cb);
        SearchTest::TearDown();
    }

    read::SearchCriteria criteria(const Query& q) {
        read::SearchCriteria c;
        c.subject = q.subject;
        c.word = q.word;
        c.newMode = q.newMode;
        std::string message;
        // An empty reference stays empty in the criteria, where it means no condition. A typed one
        // is parsed into the packed form that matchReference and the search take.
        if (!q.reference.empty()) {
            EXPECT_TRUE(read::parseTypedReference(q.reference, c.reference, message)) << message;
        }
        return c;
    }

    // Gives the ids in the order of the hits and keeps repeats, since an item found under two of
    // its subjects is two hits.
    std::vector<ItemId> found(read::GroupReader& reader, const Query& q) {
        const words::SearchResult r = read::searchGroup(reader, criteria(q));
        EXPECT_EQ(r.problem, "");
        EXPECT_TRUE(r.notices.empty());
        std::vector<ItemId> ids;
        for (const auto& h : r.hits) ids.push_back(h.id);
        return ids;
    }

    // What the criteria find, told from the items read whole: one hit for each subject key
    // (main or alternate) that begins with the subject, or for each reference of the book the
    // criterion accepts; only items whose text holds the word; each item once in New mode.
    std::vector<ItemId> expected(const Query& q) {
        const read::SearchCriteria c = criteria(q);
        const int width = cb.RB15;
        std::vector<ItemId> out;
        for (const words::Item& it : items) {
            // The number of hits this item should give. With L as the subject, an item with main
            // subject LOVE and an alternate LOYALTY counts 2, and its id goes into the list twice.
            int n = 0;
            if (!c.subject.empty()) {
                std::vector<Str> subjects = it.alternates;
                subjects.push_back(it.subject);
                for (const Str& one : subjects)
                    if (subjectKeyText(one, width).compare(0, c.subject.size(), c.subject) == 0) ++n;
                // Beside a subject the reference is just a filter: one match leaves the count of
                // subjects as it is, and none sets it to 0.
                if (n > 0 && !c.reference.empty()) {
                    const bool any = std::any_of(it.references.begin(), it.references.end(),
                                                 [&](const Str& r) { return matchReference(c.reference, r); });
                    if (!any) n = 0;
                }
            } else {
                // Without a subject the hits are counted by reference. The first character must
                // agree as well, which keeps the count to the book the criterion names. A query
                // needs a subject or a reference to get a meaningful count here.
                for (const Str& r : it.references)
                    if (r[0] == c.reference[0] && matchReference(c.reference, r)) ++n;
            }
            // Title and lines are joined with a line feed between them, so a word is not found
            // across the end of one line and the start of the next.
            if (!c.word.empty()) {
                Str text = it.title;
                for (const Str& l : it.lines) text += "\n" + l;
                UPS(text);
                if (text.find(c.word) == Str::npos) n = 0;
            }
            // New mode lowers 2 or more to 1 and leaves 0 alone. It comes after the filters, which
            // may already have set the count to 0.
            if (c.newMode) n = std::min(n, 1);
            for (int i = 0; i < n; ++i) out.push_back(it.id);
        }
        return out;
    }

    // The block the group is opened in. The readers are made from it, so the files must stay open
    // in it as long as a reader is in use.
    SharedBlock cb;
    std::vector<words::Item> items;
    // The packed references of kQueries, at the same positions. They are filled before the threads
    // start and only read afterwards.
    std::vector<Str> criteriaRefs;
};

// Each query has a subject or a reference, since a word alone starts no search. New queries should
// keep to that.
const std::vector<Query> kQueries = {
    {"L", "", ""},
    {"LOVE", "", ""},
    {"HONESTY", "", ""},
    {"PATIENCE ", "", ""},  // a final blank is part of the prefix
    {"ZZZ", "", ""},
    {"", "JOHN", ""},       // a whole book
    {"", "LUKE 16", ""},    // a whole chapter
    {"", "LUKE 16:10", ""},
    {"", "COL 3:23-24", ""},
    {"", "MATT 5:3FF", ""},
    {"", "PROV 11:3,5", ""},
    {"S", "LUKE", ""},      // a subject with a reference filter
    {"", "JOHN", "THE"},
    {"S", "", "NEVER"},
    {"", "PS", "", true},   // New mode: each item once
    {"F", "", "", true},
};

TEST_F(GroupReaderTest, FindsWhatTheItemsHold) {
    read::GroupReader reader(cb);
    int nonEmpty = 0;
    for (const Query& q : kQueries) {
        SCOPED_TRACE(q.subject + " | " + q.reference + " | " + q.word + (q.newMode ? " | New" : ""));
        // Both lists are sorted because the reader follows the index and expected() follows the
        // items. Repeats survive the sorting, so an item found once too often still shows.
        std::vector<ItemId> got = found(reader, q), want = expected(q);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        if (!got.empty()) ++nonEmpty;
    }
    // Two empty lists are equal, so a search that finds nothing would agree with an expectation
    // that is wrong in the same way. This count rules that out.
    EXPECT_GE(nonEmpty, 12) << "the table should mostly find something";
}

TEST_F(GroupReaderTest, ReadsOnlyThePartsAsked) {
    read::GroupReader reader(cb);
    const words::Item& whole = items.front();
    // The last argument names the parts wanted. The parts not asked for must stay empty, which is
    // checked along with the ones that are filled.
    const words::Item title = reader.item(whole.id, whole.firstAlternate, words::kItemTitle);
    EXPECT_EQ(title.title, whole.title);
    EXPECT_TRUE(title.subject.empty() && title.lines.empty() && title.alternates.empty() && title.references.empty());
    // The alternates are not asked for here, so 0 is passed in place of the pointer to the first
    // one.
    const words::Item parts = reader.item(whole.id, 0, words::kItemSubject | words::kItemReferences);
    EXPECT_EQ(parts.subject, whole.subject);
    EXPECT_EQ(parts.references, whole.references);
    EXPECT_TRUE(parts.lines.empty() && parts.alternates.empty());
    const words::Item all = reader.item(whole.id, whole.firstAlternate, words::kWholeItem);
    EXPECT_EQ(all.lines, whole.lines);
    EXPECT_EQ(all.alternates, whole.alternates);
}

TEST_F(GroupReaderTest, TwoThreadsEachWithAReaderSearchAtOnce) {
    std::vector<std::vector<ItemId>> want;
    {
        // The wanted results come from one reader on the main thread. The inner block ends its
        // life before the two threads make their own.
        read::GroupReader reader(cb);
        for (const Query& q : kQueries) want.push_back(found(reader, q));
    }
    // One counter for each thread, so that they never write to the same place. The counters are
    // read after both joins.
    std::vector<int> mismatches(2, 0);
    auto work = [&](int t) {
        // The reader is made inside the thread and not shared; what the two have in common is the
        // block cb and the tables they read.
        read::GroupReader reader(cb);
        for (int round = 0; round < 5; ++round)
            for (std::size_t i = 0; i < kQueries.size(); ++i) {
                read::SearchCriteria c;
                c.subject = kQueries[i].subject;
                c.word = kQueries[i].word;
                c.newMode = kQueries[i].newMode;
                // The packed reference as the main thread parsed it.
                c.reference = criteriaRefs[i];
                std::vector<ItemId> ids;
                for (const auto& h : read::searchGroup(reader, c).hits) ids.push_back(h.id);
                if (ids != want[i]) ++mismatches[static_cast<std::size_t>(t)];
            }
    };
    // This has to be complete before the threads are started, as they read the list without a
    // lock.
    criteriaRefs.clear();
    for (const Query& q : kQueries) criteriaRefs.push_back(criteria(q).reference);
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches, std::vector<int>(2, 0));
}

// ---------------------------------------------------------------- damaged and crafted indexes

class CraftedIndexTest : public GroupReaderTest {
protected:
    // The INDEX floppy of the subjects from L on.
    std::filesystem::path indexPath() { return homePath() / "XRKEYS.002"; }
    // The record length of the index: six bytes before the key, the key of RB15 characters and one
    // byte after it. With a key width of 30 that is 37.
    int length() { return cb.RB15 + 7; }
    std::string bytes() { return filetest::readFile(indexPath()); }
    // The group's files closed while the index is changed underneath, then loaded again.
    void put(const std::string& data) {
        // The order matters: the files are closed, the new bytes written and the group opened
        // again, so that the reader works on the changed file. The last check makes sure that
        // opening left the bytes as they were put.
        words::closeGroupFiles(cb);
        filetest::writeFile(indexPath(), data);
        ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
        ASSERT_EQ(bytes(), data);
    }
};

TEST_F(CraftedIndexTest, ADamagedIndexIsNamedNotSearched) {
    const std::string good = bytes();
    // The entries start at offset 2 * L, after two records that are not entries. The cases below
    // count their offsets from this length.
    const int L = length();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* named;
    };
    // The first case swaps the first two entries. The next two put into the header a number beyond
    // the file and one below the two leading records. The last keeps three records, that is one
    // entry, while the header still has its old number.
    const std::vector<Case> cases = {
        {"keys out of order", [&](std::string& f) { std::swap_ranges(f.begin() + 2 * L, f.begin() + 3 * L, f.begin() + 3 * L); },
         "out of order"},
        {"header past the end", [&](std::string& f) { f.replace(0, 2, int16ToBytes(30000)); }, "damaged"},
        {"header below the ends", [&](std::string& f) { f.replace(0, 2, int16ToBytes(1)); }, "damaged"},
        {"cut short", [&](std::string& f) { f.resize(static_cast<std::size_t>(3 * L)); }, "damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a new copy, so the damage of one does not reach the next.
        std::string damaged = good;
        c.damage(damaged);
        put(damaged);
        read::GroupReader reader(cb);
        // The subject L leads the search to the floppy that was changed, which holds the subjects
        // from L on.
        const words::SearchResult r = read::searchGroup(reader, criteria({"L", "", ""}));
        EXPECT_NE(r.problem.find(c.named), Str::npos) << r.problem;
        EXPECT_NE(r.problem.find("XRKEYS.002"), Str::npos) << r.problem;
        EXPECT_TRUE(r.hits.empty());
    }
    put(good);
}

TEST_F(CraftedIndexTest, PointersOutsideTheTextFileAreItemsNamedNotRead) {
    std::string crafted = bytes();
    const int L = length();
    // The first entry's title and alternate-subject pointers far past the text file's end.
    crafted.replace(static_cast<std::size_t>(2 * L), 2, int16ToBytes(30000));
    // The second pointer is negative, so both ends of the allowed range are tried in one entry.
    crafted.replace(static_cast<std::size_t>(2 * L + 2), 2, int16ToBytes(-7));
    put(crafted);
    // The key is taken from the changed entry itself, six bytes into its record, so the search is
    // sure to meet it. As a prefix it may also find entries after it, which is why the first hit
    // is the one examined.
    const Str key = TrimRight(crafted.substr(static_cast<std::size_t>(2 * L + 6), static_cast<std::size_t>(cb.RB15)));
    read::GroupReader reader(cb);
    const words::SearchResult r = read::searchGroup(reader, criteria({key, "", ""}));
    ASSERT_FALSE(r.hits.empty());
    const words::SearchHit& h = r.hits.front();
    // The search hands on the pointer as it stands in the index. The range is checked when the
    // item is read, and the item then carries a problem text and no content.
    EXPECT_EQ(h.id.title, 30000);
    // Listed (its title alone) or read whole, the item is named as one that cannot be read.
    const words::Item listed = reader.item(h.id, h.firstAlternate, words::kItemTitle);
    EXPECT_NE(listed.problem.find("outside the text file"), Str::npos) << listed.problem;
    const words::Item whole = reader.item(h.id, h.firstAlternate, words::kWholeItem);
    EXPECT_NE(whole.problem.find("30000"), Str::npos) << whole.problem;
    EXPECT_TRUE(whole.title.empty() && whole.lines.empty());
    // A word filter over it finds nothing there and goes on.
    const words::SearchResult w = read::searchGroup(reader, criteria({key, "", "E"}));
    EXPECT_TRUE(std::none_of(w.hits.begin(), w.hits.end(), [](const words::SearchHit& x) { return x.id.title == 30000; }));
}

// ---------------------------------------------------------------- the walk over an index in memory

// Entries at records 3, 4, ...; record 2 the low end.
class MemoryIndex : public read::IndexSource {
public:
    std::vector<read::IndexEntryRead> entries;
    bool entry(int position, read::IndexEntryRead& out) override {
        // Record 3 is the first element, so position 3 gives 0. Position 2 and a position after
        // the last entry give false, which tells the walk that it has reached an end.
        const int i = position - 3;
        if (i < 0 || i >= static_cast<int>(entries.size())) return false;
        out = entries[static_cast<std::size_t>(i)];
        return true;
    }
    // An exact find needs the full key with its last character. For a shorter key the result is
    // the last record that sorts below it: with AAAA at 3 and LOVA at 4, looking for LOV gives 3,
    // just before the first match. With nothing below, it is 2.
    int find(const Str& key, bool& exact) override {
        exact = false;
        int below = 2;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Str k = entries[i].key.substr(0, key.size());
            if (k == key && key.size() == entries[i].key.size()) {
                exact = true;
                return static_cast<int>(i) + 3;
            }
            if (entries[i].key < key) below = static_cast<int>(i) + 3;
        }
        return below;
    }
};

class NoFiles : public read::WalkHooks {
public:
    // Each text floppy counts as present and none is skipped. The walks tested here go by subject,
    // so the null text file is enough for them.
    bool openText(int, bool& skip) override {
        skip = false;
        return true;
    }
    RecordFile* textFile() override { return nullptr; }
};

TEST(IndexWalk, GroupsTheHitsByTextFloppyInTheOrderMet) {
    struct Case {
        const char* what;
        std::vector<int> floppies;  // of the entries LOVA, LOVB, ... in key order
        bool grouping;
        std::vector<Int> order;     // the titles of the hits
    };
    const std::vector<Case> cases = {
        {"first floppy, then each other as met", {2, 1, 2, 3, 1}, true, {10, 12, 11, 14, 13}},
        {"one floppy: key order", {4, 4, 4}, true, {10, 11, 12}},
        {"no grouping: key order", {2, 1, 2, 3, 1}, false, {10, 11, 12, 13, 14}},
        {"a single entry", {7}, true, {10}},
    };
    // The key width is 4, as in LOVA. The fifth character of each key is the number of the text
    // floppy, which the grouping goes by.
    const RecordWidths w{4, 40, 20};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryIndex index;
        index.entries.push_back({"AAAA\x01", 50, 0, 0});  // before the range
        for (std::size_t i = 0; i < c.floppies.size(); ++i)
            index.entries.push_back({"LOV" + Str(1, static_cast<char>('A' + i)) + Str(1, static_cast<char>(c.floppies[i])),
                                     static_cast<Int>(10 + i), 0, 0});
        index.entries.push_back({"LOWA\x01", 60, 0, 0});  // after it
        read::WalkState state;
        NoFiles hooks;
        // In the first case the floppies 2, 1, 2, 3, 1 belong to the titles 10 to 14. Floppy 2 is
        // met first and gives 10 and 12, then floppy 1 gives 11 and 14, and floppy 3 gives 13.
        read::IndexWalk walk(state, index, hooks, {"LOV", "", ""}, w, c.grouping);
        ASSERT_TRUE(walk.start());
        std::vector<Int> titles;
        // The guard ends the loop after 20 hits should the walk go round without an end. next()
        // stops at a hit and stepOn() moves past it, so the two are called in turn.
        for (int guard = 0; guard < 20 && walk.next() == read::WalkStep::Hit; ++guard) {
            titles.push_back(state.title);
            walk.stepOn();
        }
        EXPECT_EQ(titles, c.order);
    }
}

TEST(IndexWalk, TurnedBackwardGivesTheHitsBeforeAgain) {
    MemoryIndex index;
    index.entries.push_back({"AAAA\x01", 50, 0, 0});
    for (int i = 0; i < 5; ++i) index.entries.push_back({"LOV" + Str(1, static_cast<char>('A' + i)) + "\x01", static_cast<Int>(10 + i), 0, 0});
    read::WalkState state;
    NoFiles hooks;
    read::IndexWalk walk(state, index, hooks, {"LOV", "", ""}, {4, 40, 20}, false);
    ASSERT_TRUE(walk.start());
    std::vector<Int> titles;
    // Each hit shown, then the walk stepped on in the direction the user chose.
    auto take = [&] {
        const read::WalkStep step = walk.next();
        titles.push_back(step == read::WalkStep::Hit ? state.title : Int{0});
    };
    // There is no step after the third hit, so the walk still stands on title 12 when it is turned
    // round.
    for (int i = 0; i < 3; ++i) {
        take();
        if (i < 2) walk.stepOn();
    }
    // As the record display turns it: backward, and the entries shown uncounted.
    state.backward = true;
    state.examined = std::max(state.examined - 2, 0);
    // Here the step comes first, away from the hit already shown. The steps give 11 and 10; the
    // third leaves the range at AAAA, which take() records as 0.
    for (int i = 0; i < 3; ++i) {
        walk.stepOn();
        take();
    }
    EXPECT_EQ(titles, (std::vector<Int>{10, 11, 12, 11, 10, 0}));
}

TEST(IndexWalk, DeletedEntriesAndAWordAloneFindNothing) {
    MemoryIndex index;
    // Only the middle entry is live. The first deleted one is passed over before the hit and the
    // last one after it, so the walk gives 11 and then its end.
    index.entries = {{"LOVA\x01", kDeletedEntry, 0, 0}, {"LOVB\x01", 11, 0, 0}, {"LOVC\x01", kDeletedEntry, 0, 0}};
    read::WalkState state;
    NoFiles hooks;
    const RecordWidths w{4, 40, 20};
    read::IndexWalk walk(state, index, hooks, {"LOV", "", ""}, w, false);
    ASSERT_TRUE(walk.start());
    ASSERT_EQ(walk.next(), read::WalkStep::Hit);
    EXPECT_EQ(state.title, 11);
    walk.stepOn();
    EXPECT_EQ(walk.next(), read::WalkStep::End);
    // A word names no range of the index, so without a subject or a reference start() gives false.
    read::IndexWalk wordOnly(state, index, hooks, {"", "", "LOVE"}, w, false);
    EXPECT_FALSE(wordOnly.start());
}

}  // namespace
}  // namespace lume
