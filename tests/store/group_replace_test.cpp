// The replacement of whole File Groups in a library folder: the old files of the groups that
// the new set no longer has go, other groups' files and the lock files stay, a journal of a
// cut-off save is removed before it could be rolled back over new files, a plan left behind is
// finished by the next opener judging each move by both its sides, a damaged or crafted plan is
// refused untouched, one that cannot be finished is kept for the next build of its groups, and a
// build's temporary folder is tidied away only when its build is gone and never through a link.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "lib/store/group_replace.h"
#include "lib/store/transaction.h"
#include "platform/files/checksum.h"
#include "tests/files/files_test_util.h"

namespace lume::store {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::writeFile;

// Flattens the tree into one map from relative path to content, so a single comparison shows a
// file added, lost or altered. Folders count as entries too, so a temporary folder left behind,
// even an empty one, makes two snapshots differ.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    // The link test has to come first: is_regular_file() follows links, so a link to a file would
    // otherwise be recorded as the bytes it points to. The iterator does not descend into linked
    // folders by default, so such a folder is one "<link ...>" entry.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        out[fs::relative(e.path(), dir).string()] = e.is_symlink()        ? "<link " + fs::read_symlink(e.path()).string() + ">"
                                                    : e.is_regular_file() ? readFile(e.path())
                                                                          : "<dir>";
    return out;
}

// A plan's line for the move of the new file `name` holding `bytes`.
std::string moveLine(const std::string& name, const std::string& bytes) {
    // Eight hex digits and the closing null. The zero padding of %08x matters, because a checksum
    // of seven digits makes a plan damaged, as a case further down shows.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", crc32(bytes));
    // The size is in decimal and counts the bytes of the whole new file: "new refr" for XRREFR.DDF
    // gives "MOVE 8 <checksum> XRREFR.DDF". Name, size and checksum must fit the file laid in the
    // folder, or the move is judged as one of a torn file.
    return "MOVE " + std::to_string(bytes.size()) + " " + crc + " " + name + "\n";
}

// The start of a well-formed plan, naming the temporary folder that the moves take their files
// from. A test appends its MOVE and REMOVE lines and then "END n", where n is the number of those
// lines.
const std::string kHead = "LUMEBUILD REPLACEMENT PLAN\nFOLDER .lumebuild-abc123\n";

// The name must be the abbreviation followed by a known kind, whatever the case of the letters.
// XRTEXT.003 is not a file of group X, because what follows the X, "RTEXT.003", is no kind. The
// lock file is excluded, which keeps a replacement from removing it.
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

// A library folder as a build finds it: group XR with old files, pending keys and a journal,
// beside a file of group DIG and a menu file that a build of XR must not touch.
class GroupReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir / "XRREFR.DDF", "old refr");
        writeFile(dir / "XRTEXT.001", "old text 1");
        writeFile(dir / "XRTEXT.002", "old text 2");
        writeFile(dir / "XRKEYS.TMP", "old pending keys");
        // Rolling this journal back after new files are in place would put old content over them,
        // so the tests check that it goes along with the old files.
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
    // A refused name leaves the set usable: the commit below still succeeds and places three
    // files.
    EXPECT_EQ(r.add("../OUTSIDE", "x"), FileResult::BadName);
    // Takes the lock of the group, which is why XRLOCK.LCK appears in the folder afterwards. It
    // comes before commit() so that the old files of XR count as replaced.
    ASSERT_EQ(r.replaceGroup("XR"), FileResult::Ok);
    ASSERT_EQ(r.commit(), FileResult::Ok) << r.problem();
    EXPECT_TRUE(r.committed());
    // XRTEXT.002 and XRSAVE.JNL are gone because the new set has neither, while XRKEYS.TMP was in
    // the set and holds its new bytes. The plan and the temporary folder would show up here if the
    // commit left them.
    const std::map<std::string, std::string> expected = {
        {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", "new text 1"}, {"XRKEYS.TMP", "empty pending"},
        {"DIGTEXT.002", "another group's"}, {"KTX000.SQL", "menu"}, {"XRLOCK.LCK", ""}};
    EXPECT_EQ(snapshot(dir.path()), expected);
    EXPECT_EQ(r.placed().size(), 3u);
}

