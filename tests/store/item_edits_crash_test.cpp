// A Delete, a Modify save and an Extend save cut off at every disk step: the next opener rolls
// the journal back and finds the group whole and the change all or nothing, the item the change
// keeps in the recycle file with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "lib/store/group_place.h"
#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/store/item_edits_fixture.h"

namespace lume::testing {
namespace {

using store::EditOperation;
using store::ItemEdit;

class ItemCrashTest : public ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        useTwoItemsOnTwoFloppies();
    }

    void prepare() {
        closeAll();
        std::filesystem::remove(file("KEYS.TMP"));
        std::filesystem::remove(file("DELETED.TXT"));
        build();
        openFloppy(1);  // makes the pending-changes index, as the first open of the floppy does
        closeAll();
    }

    // Every chain walked from its title both ways, every index file in key order.
    void expectWhole(int step) const {
        for (const BuiltItem& it : built) {
            Int at = it.title, previous = 0;
            std::size_t guard = 0;
            // The title's status decides for the whole chain: once it is deleted, a later record
            // still live means half a delete.
            bool deleted = textRecord(it.title).status == kDeletedRecord;
            Int lowest = kTextLine;  // statuses go down along the chain: lines, alternates, references
            // The guard turns a chain that loops into a failure after 64 records instead of a
            // hang.
            for (; at != 0 && guard < 64; ++guard) {
                const TextRecord r = textRecord(at);
                if (previous != 0) {
                    EXPECT_EQ(r.back, previous) << "step " << step << " record " << at;
                }
                if (deleted) {
                    EXPECT_EQ(r.status, kDeletedRecord) << "step " << step;
                } else {
                    // A status outside kReferences to kTextLine counts as the nearer end; equal
                    // neighbours pass, a rise fails.
                    EXPECT_LE(std::clamp<Int>(r.status, kReferences, kTextLine), lowest) << "step " << step << " record " << at;
                    lowest = std::min<Int>(lowest, std::clamp<Int>(r.status, kReferences, kTextLine));
                }
                previous = at;
                at = r.forward;
            }
            EXPECT_LT(guard, 64u) << "step " << step;
        }
        for (const char* f : {"KEYS.001", "KEYS.002", "KEYS.TMP"}) {
            const auto all = entries(f);
            // Equal keys may stand side by side, as several items can share a subject.
            for (std::size_t i = 1; i < all.size(); ++i) EXPECT_LE(all[i - 1].key, all[i].key) << f << " step " << step;
        }
    }

    // The group's files and its recycle file (an empty one, which a rollback of its making
    // leaves, holds no more than none).
    std::map<std::string, std::string> state() const {
        auto out = snapshot();
        if (std::filesystem::exists(file("DELETED.TXT")) && !bytesOf("DELETED.TXT").empty()) out["DELETED.TXT"] = bytesOf("DELETED.TXT");
        return out;
    }

    // Runs the change cut off at every step and checks each outcome.
    void cutEverywhere(const std::function<store::EditResult()>& change) {
        prepare();
        const auto before = state();
        openFloppy(1);
        ASSERT_TRUE(change().saved());
        closeAll();
        const auto after = state();
        ASSERT_NE(before, after);
        ASSERT_EQ(after.count("DELETED.TXT"), 1u) << "the item is kept";
        int rolledBack = 0;
        const store::GroupPlace place = store::groupPlace(b);
        const int steps = endAtEveryStep([&] { prepare(); },
                                         [&] {
                                             openFloppy(1);
                                             change();
                                         },
                                         [&](int step, bool finished) {
                                             const store::Recovery r = store::recoverGroup(place);
                                             ASSERT_EQ(r.result, FileResult::Ok) << r.problem;
                                             rolledBack += r.rolledBack ? 1 : 0;
                                             const auto now = state();
                                             EXPECT_TRUE(now == before || now == after) << "step " << step;
                                             if (finished) {
                                                 EXPECT_EQ(now, after);
                                             }
                                             EXPECT_FALSE(std::filesystem::exists(place.journal));
                                             expectWhole(step);
                                         });
        EXPECT_GT(steps, 10);
        EXPECT_GT(rolledBack, 0);
    }
};

TEST_F(ItemCrashTest, ADeleteIsAllOrNothing) {
    cutEverywhere([&] { return store::deleteItem(b, itemOf(0), openIndex()); });
}

TEST_F(ItemCrashTest, AModifySaveIsAllOrNothing) {
    cutEverywhere([&] {
        store::ItemEdit e = typicalModification();
        return store::saveModification(b, e, openIndex());
    });
}

TEST_F(ItemCrashTest, AnExtendSaveIsAllOrNothing) {
    cutEverywhere([&] {
        ItemEdit e = itemOf(0, EditOperation::Extend);
        // HOPE is already the other item's main subject, so the new entry shares its key text with
        // an existing one.
        e.alternates = {"", "HOPE", "PEACE AND JOY FOREVER", ""};
        e.alternatesChanged = true;
        e.references[1] = packRef(1, 2, 3);
        e.referencesChanged = true;
        e.lines[1] = "three";
        e.lines[2] = "four";
        e.textChanged = true;
        return store::saveExtension(b, e, openIndex());
    });
}

}  // namespace
}  // namespace lume::testing
