/*
 * Checks how the library home is chosen from environment variables, made when missing, and filled
 * from a sample library. openLibraryHome turns an environment into a path and a result, and
 * prepareLibraryHome takes that with a list of sample folders and answers with a problem, notices
 * or neither. The copying beneath is also tested directly through ensureLibrary and
 * copySampleLibrary. KTX000.SQL, in either case of letters, marks a folder as a library, which
 * decides both where a sample is found and whether a home still needs one. The tests work on
 * scratch folders and compare the user's files before and after.
 */
#include "platform/files/library_home.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;

// LUMENBROOK_HOME comes first and is taken as the home itself, while XDG_DATA_HOME and HOME are
// only bases: /x/data becomes /x/data/lumenbrook.
TEST(FilesLibraryHome, WhereTheHomeIs) {
    EXPECT_EQ(libraryHomePath(environmentFrom({{"LUMENBROOK_HOME", "/srv/lib"},
                                               {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}})),
              fs::path("/srv/lib"));
    EXPECT_EQ(libraryHomePath(environmentFrom({{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}})),
              fs::path("/x/data/lumenbrook"));
    // A relative XDG_DATA_HOME is not valid and is passed over; an empty home variable too.
    EXPECT_EQ(libraryHomePath(environmentFrom({{"LUMENBROOK_HOME", ""}, {"XDG_DATA_HOME", "rel"},
                                               {"HOME", "/home/u"}})),
              fs::path("/home/u/.local/share/lumenbrook"));
    // A relative LUMENBROOK_HOME is accepted, unlike a relative XDG_DATA_HOME. It is resolved
    // against the current folder and its dots are folded, so lib/../here ends as here even when
    // there is no folder lib.
    EXPECT_EQ(libraryHomePath(environmentFrom({{"LUMENBROOK_HOME", "lib/../here"}})),
              (fs::current_path() / "here").lexically_normal());
}

TEST(FilesLibraryHome, HomeIsCreatedWhenMissing) {
    TempDir base;
    LibraryHome h = openLibraryHome(environmentFrom({{"XDG_DATA_HOME", base.path().string()}}));
    ASSERT_EQ(h.result, FileResult::Ok);
    EXPECT_EQ(h.path, base / "lumenbrook");
    EXPECT_TRUE(fs::is_directory(h.path));
    // A regular file standing where a parent folder is needed makes the creation fail for root
    // too, which a folder without write permission would not.
    writeFile(base / "afile", "");
    LibraryHome bad = openLibraryHome(environmentFrom({{"LUMENBROOK_HOME", (base / "afile" / "x").string()}}));
    EXPECT_NE(bad.result, FileResult::Ok);
}

class FilesSampleCopy : public ::testing::Test {
protected:
    // Four files, one of them in a subfolder and one of 512 zero bytes, so that a copy must
    // recurse and keep binary content. The counts expected in the tests below depend on this
    // number.
    void SetUp() override {
        writeFile(sample / "KTX000.SQL", "3\r\n\"Menu\"\r\n");
        writeFile(sample / "KTXFLT", "XR\r\n");
        writeFile(sample / "XRREFR.DDF", std::string(512, '\0'));
        writeFile(sample / "docs" / "READ.ME", "sample docs");
    }
    // The folders must be declared before the paths: members are initialised in order of
    // declaration, and sample and home read their paths from them.
    TempDir sampleDir, homeDir;
    fs::path sample = sampleDir.path(), home = homeDir.path();
};

TEST_F(FilesSampleCopy, FirstStartCopiesWithoutOverwriting) {
    writeFile(home / "ktxflt", "DIG\r\n");  // the user's own default group, in another case
    // The first candidate does not exist and is passed over, so the source reported is the second.
    SampleCopy c = ensureLibrary(home, {home / "nowhere", sample});
    EXPECT_EQ(c.result, FileResult::Ok);
    EXPECT_TRUE(c.needed);
    EXPECT_EQ(c.source, sample);
    // Of the four sample files KTXFLT is kept back, because ktxflt matches it without regard to
    // case; the other three are copied.
    EXPECT_EQ(c.copied, 3);
    EXPECT_EQ(c.kept, 1);
    EXPECT_EQ(readFile(home / "ktxflt"), "DIG\r\n");
    EXPECT_FALSE(fs::exists(home / "KTXFLT"));  // no second copy beside it either
    EXPECT_EQ(readFile(home / "KTX000.SQL"), "3\r\n\"Menu\"\r\n");
    EXPECT_EQ(fs::file_size(home / "XRREFR.DDF"), 512u);
    EXPECT_EQ(readFile(home / "docs" / "READ.ME"), "sample docs");
    // Nothing half-written is left behind.
    for (const auto& e : fs::recursive_directory_iterator(home))
        EXPECT_EQ(e.path().filename().string().find(".part-"), std::string::npos) << e.path();

    // Once the library is there, a start copies nothing, even with files changed meanwhile.
    writeFile(home / "KTX000.SQL", "mine");
    // A sample file missing from the home does not call for a new copy: KTX000.SQL is still there,
    // so needed is false and the deleted file stays deleted.
    fs::remove(home / "XRREFR.DDF");
    SampleCopy again = ensureLibrary(home, {sample});
    EXPECT_FALSE(again.needed);
    EXPECT_EQ(again.copied, 0);
    EXPECT_FALSE(fs::exists(home / "XRREFR.DDF"));
    EXPECT_EQ(readFile(home / "KTX000.SQL"), "mine");
}

