/*
 * Checks how old-style file names, with a drive letter, backslashes and loose letter case, become
 * real paths below mapped directories, and how listings, programs and free space are found through
 * the same drives. Most tests share a fixture that fills two scratch directories, one used as the
 * home and one mapped to B where a test needs it, and then ask a Drives object of their own for
 * names. Expected paths carry the spelling found on disk, so they show which entry was picked and
 * not just that one was. The wildcard matcher is checked alone, and the program tests fill a
 * directory of their own.
 */
#include "platform/files/drives.h"

#include <chrono>

#include <gtest/gtest.h>

#include "platform/files/wildcard.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::TempDir;
using filetest::writeFile;

// The spellings differ on purpose: one name is upper case, one lower and one folder mixed, so a
// lookup that merely folded the asked name to one case would miss some of them. XRKEYS.001 lies in
// the second directory alone, so finding it proves which drive was used.
class FilesDrives : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(home / "KTXFLT", "XR\r\n");
        writeFile(home / "xrtext.001", "");
        writeFile(home / "Sub" / "X.DAT", "");
        writeFile(other / "XRKEYS.001", "");
    }
    // These must stay above the two paths, which are initialised from them in declaration order.
    // Their destructors remove both trees after each test.
    TempDir homeDir, otherDir;
    fs::path home = homeDir.path(), other = otherDir.path();
};

TEST_F(FilesDrives, NamesResolveInsideTheirDriveWithoutRegardToCase) {
    Drives d(home);
    d.setDirectory('B', other);
    // A name that matches nothing still resolves with Ok: `exists` is false and the path is where
    // the file would be made. "B:KTXFLT" is such a case, since KTXFLT lies in the home alone. In
    // "sub\\New\\Y" the folder that exists takes its disk spelling, Sub, while New and Y stay as
    // typed. The drive is reported in upper case, and is C when the name gives none.
    struct Case { const char* name; fs::path path; bool exists; char drive; } cases[] = {
        {"ktxflt", home / "KTXFLT", true, 'C'},
        {"KTXFLT", home / "KTXFLT", true, 'C'},
        {"XRTEXT.001", home / "xrtext.001", true, 'C'},
        {"C:\\SUB\\X.DAT", home / "Sub" / "X.DAT", true, 'C'},
        {"c:\\sub\\x.dat", home / "Sub" / "X.DAT", true, 'C'},
        {"C:/Sub/x.dat", home / "Sub" / "X.DAT", true, 'C'},
        {"A:KTXFLT", home / "KTXFLT", true, 'A'},  // every drive is the home by default
        {"b:xrkeys.001", other / "XRKEYS.001", true, 'B'},
        {"B:KTXFLT", other / "KTXFLT", false, 'B'},
        {"NEWFILE.Dat", home / "NEWFILE.Dat", false, 'C'},  // created as written
        {"sub\\New\\Y", home / "Sub" / "New" / "Y", false, 'C'},
        {"KTXFLT   ", home / "KTXFLT", true, 'C'},  // trailing blanks of a fixed field
        {"KTXFLT.", home / "KTXFLT", true, 'C'},
        {".\\KTXFLT", home / "KTXFLT", true, 'C'},
        // A leading separator is the drive's own directory: nothing outside can be named.
        {"\\etc\\passwd", home / "etc" / "passwd", false, 'C'},
        {"/etc/passwd", home / "etc" / "passwd", false, 'C'},
    };
    for (const auto& c : cases) {
        ResolvedName r = d.resolve(c.name);
        EXPECT_EQ(r.result, FileResult::Ok) << c.name;
        EXPECT_EQ(r.path, c.path) << c.name;
        EXPECT_EQ(r.exists, c.exists) << c.name;
        EXPECT_EQ(r.drive, c.drive) << c.name;
    }
}

TEST_F(FilesDrives, BadNamesAndEscapesAreRefused) {
    Drives d(home);
    // Refused are names with nothing left after the drive, a drive that is no letter, wildcards,
    // devices, a second colon and control bytes. Climbing is judged step by step: "SUB\\..\\..\\x"
    // goes one level down, back to the top, then above it. The literal "a\x01" "b" is split
    // because a hex escape would otherwise take the b as a digit and give the single byte 0x1B.
    for (const char* bad : {"", "C:", "C:\\", "..\\x", "C:\\..\\x", "SUB\\..\\..\\x", "a/../../b", "...",
                            "1:X", "A*B", "X?.DAT", "LPT1:", "X:Y:Z", "a\x01" "b", "A<B", "A|B", "A\"B",
                            "   ", "\\\\"}) {
        EXPECT_EQ(d.resolve(bad).result, FileResult::BadName) << '"' << bad << '"';
    }
    // A single component of 300 characters, more than the 255 bytes Linux allows for one.
    EXPECT_EQ(d.resolve(std::string(300, 'A')).result, FileResult::BadName);
    // The length is given because a plain literal would end at the zero byte and test the valid
    // name "A" instead.
    EXPECT_EQ(d.resolve(std::string("A\0B", 3)).result, FileResult::BadName);
}

