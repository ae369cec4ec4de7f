// The word index of a library copied or restored to another folder with its files' times: the
// index names the group's files by drive and name, so it is kept there (not made again) and
// answers as before; a file changed in the copy still makes it stale. An index whose stamp names
// its files by their full paths is still read where those paths are the group's folders, and
// made again once where they are not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "lib/words/group_files_open.h"
#include "lib/words/word_index.h"
#include "lib/words/word_index_file.h"
#include "tests/search/search_fixture.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

class MovedWordIndex : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        lore = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt");
        ASSERT_FALSE(lore.empty());
        ASSERT_TRUE(lumebuild::buildGroups({{"lore.txt", lore}}, homePath(), {1, 1, 2026}).ok());
    }
    void TearDown() override {
        words::closeGroupFiles(cb);
        SearchTest::TearDown();
    }
    void pointDrivesAt(const fs::path& dir) {
        words::closeGroupFiles(cb);
        files->closeAll();
        for (char letter = 'A'; letter <= 'Z'; ++letter) drives->setDirectory(letter, dir);
    }
    // Every file of the library into `to`, with its time of change, as a backup keeps it.
    static void copyKeepingTimes(const fs::path& from, const fs::path& to) {
        for (const auto& e : fs::directory_iterator(from)) {
            const fs::path target = to / e.path().filename();
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
            fs::last_write_time(target, fs::last_write_time(e.path()));
        }
    }
    static ino_t inode(const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    std::vector<std::string> found(const std::string& word) {
        EXPECT_EQ(words::openGroupForReading(cb, "XR"), "");
        const words::SearchResult r = words::searchWord(cb, word);
        EXPECT_TRUE(r.notices.empty()) << r.notices.front();
        std::vector<std::string> ids;
        for (const auto& h : r.hits) ids.push_back(h.id.text());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // The stamp the index holds, and the same written into it.
    static std::string stampOf(const fs::path& index) {
        words::wordfile::Db db(index, SQLITE_OPEN_READONLY);
        return words::wordfile::storedStamp(db);
    }
    static void setStamp(const fs::path& index, const std::string& stamp) {
        words::wordfile::Db db(index, SQLITE_OPEN_READWRITE);
        words::wordfile::Statement st(db, "UPDATE meta SET value = ?1 WHERE key = 'stamp'");
        ASSERT_TRUE(st.ok());
        st.text(1, stamp);
        ASSERT_TRUE(st.done());
    }
    // The stamp with each file named by its full path in `dir`, and the make-up before, as an
    // index made before files were named by drive holds it.
    static std::string fullPathStamp(const std::string& stamp, const fs::path& dir) {
        std::string out = words::wordfile::kIndexFormBefore;
        std::size_t at = stamp.find('\n') + 1;
        while (at < stamp.size()) {
            std::size_t end = stamp.find('\n', at);
            std::string line = stamp.substr(at, end - at);
            at = end + 1;
            if (line.size() > 2 && line[1] == ':') line = (fs::weakly_canonical(dir) / line.substr(2)).string();
            out += line + "\n";
        }
        return out;
    }

    std::string lore;
    SharedBlock cb;
    filetest::TempDir elsewhere;
};

TEST_F(MovedWordIndex, ACopiedLibraryKeepsItsIndexUntilAFileChanges) {
    const std::vector<std::string> words = {"LAMP", "LIGHTHOUSE", "NIGHT AFTER NIGHT"};
    std::vector<std::vector<std::string>> hits;
    for (const std::string& w : words) hits.push_back(found(w));
    ASSERT_FALSE(hits[0].empty());
    EXPECT_EQ(stampOf(homePath() / "XRWORDS.DB").find(homePath().string()), std::string::npos);

    copyKeepingTimes(homePath(), elsewhere.path());
    pointDrivesAt(elsewhere.path());
    const fs::path index = elsewhere.path() / "XRWORDS.DB";
    const ino_t copied = inode(index);
    const std::string bytes = filetest::readFile(index);
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(found(words[i]), hits[i]) << words[i];
    EXPECT_EQ(inode(index), copied) << "made again";
    EXPECT_EQ(filetest::readFile(index), bytes);

    // A title changed in the copy: the index is stale and the word search finds the change.
    std::string changed = lore;
    const std::size_t at = changed.find("For thirty-one years a keeper");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 3, "Xyzzy");
    const std::string oldIndex = filetest::readFile(index);
    words::closeGroupFiles(cb);
    ASSERT_TRUE(lumebuild::buildGroups({{"lore.txt", changed}}, elsewhere.path(), {1, 1, 2026}).ok());
    filetest::writeFile(index, oldIndex);
    EXPECT_EQ(found("XYZZY").size(), 1u);
    EXPECT_EQ(found("LAMP"), hits[0]);
}

TEST_F(MovedWordIndex, AStampOfFullPathsIsReadWhereItsFoldersAreTheGroupsAndMadeAgainOnceElsewhere) {
    const std::vector<std::string> expected = found("LAMP");
    const fs::path here = homePath() / "XRWORDS.DB";
    const std::string stamp = stampOf(here);
    setStamp(here, fullPathStamp(stamp, homePath()));
    const ino_t before = inode(here);
    EXPECT_EQ(found("LAMP"), expected);
    EXPECT_EQ(inode(here), before) << "an index of full paths that are the group's was made again";

    // Copied elsewhere, its full paths name another folder: made again once, then kept.
    copyKeepingTimes(homePath(), elsewhere.path());
    pointDrivesAt(elsewhere.path());
    const fs::path there = elsewhere.path() / "XRWORDS.DB";
    const ino_t copied = inode(there);
    EXPECT_EQ(found("LAMP"), expected);
    const ino_t remade = inode(there);
    EXPECT_NE(remade, copied);
    EXPECT_EQ(found("LAMP"), expected);
    EXPECT_EQ(inode(there), remade);
    EXPECT_EQ(stampOf(there), stamp);
}

}  // namespace
}  // namespace lume
