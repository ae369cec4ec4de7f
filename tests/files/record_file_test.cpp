/*
 * Exercises a file of fixed-length records numbered from 1. A RecordFile is opened with a record
 * length, and read and write then move one record between the file and the object's own buffer,
 * whose fields are set and fetched by offset. readRecords, writeRecords and moveRecords work on
 * whole blocks beside that buffer. Errors come back as FileResult values. The last tests check the
 * file lock, using a separate descriptor to play another program.
 */
#include "platform/files/record_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

using filetest::TempDir;
using namespace std::chrono_literals;

// Built from a count, because a literal of zero bytes would end at its first one.
std::string zeros(int n) { return std::string(static_cast<std::size_t>(n), '\0'); }

// A record whose bytes tell its number, for checking moves.
std::string recordFor(long long n, int len) {
    std::string r(static_cast<std::size_t>(len), '.');
    std::string tag = "#" + std::to_string(n);
    // Overwriting the first bytes keeps the length, so record 12 of length 10 is #12 and seven
    // dots. The tag must fit in len, or the record would come out too long.
    r.replace(0, tag.size(), tag);
    return r;
}

class FilesRecordFile : public ::testing::Test {
protected:
    TempDir dir;
    // Only the path is prepared. Tests that need an existing file, such as those opening
    // read-only, create it first.
    std::filesystem::path file = dir / "XRREFR.DDF";
};

TEST_F(FilesRecordFile, NewFileReadsAsZerosAndGrowsByOneRecord) {
    RecordFile f;
    ASSERT_EQ(f.open(file, 16), FileResult::Ok);
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.buffer(), zeros(16));
    // The header of a file just created reads as zeros.
    f.buffer() = std::string(16, 'x');
    // A read past the end succeeds and must replace the old buffer contents, or the x bytes would
    // pass for data.
    ASSERT_EQ(f.read(1), FileResult::Ok);
    EXPECT_EQ(f.buffer(), zeros(16));

    f.putText({0, 16}, "header");
    ASSERT_EQ(f.write(1), FileResult::Ok);
    EXPECT_EQ(f.count(), 1);
    f.putText({0, 16}, "second");
    ASSERT_EQ(f.write(2), FileResult::Ok);  // one past the end: the file grows
    EXPECT_EQ(f.count(), 2);
    EXPECT_EQ(std::filesystem::file_size(file), 32u);

    // Beyond the end: zeros, and nothing is written by reading.
    ASSERT_EQ(f.read(9), FileResult::Ok);
    EXPECT_EQ(f.buffer(), zeros(16));
    EXPECT_EQ(f.count(), 2);

    // A write further on leaves a hole that reads as zeros.
    f.putText({0, 16}, "fifth");
    // Record 5 starts at byte (5 - 1) * 16 = 64 while the file ends at 32, so the file grows to 80
    // bytes and records 3 and 4 are the gap.
    ASSERT_EQ(f.write(5), FileResult::Ok);
    EXPECT_EQ(f.count(), 5);
    for (int n : {3, 4}) {
        ASSERT_EQ(f.read(n), FileResult::Ok);
        EXPECT_EQ(f.buffer(), zeros(16)) << n;
    }
    ASSERT_EQ(f.read(1), FileResult::Ok);
    EXPECT_EQ(f.getText({0, 6}), "header");
    ASSERT_EQ(f.close(), FileResult::Ok);

    RecordFile again;
    ASSERT_EQ(again.open(file, 16, {RecordAccess::ReadOnly}), FileResult::Ok);
    ASSERT_EQ(again.read(5), FileResult::Ok);
    // Text fields are padded with spaces, not zeros: five letters and eleven spaces.
    EXPECT_EQ(again.getText({0, 16}), "fifth           ");
    ASSERT_EQ(again.read(2), FileResult::Ok);
    EXPECT_EQ(again.getText({0, 6}), "second");
}

TEST_F(FilesRecordFile, DamagedPartialLastRecordReadsWithZeros) {
    filetest::writeFile(file, "ABCDEFG");  // 7 bytes, record length 4
    RecordFile f;
    ASSERT_EQ(f.open(file, 4), FileResult::Ok);
    // The count rounds up, so 7 bytes at length 4 make two records and the incomplete one stays
    // reachable.
    EXPECT_EQ(f.count(), 2);
    ASSERT_EQ(f.read(2), FileResult::Ok);
    EXPECT_EQ(f.buffer(), std::string("EFG\0", 4));
}

