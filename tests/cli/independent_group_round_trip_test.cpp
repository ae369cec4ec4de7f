// Groups another program wrote, byte by byte from the record layouts, are read whole, and their
// export comes back, through lumebuild and through lumen import, to the same items and the same
// index keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <tuple>

#include "cli/commands.h"
#include "cli/group_import.h"
#include "lib/store/item_edits.h"
#include "lib/words/group_files_open.h"
#include "lib/words/named_items.h"
#include "lib/item/item.h"
#include "tests/search/search_fixture.h"
#include "tests/support/independent_group.h"
#include "tools/lumebuild/library_build.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
using independent::Item;
using independent::Ref;

using ItemView = std::tuple<Str, Str, std::vector<Str>, std::vector<Str>, std::vector<Str>>;

class IndependentGroupRoundTrip : public testing::SearchTest {
protected:
    void closeAll() {
        words::closeGroupFiles(cb);
        files->closeAll();
    }
    std::vector<ItemView> itemsOf(const std::string& group) {
        std::vector<Str> notices;
        EXPECT_EQ(words::openGroupForReading(cb, group), "") << group;
        const std::vector<words::Item> all = words::groupItems(cb, notices);
        EXPECT_TRUE(notices.empty()) << group << ": " << notices.front();
        closeAll();
        std::vector<ItemView> out;
        for (const words::Item& it : all) {
            EXPECT_EQ(it.problem, "") << group << " " << it.title;
            out.emplace_back(it.title, it.subject, it.alternates, it.references, it.lines);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Every key of the group, subjects then references; a group with none has status 1.
    std::string keysOf(const std::string& group, int status = 0) {
        std::string all;
        for (bool refs : {false, true}) {
            cli::KeysOptions o;
            o.group = group;
            o.references = refs;
            std::ostringstream keys, err;
            EXPECT_EQ(cli::runKeys(cb, o, keys, err), status) << group << ": " << err.str();
            all += keys.str();
            closeAll();
        }
        return all;
    }
    void expectWhole(const std::string& group) {
        std::ostringstream out, err;
        EXPECT_EQ(cli::runCheck(cb, group, false, out, err), 0) << group << ":\n" << out.str() << err.str();
        closeAll();
    }
    SharedBlock cb;
};

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    while (out.size() < n) out += s;
    return out.substr(0, n);
}

// Items that another program may hold, for key width K, text width W and extension width X.
std::vector<Item> awkwardItems(int K, int W, int X) {
    const auto k = static_cast<std::size_t>(K), w = static_cast<std::size_t>(W), x = static_cast<std::size_t>(X);
    std::vector<Item> items;
    // Every packed form: whole book, chapter, verse, range, two verses, and following (of a
    // verse and of a chapter), one-chapter books (a verse, a range, the whole book), Song of Solomon.
    items.push_back({"Emptiness", "", {"First line.", "", "After a blank line."}, {}, {
        {1}, {19, 23}, {43, 3, 16}, {46, 13, 4, 7, 2}, {1, 3, 16, 18, 4}, {43, 3, 16, 199, 1},
        {43, 3, 199, 199, 1}, {65, 199, 5}, {65, 199, 3, 5, 2}, {31}, {22, 2, 1}}});
    items.push_back({repeat("Exactly the key ", k), repeat("Almost as wide as the line ", w - 4), {"A line."},
                     {"Nothing", repeat("Alternate of key width ", k), repeat("Alternate carried on once ", k + x), "Fourth"},
                     {{19, 119, 105}}});
    items.push_back({repeat("Carried on once: ", k + x), repeat("As wide as the line itself ", w),
                     {"~T120 MN O3 C4 D4 E2", repeat("A text line of the full width ", w)}, {}, {}});
    std::vector<Ref> many;
    for (int v = 1; v <= 13; ++v) many.push_back({40, 5, v});
    items.push_back({repeat("Carried on twice, ", k + 2 * x), "Many references", {"Thirteen of them."}, {"Beatitudes"}, many});
    Item music{"Carols", "Tune in the old mark", {"\x0eT120 MN O3 C4 D4 E2", "Line as DOS ended it\r\n", "A\ttab"}, {}, {{42, 2, 14}}};
    items.push_back({"Hymn", "Words before the tune", {"Sung slowly.", "~T100 ML O3 C4 D4 E2"}, {}, {}});
    items.push_back({"Chant", "A tune without its header", {"~C4 D4 E4"}, {}, {}});
    items.push_back(music);
    Item gone{"Deleted in the search", "Gone", {"No longer found."}, {"Vanished"}, {{40, 1, 1}}};
    gone.deleted = true;
    items.push_back(gone);
    Item zeros{repeat("After a record of zeros ", k + x), "Zeros", {"Its rest starts with nothing."}, {}, {}};
    zeros.zeroContinuation = true;
    items.push_back(zeros);
    return items;
}

TEST_F(IndependentGroupRoundTrip, ExportBuildsAndImportsTheSameItemsAndKeys) {
    struct Case {
        const char* what;
        int K, W, X;
    };
    const Case cases[] = {
        {"the usual widths", 17, 60, 40},
        {"a reference record with two bytes over", 13, 62, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        independent::Group g;
        g.K = c.K;
        g.W = c.W;
        g.X = c.X;
        g.items = awkwardItems(c.K, c.W, c.X);
        independent::writeGroup(homePath(), g);
        // The group an import goes into: written by the same hand, with no item.
        independent::Group empty = g;
        empty.abbreviation = "NEW";
        empty.name = "NEW";
        empty.items.clear();
        independent::writeGroup(homePath(), empty);
        // The same items less the deleted one: the keys an export can give back. The pick list
        // still shows the entries a deletion marked, until the maintenance takes them out.
        independent::Group live = g;
        live.abbreviation = "LIV";
        live.items.erase(std::remove_if(live.items.begin(), live.items.end(), [](const Item& it) { return it.deleted; }),
                         live.items.end());
        independent::writeGroup(homePath(), live);

        expectWhole("XR");
        expectWhole("NEW");
        std::vector<ItemView> stored = itemsOf("XR");
        ASSERT_EQ(stored.size(), live.items.size()) << "the deleted item is not read";
        EXPECT_EQ(itemsOf("LIV"), stored);
        EXPECT_EQ(std::get<0>(stored[0]), "");
        const std::string keys = keysOf("LIV");
        EXPECT_NE(keysOf("XR"), keys) << "the deleted item's entries are listed";
        for (const char* shown : {"GENESIS", "PSALMS 23", "JOHN 3:16", "1 CORINTHIANS 13:4-7", "GENESIS 3:16,18", "JOHN 3:16ff",
                                  "JOHN 3ff", "JUDE 5", "JUDE 3-5", "OBADIAH", "SONG OF SOLOMON 2:1"})
            EXPECT_NE(keys.find("\n" + std::string(shown) + "\t1\n"), std::string::npos) << shown << " in\n" << keys;
        EXPECT_EQ(keysOf("NEW", 1), "");

        // A tune line marked by character 14 is written with the source's mark "~", which the
        // builder stores.
        for (ItemView& v : stored)
            for (Str& l : std::get<4>(v))
                if (!l.empty() && l[0] == '\x0E') l[0] = '~';

        std::ostringstream exported, err;
        ASSERT_EQ(cli::runExport(cb, "XR", cli::ExportFormat::Source, exported, err), 0) << err.str();
        closeAll();

        // Built again into a folder of its own.
        const fs::path again = homePath() / "again";
        fs::remove_all(again);
        lumebuild::BuildResult result = lumebuild::buildGroups({{"exported.txt", exported.str()}}, again, {1, 4, 2027});
        ASSERT_TRUE(result.ok()) << (result.errors.empty() ? "" : result.errors[0]) << "\n" << exported.str();
        for (const auto& e : fs::directory_iterator(again)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("XR", 0) == 0 && name != "XRLOCK.LCK" && name != "XRWORDS.DB")
                fs::copy_file(e.path(), homePath() / ("BLT" + name.substr(2)), fs::copy_options::overwrite_existing);
        }
        {
            // The configuration names its own abbreviation.
            std::string refr = filetest::readFile(homePath() / "BLTREFR.DDF");
            refr.replace(219, 4, "BLT ");
            filetest::writeFile(homePath() / "BLTREFR.DDF", refr);
        }
        expectWhole("BLT");
        EXPECT_EQ(itemsOf("BLT"), stored);
        EXPECT_EQ(keysOf("BLT"), keys);

        // Imported into the empty group.
        const fs::path file = homePath() / "exported.txt";
        filetest::writeFile(file, exported.str());
        std::ostringstream out;
        ASSERT_EQ(cli::runImport(cb, "NEW", file.string(), out, err), 0) << err.str();
        closeAll();
        expectWhole("NEW");
        EXPECT_EQ(itemsOf("NEW"), stored);
        EXPECT_EQ(keysOf("NEW"), keys);

        // A Delete of an item whose records hold its subjects in small letters marks its
        // entries, which are keyed in capitals: none is left to name the deleted item.
        ASSERT_EQ(words::openGroupForReading(cb, "XR"), "");
        std::vector<Str> notices;
        words::Item target;
        for (const words::Item& it : words::groupItems(cb, notices))
            if (it.subject.starts_with("Exactly")) target = it;
        ASSERT_EQ(target.alternates.size(), 4u);
        ASSERT_EQ(words::openTextFloppy(cb, target.id.floppy, false), "");
        store::ItemEdit e;
        e.textFloppy = static_cast<Int>(target.id.floppy);
        e.title = target.id.title;
        e.firstAlternate = target.firstAlternate;
        const store::EditResult r = store::deleteItem(cb, e, [&](int n) { return words::openIndexFloppy(cb, n).empty() ? Int{0} : Int{5}; });
        ASSERT_TRUE(r.saved()) << r.problem;
        closeAll();
        expectWhole("XR");
        EXPECT_EQ(itemsOf("XR").size(), stored.size() - 1);
    }
}

}  // namespace
}  // namespace lume
