// A library copied or moved to another folder after a Modify save was cut off at any disk
// step: with the drives pointed at the new folder, the next opener rolls the save back there
// and finds the group exactly as it was before the save or after it. The old folder, kept as a
// backup, is never written.
#include <gtest/gtest.h>

#include <map>

#include "lib/store/group_place.h"
#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/store/item_edits_fixture.h"

namespace lume::testing {
namespace {

namespace fs = std::filesystem;

// Every file of a folder by name (the lock file aside: it holds no data).
std::map<std::string, std::string> folderFiles(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (!e.path().filename().string().ends_with("LOCK.LCK")) out[e.path().filename().string()] = filetest::readFile(e.path());
    return out;
}

// The folder's files a save may change, by name.
std::map<std::string, std::string> groupFiles(const fs::path& dir) {
    auto all = folderFiles(dir);
    std::erase_if(all, [](const auto& f) { return !f.first.starts_with("XRTEXT.") && !f.first.starts_with("XRKEXT.") && !f.first.starts_with("XRKEYS."); });
    return all;
}

class MovedLibraryTest : public ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        useTwoItemsOnTwoFloppies();
    }

    void pointDrivesAt(const fs::path& dir) {
        for (char letter = 'A'; letter <= 'Z'; ++letter) drives->setDirectory(letter, dir);
    }
    void prepare() {
        pointDrivesAt(homePath());
        closeAll();
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
        build();
        openFloppy(1);  // makes the pending-changes index, as the first open of the floppy does
        closeAll();
    }
    static void copyFolder(const fs::path& from, const fs::path& to) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(to, ec)) fs::remove_all(e.path(), ec);
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }

    store::EditResult modify() {
        store::ItemEdit e = typicalModification();
        return store::saveModification(b, e, openIndex());
    }

    // Opens the group in `where` as the next program would, and checks it.
    void openMoved(const fs::path& where, int step, bool finished, const std::map<std::string, std::string>& before,
                   const std::map<std::string, std::string>& after) {
        pointDrivesAt(where);
        const store::GroupPlace place = store::groupPlace(b);
        ASSERT_EQ(place.folder, where);
        const store::Recovery r = store::recoverGroup(place);
        ASSERT_EQ(r.result, FileResult::Ok) << "step " << step << ": " << r.problem;
        const auto now = groupFiles(where);
        EXPECT_TRUE(now == before || now == after) << "step " << step;
        if (finished) {
            EXPECT_EQ(now, after) << "step " << step;
        }
        EXPECT_FALSE(fs::exists(place.journal)) << "step " << step;
    }

    filetest::TempDir copied, moved;
};

TEST_F(MovedLibraryTest, ASaveCutOffAnywhereIsRolledBackWhereTheLibraryNowIs) {
    prepare();
    const auto before = groupFiles(homePath());
    openFloppy(1);
    ASSERT_TRUE(modify().saved());
    closeAll();
    const auto after = groupFiles(homePath());
    ASSERT_NE(before, after);
    int journals = 0;
    const int steps = endAtEveryStep([&] { prepare(); },
                                     [&] {
                                         openFloppy(1);
                                         modify();
                                     },
                                     [&](int step, bool finished) {
                                         journals += fs::exists(homePath() / "XRSAVE.JNL") ? 1 : 0;
                                         // Copied, the old folder kept as a backup: it must not change.
                                         copyFolder(homePath(), copied.path());
                                         const auto old = folderFiles(homePath());
                                         openMoved(copied.path(), step, finished, before, after);
                                         EXPECT_EQ(folderFiles(homePath()), old) << "step " << step;
                                         // Moved: the old folder is gone.
                                         copyFolder(homePath(), moved.path());
                                         std::error_code ec;
                                         for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
                                         openMoved(moved.path(), step, finished, before, after);
                                         EXPECT_TRUE(fs::is_empty(homePath())) << "step " << step;
                                     });
    EXPECT_GT(steps, 10);
    EXPECT_GT(journals, 0);
}

}  // namespace
}  // namespace lume::testing
