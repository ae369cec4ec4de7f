// lumen export: the source it writes gives lumebuild back the same group, file for file; JSON
// and CSV hold every item.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "tests/search/search_fixture.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

class LumenExport : public testing::SearchTest {
protected:
    void buildInto(const fs::path& dir, const std::string& name, const std::string& text) {
        lumebuild::BuildResult r = lumebuild::buildGroups({{name, text}}, dir, {1, 1, 2026});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }
    SharedBlock cb;
};

TEST_F(LumenExport, SourceBuildsTheSameGroupAgain) {
    // LORE: three TEXT floppies, two INDEX floppies, long subjects; SONG: tunes.
    for (const auto& [file, abb] : std::vector<std::pair<std::string, std::string>>{{"lore.txt", "XR"}, {"song.txt", "SONG"}}) {
        SCOPED_TRACE(file);
        const std::string original = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / file);
        ASSERT_FALSE(original.empty());
        buildInto(homePath(), file, original);
        std::ostringstream source, err;
        ASSERT_EQ(cli::runExport(cb, abb, cli::ExportFormat::Source, source, err), 0) << err.str();
        words::closeGroupFiles(cb);
        files->closeAll();

        const fs::path again = homePath() / ("again-" + abb);
        buildInto(again, file, source.str());
        int compared = 0;
        for (const auto& e : fs::directory_iterator(again)) {
            const std::string name = e.path().filename().string();
            // The word index holds the times of the files it was made from.
            if (name.rfind(abb, 0) != 0 || name.find("LOCK") != std::string::npos || name == abb + "WORDS.DB") continue;
            EXPECT_EQ(filetest::readFile(e.path()), filetest::readFile(homePath() / name)) << name << " differs";
            ++compared;
        }
        EXPECT_GE(compared, 7) << "the group's files";
    }
}

TEST_F(LumenExport, JsonAndCsvHoldEveryItem) {
    buildInto(homePath(), "lore.txt", filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt"));
    std::ostringstream js, csv, err;
    ASSERT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Json, js, err), 0) << err.str();
    const nlohmann::json j = nlohmann::json::parse(js.str());
    EXPECT_EQ(j["group"], "XR");
    ASSERT_EQ(j["items"].size(), 69u);
    for (const auto& item : j["items"]) {
        EXPECT_FALSE(item["title"].get<std::string>().empty());
        EXPECT_FALSE(item["text"].empty()) << item["title"];
    }
    ASSERT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Csv, csv, err), 0) << err.str();
    // One header, then one row per item; a text of several lines is one quoted field.
    EXPECT_EQ(csv.str().rfind("id,subject,title,alternates,references,text\n", 0), 0u);
    EXPECT_NE(csv.str().find("\"For thirty-one years a keeper"), std::string::npos);
}

TEST_F(LumenExport, ADamagedGroupIsNotWrittenAsSource) {
    buildInto(homePath(), "lore.txt", filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt"));
    fs::resize_file(homePath() / "XRTEXT.002", 4000);
    std::ostringstream source, err;
    EXPECT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Source, source, err), 2);
    EXPECT_EQ(source.str(), "");
    EXPECT_NE(err.str().find("not read whole"), std::string::npos) << err.str();
}

// The rest of a long subject lies in the key-extension file: a missing file or a broken
// continuation is no whole item, and a source written from it would build a group with the
// subjects cut.
TEST_F(LumenExport, ASubjectWhoseRestCannotBeReadIsNoWholeItem) {
    const std::string lore = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt");
    struct Case {
        const char* what;
        void (*spoil)(const fs::path& ext);
        const char* says;
    };
    const Case cases[] = {
        {"missing", [](const fs::path& ext) { fs::remove(ext); }, "key-extension file"},
        {"broken", [](const fs::path& ext) {
             std::string bytes = filetest::readFile(ext);
             const std::size_t len = 42;  // ext-width 40 + the next link
             for (std::size_t at = len; at + 2 <= bytes.size(); at += len) bytes.replace(at, 2, int16ToBytes(999));
             filetest::writeFile(ext, bytes);
         }, "999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buildInto(homePath(), "lore.txt", lore);
        c.spoil(homePath() / "XRKEXT.001");
        std::ostringstream source, err;
        EXPECT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Source, source, err), 2);
        EXPECT_TRUE(source.str().empty()) << "a source was written";
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        words::closeGroupFiles(cb);
        files->closeAll();
    }
}

}  // namespace
}  // namespace lume
