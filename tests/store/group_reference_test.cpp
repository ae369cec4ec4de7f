// The menu's changes of the group reference file through the writing layer: the power-down
// flag cleared when the user leaves a group, and the records of the set-up. Each is one
// journaled change: ended at every disk step, or cut off by a power failure at any step, the
// next opener finds the file as it was or as changed, never a mixture.
#include <gtest/gtest.h>

#include <random>

#include "lib/group_files.h"
#include "lib/store/group_place.h"
#include "lib/store/group_reference.h"
#include "lib/store/transaction.h"
#include "platform/files/record_file.h"
#include "tests/files/files_test_util.h"
#include "tests/store/crash_child.h"
#include "tests/store/power_cut.h"
#include "tests/support/disk_platform.h"

namespace lume::store {
namespace {

using filetest::readFile;
using filetest::writeFile;

class GroupReferenceTest : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        b.GRABB = "XR";
        b.GRLAST = "XR";
        b.XP = 1;
        b.XPNAME[1] = "XRREFR.DDF";
        b.XPLEN[1] = kConfigRecordLength;
        fresh();
    }

    // A group powered down while saving: PWRDN "Y", its drive map on C.
    void fresh() {
        files->closeAll();
        RecordFile::forgetImages();
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(homePath(), ec)) std::filesystem::remove_all(e.path(), ec);
        GroupConfig c;
        c.RB15 = 30;
        c.RB16 = 40;
        c.TXTLEN = 60;
        c.PGDR = c.IXDR = c.TXDR = "C:";
        c.PWRDN = "Y";
        c.RB23 = "N";
        c.groupName = "LORE";
        c.groupAbb = "XR";
        c.real19 = 360000;
        c.PRTNUM = "2";
        writeFile(homePath() / "XRREFR.DDF", packConfig(c) + packDriveMap(Str(255, 'C')));
        old = reference();
    }

    std::string reference() const { return readFile(homePath() / "XRREFR.DDF"); }
    GroupPlace place() const { return groupPlaceAt(homePath(), "XR"); }

    // The set-up's change of the group to drive D: both records.
    static void toDriveD(GroupReference& r) {
        r.driveMap = Str(255, 'D');
        r.config.PGDR = r.config.IXDR = r.config.TXDR = "D:";
        r.config.DSKLET = "D";
        r.config.DSKTYP = "H";
    }

    // The changes the menu makes: the power-down flag cleared, and a set-up of both records.
    struct MenuChange {
        const char* name;
        std::function<void(SharedBlock&)> change;
    };
    static std::vector<MenuChange> menuChanges() {
        return {{"power-down flag cleared", [](SharedBlock& blk) { clearPowerDown(blk); }},
                {"set-up of both records",
                 [](SharedBlock& blk) { changeGroupReference(blk, kConfigRecordLength, toDriveD, MissingReference::Refuse); }}};
    }

    std::string old;
};

TEST_F(GroupReferenceTest, ClearingThePowerDownFlagChangesItsByteOnly) {
    ReferenceChange c = clearPowerDown(b);
    ASSERT_TRUE(c.ok()) << c.problem;
    std::string expected = old;
    expected[kPowerDownOffset] = 'N';
    EXPECT_EQ(reference(), expected);
    EXPECT_EQ(b.PWRDN, "N");
    EXPECT_EQ(c.written.config.PWRDN, "N");
    EXPECT_EQ(c.written.config.PRTNUM, "2");
    EXPECT_FALSE(std::filesystem::exists(place().journal));
    EXPECT_FALSE(files->isOpen(1)) << "the file is closed again";
    EXPECT_TRUE(Transaction::lastEnded().committed);
    EXPECT_EQ(Transaction::lastEnded().files, 1u);

    // Cleared already: nothing to write, and nothing journaled.
    c = clearPowerDown(b);
    ASSERT_TRUE(c.ok()) << c.problem;
    EXPECT_EQ(reference(), expected);
    EXPECT_EQ(Transaction::lastEnded().files, 0u);
}