TEST_F(FilesRecordFile, BadArgumentsAreResults) {
    RecordFile f;
    EXPECT_EQ(f.read(1), FileResult::NotOpen);
    EXPECT_EQ(f.write(1), FileResult::NotOpen);
    EXPECT_EQ(f.close(), FileResult::NotOpen);
    EXPECT_EQ(f.open(file, 0), FileResult::BadRecordLength);
    EXPECT_EQ(f.open(file, kMaxRecordLength + 1), FileResult::BadRecordLength);
    ASSERT_EQ(f.open(file, 10), FileResult::Ok);
    EXPECT_EQ(f.open(file, 10), FileResult::AlreadyOpen);
    EXPECT_EQ(f.read(0), FileResult::BadRecordNumber);
    EXPECT_EQ(f.read(-3), FileResult::BadRecordNumber);
    EXPECT_EQ(f.write(0), FileResult::BadRecordNumber);
    // The highest record number depends on the record length; one above it is refused before the
    // file is touched.
    EXPECT_EQ(f.write(RecordFile::maxRecords(10) + 1), FileResult::BadRecordNumber);
    std::string out;
    // A block must be a whole number of records, and five bytes are half of one here.
    EXPECT_EQ(f.writeRecords(1, "short"), FileResult::BadRecordLength);
    EXPECT_EQ(f.moveRecords(1, 3, -1), FileResult::BadRecordNumber);  // destination before record 1
    EXPECT_EQ(f.count(), 0);
}

TEST_F(FilesRecordFile, OpenFailuresAreResults) {
    RecordFile f;
    EXPECT_EQ(f.open(dir / "missing" / "X.DDF", 10), FileResult::NotFound);
    // Read-only access does not create a missing file, even with the create option left at its
    // default.
    EXPECT_EQ(f.open(dir / "NONE.DDF", 10, {RecordAccess::ReadOnly}), FileResult::NotFound);
    RecordOpenOptions noCreate;
    noCreate.create = false;
    EXPECT_EQ(f.open(dir / "NONE.DDF", 10, noCreate), FileResult::NotFound);
    EXPECT_FALSE(std::filesystem::exists(dir / "NONE.DDF"));
    EXPECT_EQ(f.open(dir.path(), 10), FileResult::BadName);  // a directory
    EXPECT_EQ(f.open(dir.path(), 10, {RecordAccess::ReadOnly}), FileResult::BadName);
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // stall the test here.
    ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
    EXPECT_EQ(f.open(dir / "FIFO", 10, {RecordAccess::ReadOnly}), FileResult::BadName);  // no hang
    EXPECT_EQ(f.open("", 10), FileResult::BadName);
    EXPECT_FALSE(f.isOpen());

    // Root passes permission checks, so the refusal can be tested only as an ordinary user.
    if (!filetest::runningAsRoot()) {
        filetest::writeFile(file, "x");
        ::chmod(file.c_str(), 0444);
        EXPECT_EQ(f.open(file, 10), FileResult::PermissionDenied);
    }
}

TEST_F(FilesRecordFile, ReadOnlyFileRefusesWrites) {
    filetest::writeFile(file, "0123456789");
    RecordFile f;
    ASSERT_EQ(f.open(file, 5, {RecordAccess::ReadOnly}), FileResult::Ok);
    EXPECT_FALSE(f.writable());
    EXPECT_EQ(f.write(1), FileResult::WrongKind);
    EXPECT_EQ(f.writeRecords(1, "abcde"), FileResult::WrongKind);
    // The range itself is valid for this two-record file, so the refusal comes from the access
    // mode.
    EXPECT_EQ(f.moveRecords(1, 1, 1), FileResult::WrongKind);
    EXPECT_EQ(filetest::readFile(file), "0123456789");
}

TEST_F(FilesRecordFile, FieldsPadCutAndRightJustify) {
    RecordFile f;
    ASSERT_EQ(f.open(file, 12), FileResult::Ok);
    // Widths become offsets by a running sum: 3, 5 and 4 start at 0, 3 and 8 and fill the 12-byte
    // record exactly.
    auto fields = fieldsOf({3, 5, 4});
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].offset, 3);
    EXPECT_EQ(fields[2].offset, 8);
    f.putText(fields[0], "ab");
    f.putText(fields[1], "toolongtext");
    f.putTextRight(fields[2], "7");
    EXPECT_EQ(f.buffer(), "ab toolo   7");
    f.putTextRight(fields[2], "123456");
    // Text too long for a right-justified field keeps its first characters, not its last.
    EXPECT_EQ(f.getText(fields[2]), "1234");
    f.putText(fields[0], "");
    EXPECT_EQ(f.getText(fields[0]), "   ");
    // A field running past the buffer is cut at its end; one outside it is empty.
    f.putText({10, 5}, "XYZ");
    EXPECT_EQ(f.buffer().substr(10), "XY");
    EXPECT_EQ(f.getText({10, 5}), "XY");
    EXPECT_EQ(f.getText({12, 3}), "");
    f.putText({-1, 3}, "no");
    // A field outside the buffer must not resize it, because the buffer has to stay exactly one
    // record long.
    EXPECT_EQ(f.buffer().size(), 12u);
}