TEST_F(FilesDrives, ExactSpellingIsPreferred) {
    // Both files can exist side by side only on a case-sensitive file system. For "ab.txt" neither
    // spelling is exact, and AB.TXT comes first because 'B' (0x42) sorts before 'b' (0x62).
    writeFile(home / "Ab.TXT", "1");
    writeFile(home / "AB.TXT", "2");
    Drives d(home);
    EXPECT_EQ(d.resolve("AB.TXT").path, home / "AB.TXT");
    EXPECT_EQ(d.resolve("Ab.TXT").path, home / "Ab.TXT");
    EXPECT_EQ(d.resolve("ab.txt").path, home / "AB.TXT");  // else the first in name order
}

TEST_F(FilesDrives, MissingDriveDirectoryIsNotReady) {
    Drives d(home);
    // The folder is never created. Mapping a drive to it is accepted all the same, and the lack of
    // it is reported when the drive is used.
    d.setDirectory('A', home / "floppy");
    EXPECT_FALSE(d.ready('A'));
    EXPECT_TRUE(d.ready('c'));
    EXPECT_EQ(d.resolve("A:XRTEXT.001").result, FileResult::DriveNotReady);
    EXPECT_EQ(d.find("A:*.*").result, FileResult::DriveNotReady);
    EXPECT_EQ(d.space('A').result, FileResult::DriveNotReady);
    // A character that is no drive letter is a bad name, not a drive that is not ready, and it has
    // no directory.
    EXPECT_EQ(d.space('1').result, FileResult::BadName);
    EXPECT_TRUE(d.directory('1').empty());
}

TEST_F(FilesDrives, SettingsMapDrivesAndTheCurrentDrive) {
    // The lines also vary in form: CR LF endings, a key in lower case with blanks around the
    // equals sign, and a current drive written as "b:", which must come out as 'B'.
    writeFile(home / kSettingsFileName,
              "# drives\r\nDRIVE_B=" + other.string() + "\r\ndrive_d = floppy\r\nDRIVE_E=~/media\r\n"
              "CURRENT_DRIVE=b:\r\n");
    // A fixed environment keeps the result independent of the machine. The variable is the
    // settings key with a prefix, and its value replaces the file's "~/media".
    Settings s = Settings::load(home, environmentFrom({{"LUMENBROOK_DRIVE_E", "/mnt/e"},
                                                       {"HOME", "/home/u"}}));
    Drives d = Drives::fromSettings(s);
    EXPECT_EQ(d.directory('B'), other);
    EXPECT_EQ(d.directory('D'), home / "floppy");  // relative to the home
    EXPECT_EQ(d.directory('E'), fs::path("/mnt/e"));  // the environment wins
    EXPECT_EQ(d.directory('C'), home);
    EXPECT_EQ(d.currentDrive(), 'B');
    EXPECT_EQ(d.resolve("XRKEYS.001").path, other / "XRKEYS.001");  // no drive: the current one

    // With no variable to override it, the tilde is now replaced by HOME. "CC" is not one drive
    // letter, so the current drive stays C and a single warning names the key.
    Settings tilde = Settings::parse("DRIVE_E=~/media\nCURRENT_DRIVE=CC\n", home,
                                     environmentFrom({{"HOME", "/home/u"}}));
    Drives t = Drives::fromSettings(tilde);
    EXPECT_EQ(t.directory('E'), fs::path("/home/u/media"));
    EXPECT_EQ(t.currentDrive(), 'C');
    ASSERT_EQ(tilde.warnings().size(), 1u);
    EXPECT_NE(tilde.warnings()[0].find("CURRENT_DRIVE"), std::string::npos);
}

