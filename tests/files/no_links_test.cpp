// Opens of a drive's files never follow a symbolic link below the drive's folder, whether the
// kernel resolves the name or it is walked a part at a time: every kind of open of a link
// (to a file outside, to a file beside it, dangling, to a folder) and of a pipe is refused
// without a wait, nothing outside changes and nothing is created through a dangling link.
// The drive's folder itself may be a link.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "platform/files/durable.h"
#include "platform/files/file_table.h"
#include "platform/files/no_links.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::TempDir;

const std::string kOutside = "bytes outside the library\r\n";

// How a path is resolved: a part at a time, or by the kernel in one call. Printed by its name,
// which names the case in the test list and in ctest.
enum class Resolution { PartByPart, ByTheKernel };
void PrintTo(Resolution r, std::ostream* os) { *os << (r == Resolution::ByTheKernel ? "ByTheKernel" : "PartByPart"); }

class FilesNoLinks : public ::testing::TestWithParam<Resolution> {
protected:
    void SetUp() override {
        useKernelResolution(GetParam() == Resolution::ByTheKernel);
        // The drive is a link the user made to the library's real folder.
        fs::create_directory(real);
        fs::create_symlink(real, drive);
        filetest::writeFile(outside / "secret", kOutside);
        filetest::writeFile(real / "INSIDE.DAT", "inside\r\n");
        fs::create_directory(outside / "folder");
        fs::create_directory(real / "SUB");
    }
    void TearDown() override { useKernelResolution(true); }

    TempDir tmp, outside;
    fs::path real = tmp / "library", drive = tmp / "drive";
};

struct Planted {
    const char* what;
    std::function<void(const fs::path& at, const fs::path& outside, const fs::path& real)> make;
    FileResult expected;  // Ok: refused some other way (not a regular file)
};

TEST_P(FilesNoLinks, EveryOpenRefusesALinkOrAPipeInTheDrive) {
    const std::vector<Planted> planted = {
        {"link to a file outside", [](const fs::path& at, const fs::path& out, const fs::path&) { fs::create_symlink(out / "secret", at); }, FileResult::IsLink},
        {"link to a file beside it", [](const fs::path& at, const fs::path&, const fs::path& in) { fs::create_symlink(in / "INSIDE.DAT", at); }, FileResult::IsLink},
        {"dangling link", [](const fs::path& at, const fs::path& out, const fs::path&) { fs::create_symlink(out / "made", at); }, FileResult::IsLink},
        {"link to a folder", [](const fs::path& at, const fs::path& out, const fs::path&) { fs::create_symlink(out / "folder", at); }, FileResult::IsLink},
        {"pipe", [](const fs::path& at, const fs::path&, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }, FileResult::Ok},
    };
    using Open = std::function<FileResult(const fs::path&)>;
    const std::vector<std::pair<const char*, Open>> opens = {
        {"record file, read only", [&](const fs::path& p) {
             RecordFile f;
             RecordOpenOptions o;
             o.access = RecordAccess::ReadOnly;
             return f.open(p, 8, o, drive);
         }},
        {"record file, read and write", [&](const fs::path& p) {
             RecordFile f;
             FileResult r = f.open(p, 8, {}, drive);
             if (r == FileResult::Ok) r = f.write(1);
             return r;
         }},
        {"text input", [&](const fs::path& p) { TextFile t; return t.open(p, TextMode::Input, TextFormat::Data, kDefaultLockWait, drive); }},
        {"text output", [&](const fs::path& p) { TextFile t; return t.open(p, TextMode::Output, TextFormat::Data, kDefaultLockWait, drive); }},
        {"text append", [&](const fs::path& p) { TextFile t; return t.open(p, TextMode::Append, TextFormat::Data, kDefaultLockWait, drive); }},
        {"whole file", [&](const fs::path& p) {
             std::string bytes;
             return readWholeFile(p, bytes);
         }},
    };
    for (const Planted& k : planted)
        for (const auto& [how, open] : opens) {
            SCOPED_TRACE(std::string(k.what) + ", " + how);
            const fs::path at = drive / "XRTEXT.001";
            k.make(at, outside.path(), real);
            const FileResult r = open(at);
            EXPECT_NE(r, FileResult::Ok);
            if (k.expected != FileResult::Ok) {
                EXPECT_EQ(r, k.expected);
            }
            EXPECT_EQ(filetest::readFile(outside / "secret"), kOutside);
            EXPECT_EQ(filetest::readFile(real / "INSIDE.DAT"), "inside\r\n");
            EXPECT_FALSE(fs::exists(outside / "made"));
            EXPECT_TRUE(fs::is_empty(outside / "folder"));
            fs::remove(at);
        }
}

// A folder of the drive that is a link: a name through it is refused however it is opened; the
// drive's own folder, a link too, is followed.
TEST_P(FilesNoLinks, AFolderLinkBelowTheDriveIsRefusedAndTheDriveLinkFollowed) {
    fs::create_symlink(outside.path(), real / "AWAY");
    Drives drives(drive);
    Settings settings;
    FileTable table(drives, settings);
    EXPECT_EQ(table.openRecord(1, "AWAY\\secret", 8), FileResult::IsLink);
    EXPECT_EQ(table.openRecord(2, "AWAY\\NEW.DAT", 8), FileResult::IsLink);
    EXPECT_EQ(table.openText(3, "AWAY\\OUT.TXT", TextMode::Output), FileResult::IsLink);
    EXPECT_EQ(table.openText(4, "AWAY\\secret", TextMode::Append), FileResult::IsLink);
    EXPECT_EQ(filetest::readFile(outside / "secret"), kOutside);
    EXPECT_FALSE(fs::exists(outside / "NEW.DAT"));
    EXPECT_FALSE(fs::exists(outside / "OUT.TXT"));

    ASSERT_EQ(table.openRecord(5, "SUB\\NEW.DAT", 8), FileResult::Ok);
    EXPECT_EQ(table.record(5)->write(1), FileResult::Ok);
    ASSERT_EQ(table.openText(6, "INSIDE.DAT", TextMode::Append), FileResult::Ok);
    table.closeAll();
    EXPECT_EQ(fs::file_size(real / "SUB" / "NEW.DAT"), 8u);
}

// A leftover "<name>.new" planted as a link: the replacement removes it and writes a file of
// its own.
TEST_P(FilesNoLinks, AReplacementNeverWritesThroughALinkUnderItsNewName) {
    fs::create_symlink(outside / "secret", real / "XRFILE.new");
    ASSERT_EQ(replaceFile(real / "XRFILE", "fresh"), FileResult::Ok);
    EXPECT_EQ(filetest::readFile(real / "XRFILE"), "fresh");
    EXPECT_FALSE(fs::is_symlink(real / "XRFILE"));
    EXPECT_FALSE(fs::exists(real / "XRFILE.new"));
    EXPECT_EQ(filetest::readFile(outside / "secret"), kOutside);
}

INSTANTIATE_TEST_SUITE_P(Resolution, FilesNoLinks, ::testing::Values(Resolution::PartByPart, Resolution::ByTheKernel));

}  // namespace
}  // namespace lume
