// A rebuild of a library over an existing one: refused while a program has the group open or
// is writing to it, and all or nothing when the builder is ended at any of its disk steps (the
// next opener, or the next build, finds exactly the old files or exactly the new ones), also
// where a move between folders is a copy and a removal, as on a FAT stick.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "lib/scripture_tables.h"
#include "lib/store/group_lock.h"
#include "lib/store/group_replace.h"
#include "lib/store/transaction.h"
#include "tests/store/crash_child.h"
#include "tests/support/disk_platform.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using lumebuild::BuildResult;
using lumebuild::NamedSource;

const CalendarDate kToday{3, 1, 2024};

// A move between folders as a FAT or exFAT driver makes it: the file is made in its new place,
// given its length, written in two halves, flushed, and only then removed from the old place.
// Ended between those steps it leaves an empty file, one of the right length with the wrong
// bytes, half a file, or the whole file in both places.
FileResult copyThenRemove(const fs::path& from, const fs::path& to) {
    std::string bytes;
    if (FileResult r = readWholeFile(from, bytes); r != FileResult::Ok) return r;
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return resultFromErrno(errno);
    const long long half = static_cast<long long>(bytes.size() / 2), size = static_cast<long long>(bytes.size());
    FileResult r = guardWrite(fd, 0, size);
    if (r == FileResult::Ok && ::ftruncate(fd, size) != 0) r = resultFromErrno(errno);
    for (const auto& [at, end] : {std::pair{0LL, half}, std::pair{half, size}}) {
        if (r == FileResult::Ok) r = guardWrite(fd, at, end - at);
        if (r == FileResult::Ok && ::pwrite(fd, bytes.data() + at, static_cast<std::size_t>(end - at), at) != end - at)
            r = FileResult::IoError;
    }
    if (r == FileResult::Ok) r = syncFile(fd);
    ::close(fd);
    if (r == FileResult::Ok) r = syncFolder(to.parent_path());
    return r == FileResult::Ok ? removeDurably(from) : r;
}

// The old library: three TEXT floppies, two INDEX floppies, a long subject.
const char* const kOld = R"([group]
abbreviation = XR
name = LORE
key-width = 8
text-width = 40
ext-width = 6
items-per-text-floppy = 1
index-break = M

[item]
title = The lighthouse keeper
subject = Faithfulness in small things
also = Duty
ref = MATT 25:21
[text]
Line one of the keeper.
[end]

[item]
title = Zeal
subject = zeal
[end]

[item]
title = Grace notes
subject = Grace
ref = JOHN 3:16
[end]
)";

// The new one: other items, all on one TEXT floppy and one INDEX floppy.
const char* const kNew = R"([group]
abbreviation = XR
name = LORE
key-width = 8
text-width = 40
ext-width = 6

[item]
title = A new beginning
subject = Renewal
also = Hope
ref = ISA 40:31
[text]
They shall mount up with wings.
[end]
)";

class LumeBuildReplace : public testing::DiskTest {
protected:
    void SetUp() override {
        DiskTest::SetUp();
        loadBookTables(b);
    }

    BuildResult build(const char* source) {
        return lumebuild::buildGroups({NamedSource{"lore.txt", source}}, homePath(), kToday);
    }

    // The group's files. Not its word index: derived from them after they are in place, it holds
    // their times, and a build ended before it was made leaves the old one, stale, for the next
    // word search to make again.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(homePath()))
            if (e.path().filename().string().rfind("XRWORDS.DB", 0) != 0) out[fs::relative(e.path(), homePath()).string()] =
                e.is_regular_file() ? filetest::readFile(e.path()) : std::string("<dir>");
        return out;
    }

    void fresh() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(homePath(), ec)) fs::remove_all(e.path(), ec);
        ASSERT_TRUE(build(kOld).ok());
    }
};

TEST_F(LumeBuildReplace, RefusedWhileAProgramHasTheGroupOpenOrIsWriting) {
    fresh();
    const auto before = snapshot();
    for (store::GroupLockKind held : {store::GroupLockKind::Open, store::GroupLockKind::Writing}) {
        store::GroupLock other;
        ASSERT_EQ(other.acquire(store::groupPlaceAt(homePath(), "XR"), held), FileResult::Ok);
        BuildResult r = build(kNew);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0], "The File Group XR is open in another program; close it and build again.");
        EXPECT_TRUE(r.written.empty());
        EXPECT_EQ(snapshot(), before) << "nothing changed, no temporary folder left";
    }
    BuildResult r = build(kNew);
    ASSERT_TRUE(r.ok()) << r.errors.front();
    EXPECT_FALSE(fs::exists(homePath() / "XRTEXT.002")) << "the floppies no longer used are gone";
    EXPECT_FALSE(fs::exists(homePath() / "XRKEYS.002"));
}

TEST_F(LumeBuildReplace, EndedAtEveryDiskStepTheLibraryIsTheOldOneOrTheNewOne) {
    fresh();
    const auto oldSet = snapshot();
    ASSERT_TRUE(build(kNew).ok());
    const auto newSet = snapshot();
    ASSERT_NE(oldSet, newSet);
    ASSERT_TRUE(oldSet.count("XRTEXT.003") && !newSet.count("XRTEXT.003"));

    struct Mover {
        const char* what;
        std::function<FileResult(const fs::path&, const fs::path&)> move;  // empty: rename
    } movers[] = {{"rename", {}}, {"copy then remove", copyThenRemove}};
    for (const Mover& m : movers) {
        SCOPED_TRACE(m.what);
        // The child and the next opener both move this way.
        store::setMoveIntoPlace(m.move);
        int sawOld = 0, sawNew = 0;
        const int steps = testing::endAtEveryStep(
            [&] { fresh(); }, [&] { build(kNew); },
            [&](int step, bool finished) {
                // Every other time the next program opening the group finishes it, else the next build.
                if (step % 2 == 0) {
                    store::Recovery r = store::recoverGroup(store::groupPlaceAt(homePath(), "XR"));
                    ASSERT_EQ(r.result, FileResult::Ok) << step << ": " << r.problem;
                } else {
                    store::Finished f = store::finishReplacement(homePath());
                    ASSERT_TRUE(f.ok()) << step << ": " << f.problem;
                }
                const auto now = snapshot();
                if (now == oldSet) {
                    ++sawOld;
                } else {
                    ++sawNew;
                    EXPECT_EQ(now, newSet) << "step " << step << " left neither the old set nor the new one";
                }
                if (finished) {
                    EXPECT_EQ(now, newSet);
                }
            });
        store::setMoveIntoPlace({});
        EXPECT_GT(steps, 20);
        EXPECT_GT(sawOld, 0);
        EXPECT_GT(sawNew, 1) << "a build ended after its plan was on disk was finished";
    }
}

}  // namespace
}  // namespace lume