TEST_F(FilesDrives, SpaceOfADrive) {
    Drives d(home);
    DriveSpace s = d.space();
    // The counts mean nothing after a failure, so the test stops here if there is one. Free blocks
    // may rightly be 0 on a full disk, so they are only held to the total.
    ASSERT_EQ(s.result, FileResult::Ok);
    EXPECT_GT(s.blockSize, 0u);
    EXPECT_GT(s.totalBlocks, 0u);
    EXPECT_LE(s.freeBlocks, s.totalBlocks);
    EXPECT_EQ(s.freeBytes(), s.blockSize * s.freeBlocks);
}

TEST(FilesWildcard, OldPatterns) {
    struct Case { const char* pattern; const char* name; bool match; } cases[] = {
        {"*.DDF", "XRTEXT.DDF", true},     {"*.ddf", "xrtext.DDF", true},
        {"*.DDF", "XRTEXT.001", false},    {"XRTEXT.0??", "XRTEXT.001", true},
        {"XRTEXT.0??", "XRTEXT.0", true},  {"XRTEXT.0??", "XRTEXT.1", false},
        {"XRTEXT.0??", "XRTEXT.0012", false},
        {"*.*", "KTXFLT", true},           {"*.*", "A.B", true},
        {"*", "KTXFLT", true},             {"*", "A.B", false},
        {"XR*.*", "XRKEYS.IX1", true},     {"XR*.*", "DIGKEYS.IX1", false},
        {"*XT.DDF", "XRKEYS.DDF", true},   // what follows a '*' is ignored, as it was
        {"A?C", "ABC", true},              {"A?C", "AC", false},
        {"A??", "A", true},                {"KTXFLT", "ktxflt", true},
        {"KTXFLT", "KTXFLT.BAK", false},   {"?", "", true},
        {"archive.tar.*", "archive.tar.gz", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
    EXPECT_TRUE(hasWildcards("A*"));
    EXPECT_FALSE(hasWildcards("C:\\A.B"));
}

TEST_F(FilesDrives, FindListsNormalFilesOnly) {
    // The hidden file and the folder XRTEXT.DIR would both fit "*.*" by name, so their absence
    // below shows that they are left out for what they are.
    writeFile(home / "XRTEXT.002", "");
    writeFile(home / ".hidden.002", "");
    fs::create_directory(home / "XRTEXT.DIR");
    Drives d(home);
    auto names = [](const FoundFiles& f) {
        std::vector<std::string> out;
        for (const auto& p : f.files) out.push_back(p.filename().string());
        return out;
    };
    // The order is by byte value, so upper case comes before lower and XRTEXT.002 precedes
    // xrtext.001 in spite of the numbers.
    EXPECT_EQ(names(d.find("XRTEXT.0??")), (std::vector<std::string>{"XRTEXT.002", "xrtext.001"}));
    EXPECT_EQ(names(d.find("*.*")), (std::vector<std::string>{"KTXFLT", "XRTEXT.002", "xrtext.001"}));
    EXPECT_EQ(names(d.find("ktxflt")), (std::vector<std::string>{"KTXFLT"}));
    EXPECT_EQ(names(d.find("C:\\sub\\*.DAT")), (std::vector<std::string>{"X.DAT"}));
    // No match in a folder that exists gives an empty list; a folder that does not exist is
    // NotFound.
    EXPECT_TRUE(d.find("NOPE.*").files.empty());
    EXPECT_EQ(d.find("NODIR\\*.*").result, FileResult::NotFound);
    EXPECT_EQ(d.find("S*\\X.DAT").result, FileResult::BadName);  // wildcards only in the file name
    EXPECT_EQ(d.find("..\\*.*").result, FileResult::BadName);
}

TEST_F(FilesDrives, PlainNamesAreFoundAsFindFindsThem) {
    writeFile(home / ".hidden.002", "");
    fs::create_directory(home / "XRTEXT.DIR");
    Drives d(home);
    // B is not mapped here, so "B:\\KTXFLT" is looked for in the home.
    for (const char* name : {"XRTEXT.001", "xrtext.001", "ktxflt", "C:KTXFLT", "sub\\x.dat", "SUB/X.DAT", "B:\\KTXFLT"})
        EXPECT_TRUE(d.holdsFile(name)) << name;
    // The hidden file and the folders are on disk and still do not count. A name that would be
    // refused elsewhere simply gives false here.
    for (const char* name : {"XRTEXT.002", ".hidden.002", "XRTEXT.DIR", "SUB", "NODIR\\X.DAT", "../KTXFLT", "..\\KTXFLT"})
        EXPECT_FALSE(d.holdsFile(name)) << name;
}

// The folder's names are kept between looks: a file added or removed while the program runs,
// in whatever spelling, is still seen at the next look.
TEST_F(FilesDrives, KeptFolderNamesSeeFilesAddedAndRemoved) {
    Drives d(home);
    // An old folder time: the kept names are trusted until the folder changes.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    // Sets the folder's time back an hour. Any later create, remove or rename in it moves that
    // time to now, which makes the change visible.
    auto age = [&] { fs::last_write_time(home, old); };
    age();
    EXPECT_FALSE(d.holdsFile("XRKEXT.001"));
    EXPECT_EQ(matchEntry(home, "XRKEXT.001"), fs::path());
    writeFile(home / "xrkext.001", "");
    EXPECT_TRUE(d.holdsFile("XRKEXT.001"));
    EXPECT_EQ(matchEntry(home, "XRKEXT.001"), home / "xrkext.001");
    age();
    EXPECT_TRUE(d.holdsFile("XRKEXT.001"));
    fs::remove(home / "xrkext.001");
    EXPECT_FALSE(d.holdsFile("XRKEXT.001"));
    EXPECT_EQ(matchEntry(home, "XRKEXT.001"), fs::path());
    age();
    EXPECT_FALSE(d.holdsFile("Xrkext.001"));
    // One change that both adds a name and takes one away, so both must be looked up afresh.
    fs::rename(home / "xrtext.001", home / "xrkext.001");
    EXPECT_TRUE(d.holdsFile("XRKEXT.001"));
    EXPECT_FALSE(d.holdsFile("XRTEXT.001"));
    // A change whose folder time is put back to the one the names were listed at is seen too.
    age();
    // This look lists the names while the folder has the old time. After the write that same time
    // is set again, so comparing modification times alone would miss the new file.
    EXPECT_FALSE(d.holdsFile("XRTEXT.009"));
    writeFile(home / "xrtext.009", "");
    age();
    EXPECT_TRUE(d.holdsFile("XRTEXT.009"));
}

TEST(FilesPrograms, ProgramFilesFoundInTheProgramDirectory) {
    TempDir bin;
    // writeScript sets the execute bits and writeFile does not, which is all that keeps KTXDATA
    // from being a program.
    filetest::writeScript(bin / "KTX250", "exit 0");
    filetest::writeScript(bin / "ktx110.exe", "exit 0");
    writeFile(bin / "KTXDATA", "not a program");
    fs::create_directory(bin / "KTXDIR");
    Drives d(bin.path());
    d.setProgramDirectory(bin.path());
    // Only the last part of the name counts: "C:\\ANY\\KTX250.exe" is found although there is no
    // folder ANY. The .exe ending may be missing on either side, in the name asked for or in the
    // file on disk.
    struct Case { const char* name; const char* found; } cases[] = {
        {"KTX250.EXE", "KTX250"}, {"C:KTX250", "KTX250"}, {"ktx250", "KTX250"},
        {"C:\\ANY\\KTX250.exe", "KTX250"}, {"KTX110", "ktx110.exe"}, {"C:KTX110.EXE", "ktx110.exe"},
    };
    for (const auto& c : cases) {
        ResolvedName r = d.findProgram(c.name);
        EXPECT_EQ(r.result, FileResult::Ok) << c.name;
        EXPECT_EQ(r.path, bin / c.found) << c.name;
    }
    EXPECT_EQ(d.findProgram("KTXDATA").result, FileResult::NotFound);  // not executable
    // A folder normally has execute bits too, so testing those bits alone would accept this one.
    EXPECT_EQ(d.findProgram("KTXDIR").result, FileResult::NotFound);
    EXPECT_EQ(d.findProgram("KTX999.EXE").result, FileResult::NotFound);
    EXPECT_EQ(d.findProgram("").result, FileResult::BadName);
    EXPECT_EQ(d.findProgram("K*.EXE").result, FileResult::BadName);
    EXPECT_TRUE(isProgramName("KTX250.EXE"));
    EXPECT_TRUE(isProgramName("c:ktx250.exe"));
    EXPECT_FALSE(isProgramName("KTX000.SQL"));
}

TEST(FilesPrograms, ProgramDirectoryIsWhereThisExecutableIs) {
    fs::path dir = programDirectory();
    // With an empty path the next check would look in the working directory instead. That check
    // also needs the test program to be called lume_tests.
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(fs::exists(dir / "lume_tests"));
    EXPECT_EQ(Drives("/tmp").programDir(), dir);
}

}  // namespace
}  // namespace lume
