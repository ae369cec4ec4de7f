/*
 * Checks two text helpers directly, then the search screen as a run leaves it. The screen tests
 * set fields of b or K first, call build() and run(), and then read characters and attributes back
 * by row and column, both counted from 1. The helpers return single-byte screen codes, such as
 * \xCB for ╦, while text() and rowText() give UTF-8.
 */
#include <gtest/gtest.h>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using SearchScreen = testing::SearchTest;
using ktx250::separatorLine;

// The left junction stands at (80 - W) / 2, rounded down, and the right one W + 1 columns further:
// 61 gives 9 and 71. The title starts (W - length) / 2 columns into the space between, so "[A]"
// has 29 columns before it and begins at 39.
TEST(SeparatorLine, IsAlways80WithTheTitleCentredBetweenTheJunctions) {
    struct Case {
        int W;
        Str title;
        int left, right, titleAt;  // columns
    };
    const Case cases[] = {
        {62, "[Information]", 9, 72, 34},
        {60, "[Information]", 10, 71, 34},
        {60, "[God is love]", 10, 71, 34},
        {61, "[A]", 9, 71, 39},
        {60, "", 10, 71, 0},
        // A title wider than the window is held to it: the line keeps its 80 columns.
        {20, "[" + Str(40, 'x') + "]", 30, 51, 31},
    };
    for (const Case& c : cases) {
        const Str line = separatorLine(c.W, c.title);
        ASSERT_EQ(line.size(), 80u) << c.W << " " << c.title;
        EXPECT_EQ(line[static_cast<std::size_t>(c.left - 1)], '\xCB') << c.title;
        EXPECT_EQ(line[static_cast<std::size_t>(c.right - 1)], '\xCB') << c.title;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\xCB'), 2);
        // A titleAt of 0 marks the row without a title, where there is no text to compare.
        if (c.titleAt > 0) {
            EXPECT_EQ(line.substr(static_cast<std::size_t>(c.titleAt - 1), std::min<std::size_t>(c.title.size(), static_cast<std::size_t>(c.W))),
                      c.title.substr(0, static_cast<std::size_t>(c.W)));
        }
    }
}

TEST(ShownForm, AFinalBlankShowsAsTheArrow) {
    EXPECT_EQ(ktx250::shownForm("LOVE "), "LOVE\x11");
    EXPECT_EQ(ktx250::shownForm("LOVE"), "LOVE");
    EXPECT_EQ(ktx250::shownForm(""), "");
}

TEST_F(SearchScreen, StartUpDrawsTitlesPanelFrameAndTheModeOfTheConfiguration) {
    b.CFOPT109 = "Y";
    b.FRAMED = 1;  // a frame of an earlier run is still on the screen
    build();
    EXPECT_FALSE(run());
    EXPECT_EQ(text(1, 1, 29), "Lumenbrook -- Search & Modify");
    EXPECT_EQ(text(1, 70, 6), "[LORE]") << "the group name without its trailing blanks";
    // The panel for K = 15.
    EXPECT_EQ(text(2, 2, 7), "Subject");
    EXPECT_EQ(text(2, 19, 14), "Scripture Ref.");
    EXPECT_EQ(text(2, 46, 9), "Text Word");
    EXPECT_EQ(text(2, 63, 4), "Show");
    EXPECT_EQ(text(2, 69, 11), "ToGo  Found");
    EXPECT_EQ(text(3, 1, 1), "[");
    // This pair starts at column K + 2: 17 here for K = 15, and 32 in the test with K = 30.
    EXPECT_EQ(text(3, 17, 2), "][");
    EXPECT_EQ(text(3, 44, 2), "][");
    EXPECT_EQ(text(3, 61, 6), "][New]") << "New mode from the configuration";
    EXPECT_EQ(text(3, 69, 12), "[    ][    ]");
    EXPECT_EQ(attr(2, 2), colour(1));
    EXPECT_EQ(attr(3, 1), colour(4));
    EXPECT_EQ(text(4, 1, 6), " Main:");
    EXPECT_EQ(text(4, 67, 5), "Mode:");
    EXPECT_EQ(text(5, 1, 6), "Other:");
    EXPECT_EQ(text(5, 50, 4), "Ref:");
    EXPECT_EQ(text(10, 34, 13), "[Information]");
    EXPECT_EQ(text(10, 10, 1), "╦");
    EXPECT_EQ(text(10, 71, 1), "╦");
    // The sides fill rows 11 to 22, below the junctions of row 10, with 60 columns between them.
    for (int r = 11; r <= 22; ++r) {
        EXPECT_EQ(text(r, 10, 1), "║") << r;
        EXPECT_EQ(text(r, 71, 1), "║") << r;
    }
    EXPECT_EQ(text(23, 10, 3), "╚══");
    EXPECT_EQ(text(23, 71, 1), "╝");
    EXPECT_EQ(b.FRAMED, 1);
    EXPECT_EQ(b.MSGP, 4);
    EXPECT_EQ(b.XPMAX, 4);
    EXPECT_EQ(b.XPWANT[1], "XRKEYS");
    EXPECT_EQ(b.XPWANT[4], "XRCDKY");
    // The criteria entry waits in the subject field.
    EXPECT_EQ(text(4, 73, 8), "Input   ");
    EXPECT_EQ(text(25, 9, 13), "Enter subject");
    EXPECT_NE(rowText(25).find("then ◄──┘ or <esc> for list"), std::string::npos);
}

TEST_F(SearchScreen, AnyOtherDefaultModeFlagStartsInAllMode) {
    // The comparison is exact: a small "y" does not count as "Y".
    for (const char* flag : {"N", "", "y"}) {
        b.CFOPT109 = flag;
        build();
        EXPECT_FALSE(run());
        EXPECT_EQ(text(3, 63, 3), "All") << flag;
        // Gives the next flag a fresh state, so that the mode shown cannot come from the run
        // before.
        s = {};
    }
}

TEST_F(SearchScreen, AWideKeyKeepsThePanelOnItsRows) {
    K = 30;
    build();
    EXPECT_FALSE(run());
    EXPECT_EQ(text(3, 1, 1), "[");
    EXPECT_EQ(text(3, 32, 2), "][");
    EXPECT_EQ(text(4, 1, 6), " Main:") << "nothing of row 3 ran on into row 4";
}

}  // namespace
}  // namespace lume
