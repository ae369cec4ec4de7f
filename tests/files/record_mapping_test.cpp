// Held writes that reach the file through its shared mapping (RecordFile::flushWrites, when no
// flush has been made since the last held writes): the file, a handle without the image and
// the image itself hold the same bytes after every insert and delete; every byte passes the
// write guard before it changes, so a change's journal still has its old contents; a page the
// file no longer has is a failed write, not the end of the program.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files/durable.h"
#include "platform/files/mapped_copy.h"
#include "platform/files/record_file.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

using filetest::TempDir;

constexpr int kLen = 37;

std::string recordFor(long long n, char fill = '.') {
    std::string r(kLen, fill);
    const std::string tag = "#" + std::to_string(n);
    r.replace(0, tag.size(), tag);
    return r;
}

// Checks the journal's rule at every write: a byte reaches the guard before it first changes.
// `before` is the file as it was when the writes began.
class FirstWriteGuard : public WriteGuard {
public:
    std::string before;
    std::vector<bool> seen;
    long long calls = 0, changedUnseen = 0;

    void start(const std::string& file) {
        before = file;
        seen.assign(file.size() + 16 * kLen, false);
    }
    FileResult beforeWrite(int fd, long long offset, long long len) override {
        ++calls;
        std::string now(static_cast<std::size_t>(len), '\0');
        const ssize_t got = ::pread(fd, now.data(), now.size(), offset);
        for (long long i = 0; i < len; ++i) {
            const auto at = static_cast<std::size_t>(offset + i);
            if (at >= seen.size()) seen.resize(at + 1, false);
            if (seen[at]) continue;
            seen[at] = true;
            // Still what it was (or not there yet): nothing has overwritten it before the guard.
            const bool inFile = i < got;
            const bool wasThere = at < before.size();
            if (inFile && wasThere && now[static_cast<std::size_t>(i)] != before[at]) ++changedUnseen;
        }
        return FileResult::Ok;
    }
    // Every byte that differs from `before` went through the guard.
    long long unseenChanges(const std::string& after) const {
        long long n = changedUnseen;
        for (std::size_t i = 0; i < after.size(); ++i)
            if ((i >= before.size() || after[i] != before[i]) && (i >= seen.size() || !seen[i])) ++n;
        return n;
    }
};

// What the sorted key files do: an insert moves the records from `pos` to `last` one up and
// writes the new record and the header; a delete moves them one down and writes the header.
struct KeyFileWork {
    RecordFile& f;
    std::string model;  // the bytes the file must hold

    void moveModel(long long first, long long count, long long by) {
        const auto from = static_cast<std::size_t>((first - 1) * kLen), to = static_cast<std::size_t>((first + by - 1) * kLen);
        const auto bytes = static_cast<std::size_t>(count * kLen);
        if (model.size() < to + bytes) model.resize(to + bytes, '\0');
        std::memmove(model.data() + to, model.data() + from, bytes);
    }
    void writeModel(long long n, const std::string& r) {
        const auto at = static_cast<std::size_t>((n - 1) * kLen);
        if (model.size() < at + kLen) model.resize(at + kLen, '\0');
        model.replace(at, kLen, r);
    }
    FileResult write(long long n, const std::string& r) {
        f.buffer() = r;
        writeModel(n, r);
        return f.write(n);
    }
    FileResult insert(long long pos, long long last, const std::string& r) {
        f.holdWrites();
        EXPECT_EQ(f.read(pos), FileResult::Ok);
        EXPECT_EQ(f.moveRecords(pos, last - pos + 1, 1), FileResult::Ok);
        moveModel(pos, last - pos + 1, 1);
        EXPECT_EQ(write(pos, r), FileResult::Ok);
        EXPECT_EQ(write(1, recordFor(last + 1, 'h')), FileResult::Ok);
        return f.flushWrites();
    }
    FileResult remove(long long pos, long long last) {
        f.holdWrites();
        EXPECT_EQ(f.moveRecords(pos + 1, last - pos, -1), FileResult::Ok);
        moveModel(pos + 1, last - pos, -1);
        EXPECT_EQ(write(1, recordFor(last - 1, 'h')), FileResult::Ok);
        return f.flushWrites();
    }
};

