// No length on the disk decides what a reader holds in memory: a whole-file read and a text
// input refuse a file over their cap (a sparse file of many gigabytes among them) at once,
// with TooLarge and nothing read, and take one at the cap whole.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/files/durable.h"
#include "platform/files/text_file.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// A file of `size` bytes that takes no room on the disk: its start written, the rest a hole.
void sparseFile(const fs::path& p, long long size, const std::string& start = "") {
    filetest::writeFile(p, start);
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(size)), 0);
}

TEST(FilesCaps, AWholeFileReadHoldsNoMoreThanItsCap) {
    filetest::TempDir dir;
    struct Case {
        const char* what;
        long long size, cap;
        FileResult expected;
    };
    const std::vector<Case> cases = {
        {"at the cap", 4096, 4096, FileResult::Ok},
        {"one byte over", 4097, 4096, FileResult::TooLarge},
        {"93 GiB of hole, the default cap", 93LL << 30, kWholeFileCap, FileResult::TooLarge},
        {"the default cap and one", kWholeFileCap + 1, kWholeFileCap, FileResult::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dir / "XRKEYS.TMP";
        sparseFile(p, c.size, "head");
        std::string bytes = "left over";
        EXPECT_EQ(readWholeFile(p, bytes, c.cap), c.expected);
        if (c.expected == FileResult::Ok) {
            EXPECT_EQ(static_cast<long long>(bytes.size()), c.size);
            EXPECT_EQ(bytes.substr(0, 4), "head");
        } else {
            EXPECT_TRUE(bytes.empty());
        }
    }
}

TEST(FilesCaps, ATextInputOverItsCapIsRefusedWhenOpened) {
    filetest::TempDir dir;
    const fs::path p = dir / "XRFILE";
    for (const long long size : {kMaxTextInputBytes + 1, 93LL << 30}) {
        SCOPED_TRACE(size);
        sparseFile(p, size, "\"A\",\"B\"\r\n");
        TextFile in;
        EXPECT_EQ(in.open(p, TextMode::Input), FileResult::TooLarge);
        EXPECT_FALSE(in.isOpen());
        // Writing to it is no reading: an append still opens.
        TextFile out;
        EXPECT_EQ(out.open(p, TextMode::Append), FileResult::Ok);
    }
    sparseFile(p, kMaxTextInputBytes, "\"A\",\"B\"\r\n");
    TextFile in;
    ASSERT_EQ(in.open(p, TextMode::Input), FileResult::Ok);
    std::string v;
    EXPECT_EQ(in.readValue(v), FileResult::Ok);
    EXPECT_EQ(v, "A");
}

}  // namespace
}  // namespace lume
