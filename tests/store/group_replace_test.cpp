// The replacement of whole File Groups in a library folder: the old files of the groups that
// the new set no longer has go, other groups' files and the lock files stay, a journal of a
// cut-off save is removed before it could be rolled back over new files, a plan left behind is
// finished by the next opener, a damaged plan is refused untouched, and a build's temporary
// folder is tidied away only when its build is gone.
#include <gtest/gtest.h>

#include <map>

#include "lib/store/group_replace.h"
#include "lib/store/transaction.h"
#include "tests/files/files_test_util.h"

namespace lume::store {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::writeFile;

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = e.is_regular_file() ? readFile(e.path()) : "<dir>";
    return out;
}

TEST(GroupReplace, GroupFilesAreToldByTheirKindAfterTheAbbreviation) {
    struct Case {
        const char* name;
        const char* group;
        bool is;
    } cases[] = {
        {"XRTEXT.003", "XR", true},  {"xrkext.012", "XR", true},  {"XRKEYS.TMP", "XR", true},
        {"XRSAVE.JNL", "XR", true},  {"XRFILE", "XR", true},      {"SONGCDKY.DDF", "SONG", true},
        {"XRLOCK.LCK", "XR", false}, {"XRTEXT.DDF", "XR", false}, {"XRTEXT.01", "XR", false},
        {"XRTEXT.003", "X", false},  {"DIGTEXT.001", "XR", false}, {"KTX000.SQL", "XR", false},
        {"LUMEBUILD.PLN", "LUME", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isGroupFile(c.name, c.group), c.is) << c.name << " of " << c.group;
}

class GroupReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "XRREFR.DDF", "old refr");
        writeFile(dir / "XRTEXT.001", "old text 1");
        writeFile(dir / "XRTEXT.002", "old text 2");
        writeFile(dir / "XRKEYS.TMP", "old pending keys");
        writeFile(dir / "XRSAVE.JNL", "a journal left by a cut-off save");
        writeFile(dir / "DIGTEXT.002", "another group's");
        writeFile(dir / "KTX000.SQL", "menu");
    }
    filetest::TempDir dir;
};

