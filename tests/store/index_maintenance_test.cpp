// The index maintenance of the writing layer on a small group built by lumebuild: pending
// subjects and references merged across two INDEX floppies, deleted entries dropped and
// doubles kept once, full floppies split into two and three within the capacity with a
// subject's entries kept together, the records of deleted items reclaimed, a second run that
// changes nothing, a damaged file that stops it, and a run cut off at every disk step.
#include "lib/index_table.h"
#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

using store::MaintenanceOutcome;

class IndexMaintenance : public MaintenanceTest {
protected:
    static Str key(const Str& text) { return PadRight(text, K).substr(0, K); }

    // New subjects for three items, one of each floppy's range and one between them, and a
    // reference: what an Extend of three items leaves pending.
    std::vector<SeenEntry> addFourPending() {
        const SeenEntry bread = mainEntry("BREAD"), trust = mainEntry("TRUST"), joy = mainEntry("JOY");
        addPending(1, "BLESSING", bread.textFloppy, bread.title, bread.alternates);
        addPending(2, "WISDOM", trust.textFloppy, trust.title, trust.alternates);
        addPending(1, "KINDNESS", joy.textFloppy, joy.title, joy.alternates);
        const Str ref = Str{static_cast<char>(128 + 19 + 1), 2, 1, 1, 1};  // PSALMS 1
        addPendingReference(2, ref, joy.textFloppy, joy.title, joy.alternates);
        return {{key("BLESSING"), bread.textFloppy, bread.title, bread.alternates, 0},
                {key("WISDOM"), trust.textFloppy, trust.title, trust.alternates, 0},
                {key("KINDNESS"), joy.textFloppy, joy.title, joy.alternates, 0},
                {referenceKeyText(ref, K), joy.textFloppy, joy.title, joy.alternates, 0}};
    }

    // Each floppy of the table: within the capacity, its counters and keys those of its file,
    // no key text shared with the next one, numbered by place in key order.
    void expectTableTrue(double capacity) {
        const std::vector<IndexFloppyEntry> t = table();
        Str previousHigh;
        for (std::size_t i = 0; i < t.size(); ++i) {
            const std::vector<SeenEntry> es = entriesOf(file("KEYS." + PadZero(t[i].volume, 3)));
            ASSERT_FALSE(es.empty());
            EXPECT_EQ(t[i].count1, static_cast<Int>(es.size() + 3));
            EXPECT_EQ(t[i].count2, 0);
            EXPECT_EQ(t[i].low, es.front().keyText);
            EXPECT_EQ(t[i].high, es.back().keyText);
            EXPECT_LE((es.size() + 3) * (K + 7), capacity) << "floppy " << t[i].volume;
            if (i > 0) {
                EXPECT_LT(previousHigh, t[i].low) << "a key text on two floppies";
            }
            previousHigh = t[i].high;
        }
    }
};

TEST_F(IndexMaintenance, PendingSubjectsAndReferencesGoIntoTheirFloppiesAndThePendingIndexEmpties) {
    const std::multiset<SeenEntry> before = index();
    const std::vector<SeenEntry> added = addFourPending();
    b.IXN2[1] = 2;  // as the edit writers count them
    const store::MaintenanceReport r = run();
    ASSERT_EQ(r.outcome, MaintenanceOutcome::Done) << r.problem;
    EXPECT_EQ(r.merged, 4);
    EXPECT_EQ(r.floppiesSplit, 0);

    std::multiset<SeenEntry> expected = before;
    expected.insert(added.begin(), added.end());
    EXPECT_EQ(index(), expected);
    // BLESSING and KINDNESS below M on floppy 1, WISDOM and the reference on floppy 2.
    auto holds = [&](int volume, const Str& k) {
        const std::vector<SeenEntry> es = entriesOf(file("KEYS." + PadZero(volume, 3)));
        return std::any_of(es.begin(), es.end(), [&](const SeenEntry& e) { return e.keyText == k; });
    };
    EXPECT_TRUE(holds(1, key("BLESSING")));
    EXPECT_TRUE(holds(1, key("KINDNESS")));
    EXPECT_TRUE(holds(2, key("WISDOM")));
    EXPECT_TRUE(holds(2, added[3].keyText));
    EXPECT_TRUE(pending().empty());
    expectTableTrue(1e9);
    // The block goes back to the menu with the table as written.
    EXPECT_EQ(b.IXCNT, 2);
    EXPECT_EQ(b.IXN2[1], 0);
    EXPECT_EQ(b.IXSPLIT, 0);
    EXPECT_EQ(powerDown(), 'N');

    // X7000 finds a merged key where the search looks.
    ASSERT_EQ(files->openRecord(32, "XRKEYS.002", K + 7), FileResult::Ok);
    b.Y0 = 32;
    b.YNI = 3;
    b.YL = K + 1;
    b.YH = 0;
    b.YK = key("WISDOM") + Str(1, static_cast<char>(added[1].textFloppy));
    Int code = 7000;
    X7000(b, code);
    EXPECT_EQ(b.Y4, 0);
    EXPECT_EQ(b.YRA[1], added[1].title);
}

