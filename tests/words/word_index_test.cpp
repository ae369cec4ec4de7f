// lumen search --word alone: served from the word index beside the group, which is made when
// missing, made again when the group changed, and passed over with a notice when it cannot be
// made; the items found are the items whose text holds the word, whichever way.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "lib/words/word_index.h"
#include "tests/search/search_fixture.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class LumenWordIndex : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        lore = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt");
        ASSERT_FALSE(lore.empty());
        build(lore);
    }
    void build(const std::string& text) {
        words::closeGroupFiles(cb);
        files->closeAll();
        lumebuild::BuildResult r = lumebuild::buildGroups({{"lore.txt", text}}, homePath(), {1, 1, 2026});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }
    // The group built again from the text with the word index it had before put back: an index
    // the builder did not make, stale.
    void buildKeepingOldIndex(const std::string& text) {
        const std::string old = filetest::readFile(indexFile());
        ASSERT_FALSE(old.empty());
        build(text);
        filetest::writeFile(indexFile(), old);
    }
    // The items whose title or a line holds the word, from the exported items.
    std::vector<std::string> holding(const std::string& word) {
        std::ostringstream js, err;
        EXPECT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Json, js, err), 0) << err.str();
        std::vector<std::string> ids;
        const auto exported = nlohmann::json::parse(js.str())["items"];
        EXPECT_FALSE(exported.empty());
        for (const auto& item : exported) {
            bool in = upper(item["title"].get<std::string>()).find(word) != std::string::npos;
            for (const auto& l : item["text"]) in = in || upper(l.get<std::string>()).find(word) != std::string::npos;
            if (in) ids.push_back(item["id"]);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<std::string> found(const std::string& word, std::vector<Str>* notices = nullptr) {
        EXPECT_EQ(words::openGroupForReading(cb, "XR"), "");
        words::SearchResult r = words::searchWord(cb, word);
        if (notices) *notices = r.notices;
        else EXPECT_TRUE(r.notices.empty()) << r.notices.front();
        std::vector<std::string> ids;
        for (const auto& h : r.hits) ids.push_back(h.id.text());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    fs::path indexFile() { return homePath() / "XRWORDS.DB"; }
    std::string lore;
    SharedBlock cb;
};

TEST_F(LumenWordIndex, FindsTheItemsWhoseTextHoldsTheWord) {
    // Words, parts of words, a phrase, a title word, two letters, one letter, words with
    // marks in them or around them, the inside of a word, and one found nowhere.
    int some = 0;
    for (const std::string w : {"LAMP", "LIGHT", "NIGHT AFTER NIGHT", "UMBRELLA", "OF", "THE", "A", "GOD'S", "'S",
                                "S, A", ", AND", "IGHTHO", "QQQX"}) {
        SCOPED_TRACE(w);
        const auto expected = holding(w);
        EXPECT_EQ(found(w), expected);
        if (!expected.empty()) ++some;
    }
    EXPECT_GE(some, 5);
    EXPECT_TRUE(fs::exists(indexFile()));
}

TEST_F(LumenWordIndex, IsMadeAgainWhenTheGroupChanged) {
    EXPECT_TRUE(found("LIGHTHOUSE").size() >= 1u);
    const auto madeAt = fs::last_write_time(indexFile());
    EXPECT_EQ(found("LIGHTHOUSE"), holding("LIGHTHOUSE"));
    EXPECT_EQ(fs::last_write_time(indexFile()), madeAt) << "a fresh index is not made again";

    std::string changed = lore;
    const std::size_t at = changed.find("For thirty-one years a keeper");
    ASSERT_NE(at, std::string::npos);
    changed.replace(at, 3, "Xyzzy");
    buildKeepingOldIndex(changed);
    EXPECT_EQ(found("XYZZY"), holding("XYZZY"));
    EXPECT_EQ(found("XYZZY").size(), 1u);
}

TEST_F(LumenWordIndex, AStaleIndexThatCannotBeMadeAgainIsPassedOver) {
    ASSERT_FALSE(found("LAMP").empty());
    // A stale index in a folder where nothing new can be made.
    std::string changed = lore;
    changed.replace(changed.find("For thirty-one years a keeper"), 3, "Xyzzy");
    buildKeepingOldIndex(changed);
    // Where the new index would be written stands a folder that is not empty.
    const fs::path blocked = homePath() / ("XRWORDS.DB.new-" + std::to_string(::getpid()));
    fs::create_directory(blocked);
    filetest::writeFile(blocked / "keep", "x");
    std::vector<Str> notices;
    const auto ids = found("XYZZY", &notices);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.front().find("XRWORDS.DB was not used"), std::string::npos) << notices.front();
    EXPECT_EQ(ids, holding("XYZZY"));
}

TEST_F(LumenWordIndex, ListsTheItemsAsReadingEachItemWould) {
    // The list from the index's own subjects and titles, and the list of the same search when
    // the index cannot be used and every item is read.
    auto list = [&](const std::string& word, cli::Format format, std::string& notices) {
        cli::SearchOptions o;
        o.group = "XR";
        o.word = word;
        o.format = format;
        std::ostringstream out, err;
        cli::runSearch(cb, o, out, err);
        notices = err.str();
        return out.str();
    };
    const std::vector<std::string> words = {"LIGHT", "GOD'S", "THE"};
    std::vector<std::string> indexed;
    std::string notices;
    for (const std::string& w : words)
        for (cli::Format f : {cli::Format::Text, cli::Format::Csv}) {
            indexed.push_back(list(w, f, notices));
            EXPECT_EQ(notices, "");
        }
    buildKeepingOldIndex(lore + "\n");
    const fs::path blocked = homePath() / ("XRWORDS.DB.new-" + std::to_string(::getpid()));
    fs::create_directory(blocked);
    filetest::writeFile(blocked / "keep", "x");
    std::size_t i = 0;
    for (const std::string& w : words)
        for (cli::Format f : {cli::Format::Text, cli::Format::Csv}) {
            SCOPED_TRACE(w);
            EXPECT_EQ(list(w, f, notices), indexed[i++]);
            EXPECT_NE(notices.find("XRWORDS.DB was not used"), std::string::npos);
        }
    EXPECT_NE(indexed[0].find("\t"), std::string::npos);
}

TEST_F(LumenWordIndex, ADamagedIndexIsMadeAgain) {
    ASSERT_FALSE(found("LAMP").empty());
    words::closeGroupFiles(cb);
    filetest::writeFile(indexFile(), std::string(5000, 'x'));
    EXPECT_EQ(found("LAMP"), holding("LAMP"));
}

}  // namespace
}  // namespace lume
