// Adding many items as one change (an import): all or nothing, on floppies with room or on new
// TEXT floppies, whether the change is cut off at any disk step or refused part-way.
#include <gtest/gtest.h>

#include "lib/store/group_place.h"
#include "lib/store/item_add.h"
#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/store/item_add_fixture.h"

namespace lume::testing {
namespace {

class ItemAddManyTest : public ItemAddTest {
protected:
    std::vector<store::NewItem> three() {
        std::vector<store::NewItem> out(3, kindness());
        out[1].mainSubject = "PATIENCE IN PRAYER";
        out[1].title = "The deep well";
        out[1].alternates = {"PRAYER"};
        out[1].references = {ref("JAMES 5:16")};
        out[2].mainSubject = "MERCY";
        out[2].title = "The debtor forgiven";
        out[2].alternates = {"FORGIVENESS", "DEBT"};
        out[2].references = {ref("MATT 18:27")};
        return out;
    }
    void reset(double capacity) {
        files->closeAll();
        RecordFile::forgetImages();
        rebuild();
        b.CFREAL4 = capacity;
    }
};

struct ManyCase {
    const char* what;
    double capacity;  // 100: every item needs a TEXT floppy of its own
};
const ManyCase kCases[] = {{"floppies with room", 1e9}, {"a new floppy for each item", 100}};

TEST_F(ItemAddManyTest, AllItemsAreAddedAndFoundAfterTheMaintenance) {
    for (const ManyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        reset(c.capacity);
        const std::vector<store::NewItem> items = three();
        const store::AddAllResult r = store::addItems(b, items);
        ASSERT_TRUE(r.saved()) << r.refused.problem;
        ASSERT_EQ(r.added.size(), items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            expectStored(items[i], r.added[i]);
            EXPECT_EQ(r.added[i].newFloppy, c.capacity < 1000) << i;
        }
        expectWhole("three items added");
        ASSERT_TRUE(store::maintainIndex(b).problem.empty());
        for (std::size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(keysFound(r.added[i].textFloppy, r.added[i].title), keysOf(items[i])) << i;
        expectWhole("three items merged");
    }
}

// The third item cannot be written: the next TEXT floppy's name is taken by a file that is no
// text file. The two items before it, and the floppies made for them, are undone.
TEST_F(ItemAddManyTest, AnItemRefusedPartWayAddsNone) {
    reset(100);
    filetest::writeFile(file("TEXT.005"), "not a text file");
    const auto before = snapshot();
    const Int changed = b.CHGCNT;
    const Arr<Int, 30> pendingCounts = b.IXN2;
    const store::AddAllResult r = store::addItems(b, three());
    EXPECT_FALSE(r.saved());
    EXPECT_EQ(r.refusedItem, 2u);
    EXPECT_NE(r.refused.problem.find("TEXT floppy 5"), Str::npos) << r.refused.problem;
    EXPECT_TRUE(r.added.empty());
    EXPECT_EQ(snapshot(), before);
    EXPECT_FALSE(fs::exists(file("TEXT.003")));
    EXPECT_FALSE(fs::exists(file("KEXT.004")));
    EXPECT_EQ(b.CHGCNT, changed);
    EXPECT_EQ(b.IXN2, pendingCounts);
    EXPECT_FALSE(fs::exists(store::groupPlace(b).journal));
    fs::remove(file("TEXT.005"));
    expectWhole("a refused import");
}

// Ended at every disk step, the next opener finds none of the three items or all of them;
// TEXT floppies made before the end may stay, as they were made: empty.
TEST_F(ItemAddManyTest, AKillAtEveryDiskStepAddsNoneOrAll) {
    for (const ManyCase& c : kCases) {
        SCOPED_TRACE(c.what);
        reset(c.capacity);
        const auto before = snapshot();
        ASSERT_TRUE(store::addItems(b, three()).saved());
        const auto after = snapshot();
        int states[2] = {0, 0};
        const int steps = endAtEveryStep([&] { reset(c.capacity); }, [&] { store::addItems(b, three()); },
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
                                             const RecordWidths w = recordWidths(b);
                                             for (int n = 3; n <= 5; ++n) {
                                                 const std::map<std::string, std::string> empty = {
                                                     {"XRTEXT." + PadZero(n, 3), store::textFileBytes(w, static_cast<Int>(n), {})},
                                                     {"XRKEXT." + PadZero(n, 3), store::keyExtFileBytes(w, {})}};
                                                 for (const auto& [name, bytes] : empty)
                                                     if (!before.count(name) && now.count(name) && now[name] == bytes)
                                                         now.erase(name);
                                             }
                                             EXPECT_EQ(now, before) << "step " << step;
                                             ++states[0];
                                         });
        EXPECT_GT(steps, 20);
        EXPECT_GT(states[0], 0);
        EXPECT_GE(states[1], 1);
    }
}

}  // namespace
}  // namespace lume::testing