TEST_F(IndexMaintenance, DeletedEntriesAreDroppedAndDoublesKeptOnce) {
    const SeenEntry duty = mainEntry("DUTY"), hope = mainEntry("HOPE");
    markIndexEntryDeleted("DUTY", duty.title);
    addPending(1, "HOPE", hope.textFloppy, hope.title, hope.alternates);  // already there
    addPending(1, "HEAVEN", hope.textFloppy, kDeletedEntry, hope.alternates);  // deleted before it was merged
    const std::multiset<SeenEntry> before = index();
    const store::MaintenanceReport r = run();
    ASSERT_EQ(r.outcome, MaintenanceOutcome::Done) << r.problem;
    EXPECT_EQ(r.dropped, 2);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(r.merged, 0);
    std::multiset<SeenEntry> expected = before;
    expected.erase(expected.find({key("DUTY"), duty.textFloppy, kDeletedEntry, duty.alternates, duty.extension}));
    EXPECT_EQ(index(), expected);
    EXPECT_TRUE(pending().empty());
    for (const SeenEntry& e : index()) EXPECT_NE(e.title, kDeletedEntry);
}

TEST_F(IndexMaintenance, AFloppyOverItsCapacityIsSplitWithinItKeepingASubjectTogether) {
    // Floppy 1 (ANGELS .. JOY) gets 60 new subjects and 10 more GRACE entries (16 in all), 85
    // entries; floppy 2 keeps its 21. A capacity of 45 entries cuts floppy 1 in two, one of 30
    // in three.
    struct Case {
        long entries;  // the capacity, in entries: (entries + 3) records of K + 7 bytes
        int floppies;  // INDEX floppies after the run
    };
    const Case cases[] = {{45, 3}, {30, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        build();
        std::vector<SeenEntry> added = addFourPending();
        for (int i = 0; i < 60; ++i) {
            const Str k = key(Str(1, static_cast<char>('A' + i % 11)) + "X" + PadZero(i, 2));
            addPending(1, k, 1, static_cast<Int>(1000 + i), 4);
            added.push_back({k, 1, static_cast<Int>(1000 + i), 4, 0});
        }
        for (int i = 0; i < 10; ++i) {
            addPending(1, "GRACE", 2, static_cast<Int>(2000 + i), 4);
            added.push_back({key("GRACE"), 2, static_cast<Int>(2000 + i), 4, 0});
        }
        const std::multiset<SeenEntry> before = index();
        const double capacity = static_cast<double>((c.entries + 3) * (K + 7));
        setIndexCapacity(capacity);
        const store::MaintenanceReport r = run();
        ASSERT_EQ(r.outcome, MaintenanceOutcome::Done) << r.problem;
        EXPECT_EQ(r.floppiesSplit, 1);
        EXPECT_EQ(r.indexFloppies, c.floppies);
        ASSERT_EQ(table().size(), static_cast<std::size_t>(c.floppies));
        for (std::size_t i = 0; i < table().size(); ++i) EXPECT_EQ(table()[i].volume, static_cast<int>(i) + 1);
        std::multiset<SeenEntry> expected = before;
        expected.insert(added.begin(), added.end());
        EXPECT_EQ(index(), expected);
        expectTableTrue(capacity);
        // The 16 GRACE entries on one floppy.
        int holding = 0;
        for (const IndexFloppyEntry& f : table()) {
            const std::vector<SeenEntry> es = entriesOf(file("KEYS." + PadZero(f.volume, 3)));
            const auto n = std::count_if(es.begin(), es.end(), [&](const SeenEntry& e) { return e.keyText == key("GRACE"); });
            if (n > 0) {
                EXPECT_EQ(n, 16);
                ++holding;
            }
        }
        EXPECT_EQ(holding, 1);
        Int quiet = 1;
        Dbl c1 = 0, c2 = 0, spare = 0, size = 0;
        X4600(b, quiet, c1, c2, spare, size);
        EXPECT_EQ(b.IXSPLIT, 0);
    }
}

TEST_F(IndexMaintenance, ASecondRunChangesNothing) {
    addFourPending();
    const SeenEntry zeal = mainEntry("ZEAL");
    deleteItem(zeal.textFloppy, zeal.title);
    setIndexCapacity(static_cast<double>((entriesOf(file("KEYS.001")).size() / 2 + 6) * (K + 7)));
    ASSERT_EQ(run().outcome, MaintenanceOutcome::Done);
    const auto after = snapshot();
    const store::MaintenanceReport again = run();
    EXPECT_EQ(again.outcome, MaintenanceOutcome::NothingToDo) << again.problem;
    EXPECT_EQ(snapshot(), after);
}

TEST_F(IndexMaintenance, TheRecordsOfADeletedItemGoBackToTheFreeListOnce) {
    const SeenEntry courage = mainEntry("COURAGE");  // its subject goes on in key-extension records
    ASSERT_NE(courage.extension, 0);
    const RecordWidths w{K, 40, 6};
    const fs::path text = file("TEXT." + PadZero(courage.textFloppy, 3)), ext = file("KEXT." + PadZero(courage.textFloppy, 3));
    const auto L = static_cast<std::size_t>(textRecordLength(w));
    std::vector<Int> chain;
    {
        const std::string bytes = filetest::readFile(text);
        for (Int r = courage.title; r != 0;) {
            chain.push_back(r);
            r = unpackTextRecord(w, std::string_view(bytes).substr((static_cast<std::size_t>(r) - 1) * L, L)).forward;
        }
    }
    deleteItem(courage.textFloppy, courage.title);
    const store::MaintenanceReport r = run();
    ASSERT_EQ(r.outcome, MaintenanceOutcome::Done) << r.problem;
    EXPECT_EQ(r.textReclaimed, static_cast<long>(chain.size()));
    EXPECT_EQ(r.extReclaimed, 2);  // "UNDER FIRE" after its K characters: 10 characters of X = 6

    // The allocation rule hands out the item's records, lowest first, then next new.
    RecordFile t;
    ASSERT_EQ(t.open(text, static_cast<int>(L)), FileResult::Ok);
    std::vector<Int> sorted = chain;
    std::sort(sorted.begin(), sorted.end());
    for (Int expected : sorted) EXPECT_EQ(allocateRecord(t).record, expected);
    const TextHeader h = unpackTextHeader(filetest::readFile(text).substr(0, L));
    EXPECT_EQ(h.freeHead, 0);
    EXPECT_EQ(allocateRecord(t).record, h.nextNew);
    RecordFile e;
    ASSERT_EQ(e.open(ext, 6 + 2), FileResult::Ok);
    EXPECT_EQ(allocateRecord(e).record, courage.extension);

    // Nothing of the item is left to find, and a second run gives back nothing more.
    EXPECT_TRUE(entriesOfItem(courage.textFloppy, courage.title).empty());
    EXPECT_EQ(run().outcome, MaintenanceOutcome::NothingToDo);
}

TEST_F(IndexMaintenance, ADamagedFileStopsItNamingTheFileWithNothingWrittenAndThePowerDownFlagSet) {
    addFourPending();
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* file;
    };
    const Case cases[] = {
        {"header beyond the file", [&] {
             std::string s = filetest::readFile(file("KEYS.002"));
             s.replace(0, 2, int16ToBytes(200));
             filetest::writeFile(file("KEYS.002"), s);
         }, "XRKEYS.002"},
        {"entries out of order", [&] {
             std::string s = filetest::readFile(file("KEYS.001"));
             std::swap(s[3 * (K + 7) + 6], s[2 * (K + 7) + 6]);
             filetest::writeFile(file("KEYS.001"), s);
         }, "XRKEYS.001"},
        {"index file missing", [&] { fs::remove(file("KEYS.002")); }, "XRKEYS.002"},
        {"a free list in a circle", [&] {
             const SeenEntry zeal = mainEntry("ZEAL");
             deleteItem(zeal.textFloppy, zeal.title);
             std::string s = filetest::readFile(file("TEXT.002"));
             const std::size_t L = static_cast<std::size_t>(K + 40 + 10);
             s.replace(0, 2, int16ToBytes(2));
             s.replace(L, 2, int16ToBytes(2));
             filetest::writeFile(file("TEXT.002"), s);
         }, "XRTEXT.002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        addFourPending();
        c.damage();
        auto before = snapshot();
        const store::MaintenanceReport r = run();
        EXPECT_EQ(r.outcome, MaintenanceOutcome::Damaged);
        EXPECT_NE(r.problem.find(c.file), Str::npos) << r.problem;
        EXPECT_EQ(powerDown(), 'Y');
        auto after = snapshot();
        before["XRREFR.DDF"][kPowerDownOffset] = 'Y';
        EXPECT_EQ(after, before);
    }
}

// Cut off at every disk step of a merge with a split and a reclaim, the next opener finds the
// old files or the new ones, and a run then finishes the job: every entry once.
TEST_F(IndexMaintenance, CutOffAtEveryStepARunAgainLeavesEveryEntryOnce) {
    std::multiset<SeenEntry> expected;
    std::map<std::string, std::string> old, done;
    const double capacity = static_cast<double>((entriesOf(file("KEYS.001")).size() / 2 + 6) * (K + 7));
    auto prepare = [&] {
        build();
        const std::vector<SeenEntry> added = addFourPending();
        // Two deleted items, one with its subject carried on in key-extension records: the
        // run gives back records of both files of their floppies.
        for (const char* gone : {"ZEAL", "COURAGE"}) {
            const SeenEntry e = mainEntry(gone);
            deleteItem(e.textFloppy, e.title);
        }
        setIndexCapacity(capacity);
        expected = index();
        for (auto it = expected.begin(); it != expected.end();) it = it->title == kDeletedEntry ? expected.erase(it) : std::next(it);
        expected.insert(added.begin(), added.end());
        old = snapshot();
    };
    // The files of a run to its end, to compare with.
    prepare();
    ASSERT_EQ(run().outcome, MaintenanceOutcome::Done);
    done = snapshot();
    const std::size_t floppiesAfter = table().size();
    ASSERT_GT(floppiesAfter, 2u);

    int cutOff = 0;
    const int steps = endAtEveryStep(prepare, [&] { run(); },
                                     [&](int step, bool finished) {
                                         SCOPED_TRACE(step);
                                         const store::Recovery rec = store::recoverGroup(store::groupPlaceAt(homePath(), "XR"));
                                         ASSERT_EQ(rec.result, FileResult::Ok);
                                         auto now = snapshot();
                                         // The power-down flag aside, the old state or the new one.
                                         auto same = [&](std::map<std::string, std::string> a, std::map<std::string, std::string> z) {
                                             a["XRREFR.DDF"][kPowerDownOffset] = z["XRREFR.DDF"][kPowerDownOffset] = 'N';
                                             // A floppy file the cut-off run created stays, empty.
                                             for (auto& [name, bytes] : a)
                                                 if (!z.count(name) && bytes.empty()) z[name] = "";
                                             return a == z;
                                         };
                                         EXPECT_TRUE(same(now, old) || same(now, done));
                                         if (finished) {
                                             EXPECT_TRUE(same(now, done));
                                         }
                                         if (!finished) ++cutOff;
                                         load();
                                         const store::MaintenanceReport again = run();
                                         EXPECT_NE(again.outcome, MaintenanceOutcome::Damaged) << again.problem;
                                         EXPECT_EQ(index(), expected);
                                         EXPECT_TRUE(pending().empty());
                                         EXPECT_EQ(table().size(), floppiesAfter);
                                     });
    EXPECT_GT(steps, 10);
    EXPECT_GT(cutOff, 10);
}

}  // namespace
}  // namespace lume::testing
