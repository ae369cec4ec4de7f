// Long alternate subjects replaced by a Modify save, on a group lumebuild made: their old
// continuations stay reached by their deleted entries (the group checks whole), the index
// maintenance gives them back to the key-extension free list, and the allocation rule hands
// them out again to the next long subject.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/group_load.h"
#include "lib/store/group_check.h"
#include "lib/store/index_maintenance.h"
#include "tests/store/item_edits_fixture.h"
#include "tools/lumebuild/library_build.h"

namespace lume::testing {
namespace {

using store::ItemEdit;

const char* kSource = R"([group]
abbreviation = XR
name = LORE
key-width = 8
text-width = 40
ext-width = 6

[item]
title = Seventy times seven
subject = PATIENCE
also = FORGIVENESS OF SINS
also = LOVE
also = MERCY AND TRUTH MET
ref = MATT 18:22
[text]
Until seventy times seven.
[end]

[item]
title = The lions' den
subject = COURAGE UNDER FIRE
ref = DAN 6:22
[text]
My God hath sent his angel.
[end]
)";

class ReplacedSubject : public ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        const lumebuild::BuildResult r = lumebuild::buildGroups({{"lore.txt", kSource}}, homePath(), {1, 1, 2026});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }

    // The group as the search program has it, its TEXT floppy open.
    void openForSearch() {
        closeAll();
        loadGroup("XR");
        openFloppy(1);
    }
    // The group as the maintenance and the check load it.
    void loadForMaintenance() {
        closeAll();
        b.GRLAST = "";
        ASSERT_EQ(loadGroupWithoutMenu(b, "XR", {"XRREFR", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"}), "");
    }
    std::vector<Str> problems() {
        loadForMaintenance();
        std::vector<Str> out;
        for (const store::GroupProblem& p : store::checkGroup(b).problems) out.push_back(store::problemLine(p));
        return out;
    }

    // PATIENCE as the record view describes it on its first page, its one batch of alternate
    // subjects on screen, the values before editing those of the records.
    ItemEdit patience() {
        const std::vector<OnDisk> main = entriesOf("KEYS.001", "PATIENCE");
        EXPECT_EQ(main.size(), 1u);
        if (main.empty()) return {};
        ItemEdit e;
        e.textFloppy = 1;
        e.title = main[0].entry.pointer1;
        e.firstAlternate = e.alternateBatch = main[0].entry.pointer2;
        e.firstReference = textRecord(e.firstAlternate).forward;
        e.pageStart = textRecord(e.title).forward;
        e.lastText = textRecord(e.firstAlternate).back;
        for (int i = 1; i <= 3; ++i) e.alternates[static_cast<std::size_t>(i)] = subject(e.firstAlternate, i - 1);
        e.alternatesBefore = e.alternates;
        return e;
    }
    // Slot i's subject read whole: its K characters and its continuation.
    Str subject(Int record, int i) const {
        const AlternateSlot slot = alternateSlot(textRecord(record).text, K, i);
        Str out = slot.subject;
        for (Int n : continuation(slot.extLink)) out += extRecord(n).data;
        return TrimRight(out);
    }
    std::vector<Int> continuation(Int head) const {
        std::vector<Int> out;
        for (Int n = head; n != 0 && out.size() < 64; n = extRecord(n).next) out.push_back(n);
        return out;
    }
    // The key-extension free list, walked from the header.
    std::vector<Int> freeList() const {
        std::vector<Int> out;
        for (Int n = extHeader().freeHead; n != 0 && out.size() < 64; n = extRecord(n).next) out.push_back(n);
        return out;
    }
    store::MaintenanceReport maintain() {
        loadForMaintenance();
        return store::maintainIndex(b);
    }
    store::EditResult save(ItemEdit& e) {
        e.alternatesChanged = true;
        return store::saveModification(b, e, openIndex());
    }
};

TEST_F(ReplacedSubject, ItsOldContinuationIsGivenBackByTheMaintenanceAndHandedOutAgain) {
    openForSearch();
    ItemEdit e = patience();
    ASSERT_EQ(subject(e.firstAlternate, 0), "FORGIVENESS OF SINS");
    ASSERT_EQ(subject(e.firstAlternate, 2), "MERCY AND TRUTH MET");
    std::vector<Int> old = continuation(alternateSlot(textRecord(e.firstAlternate).text, K, 0).extLink);
    const std::vector<Int> mercy = continuation(alternateSlot(textRecord(e.firstAlternate).text, K, 2).extLink);
    old.insert(old.end(), mercy.begin(), mercy.end());
    ASSERT_EQ(old.size(), 4u);  // 11 characters after the key's 8, in records of 6
    std::sort(old.begin(), old.end());
    const Int nextNew = extHeader().nextNew;

    // One long subject replaced by another, one blanked out.
    e.alternates[1] = "FORGIVING ONE ANOTHER";
    e.alternates[3] = "";
    ASSERT_TRUE(save(e).saved());
    EXPECT_EQ(subject(e.firstAlternate, 0), "FORGIVING ONE ANOTHER");
    EXPECT_EQ(extHeader().nextNew, nextNew + 3);
    EXPECT_TRUE(freeList().empty());
    EXPECT_EQ(problems(), std::vector<Str>{}) << "the old continuations wait for the maintenance";
    // The report counts one of a kind as one.
    const std::vector<Str> report = store::checkReportLines(store::checkGroup(b), b);
    for (const char* line : {"  Index floppy table XRCDKY.DDF: 1 INDEX floppy.", "  Pending changes C:XRKEYS.TMP: 1 entry."})
        EXPECT_NE(std::find(report.begin(), report.end(), line), report.end()) << line << "\n" << ::testing::PrintToString(report);

    const store::MaintenanceReport m = maintain();
    ASSERT_EQ(m.outcome, store::MaintenanceOutcome::Done) << m.problem;
    EXPECT_EQ(m.extReclaimed, 4);
    EXPECT_EQ(m.textReclaimed, 0);
    EXPECT_EQ(store::reportLine(m), "1 entry merged, 2 deleted entries dropped, 0 INDEX floppies split (1 now), 4 records reclaimed.");
    EXPECT_EQ(freeList(), old) << "lowest first";
    EXPECT_EQ(problems(), std::vector<Str>{});
    EXPECT_EQ(maintain().outcome, store::MaintenanceOutcome::NothingToDo) << "given back once";

    // The next long subject takes the lowest of them; the file does not grow.
    openForSearch();
    ItemEdit again = patience();
    ASSERT_EQ(again.alternates[3], "");
    again.alternates[3] = "MERCY AND TRUTH MET";
    ASSERT_TRUE(save(again).saved());
    EXPECT_EQ(continuation(alternateSlot(textRecord(again.firstAlternate).text, K, 2).extLink),
              (std::vector<Int>{old[0], old[1]}));
    EXPECT_EQ(extHeader().nextNew, nextNew + 3);
    EXPECT_EQ(freeList(), (std::vector<Int>{old[2], old[3]}));
    ASSERT_EQ(maintain().outcome, store::MaintenanceOutcome::Done);
    const std::vector<OnDisk> found = entriesOf("KEYS.001", "MERCY AN");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].entry.pointer3, old[0]);
    EXPECT_EQ(problems(), std::vector<Str>{});
}

