/*
 * Checks the low-level routines that ask about files, drives and printers, against a home
 * directory that stands in for the disk. The routines answer through reference arguments, so the
 * tests preset these and look at what was written. -1 means found or ready in EXIST and PRNREADY,
 * but an invalid drive in GETSPACE.
 */
#include <gtest/gtest.h>

#include "lib/lowlevel.h"
#include "tests/support/disk_platform.h"

namespace lume {
namespace {

using LowLevelDisk = testing::DiskTest;

TEST_F(LowLevelDisk, ExistAndFcountFindNormalFilesWithoutRegardToCase) {
    filetest::writeFile(homePath() / "XRTEXT.001", "x");
    filetest::writeFile(homePath() / "xrtext.002", "x");
    filetest::writeFile(homePath() / "XRKEYS.IX1", "x");
    std::filesystem::create_directory(homePath() / "XRTEXT.DIR");
    struct Case { const char* name; Int found; Int count; };
    // The directory XRTEXT.DIR fits "XRTEXT.*" too, yet the count is 2, since only normal files
    // count. EXIST and FCOUNT must agree: -1 goes with a count above 0.
    const Case cases[] = {
        {"XRTEXT.001", -1, 1}, {"c:xrtext.001", -1, 1}, {"XRTEXT.*", -1, 2}, {"*.*", -1, 3},
        {"XR????.00?", -1, 2}, {"MISSING.DAT", 0, 0}, {"Q:XRTEXT.001", -1, 1},
        {"C:\\NOPATH\\X.DAT", 0, 0}, {"", 0, 0},
    };
    for (const auto& c : cases) {
        Int found = 7, count = 7;
        EXIST(c.name, found);
        FCOUNT(c.name, count);
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(count, c.count) << c.name;
    }
    Int found = 7;
    EXIST(Str(64, 'A'), found);
    EXPECT_EQ(found, 0) << "longer than the old name buffer";
}

TEST_F(LowLevelDisk, GetdriveSetsOnlyTheLowByte) {
    Int d = 0;
    GETDRIVE(d);
    EXPECT_EQ(d, 'C');
    // The high byte 0x12 must survive: 'C' is 0x43, so the result is 0x1243.
    Int high = 0x1200;
    GETDRIVE(high);
    EXPECT_EQ(high, 0x1200 + 'C');
    drives->setCurrentDrive('B');
    Int other = 0;
    GETDRIVE(other);
    EXPECT_EQ(other, 'B');
}

TEST_F(LowLevelDisk, GetspaceReportsTheDriveOrAnInvalidOne) {
    Int bps = 0, spc = 0, freeC = 0, total = 0;
    GETSPACE("c", bps, spc, freeC, total);
    EXPECT_EQ(bps, 512);
    EXPECT_GT(spc, 0);
    EXPECT_GT(total, 0);
    EXPECT_LE(freeC, total);
    GETSPACE("", bps, spc, freeC, total);
    EXPECT_GT(spc, 0);
    GETSPACE("1", bps, spc, freeC, total);
    EXPECT_EQ(spc, -1);
    // Q now points to a directory that does not exist, which makes it as invalid as the letter
    // "1".
    drives->setDirectory('Q', homePath() / "not-there");
    GETSPACE("Q:", bps, spc, freeC, total);
    EXPECT_EQ(spc, -1);
}

TEST_F(LowLevelDisk, PrnreadyFollowsThePrinterSetting) {
    Int port = 2, ready = 5;
    PRNREADY(port, ready);
    EXPECT_EQ(ready, 0) << "LPT2 is not set up";
    // LPT2 goes to a file and is ready; LPT3 names a command that cannot be found and is not.
    settings = Settings::parse("LPT2=file:" + (homePath() / "out.txt").string() + "\nLPT3=no-such-command-here\n",
                               homePath(), environmentFrom({}));
    PRNREADY(port, ready);
    EXPECT_EQ(ready, -1);
    Int three = 3;
    PRNREADY(three, ready);
    EXPECT_EQ(ready, 0);
    Int four = 4;
    PRNREADY(four, ready);
    EXPECT_EQ(ready, 0);
}

}  // namespace
}  // namespace lume
