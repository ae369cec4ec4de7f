// The recycle file: a Delete, a Modify save and an Extend save each append the item as it was
// to XRDELETED.TXT, after one [group] section, in the change's own transaction: a change given
// up or refused leaves the file as it was, and a file that is not a plain file stops the change.
#include <gtest/gtest.h>

#include <functional>

#include "lib/store/recycle_file.h"
#include "tests/store/item_edits_fixture.h"

namespace lume::testing {
namespace {

using store::EditOperation;
using store::ItemEdit;

class RecycleFileTest : public ItemEditsTest {
protected:
    void SetUp() override {
        ItemEditsTest::SetUp();
        items = {
            {"GRACE", "Amazing", {"line one", "", "line three"}, {"MERCY", "LOVE"}, {packRef(43, 3, 16), packRef(19, 23, 0)}},
            {"HOPE", "Anchor", {"only"}, {"FAITH"}, {}},
        };
    }
    std::string recycled() const { return std::filesystem::exists(file("DELETED.TXT")) ? bytesOf("DELETED.TXT") : ""; }

    static std::size_t count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    // The item GRACE as the source format writes it.
    static constexpr const char* kGraceSource =
        "[item]\ntitle = Amazing\nsubject = GRACE\nalso = MERCY\nalso = LOVE\nref = JOHN 3:16\nref = PSALMS 23\n"
        "[text]\nline one\n\nline three\n[end]\n";
};

TEST_F(RecycleFileTest, EachChangeAppendsTheItemAsItWasAfterOneGroupSection) {
    struct Case {
        const char* change;
        std::function<store::EditResult(ItemEdit&)> run;
    };
    const Case cases[] = {
        {"Deleted", [&](ItemEdit& e) { return store::deleteItem(b, e, openIndex()); }},
        {"Modified", [&](ItemEdit& e) {
             e.lines[1] = "line ONE";
             e.textChanged = true;
             return store::saveModification(b, e, openIndex());
         }},
        {"Extended", [&](ItemEdit& e) {
             e = itemOf(0, EditOperation::Extend);
             e.alternates[1] = "JOY";
             e.alternatesChanged = true;
             return store::saveExtension(b, e, openIndex());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        closeAll();
        std::filesystem::remove(file("DELETED.TXT"));
        make();
        ItemEdit e = itemOf(0);
        const store::EditResult r = c.run(e);
        ASSERT_TRUE(r.saved()) << r.problem;
        EXPECT_EQ(r.keptIn, "XRDELETED.TXT");
        const std::string kept = recycled();
        EXPECT_NE(kept.find("[group]\nabbreviation = XR\nname = LORE\nkey-width = " + std::to_string(K)), std::string::npos) << kept;
        EXPECT_NE(kept.find("as-stored = yes\n"), std::string::npos);
        EXPECT_NE(kept.find("# 2026-12-22 09:30 " + std::string(c.change) + " item 1." + std::to_string(built[0].title) +
                            " of XR; as it was:\n" + kGraceSource),
                  std::string::npos)
            << kept;

        // A second change appends after the first; the group section stays the only one.
        ItemEdit other = itemOf(1);
        ASSERT_TRUE(store::deleteItem(b, other, openIndex()).saved());
        const std::string both = recycled();
        EXPECT_EQ(both.rfind(kept, 0), 0u) << "the first entry is kept as it was";
        EXPECT_EQ(count(both, "\n[group]\n"), 1u);
        EXPECT_NE(both.find("Deleted item 1." + std::to_string(built[1].title) + " of XR; as it was:\n[item]\ntitle = Anchor\n",
                            kept.size()),
                  std::string::npos)
            << both;
    }
}

TEST_F(RecycleFileTest, AChangeGivenUpOrNotMadeLeavesTheFileAsItWas) {
    make();
    // Something written by hand without a last line end: the next entry starts a line of its own.
    filetest::writeFile(file("DELETED.TXT"), "[group]\nabbreviation = XR\nname = LORE\n# kept by hand");
    const std::string before = recycled();
    giveUpAt = 1;
    ItemEdit e = itemOf(0);
    EXPECT_EQ(store::deleteItem(b, e, openIndex()).exitCode, 1);
    EXPECT_EQ(recycled(), before);
    // A Modify that changes nothing keeps nothing.
    giveUpAt = 0;
    EXPECT_TRUE(store::saveModification(b, e, openIndex()).saved());
    EXPECT_EQ(recycled(), before);
    EXPECT_TRUE(store::deleteItem(b, e, openIndex()).saved());
    EXPECT_EQ(recycled().rfind(before + "\n# 2026-12-22", 0), 0u) << recycled();
}

TEST_F(RecycleFileTest, ARecycleFileThatIsNoPlainFileStopsTheChange) {
    const std::filesystem::path elsewhere = homePath() / "elsewhere.txt";
    const std::vector<std::pair<const char*, std::function<void(const std::filesystem::path&)>>> cases = {
        {"a link", [&](const std::filesystem::path& p) { std::filesystem::create_symlink(elsewhere, p); }},
        {"a folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
    };
    for (const auto& [what, put] : cases) {
        SCOPED_TRACE(what);
        closeAll();
        std::filesystem::remove_all(file("DELETED.TXT"));
        filetest::writeFile(elsewhere, "not the library's");
        make();
        put(file("DELETED.TXT"));
        const auto before = snapshot();
        const store::EditResult r = store::deleteItem(b, itemOf(0), openIndex());
        EXPECT_FALSE(r.saved());
        EXPECT_NE(r.problem.find("XRDELETED.TXT"), std::string::npos) << r.problem;
        EXPECT_EQ(r.keptIn, "");
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(filetest::readFile(elsewhere), "not the library's");
    }
}

}  // namespace
}  // namespace lume::testing