// Two long subjects of one item that share their first K characters have entries of one key
// text: replacing one of them takes away its own entry (told by its key-extension link), not
// the first of that key, and the other is still found whole.
TEST_F(ReplacedSubject, OfTwoSubjectsOfOneKeyTheReplacedOnesEntryGoes) {
    closeAll();
    std::string source = kSource;
    source.replace(source.find("also = LOVE"), 11, "also = FORGIVENESS OF DEBTS");
    const lumebuild::BuildResult again = lumebuild::buildGroups({{"lore.txt", source}}, homePath(), {1, 1, 2026});
    ASSERT_TRUE(again.ok()) << (again.errors.empty() ? "" : again.errors[0]);
    openForSearch();
    ItemEdit e = patience();
    ASSERT_EQ(e.alternates[2], "FORGIVENESS OF DEBTS");
    const Int sins = alternateSlot(textRecord(e.firstAlternate).text, K, 0).extLink;
    e.alternates[2] = "GRACE";
    ASSERT_TRUE(save(e).saved());
    ASSERT_EQ(maintain().outcome, store::MaintenanceOutcome::Done);
    const std::vector<OnDisk> left = entriesOf("KEYS.001", "FORGIVEN");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].entry.pointer3, sins) << "the entry of FORGIVENESS OF SINS stays";
    EXPECT_EQ(problems(), std::vector<Str>{});
}

}  // namespace
}  // namespace lume::testing