TEST_F(FilesSampleCopy, CopiedFilesBelongToTheUser) {
    // The sample file is made read-only, as an installed one may be. A copy that took over its
    // mode unchanged would leave the user unable to edit it.
    fs::permissions(sample / "KTXFLT", fs::perms::owner_read | fs::perms::group_read);
    ASSERT_EQ(copySampleLibrary(sample, home).result, FileResult::Ok);
    auto perms = fs::status(home / "KTXFLT").permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
}

TEST_F(FilesSampleCopy, MissingSampleIsAResult) {
    SampleCopy c = ensureLibrary(home, {home / "none", sampleDir / "docs"});  // docs: no KTX000.SQL
    EXPECT_TRUE(c.needed);
    EXPECT_EQ(c.result, FileResult::NotFound);
    EXPECT_EQ(c.copied, 0);
    // The copy does not make its destination: a home folder that is not there gives DriveNotReady,
    // apart from the NotFound of a missing sample.
    EXPECT_EQ(copySampleLibrary(sample, home / "missing").result, FileResult::DriveNotReady);
}

TEST(FilesLibraryHome, SampleCandidatesInOrder) {
    // The installed place is worked out from the program's folder, /opt/lb/bin giving
    // /opt/lb/share/lumenbrook, and comes before the source tree's data. An empty argument adds no
    // candidate.
    auto c = sampleLibraryCandidates("/opt/lb/bin", "/src/lumenbrook/data");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], fs::path("/opt/lb/share/lumenbrook"));
    EXPECT_EQ(c[1], fs::path("/src/lumenbrook/data"));
    EXPECT_EQ(sampleLibraryCandidates("", "").size(), 0u);
    TempDir a, b;
    // An empty file under the lower-case name is enough to mark b as a sample library; a, with
    // nothing in it, is skipped.
    writeFile(b / "ktx000.sql", "");
    EXPECT_EQ(findSampleLibrary({a.path(), b.path()}), b.path());
    EXPECT_EQ(findSampleLibrary({a.path()}), std::nullopt);
}

