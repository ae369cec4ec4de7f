// The transaction of the writing layer on plain record files: committed, rolled back, cut off
// at every disk step (the next opener rolls the journal back: all or nothing), and refused to
// a second writer.
#include <gtest/gtest.h>
#include "lib/group_files.h"
#include "lib/store/group_lock.h"
#include "lib/store/transaction.h"
#include "platform/files/record_file.h"
#include "tests/files/files_test_util.h"
#include "tests/store/crash_child.h"
#include "tests/support/disk_platform.h"

namespace lume::store {
namespace {

using filetest::readFile;
using filetest::writeFile;

// Two files of the group on a library home every drive leads to: A its first TEXT floppy, B
// its first key-extension file.
class TransactionTest : public testing::DiskTest {
protected:
    void SetUp() override {
        // The base sets up the drives and the file table over the temporary home before fresh puts
        // the group's files there.
        DiskTest::SetUp();
        fresh();
    }

    // Brings the home back to one known start, so that a test can run the same change many times.
    // Emptying the folder also removes a journal left by the run before, which the next recovery
    // would otherwise act on.
    void fresh() {
        std::error_code ec;
        for (auto& e : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(e.path(), ec);
        // A blank record of 256 characters stands in for the group's settings, with only the
        // power-down flag filled in; powerDown reads the same offset, which must therefore stay
        // below 256.
        std::string config(256, ' ');
        config[kPowerDownOffset] = 'N';
        writeFile(dir / "XRREFR.DDF", config);
        writeFile(dir / "XRTEXT.001", std::string(40, 'a'));
        writeFile(dir / "XRKEXT.001", std::string(20, 'b'));
        place = groupPlaceAt(dir, "XR");
    }

    // The change: record 2 of A rewritten, B grown by two records, record 1 of A rewritten.
    static void change(const GroupPlace& place, bool commit) {
        // Declared before the two record files, so it is destroyed after them: when commit is
        // false, its destructor rolls back once both are closed. The files are never handed to it;
        // their writes reach the running transaction by themselves.
        Transaction t;
        ASSERT_EQ(t.begin(place), FileResult::Ok);
        RecordFile a, b;
        ASSERT_EQ(a.open(place.folder / "XRTEXT.001", 10), FileResult::Ok);
        ASSERT_EQ(b.open(place.folder / "XRKEXT.001", 10), FileResult::Ok);
        // Records are 10 bytes and counted from 1, so record 2 is bytes 10 to 19 of A.
        a.buffer() = std::string(10, 'X');
        ASSERT_EQ(a.write(2), FileResult::Ok);
        b.buffer() = std::string(10, 'Y');
        // B holds 20 bytes, that is records 1 and 2, so these two writes lengthen it to 40. There
        // are no old bytes to put back here: undoing them means cutting the file to its old
        // length.
        ASSERT_EQ(b.write(3), FileResult::Ok);
        ASSERT_EQ(b.write(4), FileResult::Ok);
        a.buffer() = std::string(10, 'Z');
        ASSERT_EQ(a.write(1), FileResult::Ok);
        // Record 2 goes from a's to X's to Z's in one transaction. A rollback must bring back the
        // a's; if the X's were taken for its old content and put back last, the file would end in
        // a state it never had before the change.
        ASSERT_EQ(a.write(2), FileResult::Ok);  // a range already saved
        if (commit) {
            EXPECT_EQ(t.commit(), FileResult::Ok);
        }
    }

    // A's bytes followed by B's, in the order now reads them: 60 bytes before the change and 80
    // after it, so a wrong length shows as well as a wrong byte.
    std::string before() const { return std::string(40, 'a') + std::string(20, 'b'); }
    std::string after() const { return "ZZZZZZZZZZZZZZZZZZZZ" + std::string(20, 'a') + std::string(20, 'b') + std::string(20, 'Y'); }
    std::string now() const { return readFile(dir / "XRTEXT.001") + readFile(dir / "XRKEXT.001"); }
    char powerDown() const { return readFile(dir / "XRREFR.DDF")[kPowerDownOffset]; }

    // The temporary home is a member of a base class, so it exists by the time this initializer
    // asks for its path.
    const std::filesystem::path dir = homePath();
    GroupPlace place;
};

TEST_F(TransactionTest, CommitWritesEverythingAndLeavesNoJournal) {
    change(place, true);
    EXPECT_EQ(now(), after());
    EXPECT_FALSE(std::filesystem::exists(place.journal));
    EXPECT_EQ(powerDown(), 'N');
}

TEST_F(TransactionTest, RollbackAndAnUncommittedEndPutEveryByteBack) {
    // Nothing is checked until change has returned, since the rollback happens as its local
    // transaction goes out of scope.
    change(place, false);  // the destructor rolls back
    EXPECT_EQ(now(), before());
    EXPECT_FALSE(std::filesystem::exists(place.journal));
    EXPECT_EQ(powerDown(), 'N');
}

TEST_F(TransactionTest, CutOffAtEveryStepTheNextOpenerFindsAllOrNothing) {
    int rolledBack = 0;
    // Each round starts from fresh files, runs the committing change up to one more step, then
    // checks what is left. An ASSERT that fails in the check leaves only that round's lambda, not
    // the test.
    const int steps = testing::endAtEveryStep([&] { fresh(); }, [&] { change(place, true); },
                                              [&](int step, bool finished) {
                                                  // The journal and the flag are read before recovery,
                                                  // because recovery removes the journal and may
                                                  // change what the cut left behind.
                                                  const bool journal = std::filesystem::exists(place.journal);
                                                  const char flag = powerDown();
                                                  Recovery r = recoverGroup(place);
                                                  ASSERT_EQ(r.result, FileResult::Ok) << step;
                                                  rolledBack += r.rolledBack ? 1 : 0;
                                                  const std::string s = now();
                                                  // A mixture, such as X's in record 2 with B still 20
                                                  // bytes long, equals neither string and fails here.
                                                  EXPECT_TRUE(s == before() || s == after()) << "step " << step;
                                                  if (finished) {
                                                      EXPECT_EQ(s, after());
                                                  }
                                                  EXPECT_FALSE(std::filesystem::exists(place.journal));
                                                  // A cut-off save shows itself to the menu.
                                                  if (journal && s == before() && flag == 'Y') {
                                                      // Putting the data back must not clear the flag too,
                                                      // or the interrupted save would leave no sign.
                                                      EXPECT_EQ(powerDown(), 'Y');
                                                  }
                                              });
    EXPECT_GT(steps, 8);
    // Without at least one real rollback, the checks above could pass on cuts that came before any
    // data was touched or after the commit.
    EXPECT_GT(rolledBack, 0);
}

TEST_F(TransactionTest, ADamagedJournalTailRestoresWhatWasWritten) {
    // A journal written by hand: file 0 was 40 bytes long, and its first 10 bytes were a's.
    Journal j;
    j.files.push_back({'C', "XRTEXT.001", 40});
    j.ranges.push_back({0, 0, std::string(10, 'a')});
    // The file is now 44 bytes, with X's in front and four extra at the end, so recovery has both
    // to restore the range and to cut the length back to 40.
    writeFile(dir / "XRTEXT.001", std::string(10, 'X') + std::string(30, 'a') + "tail");
    std::string bytes = journalHeader("XR") + journalFileEntry(0, j.files[0]) + journalRangeEntry(j.ranges[0]);
    // Only 9 characters of this second entry are kept. Were it applied, q's would appear from
    // offset 10; the whole entry before it must still count.
    bytes += journalRangeEntry({0, 10, std::string(10, 'q')}).substr(0, 9);  // cut off while written
    writeFile(place.journal, bytes);
    Recovery r = recoverGroup(place);
    EXPECT_TRUE(r.rolledBack);
    EXPECT_EQ(readFile(dir / "XRTEXT.001"), std::string(40, 'a'));
}

TEST_F(TransactionTest, AJournalCutOffInItsHeaderIsRemovedAndOneThatIsNoJournalIsLeftAsFound) {
    const std::string header = journalHeader("XR");
    const struct {
        const char* name;
        std::string bytes;
        bool damaged;
    } cases[] = {
        {"empty", "", false},
        {"cut off in the header", header.substr(0, 7), false},
        {"zeros where the first append did not reach the disk", std::string(200, '\0'), false},
        {"the header alone", header, false},
        {"another file's bytes", "PK\x03\x04 something else entirely, and longer than a header", true},
        {"a header damaged", "LUMENBROOK ROLLBACK JOURNAL 9\n" + journalFileEntry(0, {'C', "XRTEXT.001", 40}), true},
        {"its group's checksum damaged", header.substr(0, header.size() - 1) + "?" + journalFileEntry(0, {'C', "XRTEXT.001", 40}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A damaged journal stays on disk after its case, so each case needs a new start.
        fresh();
        // The X's mark a change that could be undone: if recovery wrote any old a's over them, the
        // comparison below would fail.
        writeFile(dir / "XRTEXT.001", std::string(10, 'X') + std::string(30, 'a'));
        writeFile(place.journal, c.bytes);
        const Recovery r = recoverGroup(place);
        EXPECT_EQ(r.journalDamaged, c.damaged);
        // Binds the damaged cases only; for the others either value of rolledBack is accepted.
        EXPECT_FALSE(r.rolledBack && c.damaged);
        EXPECT_EQ(readFile(dir / "XRTEXT.001"), std::string(10, 'X') + std::string(30, 'a')) << "nothing put back";
        if (c.damaged) {
            EXPECT_EQ(r.result, FileResult::IoError);
            EXPECT_NE(r.problem.find("is damaged"), std::string::npos) << r.problem;
            EXPECT_NE(r.problem.find("KTX160"), std::string::npos) << r.problem;
            Transaction t;
            // Starting a transaction meets the same damaged journal and must refuse, since a new
            // journal in its place would destroy the only record of the earlier save.
            EXPECT_EQ(t.begin(place), FileResult::IoError) << "no change over a save that cannot be undone";
            EXPECT_NE(t.problem().find("is damaged"), std::string::npos) << t.problem();
            EXPECT_EQ(readFile(place.journal), c.bytes) << "the damaged journal is left as it was found";
        } else {
            EXPECT_EQ(r.result, FileResult::Ok);
            EXPECT_FALSE(std::filesystem::exists(place.journal));
        }
    }
}

TEST_F(TransactionTest, AChangeWritesOnlyTheGroupsOwnFilesInTheLibrarysDrives) {
    // Its file has a name the group does own, so the third case can be refused only for where it
    // lies.
    filetest::TempDir outside;
    const struct {
        const char* name;
        std::filesystem::path file;
        std::string problem;
    } cases[] = {
        {"a file the group does not have", dir / "KTX000.SQL", "KTX000.SQL is no file of the File Group XR"},
        {"a file of another group", dir / "ABTEXT.001", "ABTEXT.001 is no file of the File Group XR"},
        {"a file of the group's kind outside the drives", outside / "XRTEXT.001", "XRTEXT.001 lies outside the library's drives"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(c.file, std::string(20, 'q'));
        Transaction t;
        ASSERT_EQ(t.begin(place), FileResult::Ok);
        RecordFile f;
        ASSERT_EQ(f.open(c.file, 10), FileResult::Ok);
        f.buffer() = std::string(10, 'Z');
        // Opening the file is allowed even during a transaction; the refusal comes at the write,
        // and the reason is read from the transaction, not from the record file.
        EXPECT_EQ(f.write(1), FileResult::BadName);
        EXPECT_NE(t.problem().find(c.problem), std::string::npos) << t.problem();
        t.rollback();
        EXPECT_EQ(readFile(c.file), std::string(20, 'q'));
        EXPECT_FALSE(std::filesystem::exists(place.journal));
        EXPECT_EQ(powerDown(), 'N');
    }
}

TEST_F(TransactionTest, ASecondWriterIsToldNotBlocked) {
    Transaction first;
    ASSERT_EQ(first.begin(place), FileResult::Ok);
    Transaction again;
    // Refused although both transactions belong to the same process, so the exclusion does not
    // depend on the rival being another program.
    EXPECT_EQ(again.begin(place), FileResult::Locked);
    EXPECT_FALSE(again.problem().empty());

    // Frees the group; otherwise the separate lock taken next could not be acquired.
    first.rollback();

    // Another program's Writing lock (locks of another open file conflict as another
    // process's do): begin waits for the bound, then says so.
    GroupLock other;
    ASSERT_EQ(other.acquire(place, GroupLockKind::Writing), FileResult::Ok);
    Transaction third;
    EXPECT_EQ(third.begin(place), FileResult::Locked);
    EXPECT_EQ(third.problem(), "Another program is saving changes to this File Group.");
}

TEST_F(TransactionTest, TheBuilderIsRefusedWhileAProgramHasTheGroupOpen) {
    GroupLock open;
    ASSERT_EQ(open.acquire(place, GroupLockKind::Open), FileResult::Ok);
    GroupLock replacing;
    // An open group excludes replacement even with no save running. The same lock object is tried
    // again after the release, so a refused acquire must leave it usable.
    EXPECT_EQ(replacing.acquire(place, GroupLockKind::Replacing), FileResult::Locked);
    open.release();
    EXPECT_EQ(replacing.acquire(place, GroupLockKind::Replacing), FileResult::Ok);
}

}  // namespace
}  // namespace lume::store
