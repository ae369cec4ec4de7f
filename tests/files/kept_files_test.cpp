// Record files closed into the file table's kept files and opened again.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/file_table.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;

// The texts used as records are eight characters long, so record n starts at byte (n - 1) * 8;
// record 2 fills bytes 8 to 15.
constexpr int kLength = 8;

// The scratch directory is declared first and so destroyed last, after the table that holds files
// in it.
class FilesKept : public ::testing::Test {
protected:
    FilesKept() : drives(dir.path()), table(drives, settings) {}

    // The file under `number`, read-only and read through its image, as the search opens its
    // floppies' files.
    unsigned long long openReading(int number, const std::string& name) {
        // Returns the serial of this opening, or 0 if it failed. A test that later gets the same
        // serial knows that the kept file was reused; another serial means a fresh open. Creating
        // is turned off so that a wrong name fails instead of making an empty file.
        RecordOpenOptions o;
        o.access = RecordAccess::ReadOnly;
        o.create = false;
        if (table.openRecord(number, name, kLength, o) != FileResult::Ok) return 0;
        table.record(number)->setImage(true);
        return table.record(number)->openSerial();
    }
    std::string recordOf(int number, long long n) {
        // A closed number or a failed read gives a text that no record holds, so a comparison
        // fails plainly instead of going through a null pointer.
        RecordFile* f = table.record(number);
        return f && f->read(n) == FileResult::Ok ? f->buffer() : std::string("(unread)");
    }
    // Whether another open of the file could take a writer's lock now.
    bool lockable(const std::string& name) {
        // An flock belongs to one opening of a file, so this new descriptor conflicts with a lock
        // the table holds in the same process. An exclusive lock is refused even beside a shared
        // one, and LOCK_NB makes the call return at once. Closing the descriptor drops the lock
        // again.
        const int fd = ::open((home / name).c_str(), O_RDONLY | O_CLOEXEC);
        const bool got = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return got;
    }

    TempDir dir;
    fs::path home = dir.path();
    Settings settings;
    Drives drives;
    FileTable table;
};

TEST_F(FilesKept, AKeptFileComesBackWithItsLockAndImageAndSeesWritesMadeMeanwhile) {
    writeFile(home / "XRTEXT.001", "record 1record 2record 3");
    const unsigned long long serial = openReading(2, "XRTEXT.001");
    ASSERT_NE(serial, 0u);
    EXPECT_EQ(recordOf(2, 2), "record 2");
    ASSERT_EQ(table.closeKeeping(2), FileResult::Ok);
    EXPECT_FALSE(table.isOpen(2)) << "the number is free";
    EXPECT_EQ(table.keptFiles(), 1);
    EXPECT_FALSE(lockable("XRTEXT.001")) << "the shared lock stays: no other program writes it meanwhile";

    // A writer of this program, as the writing layer opens a file for its change.
    {
        // The writer goes round the table and changes a record that was already read through the
        // image. It is closed at the end of the block, before the kept file is taken back, and the
        // old text must not come back with it.
        RecordFile writer;
        ASSERT_EQ(writer.open(home / "XRTEXT.001", kLength), FileResult::Ok);
        writer.buffer() = "RECORD 2";
        ASSERT_EQ(writer.write(2), FileResult::Ok);
    }
    ASSERT_EQ(openReading(5, "xrtext.001"), serial) << "the kept file itself, under another number";
    EXPECT_EQ(table.keptFiles(), 0);
    EXPECT_EQ(recordOf(5, 2), "RECORD 2");
    EXPECT_EQ(recordOf(5, 3), "record 3");

    // Taken back by its serial, without a look at the disk.
    ASSERT_EQ(table.closeKeeping(5), FileResult::Ok);
    // A serial that matches nothing is refused and leaves the kept file where it is, as the next
    // line shows.
    EXPECT_FALSE(table.reopenKept(6, serial + 1));
    ASSERT_TRUE(table.reopenKept(6, serial));
    EXPECT_EQ(recordOf(6, 1), "record 1");
    EXPECT_FALSE(table.reopenKept(7, serial)) << "kept no more";

    ASSERT_EQ(table.closeKeeping(6), FileResult::Ok);
    EXPECT_EQ(table.closeAll(), FileResult::Ok);
    EXPECT_EQ(table.keptFiles(), 0);
    EXPECT_TRUE(lockable("XRTEXT.001")) << "closeAll closes the kept files too";
}

TEST_F(FilesKept, AFileReplacedUnderItsNameIsOpenedAfresh) {
    writeFile(home / "XRTEXT.001", "old  one");
    const unsigned long long serial = openReading(2, "XRTEXT.001");
    EXPECT_EQ(recordOf(2, 1), "old  one");
    ASSERT_EQ(table.closeKeeping(2), FileResult::Ok);
    // As the builder puts a group's new files in place: written beside, renamed over.
    writeFile(home / "new.tmp", "new  one");
    // The rename gives the name to another file, while the kept descriptor still refers to the old
    // one and its old bytes. Matching by name alone would therefore return "old  one".
    fs::rename(home / "new.tmp", home / "XRTEXT.001");
    const unsigned long long again = openReading(2, "XRTEXT.001");
    EXPECT_NE(again, serial);
    EXPECT_EQ(recordOf(2, 1), "new  one");
    EXPECT_EQ(table.keptFiles(), 0) << "the old file was closed";
}

