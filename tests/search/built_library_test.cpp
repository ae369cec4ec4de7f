// The search program on File Groups as lumebuild makes them: the sample library's LORE and a
// generated group of a few thousand items.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "lib/scripture_refs.h"
#include "tests/search/search_fixture.h"
#include "tools/lumebuild/library_build.h"
#include "tools/lumegen/generated_group.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// A user who goes through every record of a search with Fwd Search (Nothing in the
// Display-more menu), noting each one, and stops at the message that ends the search.
class Walker : public HeadlessConsole {
public:
    struct Shown {
        std::string title;       // the title line's text between its rules
        std::string highlighted; // the subject shown as the match ("" when none is)
        bool moreAlternates = false;
        int floppy = 0;
    };
    std::function<int()> floppyOfRecord;
    std::vector<Shown> shown;
    std::string endMessage;
    int colourOfMatch = 0;
    std::vector<std::string> start;  // keys typed first
    std::size_t typed = 0;

    std::string pollKey() override { return ""; }
    std::string waitKey(int) override {
        if (typed < start.size()) return start[typed++];
        const Screen& sc = screen();
        const std::string menu = sc.rowText(24);
        if (menu.find("Display more:") != std::string::npos) return "n";
        if (menu.find("Fwd Search") != std::string::npos) {
            Shown s;
            s.title = sc.rowText(10);
            for (int r = 4; r <= 7; ++r)
                if (sc.get(r, 8).attr == colourOfMatch) s.highlighted = sc.rowText(r).substr(7, 40);
            s.moreAlternates = sc.rowText(6).substr(0, 6) == "[More]";
            s.floppy = floppyOfRecord ? floppyOfRecord() : 0;
            shown.push_back(s);
            return "f";
        }
        const std::string message = sc.rowText(25);
        if (message.find("selected range") != std::string::npos) {
            endMessage = message;
            throw ScriptExhausted(sc.text());
        }
        return "\r";
    }
};

class BuiltLibrary : public testing::SearchTest {
protected:
    void build(const std::string& name, const std::string& text) {
        lumebuild::BuildResult r = lumebuild::buildGroups({{name, text}}, homePath(), {1, 1, 2026});
        ASSERT_TRUE(r.ok()) << (r.errors.empty() ? "" : r.errors[0]);
    }
    void walk(const std::vector<std::string>& keys) {
        walker.colourOfMatch = colour(0);
        walker.start = keys;
        walker.floppyOfRecord = [this] { return static_cast<int>(s.view.textFloppy); };
        Platform p{&walker, &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = drives.get();
        p.files = files.get();
        installPlatform(p);
        EXPECT_FALSE(run());
    }
    Walker walker;
};

TEST_F(BuiltLibrary, TheSampleLibrarysLoreShowsEveryRecordOfASubject) {
    std::string text = filetest::readFile(fs::path(LUME_SOURCE_DIR) / "data" / "groups" / "lore.txt");
    ASSERT_FALSE(text.empty());
    build("lore.txt", text);
    loadGroup("XR");
    walk({"L", "O", "V", "E", key::Enter, key::PgDn});
    ASSERT_FALSE(walker.shown.empty());
    EXPECT_EQ(static_cast<int>(walker.shown.size()), s.run.rangeCount + 1);
    // The subject found stands out, unless it is in a later batch of alternate subjects.
    for (const auto& r : walker.shown)
        EXPECT_TRUE(r.highlighted.substr(0, 4) == "LOVE" || (r.highlighted.empty() && r.moreAlternates)) << r.title;
    EXPECT_NE(walker.endMessage.find("No more in selected range."), std::string::npos);
}

TEST_F(BuiltLibrary, AGeneratedGroupGroupsItsRecordsByTextFloppy) {
    std::string source = lumegen::generatedGroupSource(2500, 7);
    source.replace(source.find("[group]\n"), 8, "[group]\nfloppy-grouping = yes\n");
    build("generated.txt", source);
    loadGroup("GEN");
    EXPECT_EQ(b.CFOPT111, "Y");
    walk({"H", "O", "P", "E", key::Enter, key::PgDn});
    ASSERT_GT(walker.shown.size(), 20u);
    EXPECT_EQ(static_cast<int>(walker.shown.size()), s.run.rangeCount + 1);
    // Each TEXT floppy's records come together, and every floppy is met once.
    std::vector<int> runs;
    for (const auto& r : walker.shown)
        if (runs.empty() || runs.back() != r.floppy) runs.push_back(r.floppy);
    std::vector<int> sorted = runs;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a floppy came back";
    EXPECT_EQ(runs.size(), 3u);
    for (const auto& r : walker.shown)
        EXPECT_TRUE(r.highlighted.substr(0, 4) == "HOPE" || (r.highlighted.empty() && r.moreAlternates)) << r.title;
}

TEST_F(BuiltLibrary, AGeneratedGroupFindsEveryReferenceToABook) {
    build("generated.txt", lumegen::generatedGroupSource(2500, 7));
    loadGroup("GEN");
    walk({key::Enter, "J", "O", "H", "N", key::Enter, key::PgDn});
    ASSERT_GT(walker.shown.size(), 20u);
    EXPECT_EQ(static_cast<int>(walker.shown.size()), s.run.rangeCount + 1) << "a whole book: every key of it matches";
    for (const auto& r : walker.shown) EXPECT_EQ(r.highlighted, "") << "no subject stands out in a reference search";
}

}  // namespace
}  // namespace lume
