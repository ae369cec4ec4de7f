// Adding items through the writing layer: the chain on disk, the pending-changes entries, a
// new TEXT floppy when all are full, and after the index maintenance the item found by every
// subject and reference; a kill at every disk step leaves the group whole.
#include "lib/store/item_add.h"

#include <gtest/gtest.h>

#include "lib/index_table.h"
#include "lib/scripture_refs.h"
#include "lib/store/group_check.h"
#include "lib/store/group_place.h"
#include "lib/store/new_files.h"
#include "lib/store/transaction.h"
#include "platform/files/file_table.h"
#include "platform/files/record_file.h"
#include "tests/store/crash_child.h"
#include "tests/store/item_add_fixture.h"

namespace lume::testing {
namespace {

TEST_F(ItemAddTest, OneItemIsWrittenAsOneChainAndFoundAfterTheMaintenance) {
    const store::NewItem it = kindness();
    const std::size_t pendingBefore = pending().size();
    const store::AddResult r = store::addItem(b, it);
    expectStored(it, r);
    EXPECT_FALSE(r.newFloppy);
    EXPECT_EQ(pending().size(), pendingBefore + keysOf(it).size());
    // The long subjects go on in key-extension records.
    EXPECT_GT(extHeaderNext(r.textFloppy), 2);
    EXPECT_EQ(b.CHGCNT, 1);
    EXPECT_EQ(b.CHGFLOP[1], r.textFloppy);
    expectWhole("the keys pending");

    const store::MaintenanceReport m = store::maintainIndex(b);
    ASSERT_TRUE(m.problem.empty()) << m.problem;
    EXPECT_EQ(keysFound(r.textFloppy, r.title), keysOf(it));
    expectWhole("the keys merged");
    for (const SeenEntry& e : entriesOfItem(r.textFloppy, r.title)) EXPECT_EQ(e.alternates, r.firstAlternate);
}

TEST_F(ItemAddTest, ManyPagesOfTextAndManyBatchesOfSubjectsAndReferences) {
    store::NewItem it = kindness();
    it.lines.clear();
    for (int i = 1; i <= 40; ++i) it.lines.push_back("Line " + std::to_string(i) + " of a long text.");
    it.lines.insert(it.lines.begin(), "~T120 MN O3 C D E");
    it.alternates = {"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
    const char* refs[] = {"GEN 1:1", "GEN 1:2", "GEN 1:3", "GEN 1:4", "GEN 1:5", "GEN 1:6", "GEN 1:7",
                          "GEN 1:8", "GEN 1:9", "GEN 1:10"};  // more than one record holds (8 with W 40)
    it.references.clear();
    for (const char* r : refs) it.references.push_back(ref(r));
    const store::AddResult r = store::addItem(b, it);
    expectStored(it, r);
    ASSERT_TRUE(store::maintainIndex(b).problem.empty());
    EXPECT_EQ(keysFound(r.textFloppy, r.title), keysOf(it));
    expectWhole("many pages");
}

TEST_F(ItemAddTest, AllTextFloppiesFullMakesANewOne) {
    b.CFREAL4 = 100;  // bytes: every TEXT floppy of the fixture holds more
    const store::NewItem it = kindness();
    const store::AddResult r = store::addItem(b, it);
    ASSERT_TRUE(r.saved()) << r.problem;
    EXPECT_TRUE(r.newFloppy);
    EXPECT_EQ(r.textFloppy, 3);
    EXPECT_TRUE(fs::exists(file("TEXT.003")));
    EXPECT_EQ(unpackTextHeader(filetest::readFile(file("TEXT.003")).substr(0, 8)).floppy, 3);
    expectStored(it, r);
    expectWhole("a new TEXT floppy");
    ASSERT_TRUE(store::maintainIndex(b).problem.empty());
    EXPECT_EQ(keysFound(3, r.title), keysOf(it));
    expectWhole("a new TEXT floppy, the keys merged");

    // The next item fits nowhere either, and goes to a floppy of its own again.
    const store::AddResult again = store::addItem(b, it);
    ASSERT_TRUE(again.saved()) << again.problem;
    EXPECT_EQ(again.textFloppy, 4);
}

// Room is counted in record numbers too: a floppy whose text or key-extension file would pass
// record 32767 with the item is passed by, whatever its bytes (a group of big capacity).
TEST_F(ItemAddTest, AFloppyWithoutRecordNumbersLeftIsPassedBy) {
    for (const char* f : {"TEXT.001", "KEXT.001"}) {
        SCOPED_TRACE(f);
        rebuild();
        b.CFREAL4 = 1e9;
        std::string bytes = filetest::readFile(file(f));
        bytes.replace(2, 2, int16ToBytes(kMaxRecordNumber - 2));  // next new: two records left
        filetest::writeFile(file(f), bytes);
        const store::AddResult r = store::addItem(b, kindness());
        ASSERT_TRUE(r.saved()) << r.problem;
        EXPECT_EQ(r.textFloppy, 2);
        EXPECT_FALSE(r.newFloppy);
    }
}

TEST_F(ItemAddTest, TheFirstFloppyWithRoomTakesTheItem) {
    double used1 = 0;
    {
        const std::string t = filetest::readFile(file("TEXT.001"));
        used1 = static_cast<double>(unpackTextHeader(t).nextNew - 1) * textRecordLength(recordWidths(b));
    }
    // Floppy 1 (29 records) cannot take the item's 6 text records, 6 continuations and 7
    // pending entries beside its own; floppy 2 (25 records) can.
    b.CFREAL4 = used1 + 400;
    const store::AddResult r = store::addItem(b, kindness());
    ASSERT_TRUE(r.saved()) << r.problem;
    EXPECT_FALSE(r.newFloppy);
    EXPECT_EQ(r.textFloppy, 2);
    b.CFREAL4 = 1e9;
    const store::AddResult r2 = store::addItem(b, kindness());
    EXPECT_EQ(r2.textFloppy, 1);
}

struct BadItem {
    const char* what;
    void (*spoil)(store::NewItem&);
    const char* problem;
};

TEST_F(ItemAddTest, BadItemsAreRefusedAndNothingIsWritten) {
    const BadItem cases[] = {
        {"no subject", [](store::NewItem& i) { i.mainSubject = "  "; }, "The item needs a main subject."},
        {"no title", [](store::NewItem& i) { i.title = ""; }, "The item needs a title."},
        {"long title", [](store::NewItem& i) { i.title = Str(37, 't'); },
         "The title is longer than the 36 characters of the title field (the text width less 4)."},
        {"wide line", [](store::NewItem& i) { i.lines.push_back(Str(41, 'x')); }, "Line 3 of the text is wider than the text field."},
        {"bad reference", [](store::NewItem& i) { i.references.push_back("JOHN3"); },
         "A reference is not a packed scripture reference."},
        {"empty alternate", [](store::NewItem& i) { i.alternates.push_back(" "); }, "An alternate subject is empty."},
        {"tune after the text", [](store::NewItem& i) { i.lines.push_back("~T120 MN O3 C"); },
         "Line 3 of the text: music lines come before the text of the item, right after the title."},
        {"tune the player skips", [](store::NewItem& i) { i.lines.insert(i.lines.begin(), "~T120 MN O3 C X"); },
         "Line 1 of the text: \"X\" is not music the player can play (notes A to G, O, <, >, N, L, P, T, MN, ML, MS; a "
         "number belongs to its command without a blank)."},
    };
    const auto before = snapshot();
    for (const BadItem& c : cases) {
        store::NewItem it = kindness();
        c.spoil(it);
        const store::AddResult r = store::addItem(b, it);
        EXPECT_FALSE(r.saved()) << c.what;
        EXPECT_EQ(r.problem, c.problem) << c.what;
    }
    EXPECT_EQ(snapshot(), before);
}

// An import reports every fault of an item in one run, not the first one only.
TEST_F(ItemAddTest, EveryFaultOfAnItemIsNamedAtOnce) {
    store::NewItem it = kindness();
    it.title = "";
    it.lines.push_back(Str(41, 'x'));
    it.lines.push_back("short");
    it.lines.push_back(Str(45, 'y'));
    it.references.push_back("JOHN3");
    EXPECT_EQ(store::newItemProblems(b, it),
              (std::vector<Str>{"The item needs a title.", "A reference is not a packed scripture reference.",
                                "Line 3 of the text is wider than the text field.",
                                "Line 5 of the text is wider than the text field."}));
    EXPECT_EQ(store::newItemProblem(b, it), "The item needs a title.");
    EXPECT_TRUE(store::newItemProblems(b, kindness()).empty());
}

TEST_F(ItemAddTest, AFloppyWhoseSubjectsGoOnInAMissingKeyExtensionFileTakesNoItem) {
    const store::AddResult first = store::addItem(b, kindness());
    ASSERT_TRUE(first.saved()) << first.problem;
    const std::filesystem::path ext = homePath() / ("XRKEXT." + PadZero(first.textFloppy, 3));
    ASSERT_TRUE(std::filesystem::remove(ext));
    const auto before = snapshot();
    const store::AddResult r = store::addItem(b, kindness());
    EXPECT_FALSE(r.saved());
    EXPECT_NE(r.problem.find("is missing"), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find("KTX160"), std::string::npos) << r.problem;
    EXPECT_FALSE(std::filesystem::exists(ext)) << "no empty file made in its place";
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ItemAddTest, ASaveWhileAnotherProgramSavesIsRefusedWhole) {
    store::Transaction other;
    ASSERT_EQ(other.begin(store::groupPlace(b)), FileResult::Ok);
    const auto before = snapshot();
    const store::AddResult r = store::addItem(b, kindness());
    EXPECT_FALSE(r.saved());
    EXPECT_EQ(r.problem, "Another change is being saved.");
    EXPECT_EQ(snapshot(), before);
}

// Each addition ended at every disk step: the next opener finds the group as it was, or with
// the whole item; a TEXT floppy made for it may stay, empty.
struct KillCase {
    const char* what;
    double capacity;
};

TEST_F(ItemAddTest, AKillAtEveryDiskStepLeavesNoHalfItem) {
    for (const KillCase c : {KillCase{"a floppy with room", 1e9}, KillCase{"a new floppy", 100}}) {
        SCOPED_TRACE(c.what);
        rebuild();
        const auto before = snapshot();
        b.CFREAL4 = c.capacity;
        ASSERT_TRUE(store::addItem(b, kindness()).saved());
        const auto after = snapshot();
        int states[2] = {0, 0};
        const int steps = endAtEveryStep(
            [&] {
                files->closeAll();
                RecordFile::forgetImages();
                rebuild();
                b.CFREAL4 = c.capacity;
            },
            [&] { store::addItem(b, kindness()); },
            [&](int step, bool finished) {
                files->closeAll();
                RecordFile::forgetImages();
                ASSERT_EQ(store::recoverGroup(store::groupPlace(b)).result, FileResult::Ok);
                auto now = snapshot();
                if (now == after) {
                    ++states[1];
                    return;
                }
                EXPECT_FALSE(finished) << step;
                // A TEXT floppy made before the item was written stays as it was made: empty.
                const RecordWidths w = recordWidths(b);
                const std::map<std::string, std::string> empty = {{"XRTEXT.003", store::textFileBytes(w, 3, {})},
                                                                  {"XRKEXT.003", store::keyExtFileBytes(w, {})}};
                for (const auto& [name, bytes] : empty)
                    if (!before.count(name) && now.count(name) && now[name] == bytes) now.erase(name);
                EXPECT_EQ(now, before) << "step " << step;
                ++states[0];
            });
        EXPECT_GT(steps, 10);
        EXPECT_GT(states[0], 0);
        EXPECT_GE(states[1], 1);
    }
}

}  // namespace
}  // namespace lume::testing