TEST_F(FilesKept, AFileOpenForWritingIsClosedNotKept) {
    // The default options create the file and open it for writing. closeKeeping still reports Ok
    // for it, but it closes the file fully and its lock goes too.
    ASSERT_EQ(table.openRecord(3, "XRKEYS.TMP", kLength), FileResult::Ok);
    const unsigned long long serial = table.record(3)->openSerial();
    ASSERT_EQ(table.closeKeeping(3), FileResult::Ok);
    EXPECT_EQ(table.keptFiles(), 0);
    EXPECT_FALSE(table.reopenKept(3, serial));
    EXPECT_TRUE(lockable("XRKEYS.TMP"));
    // Nor is a kept file handed to a writer: the open for writing opens the file itself.
    writeFile(home / "XRTEXT.002", "record 1");
    const unsigned long long reading = openReading(2, "XRTEXT.002");
    ASSERT_EQ(table.closeKeeping(2), FileResult::Ok);
    ASSERT_EQ(table.openRecord(2, "XRTEXT.002", kLength), FileResult::Ok);
    EXPECT_NE(table.record(2)->openSerial(), reading);
    EXPECT_TRUE(table.record(2)->writable());
    EXPECT_EQ(table.keptFiles(), 0);
}

TEST_F(FilesKept, TheLongestUnusedGoFirstWhenTheNumberOrTheBytesPassTheBound) {
    // Each file is three pages long and only one page of it gets read, so the byte bound must
    // count what was read and not the file size: by size, a single file of 12288 bytes would
    // already pass the bound of 8192.
    for (const char* n : {"A.DAT", "B.DAT", "C.DAT", "D.DAT"}) writeFile(home / n, std::string(3 * 4096, 'x'));
    struct Case {
        int files;
        long long bytes;
        std::vector<bool> keptAfter;  // A, B, C still kept
        const char* why;
    };
    const Case cases[] = {
        {2, 1LL << 30, {false, true, true}, "two files at most"},
        {8, 2 * 4096, {false, true, true}, "two pages at most, one page read of each"},
        {8, 1LL << 30, {true, true, true}, "room for all"},
        {0, 1LL << 30, {false, false, false}, "none kept"},
    };
    for (const Case& c : cases) {
        // The round before left files open under 10 and up as well as kept, and these numbers are
        // needed again.
        table.closeAll();
        table.limitKept(c.files, c.bytes);
        std::vector<unsigned long long> serials;
        for (const char* n : {"A.DAT", "B.DAT", "C.DAT"}) {
            serials.push_back(openReading(1, n));
            // This read brings in the one page that counts. With three files that makes 12288
            // bytes against 8192, so A, the oldest, has to go.
            recordOf(1, 1);
            ASSERT_EQ(table.closeKeeping(1), FileResult::Ok);
        }
        EXPECT_LE(table.keptFiles(), c.files) << c.why;
        EXPECT_LE(table.keptBytes(), c.bytes) << c.why;
        for (std::size_t i = 0; i < serials.size(); ++i) {
            // A successful call takes up its number, so each file gets one of its own.
            EXPECT_EQ(table.reopenKept(static_cast<int>(10 + i), serials[i]), c.keptAfter[i]) << c.why << ", file " << i;
        }
    }
    // Taking one back makes it the newest: the next to go is another.
    table.closeAll();
    table.limitKept(2, 1LL << 30);
    // A and B are kept in that order; taking A back and closing it again makes the order B, A.
    // Closing C then makes three against a limit of two, and B goes. Without the second use it
    // would have been A.
    const unsigned long long a = openReading(1, "A.DAT");
    table.closeKeeping(1);
    const unsigned long long b = openReading(1, "B.DAT");
    table.closeKeeping(1);
    ASSERT_TRUE(table.reopenKept(1, a));
    table.closeKeeping(1);
    openReading(1, "C.DAT");
    table.closeKeeping(1);
    EXPECT_FALSE(table.reopenKept(2, b));
    EXPECT_TRUE(table.reopenKept(3, a));
}

TEST_F(FilesKept, AnOpenShortOfDescriptorsClosesTheKeptFilesAndGoesOn) {
    std::vector<unsigned long long> serials;
    for (const char* n : {"A.DAT", "B.DAT", "C.DAT"}) {
        writeFile(home / n, "record 1");
        serials.push_back(openReading(1, n));
        ASSERT_EQ(table.closeKeeping(1), FileResult::Ok);
    }
    // Made before the limit is lowered, because writing it needs a descriptor too.
    writeFile(home / "D.DAT", "record 1");
    // No descriptor left but those the kept files hold: the lowest free one is the limit.
    rlimit old{};
    ::getrlimit(RLIMIT_NOFILE, &old);
    // open() returns the lowest free descriptor, so all those below it are in use. If it is 7,
    // then 0 to 6 are taken, and a limit of 7 allows no new one.
    const int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit tight = old;
    tight.rlim_cur = static_cast<rlim_t>(probe);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The old limit is put back straight after this call, before any check, so that it does not
    // affect the rest of the run.
    const unsigned long long d = openReading(2, "D.DAT");
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_NE(d, 0u) << "opened once the kept files gave their descriptors back";
    EXPECT_EQ(recordOf(2, 1), "record 1");
    EXPECT_EQ(table.keptFiles(), 0);
    // The serial of the first file kept is now refused, as its descriptor was given up to make
    // room.
    EXPECT_FALSE(table.reopenKept(3, serials[0]));
}

}  // namespace
}  // namespace lume