// A file too large to be held whole goes in parts, its header written last over its start;
// the commit puts it in place as it puts a whole one. One begun and never ended is no part of
// the set, and its name is not taken twice.
TEST_F(GroupReplaceTest, AFileWrittenInPartsIsPlacedWholeAndOneLeftUnendedIsNot) {
    GroupReplacement r;
    ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
    int text = -1, unended = -1;
    // The handle comes back through the second argument, and the later calls for this file name it
    // by that number.
    ASSERT_EQ(r.beginFile("XRTEXT.001", text), FileResult::Ok) << r.problem();
    ASSERT_EQ(r.appendFile(text, "....first part, "), FileResult::Ok);
    ASSERT_EQ(r.appendFile(text, "second part"), FileResult::Ok);
    // Writes over bytes already there and does not lengthen the file: the four dots become HEAD,
    // giving "HEADfirst part, second part".
    ASSERT_EQ(r.rewriteFile(text, 0, "HEAD"), FileResult::Ok);
    // The file holds 16 + 11 = 27 bytes at this point, so offset 100 lies past its end and the
    // write is refused instead of leaving a gap.
    EXPECT_EQ(r.rewriteFile(text, 100, "past its end"), FileResult::BadRecordLength);
    ASSERT_EQ(r.endFile(text), FileResult::Ok) << r.problem();
    EXPECT_EQ(r.appendFile(text, "after its end"), FileResult::NotOpen);
    // The name stays taken after the file is ended, whichever of add() or beginFile() asks for it
    // next.
    EXPECT_EQ(r.add("XRTEXT.001", "again"), FileResult::AlreadyOpen);
    EXPECT_EQ(r.beginFile("../OUTSIDE", unended), FileResult::BadName);
    ASSERT_EQ(r.beginFile("XRTEXT.002", unended), FileResult::Ok);
    ASSERT_EQ(r.appendFile(unended, "never ended"), FileResult::Ok);
    EXPECT_EQ(r.beginFile("XRTEXT.002", unended), FileResult::AlreadyOpen);
    ASSERT_EQ(r.add("XRREFR.DDF", "new refr"), FileResult::Ok);
    ASSERT_EQ(r.replaceGroup("XR"), FileResult::Ok);
    ASSERT_EQ(r.commit(), FileResult::Ok) << r.problem();
    // The old XRTEXT.002 is removed although a new one was begun: an unended file does not count
    // as part of the set, so neither the old nor the partial one remains. XRKEYS.TMP goes because
    // it was not added this time.
    const std::map<std::string, std::string> expected = {
        {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", "HEADfirst part, second part"},
        {"DIGTEXT.002", "another group's"}, {"KTX000.SQL", "menu"}, {"XRLOCK.LCK", ""}};
    EXPECT_EQ(snapshot(dir.path()), expected);
}

TEST_F(GroupReplaceTest, AbandonedOrRefusedLeavesTheFolderAsItWas) {
    const auto before = snapshot(dir.path());
    {
        // The inner scope makes the destructor run before the folder is compared, so this covers a
        // build dropped without a call to abandon().
        GroupReplacement r;
        ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
        ASSERT_EQ(r.add("XRTEXT.001", "new"), FileResult::Ok);
    }  // never committed
    EXPECT_EQ(snapshot(dir.path()), before);

    // Stands for a program that has the group open. The replacement needs the group to itself, so
    // replaceGroup() must fail while this lock is held.
    GroupLock open;
    ASSERT_EQ(open.acquire(groupPlaceAt(dir.path(), "XR"), GroupLockKind::Open), FileResult::Ok);
    // Taken after the lock is acquired, so that a lock file made by acquiring it is in both
    // snapshots and does not count as a change by the build.
    auto withLock = snapshot(dir.path());
    GroupReplacement r;
    ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
    ASSERT_EQ(r.add("XRTEXT.001", "new"), FileResult::Ok);
    EXPECT_EQ(r.replaceGroup("XR"), FileResult::Locked);
    EXPECT_EQ(r.problem(), "The File Group XR is open in another program; close it and build again.");
    // The object is still in scope here, so the temporary folder has to be cleared by this call
    // and not by the destructor.
    r.abandon();
    EXPECT_EQ(snapshot(dir.path()), withLock);
}

TEST_F(GroupReplaceTest, APlanLeftBehindIsFinishedByTheNextOpenerOnce) {
    // What a build ended right after writing its plan leaves: the plan, and the temporary
    // folder with one file already moved out of it.
    fs::create_directory(dir / ".lumebuild-abc123");
    writeFile(dir / ".lumebuild-abc123" / "XRTEXT.001", "new text 1");
    writeFile(dir / "XRREFR.DDF", "new refr");
    // The removal of the journal stands before the moves, so a plan cut off midway cannot leave
    // new files beside an old journal. The count is 4: two removals and two moves.
    writeFile(dir / "LUMEBUILD.PLN", kHead + "REMOVE XRSAVE.JNL\n" + moveLine("XRREFR.DDF", "new refr") +
                                         moveLine("XRTEXT.001", "new text 1") + "REMOVE XRTEXT.002\nEND 4\n");
    // A build that died before committing left a folder of its own.
    fs::create_directory(dir / ".lumebuild-dead00");
    // The plan does not name this folder, so it can only disappear by the tidying of folders whose
    // build is gone, and its file must not reach the library.
    writeFile(dir / ".lumebuild-dead00" / "XRTEXT.001", "never placed");

    // Opening the group settles the plan before it looks for a journal. In the other order the
    // text in XRSAVE.JNL would be taken for a journal to roll back.
    Recovery rec = recoverGroup(groupPlaceAt(dir.path(), "XR"));
    EXPECT_EQ(rec.result, FileResult::Ok) << rec.problem;
    EXPECT_FALSE(rec.rolledBack) << "the journal went with the old files; nothing was rolled back over the new";
    // XRKEYS.TMP keeps its old bytes because the plan does not mention it: finishing carries out
    // the listed steps and does not work out the old files of the group anew.
    const std::map<std::string, std::string> expected = {
        {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", "new text 1"}, {"XRKEYS.TMP", "old pending keys"},
        {"DIGTEXT.002", "another group's"}, {"KTX000.SQL", "menu"}};
    EXPECT_EQ(snapshot(dir.path()), expected);
    // With the plan gone, a second call has nothing to do and reports success, so openers may call
    // it each time.
    EXPECT_TRUE(finishReplacement(dir.path()).ok());
    EXPECT_EQ(snapshot(dir.path()), expected);
}

// Each plan breaks one rule. The new XRTEXT.001 lies ready with the right size and checksum, so if
// a plan were carried out up to its bad line, the move would show in the snapshot.
TEST_F(GroupReplaceTest, ADamagedPlanIsRefusedWithItsNameAndNothingIsDone) {
    fs::create_directory(dir / ".lumebuild-abc123");
    writeFile(dir / ".lumebuild-abc123" / "XRTEXT.001", "new text 1");
    const std::string move = moveLine("XRTEXT.001", "new text 1");
    // For comparison, kHead + move + "END 1\n" would be well formed. Among the sizes, the one of
    // twenty nines does not fit in 64 bits, and 8589934592 is 2 to the 33rd, which fits but is
    // over the limit. The folder name is checked as strictly as the file names, since
    // ".lumebuild-/../x" has the right prefix and still leads elsewhere.
    const std::string plans[] = {
        kHead + move,                                         // no end
        kHead + move + "END 2\n",                             // count
        kHead + move + "END 1\nMOVE 1 00000000 XRFILE\n",     // more after the end
        kHead + "REMOVE ../KTX000.SQL\nEND 1\n",               // outside the folder
        kHead + "REMOVE KTX000.SQL\nEND 1\n",                  // no group's file
        kHead + "MOVE 4 8f1b2c3d ../../etc/XRFILE\nEND 1\n",
        kHead + "MOVE 4 8f1b2c3d XRLOCK.LCK\nEND 1\n",
        kHead + "MOVE XRTEXT.001\nEND 1\n",                    // no size nor checksum
        kHead + "MOVE 99999999999999999999 8f1b2c3d XRTEXT.001\nEND 1\n",
        kHead + "MOVE 8589934592 8f1b2c3d XRTEXT.001\nEND 1\n",  // past any group file's size
        kHead + "MOVE -1 8f1b2c3d XRTEXT.001\nEND 1\n",
        kHead + "MOVE 10 8f1b2c3 XRTEXT.001\nEND 1\n",          // checksum of 7 digits
        kHead + "MOVE 10 8f1b2c3g XRTEXT.001\nEND 1\n",
        "LUMEBUILD REPLACEMENT PLAN\nFOLDER ..\n" + move + "END 1\n",
        "LUMEBUILD REPLACEMENT PLAN\nFOLDER .lumebuild-/../x\n" + move + "END 1\n",
        "garbage",
    };
    for (const std::string& plan : plans) {
        writeFile(dir / "LUMEBUILD.PLN", plan);
        // Taken after the plan is written, so the comparison also requires the damaged plan itself
        // to stay as it is.
        const auto before = snapshot(dir.path());
        Finished f = finishReplacement(dir.path());
        EXPECT_FALSE(f.ok()) << plan;
        EXPECT_NE(f.problem.find("LUMEBUILD.PLN left by lumebuild is damaged"), std::string::npos) << f.problem;
        EXPECT_EQ(snapshot(dir.path()), before) << plan;
    }
}

// The finisher must tell a live build's folder from one left by a dead build, though both carry
// the same kind of name. If it tidied this one away, the commit below would have no file to move.
TEST_F(GroupReplaceTest, TheTemporaryFolderOfARunningBuildIsLeftAlone) {
    GroupReplacement running;
    ASSERT_EQ(running.begin(dir.path()), FileResult::Ok);
    ASSERT_EQ(running.add("XRTEXT.001", "new"), FileResult::Ok);
    EXPECT_TRUE(finishReplacement(dir.path()).ok());
    ASSERT_EQ(running.replaceGroup("XR"), FileResult::Ok);
    ASSERT_EQ(running.commit(), FileResult::Ok) << running.problem();
    EXPECT_EQ(readFile(dir / "XRTEXT.001"), "new");
}

// What a left plan's move of XRTEXT.001 finds on each of its sides, as a cut-off build leaves
// them where a move between folders is a copy and a removal (FAT, exFAT), or as a crafted
// library has them.
enum class Side { None, New, Old, Short, Zeros, LinkToNew };

// Puts one state of XRTEXT.001 at the given path. The same function lays both sides of the move,
// and outside is used only as the target of the link.
void lay(const fs::path& at, Side side, const std::string& fresh, const fs::path& outside) {
    switch (side) {
        case Side::None: return;
        case Side::New: return writeFile(at, fresh);
        case Side::Old: return writeFile(at, "old text 1");
        // Half of the 27 bytes used below, rounded down to 13, so the size alone gives this copy
        // away.
        case Side::Short: return writeFile(at, fresh.substr(0, fresh.size() / 2));
        // Has the right size, so only the checksum can tell it from the new file. A file system
        // can leave this when the length reached the disk before the data.
        case Side::Zeros: return writeFile(at, std::string(fresh.size(), '\0'));
        // The target holds exactly the new bytes, so a check that followed the link would find
        // both size and checksum right.
        case Side::LinkToNew: fs::create_symlink(outside, at); return;
    }
}

// A move counts as done when the library folder holds the new bytes in a real file. Failing that,
// it is carried out if the temporary folder holds them whole, whatever lies in place. With
// neither, the whole plan is refused. For example, Short with New is copied again, but Short with
// None has no good copy left.
TEST(GroupReplaceRollForward, EachMoveIsJudgedByWhatLiesOnBothItsSides) {
    const std::string fresh = "new text 1, the whole of it";
    struct Case {
        const char* what;
        Side placed, kept;  // in the library folder, in the temporary folder
        const char* refusal;  // nullptr: the plan is finished
    } cases[] = {
        {"moved", Side::New, Side::None, nullptr},
        {"not moved", Side::Old, Side::New, nullptr},
        {"not moved, no old file", Side::None, Side::New, nullptr},
        {"copied, not yet removed", Side::New, Side::New, nullptr},
        {"copy cut short", Side::Short, Side::New, nullptr},
        {"copy of the right size, not yet written", Side::Zeros, Side::New, nullptr},
        {"a link in place is replaced, never written through", Side::LinkToNew, Side::New, nullptr},
        {"in neither place", Side::None, Side::None, "XRTEXT.001 is neither in the library folder nor in .lumebuild-abc123"},
        {"torn in place, gone from the temporary folder", Side::Short, Side::None,
         "the XRTEXT.001 in the library folder is not the new one (not the size and checksum the plan gives) and "
         ".lumebuild-abc123 no longer has it"},
        {"right size, wrong bytes in place, gone from the temporary folder", Side::Zeros, Side::None,
         "the XRTEXT.001 in the library folder is not the new one"},
        {"old in place, torn in the temporary folder", Side::Old, Side::Short,
         "the new XRTEXT.001 in .lumebuild-abc123 is not whole (not the size and checksum the plan gives) and the one "
         "in the library folder is not it either"},
        {"a link to the new bytes in place, gone from the temporary folder", Side::LinkToNew, Side::None,
         "the XRTEXT.001 in the library folder is not the new one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh folders for each case, so nothing laid or finished by one row can affect the next.
        filetest::TempDir dir, elsewhere;
        const fs::path outside = elsewhere / "XRTEXT.001";
        writeFile(outside, fresh);
        writeFile(dir / "XRTEXT.002", "old text 2");
        writeFile(dir / "XRSAVE.JNL", "a journal left by a cut-off save");
        writeFile(dir / "KTX000.SQL", "menu");
        fs::create_directory(dir / ".lumebuild-abc123");
        // A sound move listed before the doubtful one. In the refused rows it must still be here
        // afterwards, which requires all the moves to be judged before the first step is taken.
        writeFile(dir / ".lumebuild-abc123" / "XRREFR.DDF", "new refr");
        lay(dir / "XRTEXT.001", c.placed, fresh, outside);
        lay(dir / ".lumebuild-abc123" / "XRTEXT.001", c.kept, fresh, outside);
        writeFile(dir / "LUMEBUILD.PLN", kHead + "REMOVE XRSAVE.JNL\n" + moveLine("XRREFR.DDF", "new refr") +
                                             moveLine("XRTEXT.001", fresh) + "REMOVE XRTEXT.002\nEND 4\n");
        // Includes the plan, the journal and the temporary folder, all of which a refusal must
        // keep for the next attempt.
        const auto before = snapshot(dir.path());

        const Recovery rec = recoverGroup(groupPlaceAt(dir.path(), "XR"));
        if (!c.refusal) {
            EXPECT_EQ(rec.result, FileResult::Ok) << rec.problem;
            const std::map<std::string, std::string> expected = {
                {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", fresh}, {"KTX000.SQL", "menu"}};
            EXPECT_EQ(snapshot(dir.path()), expected);
        } else {
            EXPECT_NE(rec.result, FileResult::Ok);
            // A search and not an equality, since some rows give only the beginning of the
            // refusal.
            EXPECT_NE(rec.problem.find("LUMEBUILD.PLN left by lumebuild cannot be finished safely: " + std::string(c.refusal)),
                      std::string::npos)
                << rec.problem;
            EXPECT_NE(rec.problem.find("Nothing was changed; build the File Groups XR again with lumebuild."),
                      std::string::npos)
                << rec.problem;
            EXPECT_EQ(snapshot(dir.path()), before) << "the plan, the old files and the temporary folder are kept";
            // Asking again gives the same answer, so a refusal does not use up the plan.
            EXPECT_TRUE(finishReplacement(dir.path()).stuck);
        }
        // Holds for the finished rows too: putting the new file over the link must replace the
        // link itself and leave its target with its bytes.
        EXPECT_EQ(readFile(outside), fresh);
    }
}

// Three parts share one folder and build on each other: a plan naming a linked folder, leftovers
// that are not real folders, and a running build whose folder is swapped. The outside folder is
// compared after each.
TEST(GroupReplaceRollForward, TemporaryFoldersAreNeverTakenOverThroughALink) {
    filetest::TempDir dir, elsewhere;
    writeFile(elsewhere / "XRTEXT.001", "bytes from outside");
    writeFile(elsewhere / "keep", "keep");
    writeFile(dir / "XRTEXT.001", "old text 1");
    const auto outside = snapshot(elsewhere.path());

    // A plan whose temporary folder is a link: nothing is carried in from where it points.
    fs::create_directory_symlink(elsewhere.path(), dir / ".lumebuild-abc123");
    // Size and checksum match the file behind the link, so the refusal can come only from the
    // folder being a link.
    writeFile(dir / "LUMEBUILD.PLN", kHead + moveLine("XRTEXT.001", "bytes from outside") + "END 1\n");
    auto before = snapshot(dir.path());
    Finished f = finishReplacement(dir.path());
    EXPECT_TRUE(f.stuck);
    EXPECT_NE(f.problem.find("the temporary folder .lumebuild-abc123 it names is a link"), std::string::npos) << f.problem;
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(snapshot(elsewhere.path()), outside);
    // Removed by hand because a stuck plan stays, and the next part needs a folder without one.
    // The link .lumebuild-abc123 is left on purpose as one of the leftovers.
    fs::remove(dir / "LUMEBUILD.PLN");

    // Leftovers of the temporary name that are a link or a file are no build's folder: left alone.
    writeFile(dir / ".lumebuild-file00", "a file");
    before = snapshot(dir.path());
    EXPECT_TRUE(finishReplacement(dir.path()).ok());
    EXPECT_EQ(snapshot(dir.path()), before);
    EXPECT_EQ(snapshot(elsewhere.path()), outside);

    // The build's own folder, swapped for a link while it runs, is neither used nor emptied.
    GroupReplacement r;
    ASSERT_EQ(r.begin(dir.path()), FileResult::Ok);
    ASSERT_EQ(r.add("XRTEXT.001", "new text 1"), FileResult::Ok);
    fs::path made;
    // Finds the folder that begin() made, whose name the test does not know. rfind with position 0
    // matches only at the start of the name. The link has to be excluded separately because
    // is_directory() follows it, and .lumebuild-file00 is excluded for not being a directory.
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(".lumebuild-", 0) == 0 && !e.is_symlink() && e.is_directory()) made = e.path();
    ASSERT_FALSE(made.empty());
    // The real folder is moved aside with its contents, and a link takes its exact name, so the
    // path alone no longer shows that anything changed.
    fs::rename(made, dir / "aside");
    fs::create_directory_symlink(elsewhere.path(), made);
    ASSERT_EQ(r.replaceGroup("XR"), FileResult::Ok);
    // The folder is checked again at commit, before a plan is written. Otherwise the old
    // XRTEXT.001 could be replaced by the outside file of the same name.
    EXPECT_EQ(r.commit(), FileResult::BadName);
    EXPECT_NE(r.problem().find("the temporary folder is no longer the one this build made"), std::string::npos) << r.problem();
    EXPECT_EQ(readFile(dir / "XRTEXT.001"), "old text 1");
    EXPECT_FALSE(fs::exists(dir / "LUMEBUILD.PLN"));
    // Clearing up after the failed commit must not remove the link or anything behind it.
    EXPECT_TRUE(fs::is_symlink(made));
    EXPECT_EQ(snapshot(elsewhere.path()), outside);
}

TEST_F(GroupReplaceTest, APlanThatCannotBeFinishedIsKeptUntilABuildOfItsGroupsReplacesIt) {
    fs::create_directory(dir / ".lumebuild-abc123");
    // The temporary folder is empty and the XRTEXT.001 in place is the old one, so the new bytes
    // exist nowhere and the plan is stuck.
    writeFile(dir / "LUMEBUILD.PLN", kHead + moveLine("XRTEXT.001", "lost new text") + "END 1\n");
    ASSERT_TRUE(finishReplacement(dir.path()).stuck);
    const auto before = snapshot(dir.path());
    {
        // A build of DIG may begin beside the stuck plan but not commit, since it would have to
        // drop a plan for XR without supplying new XR files. The scope ends before the comparison
        // so that its temporary folder is gone by then.
        GroupReplacement other;
        ASSERT_EQ(other.begin(dir.path()), FileResult::Ok) << other.problem();
        ASSERT_EQ(other.add("DIGTEXT.001", "dig"), FileResult::Ok);
        ASSERT_EQ(other.replaceGroup("DIG"), FileResult::Ok);
        EXPECT_NE(other.commit(), FileResult::Ok);
        EXPECT_FALSE(other.committed());
        EXPECT_NE(other.problem().find("cannot be finished safely: the XRTEXT.001 in the library folder is not the new "
                                       "one (not the size and checksum the plan gives) and .lumebuild-abc123 no longer "
                                       "has it. Nothing was changed; build the File Groups XR again with lumebuild. "
                                       "This build does not make XR."),
                  std::string::npos)
            << other.problem();
    }
    auto now = snapshot(dir.path());
    // The lock file of DIG is the one trace the refused build leaves, so it is taken out before
    // comparing.
    now.erase("DIGLOCK.LCK");
    EXPECT_EQ(now, before);

    // This build makes XR, the one group the stuck plan concerns, so its full set supersedes the
    // plan and the commit goes through.
    GroupReplacement r;
    ASSERT_EQ(r.begin(dir.path()), FileResult::Ok) << r.problem();
    ASSERT_EQ(r.add("XRREFR.DDF", "new refr"), FileResult::Ok);
    ASSERT_EQ(r.add("XRTEXT.001", "new text 1"), FileResult::Ok);
    ASSERT_EQ(r.replaceGroup("XR"), FileResult::Ok);
    ASSERT_EQ(r.commit(), FileResult::Ok) << r.problem();
    // DIGLOCK.LCK is still there from the refused build, as lock files outlive the builds that
    // made them.
    const std::map<std::string, std::string> expected = {
        {"XRREFR.DDF", "new refr"}, {"XRTEXT.001", "new text 1"}, {"DIGTEXT.002", "another group's"},
        {"KTX000.SQL", "menu"},     {"XRLOCK.LCK", ""},           {"DIGLOCK.LCK", ""}};
    EXPECT_EQ(snapshot(dir.path()), expected) << "the old plan and its folder went with the old files";
}

}  // namespace
}  // namespace lume::store
