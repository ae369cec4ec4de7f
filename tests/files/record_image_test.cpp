// The image of a record file in memory (RecordFile::setImage) and held writes: what is read
// through it is always what the file holds after every write of this program, through any
// RecordFile of the same file; held writes reach the file at the flush; a failed write leaves
// the image reading the file again.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/files/record_file.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

using filetest::TempDir;

// A record is its own label: "#" and the number at the front, `fill` after it, so recordFor(333,
// 7) is "#333...". A tag longer than the record is cut to `len`, which keeps the result exactly
// `len` bytes. A different `fill` tells a rewritten record from the one that first held the same
// number.
std::string recordFor(long long n, int len, char fill = '.') {
    std::string r(static_cast<std::size_t>(len), fill);
    std::string tag = "#" + std::to_string(n);
    r.replace(0, std::min(tag.size(), r.size()), tag.substr(0, r.size()));
    return r;
}

// Both ends are included and nothing stands between the records, so record n begins at byte (n -
// first) * len. With `last` below `first` the result is empty.
std::string recordsFor(long long first, long long last, int len, char fill = '.') {
    std::string all;
    for (long long n = first; n <= last; ++n) all += recordFor(n, len, fill);
    return all;
}


// Each test starts from a fresh file of 500 records of 37 bytes, 18500 bytes in all. The odd
// length makes records straddle any border at a power of two.
class FilesRecordImage : public ::testing::Test {
protected:
    TempDir dir;
    // Built from `dir`, so it has to be declared after it: members are initialised in the order of
    // declaration.
    std::filesystem::path file = dir / "XRKEYS.IX1";
    static constexpr int kLen = 37;

    void SetUp() override { filetest::writeFile(file, recordsFor(1, 500, kLen)); }
    // The read overwrites the handle's buffer, so a record put there for a write is lost if this
    // is called first. A failed read is reported but does not stop the test, and what the buffer
    // then holds is returned.
    std::string record(RecordFile& f, long long n) {
        EXPECT_EQ(f.read(n), FileResult::Ok);
        return f.buffer();
    }
};

TEST_F(FilesRecordImage, ReadsCountAndBlocksAreTheFiles) {
    RecordFile f;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    EXPECT_TRUE(f.imageOn());
    EXPECT_EQ(f.count(), 500);
    EXPECT_EQ(record(f, 1), recordFor(1, kLen));
    EXPECT_EQ(record(f, 333), recordFor(333, kLen));
    EXPECT_EQ(record(f, 501), std::string(kLen, '\0')) << "past the end: zeros";
    std::string got;
    // Records 100 to 549 are asked for and the file ends at 500: 401 records come from the file
    // and the other 49 as zeros, still with Ok.
    ASSERT_EQ(f.readRecords(100, 450, got), FileResult::Ok);
    EXPECT_EQ(got, recordsFor(100, 500, kLen) + std::string(49 * kLen, '\0'));
    EXPECT_EQ(f.count(), 500) << "reading does not make the file longer";
    EXPECT_EQ(std::filesystem::file_size(file), 500u * kLen);
}