// What a start makes of the home it is given: each refusal says what the home is and what to
// do, and nothing is copied where it does not belong.
TEST(FilesLibraryHome, EachHomeThatCannotBeUsedIsSaidWhatItIs) {
    // All rows share this base, so what one leaves is there for the next. The row without a sample
    // library and the one after it both use the folder new, which must still be empty after the
    // refusal for the later copy to succeed.
    TempDir base, sampleDir;
    writeFile(sampleDir / "KTX000.SQL", "menu");
    writeFile(sampleDir / "XRREFR.DDF", "refr");
    const std::vector<fs::path> samples = {base / "nowhere", sampleDir.path()};
    const std::string ownFolder = "Set LUMENBROOK_HOME to a folder of its own for the library; a missing one is made.";
    struct Case {
        const char* what;
        std::function<std::string()> make;  // lays out the home, gives its LUMENBROOK_HOME
        bool withSample;
        std::string problem;  // part of the refusal; "" when the home is used
        bool copied;          // the sample library is in the home afterwards
        bool asRoot = true;   // the case holds for root too
    };
    // The rows draw the line between a folder to fill and one to leave alone. A log, a .lumebuild-
    // leftover or a built group does not stop the copy, but letters or a .config folder do, so a
    // leading dot alone does not make an entry ignorable.
    const Case cases[] = {
        {"a device", [] { return std::string("/dev/null"); }, true,
         "The library home /dev/null (LUMENBROOK_HOME) is a device, not a folder. " + ownFolder, false},
        {"a file", [&] { writeFile(base / "afile", "x"); return (base / "afile").string(); }, true,
         "(LUMENBROOK_HOME) is a file, not a folder. " + ownFolder, false},
        {"under a file", [&] { writeFile(base / "afile", "x"); return (base / "afile" / "lib").string(); }, true,
         "(LUMENBROOK_HOME) could not be made: ", false},
        {"a folder no file can be made in", [] { return std::string("/proc/self"); }, true,
         "The library home /proc/self (LUMENBROOK_HOME) holds no library, and the sample library cannot be copied "
         "into it: no file can be made there (", false},
        {"a read-only folder", [&] { fs::create_directory(base / "ro"); fs::permissions(base / "ro", fs::perms::owner_read | fs::perms::owner_exec); return (base / "ro").string(); },
         true, "holds no library, and the sample library cannot be copied into it: no file can be made there (", false, false},
        {"some other folder", [&] { writeFile(base / "docs" / "letters" / "a.txt", "x"); return (base / "docs").string(); }, true,
         "holds no library (no KTX000.SQL) but other things: it is not a library home, and the sample library is not "
         "strewn among them. " + ownFolder, false},
        {"a home folder", [&] { writeFile(base / "user" / ".config" / "x.conf", "x"); return (base / "user").string(); }, true,
         "it is not a library home", false},
        {"a new folder with a log in it", [&] { writeFile(base / "logged" / "first.out", ""); return (base / "logged").string(); }, true, "", true},
        {"no sample library", [&] { return (base / "new").string(); }, false,
         "holds no library (no KTX000.SQL), and no sample library was found to copy into it (looked in " +
             (base / "nowhere").string() + "). Set LUMENBROOK_HOME to a folder that holds a library, or build one there "
             "with lumebuild.", false},
        {"a new folder", [&] { return (base / "new").string(); }, true, "", true},
        {"a built group without the menu", [&] { writeFile(base / "built" / "SERMREFR.DDF", "x"); return (base / "built").string(); }, true, "", true},
        {"a build's leftover folder", [&] { fs::create_directories(base / "left" / ".lumebuild-abc123"); return (base / "left").string(); }, true, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.asRoot && filetest::runningAsRoot()) continue;  // root writes where the mode says no
        const std::string path = c.make();
        const LibraryHome home = openLibraryHome(environmentFrom({{"LUMENBROOK_HOME", path}}));
        // Without a sample only the candidate that does not exist is passed, and the refusal must
        // name it as the place looked in.
        const HomeReady ready = prepareLibraryHome(home, c.withSample ? samples : std::vector<fs::path>{samples[0]});
        // Searching for an empty string succeeds in any text, so a row that expects no problem
        // needs an exact comparison instead.
        if (c.problem.empty()) {
            EXPECT_EQ(ready.problem, "");
        } else {
            EXPECT_NE(ready.problem.find(c.problem), std::string::npos) << ready.problem;
        }
        // The error_code form reports a failed lookup without throwing, which matters for homes
        // such as /dev/null that cannot have anything beneath them.
        std::error_code ec;
        EXPECT_EQ(fs::exists(fs::path(path) / "KTX000.SQL", ec), c.copied);
        if (fs::is_directory(base / "ro")) fs::permissions(base / "ro", fs::perms::owner_all);
        fs::remove_all(base / "afile", ec);
    }
}

TEST(FilesLibraryHome, ALibraryThatCannotBeWrittenToIsNamed) {
    if (filetest::runningAsRoot()) GTEST_SKIP() << "root writes where the mode says no";
    TempDir base;
    writeFile(base / "KTX000.SQL", "menu");
    // Read and execute permission still let the library be found and opened, but no file can be
    // added to the folder.
    fs::permissions(base.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const HomeReady ready = prepareLibraryHome(openLibraryHome(environmentFrom({{"LUMENBROOK_HOME", base.path().string()}})), {});
    // The mode is put back before the checks, since a failed ASSERT leaves the test at once.
    // TempDir's destructor adds permissions only to entries below its folder, not to the folder
    // itself, and could not empty it while it is read-only.
    fs::permissions(base.path(), fs::perms::owner_all);
    EXPECT_EQ(ready.problem, "");
    // A library that can only be read is still usable, so this is a notice and not a problem. The
    // count is asserted first because the next line indexes the list.
    ASSERT_EQ(ready.notices.size(), 1u);
    EXPECT_EQ(ready.notices[0], "The library home " + base.path().string() +
                                    " (LUMENBROOK_HOME) cannot be written to: searches work, but no change can be saved there.");
}

}  // namespace
}  // namespace lume
