/*
 * Exercises the table that ties file numbers to open files: a number takes one record file, text
 * file or printer, gives it back through record() or text(), and is free again after a close. The
 * fixture builds the table over scratch drives and parsed settings, and the tests check both the
 * result of each step and what ends up on disk. Failed opens get as much attention as good ones,
 * since they must not use up a number.
 */
#include "platform/files/file_table.h"

#include <gtest/gtest.h>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::TempDir;

// The order of the members matters, as each is built from those above it. Drives mapped after the
// table is built, here and in a test below, still take effect, so the table must go on using this
// very Drives object.
class FilesTable : public ::testing::Test {
protected:
    FilesTable()
        : settings(Settings::parse("LPT1=file:printed.txt\nLPT3=" + (home / "fail.sh").string() + "\n",
                                   homeDir.path(), environmentFrom({}))),
          drives(homeDir.path()),
          table(drives, settings) {
        drives.setDirectory('B', otherDir.path());
        // The script reads all its input before it fails, so the sender is not cut off by a closed
        // pipe and the exit status and message are what get reported.
        filetest::writeScript(home / "fail.sh", "cat >/dev/null; echo 'printer jammed' >&2; exit 1");
    }
    TempDir homeDir, otherDir;
    fs::path home = homeDir.path();
    Settings settings;
    Drives drives;
    FileTable table;
};

TEST_F(FilesTable, NumbersHoldOneFileEach) {
    ASSERT_EQ(table.openRecord(1, "XRREFR.DDF", 256), FileResult::Ok);
    ASSERT_EQ(table.openText(88, "KTXFLT", TextMode::Output), FileResult::Ok);
    ASSERT_EQ(table.openRecord(45, "B:XRTEXT.001", 100), FileResult::Ok);
    EXPECT_TRUE(fs::exists(otherDir / "XRTEXT.001"));
    // A number in use refuses a second open even for another file; the first has to be closed.
    EXPECT_EQ(table.openRecord(1, "OTHER.DDF", 10), FileResult::AlreadyOpen);
    EXPECT_EQ(table.openText(88, "OTHER", TextMode::Output), FileResult::AlreadyOpen);
    EXPECT_EQ(table.openRecord(0, "X", 10), FileResult::BadFileNumber);
    EXPECT_EQ(table.openRecord(kMaxFileNumber + 1, "X", 10), FileResult::BadFileNumber);
    EXPECT_EQ(table.openRecord(2, "..\\X", 10), FileResult::BadName);
    EXPECT_EQ(table.openRecord(2, "LPT1:", 10), FileResult::WrongKind);
    EXPECT_FALSE(table.isOpen(2));

    // Asking for a file as the wrong kind gives null, so callers must check before they use the
    // pointer.
    ASSERT_NE(table.record(1), nullptr);
    EXPECT_EQ(table.text(1), nullptr);
    EXPECT_EQ(table.record(88), nullptr);
    ASSERT_NE(table.text(88), nullptr);
    EXPECT_EQ(table.record(1)->recordLength(), 256);
    // The file was only just created, yet record 1 reads with Ok although nothing was written to
    // it.
    EXPECT_EQ(table.record(1)->read(1), FileResult::Ok);
    table.text(88)->writeLine("DIG");

    EXPECT_EQ(table.close(1), FileResult::Ok);
    EXPECT_FALSE(table.isOpen(1));
    EXPECT_EQ(table.close(1), FileResult::NotOpen);
    EXPECT_EQ(table.close(300), FileResult::BadFileNumber);
    EXPECT_EQ(table.closeAll(), FileResult::Ok);
    EXPECT_FALSE(table.isOpen(88));
    EXPECT_FALSE(table.isOpen(45));
    EXPECT_EQ(readFile(home / "KTXFLT"), "DIG\r\n");
    // The number is free again.
    EXPECT_EQ(table.openText(88, "ktxflt", TextMode::Input), FileResult::Ok);
    std::string v;
    EXPECT_EQ(table.text(88)->readValue(v), FileResult::Ok);
    EXPECT_EQ(v, "DIG");
}

TEST_F(FilesTable, FailedOpenLeavesTheNumberFree) {
    EXPECT_EQ(table.openText(1, "MISSING", TextMode::Input), FileResult::NotFound);
    // Opening a record file creates the file but not a missing folder on the way to it.
    EXPECT_EQ(table.openRecord(1, "NODIR\\X.DDF", 10), FileResult::NotFound);
    drives.setDirectory('A', home / "floppy");
    EXPECT_EQ(table.openRecord(1, "A:X.DDF", 10), FileResult::DriveNotReady);
    EXPECT_FALSE(table.isOpen(1));
    EXPECT_EQ(table.openRecord(1, "X.DDF", 10), FileResult::Ok);
}

TEST_F(FilesTable, PrinterIsATextFile) {
    ASSERT_EQ(table.openText(14, "LPT1:", TextMode::Output), FileResult::Ok);
    EXPECT_TRUE(table.text(14)->isPrinter());
    // Each 0xCD byte is printed as ═ in UTF-8, and lines end in a bare newline, unlike the CR LF
    // of a text file on disk.
    table.text(14)->writeLine("  \xCD\xCD Title \xCD\xCD");
    table.text(14)->writeLine("");
    EXPECT_FALSE(fs::exists(home / "printed.txt"));  // sent on close, as one job
    EXPECT_EQ(table.close(14), FileResult::Ok);
    EXPECT_EQ(readFile(home / "printed.txt"), "  ══ Title ══\n\n");

    // Both refusals leave 14 free, which the open of "lpt3" below depends on.
    EXPECT_EQ(table.openText(14, "LPT1:", TextMode::Input), FileResult::WrongKind);
    EXPECT_EQ(table.openText(14, "LPT2:", TextMode::Output), FileResult::PrinterNotSet);

    ASSERT_EQ(table.openText(14, "lpt3", TextMode::Output), FileResult::Ok);
    table.text(14)->writeLine("text");
    // The file is closed directly so that its message can still be read; the table gives up the
    // number only afterwards.
    TextFile* f = table.text(14);
    EXPECT_EQ(f->close(), FileResult::PrinterFailed);
    EXPECT_NE(f->printMessage().find("printer jammed"), std::string::npos) << f->printMessage();
    table.close(14);
}

}  // namespace
}  // namespace lume
