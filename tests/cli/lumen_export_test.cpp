// lumen export: the source it writes gives lumebuild back the same group, file for file; JSON
// and CSV hold every item.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "cli/group_import.h"
#include "lib/record_formats.h"
#include "lib/words/group_files_open.h"
#include "lib/words/named_items.h"
#include "lib/item/item.h"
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

// A group another program wrote may hold what the builder's own checks refuse in a source
// written by hand: an empty title, a title as wide as the text (the edit form's field is 4
// narrower), a subject of K + X characters (its rest in a key-extension record, longer than
// the 40 of the subject fields). Its export is marked as holding items as stored, and both lumebuild and lumen
// import take it back to the same items and the same index keys; references of every packed
// form and a tune come back too.
TEST_F(LumenExport, ItemsAsAnotherProgramStoredThemComeBackFromTheExport) {
    const std::string source =
        "[group]\nabbreviation = XR\nname = LORE\nas-stored = yes\n"
        "[item]\ntitle = one\nsubject = Emptiness of self\nalso = Nothing at all\nref = GENESIS; PS 23; JOHN 3:16\n[text]\nFirst.\n[end]\n"
        "[item]\ntitle = two\nsubject = Fullness\nref = 1 COR 13:4-7; GEN 3:16,18\nref = JOHN 3:16FF; JUDE 5\n[text]\n"
        "~T120 MN O3 C4 D4 E2\nSecond.\n[end]\n"
        "[item]\ntitle = three\nsubject = Measure of a life, counted in years and in deeds 12345678\n[text]\nThird.\n[end]\n";
    buildInto(homePath(), "mine.txt", source);
    const RecordWidths w{17, 60, 40};
    std::vector<Str> titles = {"", Str(60, 'W'), Str(56, 'V')};
    // The titles written into their records as another program would write them.
    {
        std::string text = filetest::readFile(homePath() / "XRTEXT.001");
        const std::size_t len = static_cast<std::size_t>(textRecordLength(w));
        std::vector<Int> at;
        for (Int n = 2; static_cast<std::size_t>(n) * len <= text.size(); ++n) {
            std::string rec = text.substr(static_cast<std::size_t>(n - 1) * len, len);
            TextRecord r = unpackTextRecord(w, rec);
            if (r.status < kTextLine || r.back != 0 || at.size() >= titles.size()) continue;
            r.text = PadRight(titles[at.size()], 60);
            packTextRecord(w, r, rec);
            text.replace(static_cast<std::size_t>(n - 1) * len, len, rec);
            at.push_back(n);
        }
        ASSERT_EQ(at.size(), titles.size());
        filetest::writeFile(homePath() / "XRTEXT.001", text);
    }
    auto itemsOf = [&](const std::string& group) {
        std::vector<Str> notices;
        EXPECT_EQ(words::openGroupForReading(cb, group), "");
        std::vector<words::Item> all = words::groupItems(cb, notices);
        EXPECT_TRUE(notices.empty()) << notices.front();
        words::closeGroupFiles(cb);
        files->closeAll();
        std::vector<std::tuple<Str, Str, std::vector<Str>, std::vector<Str>, std::vector<Str>>> out;
        for (const words::Item& it : all) out.emplace_back(it.title, it.subject, it.alternates, it.references, it.lines);
        std::sort(out.begin(), out.end());
        return out;
    };
    auto keysOf = [&](const std::string& group) {
        std::string all;
        for (bool refs : {false, true}) {
            cli::KeysOptions o;
            o.group = group;
            o.references = refs;
            std::ostringstream keys, e;
            cli::runKeys(cb, o, keys, e);
            all += keys.str();
            words::closeGroupFiles(cb);
            files->closeAll();
        }
        return all;
    };
    const auto stored = itemsOf("XR");
    ASSERT_EQ(std::get<0>(stored[0]), "");
    ASSERT_EQ(std::get<1>(stored[0]).size(), 17u);
    ASSERT_EQ(std::get<1>(stored[1]).size(), 57u);
    const std::string keys = keysOf("XR");
    ASSERT_NE(keys.find("JUDE 5"), std::string::npos) << keys;

    std::ostringstream exported, err;
    ASSERT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Source, exported, err), 0) << err.str();
    words::closeGroupFiles(cb);
    files->closeAll();
    EXPECT_NE(exported.str().find("\ntitle = \n"), std::string::npos) << exported.str();

    // Built again ...
    const fs::path again = homePath() / "again";
    buildInto(again, "exported.txt", exported.str());
    for (const auto& e : fs::directory_iterator(again))
        if (e.path().filename().string().rfind("XR", 0) == 0 && e.path().filename() != "XRLOCK.LCK")
            fs::copy_file(e.path(), homePath() / e.path().filename(), fs::copy_options::overwrite_existing);
    EXPECT_EQ(itemsOf("XR"), stored);
    EXPECT_EQ(keysOf("XR"), keys);

    // ... and imported: each item a second time, the keys each twice.
    const fs::path file = homePath() / "exported.txt";
    filetest::writeFile(file, exported.str());
    std::ostringstream out;
    ASSERT_EQ(cli::runImport(cb, "XR", file.string(), out, err), 0) << err.str();
    words::closeGroupFiles(cb);
    files->closeAll();
    auto twice = stored;
    twice.insert(twice.end(), stored.begin(), stored.end());
    std::sort(twice.begin(), twice.end());
    EXPECT_EQ(itemsOf("XR"), twice);
}

}  // namespace
}  // namespace lume