TEST_F(FilesRecordFile, NumbersAtOffsets) {
    RecordFile f;
    ASSERT_EQ(f.open(file, 16), FileResult::Ok);
    // The values lie end to end: two bytes at 0, four at 2, eight at 6 and one at 14. Byte 15
    // stays zero for the checks at the end.
    f.putInt16(0, -2);
    f.putReal4(2, 28.5);
    f.putReal8(6, 1234.25);
    f.putByte(14, 200);
    EXPECT_EQ(f.buffer().substr(0, 2), std::string("\xFE\xFF", 2));
    EXPECT_EQ(f.buffer().substr(2, 4), real4ToBytes(28.5));
    ASSERT_EQ(f.write(1), FileResult::Ok);
    // Clearing first makes sure the values read back come from the file and not from what was just
    // put in the buffer.
    f.clearBuffer();
    ASSERT_EQ(f.read(1), FileResult::Ok);
    EXPECT_EQ(f.getInt16(0), -2);
    EXPECT_EQ(f.getReal4(2), 28.5);
    EXPECT_EQ(f.getReal8(6), 1234.25);
    EXPECT_EQ(f.getByte(14), 200);
    // Outside the buffer: reads give 0, writes change nothing.
    EXPECT_EQ(f.getInt16(15), 0);
    EXPECT_EQ(f.getReal8(10), 0.0);
    f.putInt16(15, 77);
    // The number would need bytes 15 and 16. It is dropped whole; storing just its low byte would
    // have left 77 here.
    EXPECT_EQ(f.getByte(15), 0);
    // The value 1.0 is representable, but bytes 14 to 17 do not fit in the buffer, and that is
    // reported as an overflow too.
    EXPECT_EQ(f.putReal4(14, 1.0), RealStatus::Overflow);
}

TEST_F(FilesRecordFile, BlocksAndMoves) {
    const int len = 10;
    RecordFile f;
    ASSERT_EQ(f.open(file, len), FileResult::Ok);
    std::string data;
    for (int n = 1; n <= 10; ++n) data += recordFor(n, len);
    // The number of records follows from the data: 100 bytes at length 10 are records 1 to 10.
    ASSERT_EQ(f.writeRecords(1, data), FileResult::Ok);
    EXPECT_EQ(f.count(), 10);

    // Open a gap at record 3, as an insert does: 3..10 move one up, 3 keeps its old contents.
    ASSERT_EQ(f.moveRecords(3, 8, 1), FileResult::Ok);
    EXPECT_EQ(f.count(), 11);
    std::string got;
    ASSERT_EQ(f.readRecords(1, 11, got), FileResult::Ok);
    for (int n = 1; n <= 11; ++n) {
        // After the move, records 1 to 3 are as before and each later one holds its predecessor:
        // record 4 holds #3 and record 11 holds #10.
        int expected = n <= 3 ? n : n - 1;
        EXPECT_EQ(got.substr(static_cast<std::size_t>((n - 1) * len), len), recordFor(expected, len)) << n;
    }
    // Close it again, as a delete does.
    ASSERT_EQ(f.moveRecords(4, 8, -1), FileResult::Ok);
    ASSERT_EQ(f.readRecords(1, 10, got), FileResult::Ok);
    EXPECT_EQ(got, data);

    // Reading past the end gives zeros for the missing records.
    ASSERT_EQ(f.readRecords(9, 4, got), FileResult::Ok);
    EXPECT_EQ(got.substr(0, 20), data.substr(80, 20));
    // The block covers records 9 to 12, so record 12 starts at byte 30. Bytes 20 to 29 are record
    // 11, left over from the earlier move, and are not compared.
    EXPECT_EQ(got.substr(30), zeros(10));
    EXPECT_EQ(f.buffer(), zeros(len));  // the record buffer is not touched
}

TEST_F(FilesRecordFile, LargeMovesCrossChunksBothWays) {
    const int len = 100;
    const long long n = 30000;  // 3 MB: several chunks
    RecordFile f;
    ASSERT_EQ(f.open(file, len), FileResult::Ok);
    std::string data;
    for (long long i = 1; i <= n; ++i) data += recordFor(i, len);
    ASSERT_EQ(f.writeRecords(1, data), FileResult::Ok);

    // Source and target overlap for both distances. A move up must therefore copy from the end and
    // a move down from the start, or chunks would be overwritten before they are read.
    for (long long by : {1LL, 12345LL}) {
        ASSERT_EQ(f.moveRecords(2, n - 1, by), FileResult::Ok);
        std::string got;
        ASSERT_EQ(f.readRecords(2 + by, n - 1, got), FileResult::Ok);
        // Comparing inside ASSERT_TRUE keeps a failure from printing megabytes of records.
        ASSERT_TRUE(got == data.substr(len)) << by;
        // Moving back restores the original order, which the next distance relies on.
        ASSERT_EQ(f.moveRecords(2 + by, n - 1, -by), FileResult::Ok);
        ASSERT_EQ(f.readRecords(1, n, got), FileResult::Ok);
        ASSERT_TRUE(got == data) << by;
    }
}