TEST_F(FilesRecordImage, EveryWriteOfAnyHandleOfTheFileIsSeen) {
    RecordFile a, b, c;
    ASSERT_EQ(a.open(file, kLen), FileResult::Ok);
    ASSERT_EQ(b.open(file, kLen), FileResult::Ok);
    ASSERT_EQ(c.open(file, 2 * kLen), FileResult::Ok);  // another record length, same bytes
    a.setImage(true);
    c.setImage(true);
    // This read has to come before b's write. It puts the old bytes in the image, so the next read
    // of record 2 fails if b's write goes to the file alone.
    EXPECT_EQ(record(a, 2), recordFor(2, kLen));  // now in the image
    b.buffer() = recordFor(2, kLen, 'b');
    ASSERT_EQ(b.write(2), FileResult::Ok);        // through a handle without the image
    EXPECT_EQ(record(a, 2), recordFor(2, kLen, 'b'));
    // One record of c is 74 bytes, so its record 1 is the other handles' records 1 and 2 together.
    EXPECT_EQ(record(c, 1), recordFor(1, kLen) + recordFor(2, kLen, 'b'));
    a.buffer() = recordFor(3, kLen, 'a');
    ASSERT_EQ(a.write(3), FileResult::Ok);
    EXPECT_EQ(record(b, 3), recordFor(3, kLen, 'a'));
    // Three records go to 499, 500 and 501, tagged 1 to 3, and the count rises by one.
    ASSERT_EQ(b.writeRecords(499, recordsFor(1, 3, kLen, 'x')), FileResult::Ok);  // grows the file
    EXPECT_EQ(a.count(), 501);
    EXPECT_EQ(record(a, 501), recordFor(3, kLen, 'x'));
    // Records 2 to 501 go to 3 to 502. What b wrote at 2 is then at 3, and the last record, tagged
    // 3, is at 502.
    ASSERT_EQ(a.moveRecords(2, 500, 1), FileResult::Ok);
    EXPECT_EQ(b.count(), 502);
    EXPECT_EQ(record(b, 3), recordFor(2, kLen, 'b'));
    EXPECT_EQ(record(b, 502), recordFor(3, kLen, 'x'));
    // The same records go back down. A move down does not shorten the file, so 502 stays and keeps
    // the bytes it had.
    ASSERT_EQ(b.moveRecords(3, 500, -1), FileResult::Ok);
    EXPECT_EQ(record(a, 2), recordFor(2, kLen, 'b'));
    EXPECT_EQ(record(a, 501), recordFor(3, kLen, 'x'));
    EXPECT_EQ(record(a, 502), recordFor(3, kLen, 'x')) << "left behind";
    // Read past every handle, from the disk itself: bytes 37 to 73 are record 2.
    EXPECT_EQ(filetest::readFile(file).substr(kLen, kLen), recordFor(2, kLen, 'b'));
}

TEST_F(FilesRecordImage, MovesInTheImageGiveTheBytesOfMovesInTheFile) {
    const int len = 100;
    const long long n = 30000;  // 3 MB
    filetest::writeFile(file, recordsFor(1, n, len));
    RecordFile f;
    ASSERT_EQ(f.open(file, len), FileResult::Ok);
    f.setImage(true);
    const std::string data = recordsFor(1, n, len);
    // The first distance makes source and target overlap almost wholly. The second takes records 2
    // to 30000 to 12347 to 42345, which is well past the old end.
    for (long long by : {1LL, 12345LL}) {
        ASSERT_EQ(f.moveRecords(2, n - 1, by), FileResult::Ok);
        const std::string disk = filetest::readFile(file);
        ASSERT_EQ(disk.size(), static_cast<std::size_t>((n + by) * len));
        // Record 2 and all after it must now begin at byte (1 + by) * 100, which is 200 for a move
        // by one. The strings are compared inside ASSERT_TRUE so that a failure does not print
        // megabytes.
        ASSERT_TRUE(disk.substr(static_cast<std::size_t>((1 + by) * len)) == data.substr(len)) << by;
        // The records before the target keep their bytes, the moved ones' old places among them.
        // After a move by one, records 1 and 2 are both as before.
        ASSERT_TRUE(disk.substr(0, static_cast<std::size_t>((1 + by) * len)) ==
                    data.substr(0, static_cast<std::size_t>((1 + by) * len)))
            << "left behind, " << by;
        ASSERT_EQ(f.moveRecords(2 + by, n - 1, -by), FileResult::Ok);
        std::string got;
        ASSERT_EQ(f.readRecords(1, n, got), FileResult::Ok);
        ASSERT_TRUE(got == data) << by;
        // Only the first 30000 records are compared, since the file keeps the length that the move
        // up gave it.
        ASSERT_TRUE(filetest::readFile(file).substr(0, data.size()) == data) << by;
    }
}