TEST_F(GroupReferenceTest, BothRecordsChangeTogetherAndAMissingFileIsMadeOnlyWhenAsked) {
    ReferenceChange c = changeGroupReference(b, kConfigRecordLength, toDriveD, MissingReference::Refuse);
    ASSERT_TRUE(c.ok()) << c.problem;
    const std::string now = reference();
    ASSERT_EQ(now.size(), 512u);
    GroupConfig read;
    unpackConfig(now.substr(0, 256), read);
    EXPECT_EQ(read.TXDR, "D:");
    EXPECT_EQ(read.PWRDN, "Y") << "a change that leaves the flag alone keeps it as it was";
    EXPECT_EQ(unpackDriveMap(now.substr(256)), Str(255, 'D'));
    EXPECT_EQ(now.substr(0, 150), old.substr(0, 150)) << "the fields not changed keep their bytes";

    std::filesystem::remove(homePath() / "XRREFR.DDF");
    c = clearPowerDown(b);
    EXPECT_EQ(c.result, FileResult::NotFound);
    EXPECT_EQ(c.stoppedAt, ReferenceChange::Stop::Open);
    EXPECT_FALSE(c.problem.empty());
    EXPECT_FALSE(std::filesystem::exists(homePath() / "XRREFR.DDF")) << "no reference file is made to clear a flag";

    c = changeGroupReference(b, kConfigRecordLength, toDriveD, MissingReference::Create);
    ASSERT_TRUE(c.ok()) << c.problem;
    const std::string made = reference();
    ASSERT_EQ(made.size(), 512u);
    EXPECT_EQ(unpackDriveMap(made.substr(256)), Str(255, 'D'));
}

// Every change the menu makes, ended at each of its disk steps: the next opener rolls the
// journal back and finds the old file, or the new one.
TEST_F(GroupReferenceTest, EndedAtEveryStepTheFileIsOldOrNew) {
    for (const MenuChange& c : menuChanges()) {
        fresh();
        c.change(b);
        const std::string done = reference();
        ASSERT_NE(done, old) << c.name;
        int sawOld = 0;
        const int steps = testing::endAtEveryStep(
            [&] { fresh(); }, [&] { c.change(b); },
            [&](int step, bool finished) {
                files->closeAll();
                RecordFile::forgetImages();
                const Recovery r = recoverGroup(place());
                ASSERT_EQ(r.result, FileResult::Ok) << c.name << " step " << step << ": " << r.problem;
                EXPECT_FALSE(std::filesystem::exists(place().journal)) << c.name << " step " << step;
                const std::string now = reference();
                EXPECT_TRUE(now == old || now == done) << c.name << " step " << step << ": neither the old file nor the new";
                if (finished) {
                    EXPECT_EQ(now, done) << c.name;
                }
                sawOld += now == old ? 1 : 0;
            });
        EXPECT_GT(steps, 4) << c.name;
        EXPECT_GT(sawOld, 0) << c.name;
    }
}

// The same changes cut by a power failure: every state the disk may hold at every step.
TEST_F(GroupReferenceTest, CutByAPowerFailureTheFileIsOldOrNew) {
    for (const MenuChange& c : menuChanges()) {
        fresh();
        testing::PowerCutRecorder rec(homePath());
        rec.start();
        c.change(b);
        rec.stop();
        files->closeAll();
        RecordFile::forgetImages();
        const std::string done = reference();
        ASSERT_NE(done, old) << c.name;
        ASSERT_GT(rec.flushes(), 0) << c.name;
        int sawOld = 0, sawNew = 0;
        testing::checkEveryCut(rec, homePath(), 3, 22, [&](const std::string& what) {
            files->closeAll();
            RecordFile::forgetImages();
            const Recovery r = recoverGroup(place());
            ASSERT_EQ(r.result, FileResult::Ok) << c.name << ", " << what << ": " << r.problem;
            const std::string now = reference();
            ASSERT_TRUE(now == old || now == done) << c.name << ", " << what << ": the reference file is neither old nor new";
            ++(now == old ? sawOld : sawNew);
        });
        EXPECT_GT(sawOld, 0) << c.name;
        EXPECT_GT(sawNew, 0) << c.name;
    }
}

}  // namespace
}  // namespace lume::store
