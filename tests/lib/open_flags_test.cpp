// The open flags fo(1..45) as the file table answers them, and as a block handed to the next
// program stores them.
#include <gtest/gtest.h>

#include "lib/block_io.h"
#include "lib/file_numbers.h"
#include "lib/open_flags.h"
#include "tests/support/disk_platform.h"

namespace lume {
namespace {

class OpenFlags : public testing::DiskTest {};

TEST_F(OpenFlags, TheFileTableAnswersAndTheStoredBlockCarriesWhatItHolds) {
    b.fo[0] = 1;
    b.GRABB = "SONG";
    ASSERT_EQ(files->openRecord(kTextFileNo, "XRTEXT.001", 10), FileResult::Ok);
    ASSERT_EQ(files->openRecord(kIndexFileNo, "XRKEYS.001", 10), FileResult::Ok);
    ASSERT_EQ(files->openText(kPrintFileNo, "OUT.TXT", TextMode::Output), FileResult::Ok);
    ASSERT_EQ(files->openRecord(50, "XRKEYS.002", 10), FileResult::Ok);
    EXPECT_TRUE(fileOpen(kTextFileNo));
    EXPECT_TRUE(fileOpen(kPrintFileNo));
    EXPECT_FALSE(fileOpen(kKeyExtFileNo));
    EXPECT_FALSE(fileOpen(50)) << "no flag past 45";
    EXPECT_FALSE(fileOpen(0)) << "element 0 is no open flag";

    // A file closed into the kept files frees its number.
    ASSERT_EQ(files->closeKeeping(kIndexFileNo), FileResult::Ok);
    EXPECT_FALSE(fileOpen(kIndexFileNo));

    SharedBlock stored;
    ASSERT_EQ(decodeBlock(encodeBlock(blockAsStored(b)), stored), "");
    for (Int n = 1; n <= kLastFlaggedFileNo; ++n)
        EXPECT_EQ(stored.fo[static_cast<std::size_t>(n)], n == kTextFileNo || n == kPrintFileNo ? 1 : 0) << n;
    EXPECT_EQ(stored.fo[0], 1) << "the open form travels as set";
    EXPECT_EQ(stored.GRABB, "SONG");

    files->closeAll();
    EXPECT_FALSE(fileOpen(kTextFileNo));
    for (Int n = 1; n <= kLastFlaggedFileNo; ++n) EXPECT_EQ(blockAsStored(b).fo[static_cast<std::size_t>(n)], 0) << n;
}

}  // namespace
}  // namespace lume