TEST_F(FilesRecordImage, HeldWritesReachTheFileAtTheFlush) {
    RecordFile f, plain;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    ASSERT_EQ(plain.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    const std::string before = filetest::readFile(file);
    // From here the moves and writes of f change only the image, until the flush. The steps are
    // those of an insert at record 10, followed by a new record 1.
    f.holdWrites();
    ASSERT_EQ(f.read(10), FileResult::Ok);
    ASSERT_EQ(f.moveRecords(10, 491, 1), FileResult::Ok);  // 10..500 to 11..501
    f.buffer() = recordFor(10, kLen, 'n');
    ASSERT_EQ(f.write(10), FileResult::Ok);
    f.buffer() = recordFor(1, kLen, 'h');
    ASSERT_EQ(f.write(1), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(file), before) << "nothing written yet";
    // A handle without the image reads the file, so it does not see held writes, while f itself
    // does: its count below is already 501.
    EXPECT_EQ(record(plain, 1), recordFor(1, kLen));
    EXPECT_EQ(f.count(), 501);
    EXPECT_EQ(record(f, 11), recordFor(10, kLen));
    ASSERT_EQ(f.flushWrites(), FileResult::Ok);
    // Record 1 is new, 2 to 9 are untouched, 10 is the inserted one, and the old 10 to 500 follow
    // at 11 to 501.
    const std::string expected = recordFor(1, kLen, 'h') + recordsFor(2, 9, kLen) + recordFor(10, kLen, 'n') +
                                 recordsFor(10, 500, kLen);
    EXPECT_EQ(filetest::readFile(file), expected);
    EXPECT_EQ(record(plain, 11), recordFor(10, kLen));
    EXPECT_EQ(f.flushWrites(), FileResult::Ok) << "nothing more held";
    // Without the image nothing is held.
    plain.holdWrites();
    plain.buffer() = recordFor(5, kLen, 'p');
    ASSERT_EQ(plain.write(5), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(file).substr(4 * kLen, kLen), recordFor(5, kLen, 'p'));
    // The write went through the other handle, straight to the file, and f's image must have taken
    // it in too.
    EXPECT_EQ(record(f, 5), recordFor(5, kLen, 'p'));
    // Close writes what is held.
    f.holdWrites();
    f.buffer() = recordFor(7, kLen, 'c');
    ASSERT_EQ(f.write(7), FileResult::Ok);
    ASSERT_EQ(f.close(), FileResult::Ok);
    EXPECT_EQ(record(plain, 7), recordFor(7, kLen, 'c'));
}

TEST_F(FilesRecordImage, AFileThatCannotGrowIsLeftAsItWas) {
    RecordFile f;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    const std::string before = filetest::readFile(file);
    // Puts the record in the image before anything fails, so that the same read at the end shows
    // the image is still right afterwards.
    EXPECT_EQ(record(f, 250), recordFor(250, kLen));
    {
        // The limit is the file's present size, 18500 bytes, so there is no room for a record 501.
        // It lasts until the end of this block.
        filetest::FileSizeLimit limit(before.size());
        // Held: an insert's writes, the file one record longer.
        f.holdWrites();
        // Records 3 to 500 go to 4 to 501. This and the two writes succeed because they touch only
        // memory; the missing room shows at the flush.
        ASSERT_EQ(f.moveRecords(3, 498, 1), FileResult::Ok);
        f.buffer() = recordFor(3, kLen, 'n');
        ASSERT_EQ(f.write(3), FileResult::Ok);
        f.buffer() = recordFor(1, kLen, 'h');
        ASSERT_EQ(f.write(1), FileResult::Ok);
        EXPECT_NE(f.flushWrites(), FileResult::Ok);
        // The new record 1 would have fitted within the limit. That it is not in the file either
        // shows that a failed flush leaves no part of the held writes behind.
        EXPECT_EQ(filetest::readFile(file), before);
        // Not held: the move's one write fails, and is undone.
        EXPECT_NE(f.moveRecords(3, 498, 1), FileResult::Ok);
        EXPECT_EQ(filetest::readFile(file), before);
        f.buffer() = recordFor(501, kLen, 'g');
        EXPECT_NE(f.write(501), FileResult::Ok);
    }
    EXPECT_EQ(filetest::readFile(file), before);
    // The image had grown to 501 records while the writes were held. After the failure it must
    // count what the file holds, not what was attempted.
    EXPECT_EQ(f.count(), 500);
    EXPECT_EQ(record(f, 1), recordFor(1, kLen)) << "the image reads the file again";
    EXPECT_EQ(record(f, 3), recordFor(3, kLen));
    EXPECT_EQ(record(f, 250), recordFor(250, kLen));
    // Neither the record moved to 501 nor the 'g' record may linger in the image, so the place
    // past the end reads as zeros.
    EXPECT_EQ(record(f, 501), std::string(kLen, '\0'));
}

TEST_F(FilesRecordImage, WritesHeldWhenAnotherHandlesWriteFailsAreReportedLost) {
    RecordFile f, other;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    ASSERT_EQ(other.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    const std::string before = filetest::readFile(file);
    f.holdWrites();
    f.buffer() = recordFor(2, kLen, 'h');
    ASSERT_EQ(f.write(2), FileResult::Ok);
    {
        filetest::FileSizeLimit limit(before.size());
        other.buffer() = recordFor(501, kLen, 'o');
        EXPECT_NE(other.write(501), FileResult::Ok);  // drops the image
    }
    // The held write had already returned Ok, so the flush is the last chance to tell the caller
    // that it was lost. An Ok here would pass for a write that reached the file.
    EXPECT_EQ(f.flushWrites(), FileResult::IoError);
    EXPECT_EQ(filetest::readFile(file), before);
    EXPECT_EQ(record(f, 2), recordFor(2, kLen));
}

TEST_F(FilesRecordImage, PastTheImageLimitTheFileIsUsedDirectly) {
    RecordFile f;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    // Record `far` begins at (far - 1) * 37, at least 297 bytes past the limit, because the
    // division drops less than one record. Record far - 1 begins past it too.
    const long long far = RecordFile::kImageLimit / kLen + 10;  // a sparse file past 64 MB
    f.buffer() = recordFor(far, kLen, 'f');
    ASSERT_EQ(f.write(far), FileResult::Ok);
    // Writing one far record makes every number below it countable, and those never written read
    // as zeros.
    EXPECT_EQ(f.count(), far);
    EXPECT_EQ(record(f, far), recordFor(far, kLen, 'f'));
    EXPECT_EQ(record(f, far - 1), std::string(kLen, '\0'));
    // The source far - 1 and far overlaps the target far and far + 1. If far - 1 were copied
    // first, its zeros would replace record far before that had been moved.
    ASSERT_EQ(f.moveRecords(far - 1, 2, 1), FileResult::Ok);  // across the limit: in blocks
    EXPECT_EQ(record(f, far + 1), recordFor(far, kLen, 'f'));
    EXPECT_EQ(record(f, far), std::string(kLen, '\0'));
    EXPECT_EQ(record(f, 2), recordFor(2, kLen));
    f.holdWrites();
    f.buffer() = recordFor(far + 5, kLen, 'h');
    ASSERT_EQ(f.write(far + 5), FileResult::Ok);  // not held: past the image
    EXPECT_EQ(f.count(), far + 5);
    EXPECT_EQ(f.flushWrites(), FileResult::Ok);
}

TEST_F(FilesRecordImage, TheImageGoesWithTheLastUserSoAFileChangedLaterIsReadAfresh) {
    {
        RecordFile f;
        ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
        f.setImage(true);
        EXPECT_EQ(record(f, 4), recordFor(4, kLen));
    }
    // This rewrites the file without going through a RecordFile, so no image could learn of it.
    // Only an image made after it can be right.
    filetest::writeFile(file, recordsFor(1, 10, kLen, '*'));
    RecordFile g;
    ASSERT_EQ(g.open(file, kLen), FileResult::Ok);
    g.setImage(true);
    EXPECT_EQ(g.count(), 10);
    EXPECT_EQ(record(g, 4), recordFor(4, kLen, '*'));
    // Turning it off drops it too.
    g.setImage(false);
    filetest::writeFile(file, recordsFor(1, 5, kLen, '+'));
    g.setImage(true);
    EXPECT_EQ(record(g, 4), recordFor(4, kLen, '+'));
    EXPECT_EQ(g.count(), 5);
    RecordFile moved = std::move(g);
    EXPECT_TRUE(moved.imageOn());
    // Reading g after the move is intended: the image setting must pass to the new handle and not
    // stay with both.
    EXPECT_FALSE(g.imageOn());
    EXPECT_EQ(record(moved, 5), recordFor(5, kLen, '+'));
}

// Random writes, block writes, moves (mostly up to the end of the file by a record or two, as
// the sorted key files make them, so that the image's gap is used) and reads, held and not,
// through a handle with the image and one without, against the bytes of a plain model.
TEST_F(FilesRecordImage, RandomWorkMatchesAPlainModelOfTheFile) {
    for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        // The seeds give lengths of 37, 7, 22, 37, 7 and 22, so each length is run with two random
        // sequences. The seeds are fixed, so a failure comes back on the next run.
        const int len = 7 + static_cast<int>(seed % 3) * 15;
        std::string model = recordsFor(1, 300, len);
        filetest::writeFile(file, model);
        RecordFile f, plain;
        ASSERT_EQ(f.open(file, len), FileResult::Ok);
        ASSERT_EQ(plain.open(file, len), FileResult::Ok);
        f.setImage(true);
        std::mt19937 rng(seed);
        // Gives 0 to n - 1. `n` must be above zero, as a remainder by zero is undefined; the
        // callers whose range could shrink to nothing raise it to one.
        auto pick = [&](long long n) { return static_cast<long long>(rng() % static_cast<unsigned long long>(n)); };
        // Rounds up, so a partial last record would count as one: 2100 bytes of length 7 give
        // (2100 + 6) / 7 = 300.
        auto records = [&] { return static_cast<long long>((model.size() + len - 1) / len); };
        // Follows the rule of the file that a gap is zeros. With length 7 and 300 records, a write
        // to 303 starts at 2114 and grows the model from 2100 to 2121 bytes, with 301 and 302
        // zero.
        auto modelWrite = [&](long long n, const std::string& data) {
            const auto at = static_cast<std::size_t>((n - 1) * len);
            if (model.size() < at + data.size()) model.resize(at + data.size(), '\0');
            model.replace(at, data.size(), data);
        };
        // Returns exactly `count` records, with zeros for what lies past the end, as readRecords
        // does. The size test is needed because substr throws when it starts beyond the string.
        auto modelRecords = [&](long long first, long long count) {
            std::string out = model.size() > static_cast<std::size_t>((first - 1) * len)
                                  ? model.substr(static_cast<std::size_t>((first - 1) * len),
                                                 static_cast<std::size_t>(count * len))
                                  : std::string();
            out.resize(static_cast<std::size_t>(count * len), '\0');
            return out;
        };
        // Mirrors whether f is holding writes. The file and `plain` can be compared with the model
        // only while this is false.
        bool held = false;
        for (int step = 0; step < 4000; ++step) {
            {  // every byte, through the image, after every step
                std::string all;
                // This pass finds an error of the step before. The last step has no pass after it
                // and is covered by the comparison after the loop.
                ASSERT_EQ(f.readRecords(1, records(), all), FileResult::Ok);
                ASSERT_TRUE(all == modelRecords(1, records())) << "before step " << step << ", seed " << seed;
            }
            const long long n = records();
            // Of twelve values, four are moves, two single records, one a block, one the switch
            // between holding and flushing, and four reads.
            const int op = static_cast<int>(pick(12));
            if (op < 4) {  // a move
                long long first, count, by;
                if (op < 3) {  // up to the end of the in-use part, by one or two records
                    first = 1 + pick(n);
                    const long long tail = pick(3) == 0 ? pick(3) : 0;  // records left after it
                    // The tail can be longer than what is left: with 300 records, first 299 and
                    // tail 2 the sum is 0, and one record is moved instead.
                    count = std::max(1LL, n - first + 1 - tail);
                    by = pick(2) ? 1 + pick(2) : -(1 + pick(2));
                    // Turns a move that would start before record 1 into one up by one: first 2
                    // and by -2 would land on 0. Past 3000 records it also prefers moves down, to
                    // stop the growth.
                    if (first + by < 1 || n > 3000) by = first > 2 ? -(1 + pick(2)) : 1;
                    if (first + by < 1) by = 1;
                } else {  // anywhere, by up to 100 records (the file stays below some
                          // thousands of records: it never gets shorter)
                    first = 1 + pick(n);
                    // The count stays within the records from `first` to the end, and at most 200.
                    count = 1 + pick(std::max(1LL, std::min(n - first + 1, 200LL)));
                    by = pick(2) && n < 3000 ? 1 + pick(100) : -pick(std::min(first, 100LL));
                    // A distance of zero is no move, so it becomes -1. For first 1 that would land
                    // on record 0; the next lines make it 0 again and then 1.
                    if (by == 0) by = -1;
                    if (first + by < 1) by = 1 - first;
                    if (by == 0) by = 1;
                }
                // Taken from the model before anything changes, so overlapping source and target
                // cannot spoil the expected bytes.
                const std::string moved = modelRecords(first, count);
                ASSERT_EQ(f.moveRecords(first, count, by), FileResult::Ok) << step;
                modelWrite(first + by, moved);
            } else if (op < 6) {  // a record
                const long long r = 1 + pick(n + 3) - (n > 3000 ? 4 : 0);
                const std::string data = recordFor(step, len, static_cast<char>('a' + pick(26)));
                // The handle without the image gets about one write in four, and none while f
                // holds writes.
                RecordFile& w = pick(4) == 0 && !held ? plain : f;
                w.buffer() = data;
                ASSERT_EQ(w.write(r), FileResult::Ok) << step;
                modelWrite(r, data);
            } else if (op == 6) {  // a block
                // A block has at most 40 records and starts no later than n - 40, so it ends
                // before the last record and does not grow the file.
                const long long r = 1 + pick(std::max(1LL, n - 40));
                const std::string data = recordsFor(step, step + pick(40), len, '=');
                ASSERT_EQ(f.writeRecords(r, data), FileResult::Ok) << step;
                modelWrite(r, data);
            } else if (op == 7) {  // hold, or write what is held
                if (held) {
                    ASSERT_EQ(f.flushWrites(), FileResult::Ok);
                    ASSERT_TRUE(filetest::readFile(file) == model) << step;
                } else {
                    f.holdWrites();
                }
                held = !held;
            } else {  // reads
                // The read may start up to two records past the end or run over it, so the zeros
                // there are checked as well.
                const long long r = 1 + pick(n + 2);
                const long long count = 1 + pick(60);
                std::string got;
                ASSERT_EQ(f.readRecords(r, count, got), FileResult::Ok);
                ASSERT_TRUE(got == modelRecords(r, count)) << "step " << step << " record " << r;
                ASSERT_EQ(f.count(), records()) << step;
                // While writes are held they are in the image only, and `plain` would rightly
                // differ from the model.
                if (!held) {
                    ASSERT_EQ(plain.readRecords(r, count, got), FileResult::Ok);
                    ASSERT_TRUE(got == modelRecords(r, count)) << "step " << step << " without the image";
                }
            }
        }
        ASSERT_EQ(f.flushWrites(), FileResult::Ok);
        EXPECT_TRUE(filetest::readFile(file) == model) << seed;
        f.close();
        plain.close();
    }
}

}  // namespace
}  // namespace lume
