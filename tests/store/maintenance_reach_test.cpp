// The index maintenance reads whole only the INDEX floppies its work reaches and leaves the
// others as they are: on the two-floppy fixture group, for changes that reach one floppy, both,
// the gap between them, a deletion, a double and a split, it writes exactly the bytes (and
// reports exactly what) a run that reads and writes every floppy does; and a run that reaches
// one floppy, cut off at every disk step, leaves the old files or the new ones.
#include <functional>

#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/store/maintenance_fixture.h"

namespace lume::testing {
namespace {

using store::IndexReach;
using store::MaintenanceOutcome;

class MaintenanceReach : public MaintenanceTest {
protected:
    // A pending subject for the item whose main subject is `of`.
    void pendingFor(int indexFloppy, const Str& subject, const Str& of) {
        const SeenEntry e = mainEntry(of);
        addPending(indexFloppy, subject, e.textFloppy, e.title, e.alternates);
    }

    // The group as the change left it, every file, to start each run from.
    void keepHome() {
        std::error_code ec;
        fs::remove_all(kept(), ec);
        fs::copy(homePath(), kept(), fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        keptBlock_ = b;
    }
    void putHomeBack() {
        files->closeAll();
        RecordFile::forgetImages();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
        fs::copy(kept(), homePath(), fs::copy_options::recursive, ec);
        ASSERT_FALSE(ec) << ec.message();
        b = keptBlock_;
    }
    fs::path kept() const { return homePath().parent_path() / (homePath().filename().string() + "-kept"); }

    store::MaintenanceReport runReaching(IndexReach reach) {
        files->closeAll();
        return store::maintainIndex(b, {}, reach);
    }

private:
    SharedBlock keptBlock_;
};

struct ReachCase {
    const char* what;
    std::function<void()> change;
};

TEST_F(MaintenanceReach, WritesWhatReadingEveryFloppyWrites) {
    const ReachCase cases[] = {
        {"nothing pending", [] {}},
        {"subjects for floppy 1 only",
         [this] {
             pendingFor(1, "BLESSING", "BREAD");
             pendingFor(1, "CHARITY", "TRUST");
         }},
        {"a subject for floppy 2 only", [this] { pendingFor(2, "WISDOM", "JOY"); }},
        {"a key between the floppies, naming floppy 1", [this] { pendingFor(1, "KINDNESS", "JOY"); }},
        {"a key between the floppies, naming floppy 2", [this] { pendingFor(2, "LIGHT", "HOPE"); }},
        {"a key inside floppy 2's range, naming floppy 1", [this] { pendingFor(1, "PEACE", "DUTY"); }},
        {"a double of an entry already there", [this] { pendingFor(2, "MERCY", "MERCY"); }},
        {"an entry marked deleted in floppy 2",
         [this] {
             markIndexEntryDeleted("SERVICE", mainEntry("SERVICE").title);
             pendingFor(1, "BLESSING", "BREAD");
         }},
        {"a pending entry deleted before it was merged",
         [this] {
             const SeenEntry hope = mainEntry("HOPE");
             addPending(1, "HEAVEN", hope.textFloppy, kDeletedEntry, hope.alternates);
         }},
        {"a deleted item",
         [this] {
             const SeenEntry e = mainEntry("COURAGE");
             deleteItem(e.textFloppy, e.title);
             pendingFor(2, "WISDOM", "JOY");
         }},
        {"a floppy that must be split",
         [this] {
             for (int i = 0; i < 12; ++i) pendingFor(1, "GIFT" + std::to_string(10 + i), "FAITH");
             setIndexCapacity(static_cast<double>((entriesOf(file("KEYS.001")).size() + 6) * (K + 7)));
         }},
        {"a floppy file not as a run writes it (a record past its end)",
         [this] {
             pendingFor(1, "BLESSING", "BREAD");
             std::string bytes = filetest::readFile(file("KEYS.002"));
             bytes += std::string(static_cast<std::size_t>(K + 7), '\0');
             filetest::writeFile(file("KEYS.002"), bytes);
         }},
    };
    for (const ReachCase& c : cases) {
        SCOPED_TRACE(c.what);
        build();
        c.change();
        keepHome();
        const store::MaintenanceReport every = runReaching(IndexReach::EveryFloppy);
        const auto everyFiles = snapshot();
        const SharedBlock everyBlock = b;
        putHomeBack();
        load();
        const store::MaintenanceReport needed = runReaching(IndexReach::Needed);
        EXPECT_EQ(needed.outcome, every.outcome) << needed.problem;
        EXPECT_EQ(store::reportLine(needed), store::reportLine(every));
        EXPECT_EQ(needed.notes, every.notes);
        EXPECT_EQ(snapshot(), everyFiles);
        EXPECT_EQ(b.IXCNT, everyBlock.IXCNT);
        for (int i = 1; i <= b.IXCNT; ++i) {
            const auto at = static_cast<std::size_t>(i);
            EXPECT_EQ(std::tie(b.IXVOL[at], b.IXLO[at], b.IXHI[at], b.IXN1[at], b.IXN2[at]),
                      std::tie(everyBlock.IXVOL[at], everyBlock.IXLO[at], everyBlock.IXHI[at], everyBlock.IXN1[at],
                               everyBlock.IXN2[at]))
                << i;
        }
    }
}

// A merge that reaches floppy 1 only, cut off at every disk step: the next opener finds the
// old files or the new ones, and a run again ends with the new ones.
TEST_F(MaintenanceReach, AMergeReachingOneFloppyCutOffAtEveryStepLeavesTheOldFilesOrTheNew) {
    std::map<std::string, std::string> old, done;
    auto prepare = [&] {
        build();
        pendingFor(1, "BLESSING", "BREAD");
        pendingFor(1, "CHARITY", "TRUST");
        old = snapshot();
    };
    prepare();
    ASSERT_EQ(run().outcome, MaintenanceOutcome::Done);
    done = snapshot();
    ASSERT_EQ(old.at("XRKEYS.002"), done.at("XRKEYS.002"));
    ASSERT_NE(old.at("XRKEYS.001"), done.at("XRKEYS.001"));

    int cutOff = 0;
    const int steps = endAtEveryStep(prepare, [&] { run(); },
                                     [&](int step, bool finished) {
                                         SCOPED_TRACE(step);
                                         ASSERT_EQ(store::recoverGroup(store::groupPlaceAt(homePath(), "XR")).result, FileResult::Ok);
                                         auto same = [](std::map<std::string, std::string> a, std::map<std::string, std::string> z) {
                                             a["XRREFR.DDF"][kPowerDownOffset] = z["XRREFR.DDF"][kPowerDownOffset] = 'N';
                                             return a == z;
                                         };
                                         const auto now = snapshot();
                                         EXPECT_TRUE(same(now, old) || same(now, done));
                                         if (finished) {
                                             EXPECT_TRUE(same(now, done));
                                         } else {
                                             ++cutOff;
                                         }
                                         load();
                                         EXPECT_NE(run().outcome, MaintenanceOutcome::Damaged);
                                         EXPECT_TRUE(same(snapshot(), done));
                                     });
    EXPECT_GT(steps, 3);
    EXPECT_GT(cutOff, 3);
}

}  // namespace
}  // namespace lume::testing