class FilesRecordMapping : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = dir / "XRKEYS.001";

    void SetUp() override {
        std::string all;
        for (long long n = 1; n <= 300; ++n) all += recordFor(n);
        filetest::writeFile(file, all);
    }
    void TearDown() override { setWriteGuard(nullptr); }
};

TEST_F(FilesRecordMapping, InsertsAndDeletesReachTheFileWholeAndEveryByteThroughTheGuardFirst) {
    RecordFile f, plain;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    ASSERT_EQ(plain.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    KeyFileWork work{f, filetest::readFile(file)};
    FirstWriteGuard guard;
    setWriteGuard(&guard);
    long long last = 300;
    // Positions at the front, the middle and the end; now and then a flush in between, as a
    // change's commit makes, after which the write call is used again once.
    const struct {
        bool insert;
        long long pos;
        bool flushAfter;
    } steps[] = {{true, 3, false},  {true, 3, false},    {false, 3, false}, {true, 150, false}, {false, 40, true},
                 {true, 297, false}, {true, 2, false},   {false, 299, false}, {false, 3, true},  {true, 100, false},
                 {false, 100, false}, {true, 3, false},  {false, 3, false}};
    int i = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(i++);
        guard.start(filetest::readFile(file));
        if (step.insert) {
            ASSERT_EQ(work.insert(step.pos, last, recordFor(1000 + i, 'n')), FileResult::Ok);
            ++last;
        } else {
            ASSERT_EQ(work.remove(step.pos, last), FileResult::Ok);
            --last;
        }
        const std::string now = filetest::readFile(file);
        ASSERT_TRUE(now == work.model) << "the file";
        EXPECT_EQ(guard.unseenChanges(now), 0) << "bytes changed before the guard saw them";
        std::string viaPlain, viaImage;
        ASSERT_EQ(plain.readRecords(1, plain.count(), viaPlain), FileResult::Ok);
        ASSERT_EQ(f.readRecords(1, f.count(), viaImage), FileResult::Ok);
        EXPECT_TRUE(viaPlain == work.model) << "a handle without the image";
        EXPECT_TRUE(viaImage == work.model) << "the image";
        if (step.flushAfter) {
            ASSERT_EQ(syncPath(file), FileResult::Ok);
        }
    }
    EXPECT_GT(guard.calls, 0);
}

// The file cut short underneath by a program that takes no lock: the write through the mapping
// meets a page the file no longer has. The flush reports it, the image is read again, the
// program goes on.
TEST_F(FilesRecordMapping, APageTheFileNoLongerHasIsAFailedWrite) {
    RecordFile f;
    ASSERT_EQ(f.open(file, kLen), FileResult::Ok);
    f.setImage(true);
    KeyFileWork work{f, filetest::readFile(file)};
    std::string all;
    ASSERT_EQ(f.readRecords(1, 300, all), FileResult::Ok);  // every page in the image
    ASSERT_EQ(work.insert(3, 300, recordFor(301, 'n')), FileResult::Ok);
    ASSERT_EQ(work.remove(3, 301), FileResult::Ok);  // from here on through the mapping
    const int raw = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    ASSERT_EQ(::ftruncate(raw, 10 * kLen), 0);
    ::close(raw);
    f.holdWrites();
    f.buffer() = recordFor(250, 'x');
    ASSERT_EQ(f.write(250), FileResult::Ok);  // held: in the image only
    EXPECT_EQ(f.flushWrites(), FileResult::IoError);
    EXPECT_EQ(f.count(), 10) << "the image reads the file again";
    f.buffer() = recordFor(5, 'y');
    EXPECT_EQ(f.write(5), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(file).substr(4 * kLen, kLen), recordFor(5, 'y'));
}

// A SIGBUS that is no copy's still ends the program as it would have.
TEST(FilesMappedCopyDeathTest, ASigbusOfAnythingElseStillEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto otherSigbus = [] {
        char from[8] = "abcdefg", to[8] = {};
        if (!moveInMapping(to, from, sizeof from)) std::_Exit(3);  // installs the handler
        ::raise(SIGBUS);
        std::_Exit(0);
    };
    EXPECT_EXIT(otherSigbus(), ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace lume
