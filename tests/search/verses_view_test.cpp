// The Verses item of the action menu on the King James text SWORD finds on this machine.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using testing::packRef;
using VersesView = testing::SearchTest;

// Every item built here has the same subject, title and text, so the tests differ only in their
// references. An empty vector gives an item with no verses to offer.
testing::FixtureItem withReferences(std::vector<Str> references) {
    testing::FixtureItem it;
    it.subject = "LOVE";
    it.title = "God is love";
    it.lines = {"Beloved, let us love one another"};
    it.references = std::move(references);
    return it;
}

TEST(VersesLines, VersesAreBrokenAtBlanksUnderTheirText) {
    ktx250::ItemVerses iv;
    // Each passage holds its heading, its verse lines and a problem text, which is empty when
    // there is none.
    iv.passages = {{"JOHN 11:35", {"35 Jesus wept."}, ""},
                   {"PSALMS 23:1-2", {"1 The LORD is my shepherd; I shall not want.", "2 He maketh"}, "There is no verse 9."}};
    // At width 20, "1 The LORD is my" takes 16 characters and "shepherd;" would make 26, so it
    // moves down. Continuation lines are indented by two, the width of "1 ". A blank line
    // separates passages but does not follow the last, and a problem comes after the verses that
    // were found.
    const std::vector<Str> want = {"JOHN 11:35", "35 Jesus wept.", "", "PSALMS 23:1-2", "1 The LORD is my",
                                   "  shepherd; I shall", "  not want.", "2 He maketh", "There is no verse 9."};
    EXPECT_EQ(ktx250::versesScreenLines(iv, 20), want);
    ktx250::ItemVerses none;
    // Without passages the problem is the whole output, wrapped with no indent: 37 characters fit
    // in 40, and "apt-get" would make 45.
    none.problem = "The King James text is not installed: apt-get install sword-text-kjv";
    EXPECT_EQ(ktx250::versesScreenLines(none, 40),
              (std::vector<Str>{"The King James text is not installed:", "apt-get install sword-text-kjv"}));
}

TEST_F(VersesView, TheActionMenuOffersVersesOnlyForAnItemWithReferences) {
    testing::FixtureItem none = withReferences({});
    none.subject = "PLAIN";
    items = {withReferences({packRef(43, 3, 16)}), none};
    build();
    searchSubject("LOVE");
    EXPECT_FALSE(run());
    // With Verses on the menu the words stand one blank apart; without it, two.
    EXPECT_NE(rowText(24).find("Extend Verses Quit"), std::string::npos) << rowText(24);
    // A fresh state keeps the first search from carrying over, while the items built above serve
    // both searches.
    s = {};
    searchSubject("PLAIN");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(24).find("Modify  Extend  Quit"), std::string::npos) << rowText(24);
}

TEST_F(VersesView, VersesShowsTheTextOfEveryReferenceInTheTextWindow) {
    // The first two numbers are book and chapter, so 43, 3, 16 is John 3:16. Leaving out the verse
    // asks for the whole chapter, as with Psalm 23. Jude, book 65, has no chapter 199.
    items = {withReferences({packRef(43, 3, 16), packRef(19, 23), packRef(62, 4, 7, 8, 2), packRef(65, 199, 1)})};
    build();
    searchSubject("LOVE");
    console.type("nv");  // the fourth reference brings the Display-more menu up first
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(10).find("[Verses]"), std::string::npos) << rowText(10);
    EXPECT_EQ(text(11, 11, 9), "JOHN 3:16");
    // In the code page: the pilcrow of the King James paragraphs is its CP437 glyph.
    EXPECT_EQ(TrimRight(text(12, 11, 60)), "16 ¶ For God so loved the world, that he gave his only");
    // The indent is three here because "16 " is three wide.
    EXPECT_EQ(text(13, 11, 15), "   begotten Son") << "a verse's lines stand in under its text";
    EXPECT_EQ(rowText(24).substr(0, 15), "Verses: B  Back");
    EXPECT_EQ(text(23, 49, 6), "[More]") << "Psalm 23 and the rest wait below";
}

