// Adding many items as one change (an import): all or nothing, on floppies with room or on new
// TEXT floppies, whether the change is cut off at any disk step or refused part-way.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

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

// The change counts each TEXT floppy's room once and keeps it as the items are placed: every
// item goes where adding the items one by one (each counting every floppy afresh) puts it, as
// the floppies fill and the pending-changes index their drive shares grows. The capacities
// are those at which the first floppy holds no more item, one more, or a few more.
TEST_F(ItemAddManyTest, ItemsGoWhereAddingThemOneByOnePutsThem) {
    std::vector<store::NewItem> items = three();
    for (const store::NewItem& it : three()) items.push_back(it);
    reset(0);
    // The smallest capacity at which TEXT floppy 1 takes the first item.
    double low = 0, high = 1e7;
    int last = 0;
    while (high - low > 1) {
        const double mid = std::floor((low + high) / 2);
        b.CFREAL4 = mid;
        (store::textFloppyWithRoom(b, items[0], last) == 1 ? high : low) = mid;
    }
    ASSERT_LT(high, 1e7);
    for (double extra : {-1.0, 0.0, 700.0, 1500.0, 4000.0}) {
        SCOPED_TRACE(extra);
        reset(high + extra);
        const store::AddAllResult all = store::addItems(b, items);
        ASSERT_TRUE(all.saved()) << all.refused.problem;
        const auto together = snapshot();
        reset(high + extra);
        std::set<int> floppies;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const store::AddResult one = store::addItem(b, items[i]);
            ASSERT_TRUE(one.saved()) << one.problem;
            EXPECT_EQ(one.textFloppy, all.added[i].textFloppy) << i;
            EXPECT_EQ(one.title, all.added[i].title) << i;
            floppies.insert(one.textFloppy);
        }
        EXPECT_EQ(snapshot(), together);
        if (extra >= 0 && extra < 2000) {
            EXPECT_GT(floppies.size(), 1u);
        }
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
