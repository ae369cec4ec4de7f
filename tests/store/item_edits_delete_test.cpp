// Delete: the whole item leaves the index and its chain, in every reference record and in the
// pending-changes index; an item of another TEXT floppy with the same title record is left
// alone; giving up at the second INDEX floppy undoes the first.
#include <gtest/gtest.h>

#include "tests/store/item_edits_fixture.h"

namespace lume::testing {
namespace {

using store::EditOperation;
using store::ItemEdit;

class ItemDeleteTest : public ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        floppies = {{1, "A", "MZZ"}, {2, "N", std::string(15, '\xFF')}};
        FixtureItem grace{"GRACE", "Amazing", {"one", "two"}, {"MERCY", "LOVE", "ZEAL", "JOY"}, {}, 1};
        for (int v = 1; v <= 14; ++v) grace.references.push_back(packRef(19, 23, v));
        // Same subject and the same title record number, on TEXT floppy 2.
        FixtureItem twin{"GRACE", "Twin", {"one", "two"}, {"MERCY", "LOVE", "ZEAL", "JOY"}, {packRef(19, 23, 1)}, 2};
        items = {grace, twin};
    }
    store::EditResult remove(const ItemEdit& e) { return store::deleteItem(b, e, openIndex()); }

    // Every entry of the item on TEXT floppy `floppy` with title record `title`, in a file.
    std::vector<OnDisk> itemEntries(const std::string& base, Int title, int floppy) const {
        std::vector<OnDisk> out;
        for (const OnDisk& e : entries(base))
            if (e.entry.textFloppy == floppy && (e.entry.pointer1 == title || e.entry.pointer1 == kDeletedEntry))
                out.push_back(e);
        return out;
    }
};

TEST_F(ItemDeleteTest, TheWholeItemLeavesTheIndexesAndItsChain) {
    make();
    ASSERT_EQ(built[0].title, built[1].title);
    // A subject added earlier waits in the pending-changes index.
    ItemEdit x = itemOf(0, EditOperation::Extend);
    x.alternates[1] = "HOPE";
    x.alternatesChanged = true;
    ASSERT_TRUE(store::saveExtension(b, x, openIndex()).saved());
    const auto twinBefore = snapshot();

    ItemEdit e = itemOf(0);
    e.alternateBatch = x.alternateBatch;
    const store::EditResult r = remove(e);
    ASSERT_TRUE(r.saved()) << r.problem;

    // Main subject, four alternates and fourteen references (two reference records).
    std::size_t marked = 0;
    for (const char* f : {"KEYS.001", "KEYS.002"})
        for (const OnDisk& d : itemEntries(f, e.title, 1)) {
            EXPECT_EQ(d.entry.pointer1, kDeletedEntry) << TrimRight(d.entry.keyText);
            ++marked;
        }
    EXPECT_EQ(marked, 1u + 4u + 14u);
    const auto pending = entries("KEYS.TMP");
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].entry.pointer1, kDeletedEntry);

    // Every record of the chain, up to the second reference record, is marked deleted.
    std::size_t records = 0;
    for (Int at = e.title; at != 0 && records < 20; ++records) {
        EXPECT_EQ(textRecord(at).status, kDeletedRecord) << at;
        at = textRecord(at).forward;
    }
    EXPECT_EQ(records, 1u + 2u + 3u + 2u);  // title, lines, alternate records, references

    // The twin on TEXT floppy 2 keeps every entry and record.
    for (const char* f : {"KEYS.001", "KEYS.002"})
        for (const OnDisk& d : itemEntries(f, built[1].title, 2)) EXPECT_EQ(d.entry.pointer1, built[1].title);
    EXPECT_EQ(snapshot()["TEXT.002"], twinBefore.at("TEXT.002"));
}

TEST_F(ItemDeleteTest, GivingUpAtTheSecondIndexFloppyUndoesTheFirst) {
    make();
    const auto before = snapshot();
    giveUpAt = 2;
    const store::EditResult r = remove(itemOf(0));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(b.CHGCNT, 0);
    EXPECT_EQ(indexOpens, 2);  // each INDEX floppy asked for once
}

}  // namespace
}  // namespace lume::testing