// Another program's lock is taken with a descriptor of its own, as a second process would.
int lockFromOutside(const std::filesystem::path& p, int how) {
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // flock belongs to the open file description, so this separate open conflicts with a
    // RecordFile in the same process. LOCK_NB gives an answer at once. On success the caller owns
    // the descriptor, and closing it releases the lock.
    if (fd >= 0 && ::flock(fd, how | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(FilesRecordFile, AnotherProgramsLockIsWaitedForWithABound) {
    int other = lockFromOutside(file, LOCK_EX);
    ASSERT_GE(other, 0);
    RecordOpenOptions opts;
    opts.lockWait = 100ms;
    RecordFile f;
    auto start = std::chrono::steady_clock::now();
    // The wait is set to 100 ms; the 2 s bound only shows that it ends, with room for a busy
    // machine.
    EXPECT_EQ(f.open(file, 10, opts), FileResult::Locked);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    opts.access = RecordAccess::ReadOnly;
    // An exclusive lock held elsewhere keeps out readers as well as writers.
    EXPECT_EQ(f.open(file, 10, opts), FileResult::Locked);
    EXPECT_FALSE(f.isOpen());
    ::close(other);
    EXPECT_EQ(f.open(file, 10, opts), FileResult::Ok);
}

TEST_F(FilesRecordFile, ReadersShareWritersExclude) {
    int reader = lockFromOutside(file, LOCK_SH);
    ASSERT_GE(reader, 0);
    RecordOpenOptions ro{RecordAccess::ReadOnly, false, 50ms};
    RecordOpenOptions rw{RecordAccess::ReadWrite, true, 50ms};
    RecordFile a, b;
    EXPECT_EQ(a.open(file, 10, ro), FileResult::Ok);
    // The outside reader causes this refusal, not a, because files opened within one program do
    // not shut each other out.
    EXPECT_EQ(b.open(file, 10, rw), FileResult::Locked);
    ::close(reader);
    a.close();

    // While this program writes, another can neither read nor write.
    ASSERT_EQ(b.open(file, 10, rw), FileResult::Ok);
    EXPECT_LT(lockFromOutside(file, LOCK_SH), 0);
    b.close();
    int after = lockFromOutside(file, LOCK_EX);
    EXPECT_GE(after, 0);
    ::close(after);
}

TEST_F(FilesRecordFile, OneProgramNeverWaitsForItself) {
    RecordOpenOptions rw{RecordAccess::ReadWrite, true, 50ms};
    RecordOpenOptions ro{RecordAccess::ReadOnly, false, 50ms};
    // The file must exist beforehand, since the first open is read-only.
    filetest::writeFile(file, "");
    RecordFile a, b, c;
    ASSERT_EQ(a.open(file, 10, ro), FileResult::Ok);
    ASSERT_EQ(b.open(file, 10, rw), FileResult::Ok);  // the shared lock becomes exclusive
    // With a separate lock for each object, this open would wait for b and end as Locked. The
    // objects must share one lock on the file instead.
    ASSERT_EQ(c.open(file, 10, rw), FileResult::Ok);
    a.close();
    b.close();
    // The lock has to outlast a and b: releasing it at the first close would let another program
    // in while c can still write.
    EXPECT_LT(lockFromOutside(file, LOCK_SH), 0);  // still held for c
    c.putText({0, 10}, "written");
    EXPECT_EQ(c.write(1), FileResult::Ok);
    c.close();
    int after = lockFromOutside(file, LOCK_EX);
    EXPECT_GE(after, 0);
    ::close(after);
}

TEST_F(FilesRecordFile, MovedFileKeepsItsState) {
    RecordFile a;
    ASSERT_EQ(a.open(file, 4), FileResult::Ok);
    a.putText({0, 4}, "abcd");
    RecordFile b = std::move(a);
    // Reading a after the move is deliberate: a moved-from object must report itself closed.
    EXPECT_FALSE(a.isOpen());
    ASSERT_TRUE(b.isOpen());
    // The buffer filled through a travels with the open file, so b writes abcd without setting it
    // again.
    EXPECT_EQ(b.write(1), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(file), "abcd");
}

}  // namespace
}  // namespace lume