TEST_F(VersesView, TheDisplayMoreKeysPageTheVersesAndEscGoesBack) {
    items = {withReferences({packRef(19, 23), packRef(19, 117)})};
    build();
    struct Case {
        std::vector<std::string> keys;
        const char* top;  // the first line of the window after them
        int tunes;
    };
    const Case cases[] = {
        {{}, "PSALMS 23", 0},
        {{key::Tab}, "1 The LORD is my shepherd; I shall not want.", 0},
        {{key::Tab, key::ShiftTab}, "PSALMS 23", 0},
        {{key::ShiftTab}, "PSALMS 23", 1},
        {{key::CtrlDown, key::CtrlDown}, "2 He maketh me to lie down in green pastures: he leadeth me", 0},
        {{key::CtrlPgDn}, nullptr, 0},
        {{key::CtrlPgDn, key::CtrlPgUp}, "PSALMS 23", 0},
        {{key::CtrlPgDn, key::CtrlPgDn, key::CtrlPgDn}, nullptr, 2},
    };
    for (const Case& c : cases) {
        s = {};
        searchSubject("LOVE");
        console.type("v");
        for (const std::string& k : c.keys) console.press(k);
        // The keys are only queued so far and run() consumes them. The tune count keeps growing
        // over the cases, so each case compares the difference.
        const int before = tunes();
        EXPECT_FALSE(run());
        // A tune marks a key that cannot move the window: Shift-Tab at the top gives one. Of three
        // page downs the first reaches the end, so the other two give one each.
        EXPECT_EQ(tunes() - before, c.tunes) << c.keys.size();
        // A null top leaves the first line unchecked.
        if (c.top) {
            EXPECT_EQ(TrimRight(text(11, 11, 60)), c.top) << c.keys.size();
        }
    }
    // After a page down the last of the text shows, Psalm 117 whole, and no marker.
    s = {};
    searchSubject("LOVE");
    console.type("v");
    console.press(key::CtrlPgDn);
    EXPECT_FALSE(run());
    // The last page stops at the end of the text, so this heading stands at row 15 and not at the
    // top.
    EXPECT_EQ(TrimRight(text(15, 11, 60)), "PSALMS 117");
    EXPECT_EQ(TrimRight(text(16, 11, 60)), "1 O praise the LORD, all ye nations: praise him, all ye");
    EXPECT_EQ(TrimRight(text(17, 11, 60)), "  people.");
    EXPECT_EQ(text(23, 49, 6), "══════");

    // Esc: the action menu with the item's own title and text.
    s = {};
    searchSubject("LOVE");
    console.type("v");
    console.press(key::Esc);
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(10).find("[God is love]"), std::string::npos) << rowText(10);
    EXPECT_EQ(text(11, 11, 32), "Beloved, let us love one another");
    EXPECT_NE(rowText(24).find("Fwd Search"), std::string::npos) << rowText(24);
}

TEST_F(VersesView, WithoutTheBibleTheWindowSaysWhatToInstall) {
    items = {withReferences({packRef(43, 3, 16)})};
    build();
    const std::filesystem::path empty = homePath() / "no_sword";
    std::filesystem::create_directories(empty);
    // Pointing the search at an empty directory gives the same result whether or not the text is
    // installed. This must follow any reset of s, which would drop it.
    s.bibleOptions = {"KJV", empty, {}};
    searchSubject("LOVE");
    console.type("v");
    EXPECT_FALSE(run());
    // "sword-text-kjv" would bring this line from 53 characters to 68, too wide for the window.
    EXPECT_EQ(TrimRight(text(11, 11, 60)), "The King James text is not installed: apt-get install");
    EXPECT_EQ(TrimRight(text(12, 11, 60)), "sword-text-kjv");
}

}  // namespace
}  // namespace lume
