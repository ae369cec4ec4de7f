// The word index kept by the builder and the maintenance: the builder leaves each group with a
// current index (or says it could not make one, and the build stands); the maintenance brings an
// existing index up to date in place after items are added through the writing layer, so the
// next word search finds them without making the index again; a group without an index gets none.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <filesystem>
#include <sstream>

#include "cli/commands.h"
#include "cli/group_import.h"
#include "lib/index_table.h"
#include "lib/record_formats.h"
#include "lib/sorted_keys.h"
#include "lib/words/group_files_open.h"
#include "lib/item/item.h"
#include "lib/upkeep/maintenance_batch.h"
#include "lib/words/named_items.h"
#include "platform/files/numbers.h"
#include "lib/words/word_index.h"
#include "tests/search/search_fixture.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "[group]\nabbreviation = XR\nname = LORE\n";
const std::string kNewItems =
    "\n[item]\ntitle = The Quagga of Zanzibar\nsubject = Kindness to strangers\n[text]\n"
    "A quaggamire of troubles, and the lamp still lit.\n[end]\n"
    "\n[item]\ntitle = The Deep Well\nsubject = Patience in prayer\n[text]\n"
    "The bucket came up slowly, night after night.\n[end]\n";

class WordIndexUpkeep : public testing::SearchTest {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        lore = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt");
        ASSERT_FALSE(lore.empty());
        built = lumebuild::buildGroups({{"lore.txt", lore}}, homePath(), {1, 1, 2026});
        ASSERT_TRUE(built.ok()) << (built.errors.empty() ? "" : built.errors[0]);
    }
    void TearDown() override {
        words::closeGroupFiles(cb);
        SearchTest::TearDown();
    }
    fs::path indexFile() { return homePath() / "XRWORDS.DB"; }
    // The file's identity: an index made again is a new file renamed over the old one.
    ino_t inode() {
        struct stat st {};
        return ::stat(indexFile().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    bool current() {
        EXPECT_EQ(words::openGroupForReading(cb, "XR"), "");
        return words::wordIndexIsCurrent(cb);
    }
    // Items added through the writing layer (lumen import), then the maintenance program's run.
    std::string importItems() {
        const fs::path source = homePath() / "new-items.txt";
        filetest::writeFile(source, kHeader + kNewItems);
        std::ostringstream out, err;
        EXPECT_EQ(cli::runImport(cb, "XR", source.string(), out, err), 0) << err.str();
        return out.str() + err.str();
    }
    // The items whose title or a line holds the word, from the exported items, and from the word
    // search (which must need no notice).
    std::vector<std::string> holding(const std::string& word) {
        std::ostringstream js, err;
        EXPECT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Json, js, err), 0) << err.str();
        std::vector<std::string> ids;
        const auto exported = nlohmann::json::parse(js.str());
        EXPECT_FALSE(exported["items"].empty());
        for (const auto& item : exported["items"]) {
            std::string all = item["title"].get<std::string>();
            for (const auto& l : item["text"]) all += "\n" + l.get<std::string>();
            std::transform(all.begin(), all.end(), all.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
            if (all.find(word) != std::string::npos) ids.push_back(item["id"]);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<std::string> found(const std::string& word) {
        EXPECT_EQ(words::openGroupForReading(cb, "XR"), "");
        const words::SearchResult r = words::searchWord(cb, word);
        EXPECT_TRUE(r.notices.empty()) << r.notices.front();
        EXPECT_TRUE(std::is_sorted(r.hits.begin(), r.hits.end(), [](const auto& x, const auto& y) { return x.id < y.id; }))
            << "the hits in TEXT floppy and record order";
        std::vector<std::string> ids;
        for (const auto& h : r.hits) ids.push_back(h.id.text());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::string lore;
    lumebuild::BuildResult built;
    SharedBlock cb;
};

TEST_F(WordIndexUpkeep, TheBuilderLeavesACurrentIndex) {
    EXPECT_TRUE(fs::exists(indexFile()));
    EXPECT_TRUE(built.notices.empty()) << built.notices.front();
    EXPECT_NE(std::find(built.written.begin(), built.written.end(), indexFile()), built.written.end());
    EXPECT_TRUE(current());
    const ino_t made = inode();
    EXPECT_EQ(found("LAMP"), holding("LAMP"));
    EXPECT_EQ(inode(), made) << "the search did not make it again";

    // Built into the library named another way (relative to the working folder): the same index.
    words::closeGroupFiles(cb);
    files->closeAll();
    const fs::path named = fs::relative(homePath());
    ASSERT_TRUE(named.is_relative()) << named;
    ASSERT_TRUE(lumebuild::buildGroups({{"lore.txt", lore}}, named, {1, 1, 2026}).ok());
    EXPECT_TRUE(current());
}

TEST_F(WordIndexUpkeep, ABuildStandsWhenTheIndexCannotBeMade) {
    // Where the new index would be written stands a folder that is not empty.
    fs::remove(indexFile());
    const fs::path blocked = homePath() / ("XRWORDS.DB.new-" + std::to_string(::getpid()));
    fs::create_directory(blocked);
    filetest::writeFile(blocked / "keep", "x");
    const lumebuild::BuildResult r = lumebuild::buildGroups({{"lore.txt", lore}}, homePath(), {1, 1, 2026});
    ASSERT_TRUE(r.ok()) << r.errors.front();
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_NE(r.notices[0].find("XR: the word index XRWORDS.DB was not made"), std::string::npos) << r.notices[0];
    EXPECT_FALSE(fs::exists(indexFile()));
    EXPECT_EQ(r.summary.size(), 1u);
    fs::remove_all(blocked);
}

// A maker that ended before its rename left its new index behind; the next maker removes it,
// and leaves one of a maker still running.
TEST_F(WordIndexUpkeep, NewIndexesLeftByMakersThatEndedAreRemoved) {
    const pid_t ended = ::fork();
    if (ended == 0) std::_Exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const fs::path left = homePath() / ("XRWORDS.DB.new-" + std::to_string(ended));
    const fs::path running = homePath() / ("XRWORDS.DB.new-" + std::to_string(::getppid()));
    filetest::writeFile(left, "half an index");
    filetest::writeFile(running, "being made");
    ASSERT_TRUE(lumebuild::buildGroups({{"lore.txt", lore}}, homePath(), {1, 1, 2026}).ok());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(current());
    fs::remove(running);
}

TEST_F(WordIndexUpkeep, TheMaintenanceBringsTheIndexUpToDateInPlace) {
    const ino_t before = inode();
    ASSERT_EQ(found("QUAGGA"), std::vector<std::string>{});
    const std::string said = importItems();
    EXPECT_EQ(said.find("word index"), std::string::npos) << "nothing to say of it: " << said;
    EXPECT_EQ(inode(), before) << "updated in place, not made again";
    EXPECT_TRUE(current());
    // The new items' words (whole, in part, in a phrase), and words old and new items share.
    for (const std::string w : {"QUAGGA", "ZANZIBAR", "AGGAMI", "NIGHT AFTER NIGHT", "BUCKET", "LAMP", "THE", "S, A"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(found(w), holding(w));
    }
    EXPECT_EQ(found("QUAGGA").size(), 1u);
    EXPECT_EQ(inode(), before) << "the searches did not make it again";
}

TEST_F(WordIndexUpkeep, AnUpdateFollowsItemsChangedAddedAndGone) {
    // The group built again with one item's text changed and another item gone, the index of
    // the first build put back: every item may stand elsewhere now.
    std::string changed = lore;
    changed.replace(changed.find("For thirty-one years a keeper"), 3, "Xyzzy");
    const std::size_t second = changed.find("[item]", changed.find("[item]") + 1);
    const std::size_t third = changed.find("[item]", second + 1);
    ASSERT_NE(third, std::string::npos);
    const std::string gone = changed.substr(second, third - second);
    changed.erase(second, third - second);
    const std::string old = filetest::readFile(indexFile());
    words::closeGroupFiles(cb);
    files->closeAll();
    ASSERT_TRUE(lumebuild::buildGroups({{"lore.txt", changed}}, homePath(), {1, 1, 2026}).ok());
    filetest::writeFile(indexFile(), old);
    const ino_t before = inode();
    ASSERT_FALSE(current());

    const words::WordIndexUpkeep r = words::updateWordIndex(cb);
    EXPECT_TRUE(r.present && r.current);
    EXPECT_EQ(r.note, "");
    EXPECT_EQ(inode(), before) << "updated in place, not made again";
    EXPECT_TRUE(current());
    ASSERT_NE(gone.find("The Borrowed Umbrella"), std::string::npos);
    for (const std::string w : {"XYZZY", "KEEPER", "UMBRELLA", "BORROWED", "LAMP", "THE"}) {
        SCOPED_TRACE(w);
        EXPECT_EQ(found(w), holding(w));
    }
    EXPECT_EQ(found("XYZZY").size(), 1u);
    EXPECT_EQ(inode(), before);
}

// Every hit of the words, with what its line of the list shows, from the index as it is.
std::vector<std::string> listed(SharedBlock& b, const std::vector<std::string>& words) {
    std::vector<std::string> out;
    for (const std::string& w : words) {
        const words::SearchResult r = words::searchWord(b, w);
        EXPECT_TRUE(r.notices.empty()) << w << ": " << r.notices.front();
        for (const words::SearchHit& h : r.hits)
            out.push_back(w + " " + h.id.text() + " " + std::to_string(h.firstAlternate) + " " +
                          r.shown.substr(h.subjectAt, h.subjectSize) + " / " + r.shown.substr(h.titleAt, h.titleSize));
    }
    return out;
}

// Items added, an item's text changed in its records, a subject given to an item already
// there, an item deleted: after each change and the maintenance that follows it the index is
// brought up to date in place and answers every word exactly as an index made again whole does.
TEST_F(WordIndexUpkeep, AnUpdateAfterChangesOfEachKindAnswersAsAnIndexMadeAgain) {
    const std::vector<std::string> words = {"LAMP", "QUAGGA", "BUCKET", "NIGHT AFTER NIGHT", "THE", "XQZW", "S, A", "KEEPER"};
    auto maintain = [&] {
        words::closeGroupFiles(cb);
        files->closeAll();
        SharedBlock mb;
        ASSERT_EQ(upkeep::loadGroupForMaintenance(mb, "XR"), "");
        const store::MaintenanceReport r = upkeep::maintainGroup(mb);
        EXPECT_TRUE(r.notes.empty()) << r.notes.front();
        files->closeAll();
    };
    // The first index entry of an item, by its main subject as the index holds it.
    auto itemOf = [&](const std::string& subjectStart) {
        EXPECT_EQ(words::openGroupForReading(cb, "XR"), "");
        std::vector<Str> notices;
        for (const auto& [id, first] : words::namedItems(cb, notices)) {
            EXPECT_EQ(words::openTextFloppy(cb, id.floppy), "");
            const words::Item it = words::readItem(cb, id, first);
            Str subject = it.subject;
            for (char& c : subject) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (subject.rfind(subjectStart, 0) == 0) return std::make_pair(id, first);
        }
        ADD_FAILURE() << subjectStart;
        return std::make_pair(words::ItemId{}, Int{0});
    };
    auto textFile = [&](int floppy) { return homePath() / ("XRTEXT." + PadZero(floppy, 3)); };
    const int keyWidth = 17;
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"items imported", [&] { importItems(); }},
        {"a word of a text line changed in its record",
         [&] {
             std::string bytes = filetest::readFile(textFile(1));
             const std::size_t at = bytes.find("lamp");
             ASSERT_NE(at, std::string::npos);
             bytes.replace(at, 4, "xqzw");
             filetest::writeFile(textFile(1), bytes);
             maintain();
         }},
        {"a subject given to an item already there",
         [&] {
             const auto [id, first] = itemOf("HONESTY");
             files->closeAll();
             ASSERT_EQ(files->openRecord(42, "XRKEYS.TMP", keyWidth + 8), FileResult::Ok);
             cb.Y0 = 42;
             cb.YNI = 3;
             cb.YL = keyWidth + 2;
             cb.YH = 0;
             cb.YK = Str(1, '\1') + PadRight("BEACONS", keyWidth) + Str(1, static_cast<char>(id.floppy));
             cb.YRA[1] = id.title;
             cb.YRA[2] = first;
             cb.YRA[3] = 0;
             Int code = 7200;
             X7000(cb, code);
             ASSERT_EQ(cb.Y4, 0);
             files->close(42);
             maintain();
         }},
        {"an item deleted",
         [&] {
             const auto [id, first] = itemOf("PATIENCE");
             (void)first;
             words::closeGroupFiles(cb);
             files->closeAll();
             // Every entry naming it -4, every record of its chain -4, as Delete leaves them.
             const IndexLayout layout = indexLayout(keyWidth);
             for (const auto& e : fs::directory_iterator(homePath())) {
                 const std::string name = e.path().filename().string();
                 if (name.rfind("XRKEYS.0", 0) != 0) continue;
                 std::string bytes = filetest::readFile(e.path());
                 for (std::size_t at = 2 * static_cast<std::size_t>(layout.length); at + layout.length <= bytes.size(); at += layout.length) {
                     const IndexEntry x = unpackIndexEntry(layout, std::string_view(bytes).substr(at, layout.length));
                     if (x.textFloppy == id.floppy && x.pointer1 == id.title) bytes.replace(at, 2, int16ToBytes(kDeletedEntry));
                 }
                 filetest::writeFile(e.path(), bytes);
             }
             std::string text = filetest::readFile(textFile(id.floppy));
             const RecordWidths w = recordWidths(cb);
             const auto L = static_cast<std::size_t>(textRecordLength(w));
             for (Int r = id.title; r != 0;) {
                 const TextRecord rec = unpackTextRecord(w, std::string_view(text).substr((static_cast<std::size_t>(r) - 1) * L, L));
                 text.replace((static_cast<std::size_t>(r) - 1) * L, 2, int16ToBytes(kDeletedRecord));
                 r = rec.forward;
             }
             filetest::writeFile(textFile(id.floppy), text);
             maintain();
         }},
    };
    ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
    ASSERT_EQ(cb.RB15, keyWidth);
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const ino_t before = inode();
        change();
        words::closeGroupFiles(cb);
        ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
        ASSERT_TRUE(words::wordIndexIsCurrent(cb)) << "not brought up to date";
        EXPECT_EQ(inode(), before) << "made again";
        const std::vector<std::string> updated = listed(cb, words);
        EXPECT_EQ(inode(), before) << "made again by the search";
        ASSERT_EQ(words::rebuildWordIndex(cb), "");
        EXPECT_EQ(listed(cb, words), updated);
        for (const std::string& w : words) EXPECT_EQ(found(w), holding(w)) << w;
    }
}

TEST_F(WordIndexUpkeep, AnIndexThatCannotBeUpdatedIsMadeAgainWhole) {
    filetest::writeFile(indexFile(), std::string(5000, 'x'));
    const std::string said = importItems();
    EXPECT_NE(said.find("The word index XRWORDS.DB was made again"), std::string::npos) << said;
    EXPECT_TRUE(current());
    EXPECT_EQ(found("QUAGGA"), holding("QUAGGA"));
}

TEST_F(WordIndexUpkeep, AGroupWithoutAnIndexGetsNoneFromTheMaintenance) {
    ASSERT_TRUE(fs::remove(indexFile()));
    const std::string said = importItems();
    EXPECT_EQ(said.find("word index"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(indexFile()));
}

}  // namespace
}  // namespace lume
