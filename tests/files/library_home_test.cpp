/*
 * Checks where the library directory is looked for, that it is created when missing, and how a
 * sample library is copied into it on a first start. The environment is handed in through
 * environmentFrom, so the cases do not depend on the variables of the running process. The fixture
 * lays out a small sample tree and an empty home for each copying test. ensureLibrary picks the
 * source from a list of candidates, while copySampleLibrary is given one source directly.
 */
#include "platform/files/library_home.h"

#include <gtest/gtest.h>

#include "tests/files/files_test_util.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using filetest::readFile;
using filetest::TempDir;
using filetest::writeFile;

// LUMENBROOK_HOME wins and is used as it stands; XDG_DATA_HOME comes next and gets lumenbrook
// appended; HOME comes last, with .local/share/lumenbrook below it.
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
    EXPECT_EQ(libraryHomePath(environmentFrom({{"LUMENBROOK_HOME", "lib/../here"}})),
              (fs::current_path() / "here").lexically_normal());
}

TEST(FilesLibraryHome, HomeIsCreatedWhenMissing) {
    TempDir base;
    LibraryHome h = openLibraryHome(environmentFrom({{"XDG_DATA_HOME", base.path().string()}}));
    ASSERT_EQ(h.result, FileResult::Ok);
    EXPECT_EQ(h.path, base / "lumenbrook");
    EXPECT_TRUE(fs::is_directory(h.path));
    // A plain file as the parent makes creating the directory fail even for root, which a
    // permission bit would not.
    writeFile(base / "afile", "");
    LibraryHome bad = openLibraryHome(environmentFrom({{"LUMENBROOK_HOME", (base / "afile" / "x").string()}}));
    EXPECT_NE(bad.result, FileResult::Ok);
}

class FilesSampleCopy : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(sample / "KTX000.SQL", "3\r\n\"Menu\"\r\n");
        writeFile(sample / "KTXFLT", "XR\r\n");
        writeFile(sample / "XRREFR.DDF", std::string(512, '\0'));
        writeFile(sample / "docs" / "READ.ME", "sample docs");
    }
    // The directories must be declared before the paths, because members are initialised in
    // declaration order and the paths are taken from them.
    TempDir sampleDir, homeDir;
    fs::path sample = sampleDir.path(), home = homeDir.path();
};

TEST_F(FilesSampleCopy, FirstStartCopiesWithoutOverwriting) {
    writeFile(home / "ktxflt", "DIG\r\n");  // the user's own default group, in another case
    SampleCopy c = ensureLibrary(home, {home / "nowhere", sample});
    EXPECT_EQ(c.result, FileResult::Ok);
    EXPECT_TRUE(c.needed);
    EXPECT_EQ(c.source, sample);
    // The sample holds four files. KTXFLT meets the user's ktxflt, since names are compared
    // without regard to case, so three are copied and one is kept.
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
    fs::remove(home / "XRREFR.DDF");
    // The deleted file does not come back: the home already counts as a library, so its files are
    // not compared with the sample one by one.
    SampleCopy again = ensureLibrary(home, {sample});
    EXPECT_FALSE(again.needed);
    EXPECT_EQ(again.copied, 0);
    EXPECT_FALSE(fs::exists(home / "XRREFR.DDF"));
    EXPECT_EQ(readFile(home / "KTX000.SQL"), "mine");
}

TEST_F(FilesSampleCopy, CopiedFilesBelongToTheUser) {
    // The source has no write bit. Copying its permissions unchanged would leave the user unable
    // to edit the copy.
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
    // Here the source is good and the target directory is missing, which has a result of its own
    // and is not created.
    EXPECT_EQ(copySampleLibrary(sample, home / "missing").result, FileResult::DriveNotReady);
}

TEST(FilesLibraryHome, SampleCandidatesInOrder) {
    auto c = sampleLibraryCandidates("/opt/lb/bin", "/src/lumenbrook/data");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], fs::path("/opt/lb/share/lumenbrook"));
    EXPECT_EQ(c[1], fs::path("/src/lumenbrook/data"));
    EXPECT_EQ(sampleLibraryCandidates("", "").size(), 0u);
    TempDir a, b;
    writeFile(b / "ktx000.sql", "");
    // The first directory exists but is empty, so it is passed over; the lower-case file name is
    // enough to accept the second.
    EXPECT_EQ(findSampleLibrary({a.path(), b.path()}), b.path());
    EXPECT_EQ(findSampleLibrary({a.path()}), std::nullopt);
}

}  // namespace
}  // namespace lume