TEST_F(GroupReplaceTest, CommitPutsTheNewSetInPlaceAndRemovesWhatItNoLongerHas) {
    GroupReplacement r;
    ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
    ASSERT_EQ(r.add("XRREFR.DDF", "new refr"), FileResult::Ok);
    ASSERT_EQ(r.add("XRTEXT.001", "new text 1"), FileResult::Ok);
    ASSERT_EQ(r.add("XRKEYS.TMP", "empty pending"), FileResult::Ok);
    EXPECT_EQ(r.add("../OUTSIDE", "x"), FileResult::BadName);
    ASSERT_EQ(r.replaceGroup("XR"), FileResult::Ok);
    ASSERT_EQ(r.commit(), FileResult::Ok) << r.problem();
    EXPECT_TRUE(r.committed());
    const std::map<std::string, std::string> expected = {
        {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", "new text 1"}, {"XRKEYS.TMP", "empty pending"},
        {"DIGTEXT.002", "another group's"}, {"KTX000.SQL", "menu"}, {"XRLOCK.LCK", ""}};
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_EQ(r.placed().size(), 3u);
}

TEST_F(GroupReplaceTest, AbandonedOrRefusedLeavesTheFolderAsItWas) {
    const auto before = snapshot(dir.path());
    {
        GroupReplacement r;
        ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
        ASSERT_EQ(r.add("XRTEXT.001", "new"), FileResult::Ok);
    }  // never committed
    EXPECT_EQ(snapshot(dir.path()), before);

    GroupLock open;
    ASSERT_EQ(open.acquire(groupPlaceAt(dir.path(), "XR"), GroupLockKind::Open), FileResult::Ok);
    auto withLock = snapshot(dir.path());
    GroupReplacement r;
    ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
    ASSERT_EQ(r.add("XRTEXT.001", "new"), FileResult::Ok);
    EXPECT_EQ(r.replaceGroup("XR"), FileResult::Locked);
    EXPECT_EQ(r.problem(), "The File Group XR is open in another program; close it and build again.");
    r.abandon();
    EXPECT_EQ(snapshot(dir.path()), withLock);
}

TEST_F(GroupReplaceTest, APlanLeftBehindIsFinishedByTheNextOpenerOnce) {
    // What a build ended right after writing its plan leaves: the plan, and the temporary
    // folder with one file already moved out of it.
    fs::create_directory(dir / ".lumebuild-abc123");
    writeFile(dir / ".lumebuild-abc123" / "XRTEXT.001", "new text 1");
    writeFile(dir / "XRREFR.DDF", "new refr");
    writeFile(dir / "LUMEBUILD.PLN", "LUMEBUILD REPLACEMENT PLAN\nFOLDER .lumebuild-abc123\nREMOVE XRSAVE.JNL\n"
                                     "MOVE XRREFR.DDF\nMOVE XRTEXT.001\nREMOVE XRTEXT.002\nEND 4\n");
    // A build that died before committing left a folder of its own.
    fs::create_directory(dir / ".lumebuild-dead00");
    writeFile(dir / ".lumebuild-dead00" / "XRTEXT.001", "never placed");

    Recovery rec = recoverGroup(groupPlaceAt(dir.path(), "XR"));
    EXPECT_EQ(rec.result, FileResult::Ok) << rec.problem;
    EXPECT_FALSE(rec.rolledBack) << "the journal went with the old files; nothing was rolled back over the new";
    const std::map<std::string, std::string> expected = {
        {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", "new text 1"}, {"XRKEYS.TMP", "old pending keys"},
        {"DIGTEXT.002", "another group's"}, {"KTX000.SQL", "menu"}};
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_TRUE(finishReplacement(dir.path()).ok());
    EXPECT_EQ(snapshot(dir.path()), expected);
}

TEST_F(GroupReplaceTest, ADamagedPlanIsRefusedWithItsNameAndNothingIsDone) {
    fs::create_directory(dir / ".lumebuild-abc123");
    writeFile(dir / ".lumebuild-abc123" / "XRTEXT.001", "new text 1");
    const char* plans[] = {
        "LUMEBUILD REPLACEMENT PLAN\nFOLDER .lumebuild-abc123\nMOVE XRTEXT.001\n",        // no end
        "LUMEBUILD REPLACEMENT PLAN\nFOLDER .lumebuild-abc123\nMOVE XRTEXT.001\nEND 2\n",  // count
        "LUMEBUILD REPLACEMENT PLAN\nFOLDER .lumebuild-abc123\nREMOVE ../KTX000.SQL\nEND 1\n",
        "LUMEBUILD REPLACEMENT PLAN\nFOLDER ..\nMOVE XRTEXT.001\nEND 1\n",
        "garbage",
    };
    for (const char* plan : plans) {
        writeFile(dir / "LUMEBUILD.PLN", plan);
        const auto before = snapshot(dir.path());
        Finished f = finishReplacement(dir.path());
        EXPECT_FALSE(f.ok()) << plan;
        EXPECT_NE(f.problem.find("LUMEBUILD.PLN left by lumebuild is damaged"), std::string::npos) << f.problem;
        EXPECT_EQ(snapshot(dir.path()), before) << plan;
    }
}

TEST_F(GroupReplaceTest, TheTemporaryFolderOfARunningBuildIsLeftAlone) {
    GroupReplacement running;
    ASSERT_EQ(running.begin(dir.path()), FileResult::Ok);
    ASSERT_EQ(running.add("XRTEXT.001", "new"), FileResult::Ok);
    EXPECT_TRUE(finishReplacement(dir.path()).ok());
    ASSERT_EQ(running.replaceGroup("XR"), FileResult::Ok);
    ASSERT_EQ(running.commit(), FileResult::Ok) << running.problem();
    EXPECT_EQ(readFile(dir / "XRTEXT.001"), "new");
}

}  // namespace
}  // namespace lume::store
