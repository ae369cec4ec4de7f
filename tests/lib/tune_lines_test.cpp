#include "lib/tune_lines.h"

#include <gtest/gtest.h>

namespace lume {
namespace {

TEST(TuneLines, HeaderOrderCountAndEveryGroupAsThePlayerReadsThem) {
    struct Case {
        std::vector<Str> lines;
        const char* reason;  // part of the reason; "" when the tune plays
        std::size_t badLine;
    };
    const std::vector<Str> nineteen(19, "~T120 MN O3 C");
    std::vector<Str> twenty = nineteen;
    twenty.push_back("~C");
    const Case cases[] = {
        {{"~T120 MN O3 C D E"}, "", 0},
        {{"~O2 MS T90 L8 C D E"}, "", 0},   // any order
        {{"~T120MNO3CDE"}, "", 0},          // no blanks needed
        {{"\x0eT120 MN O3 C", "~L4 E. F# G-8 P4 N37 > C < C", "Text"}, "", 0},
        {{"~T120 MN O3 C", "~   "}, "", 0},  // a line of blanks is passed over
        {{"Text only", "", "more text"}, "", 0},
        {{}, "", 0},
        {nineteen, "", 0},
        {{"~C D E"}, "tune header", 0},
        {{"~T120 MN C D E"}, "tune header", 0},  // no octave
        {{"~T1200 MN O3 C"}, "tune header", 0},
        {{"~T20 MN O3 C"}, "32 to 255", 0},
        {{"~T120 MX O3 C"}, "tune header", 0},
        {{"~T120 MN O7 C"}, "octave of the tune header is 0 to 6", 0},
        {{"~T120 MN O34 C"}, "tune header", 0},
        {{"~t120 mn o3 C"}, "tune header", 0},   // the player looks for capitals
        {{"~T120 MN O3 C", "~C D H"}, "\"H\" is not music", 1},
        {{"~T120 MN O3 C", "~C 8"}, "\"8\" is not music", 1},  // a length apart from its note
        {{"~T120 MN O3 C", "~L 8"}, "\"L\" is not music", 1},
        {{"~T120 MN O3 C", "Text", "~D"}, "music lines come before the text", 2},
        {{"", "~T120 MN O3 C"}, "music lines come before the text", 1},  // a blank line is a text line
        {twenty, "more than 19 music lines", 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "(none)" : c.lines.back());
        const TuneProblem p = tuneProblem(c.lines);
        if (*c.reason == '\0') {
            EXPECT_TRUE(p.ok()) << p.reason;
            continue;
        }
        EXPECT_NE(p.reason.find(c.reason), std::string::npos) << p.reason;
        EXPECT_EQ(p.line, c.badLine);
    }
}

}  // namespace
}  // namespace lume

namespace lume {
namespace {

TEST(TuneLines, TheStringsOfOnePassInThePlayersOrder) {
    struct Case {
        std::vector<Str> lines;
        Str octave;
        std::vector<Str> strings;
    };
    const Case cases[] = {
        // The header first (with its articulation again), then each group; text lines passed over.
        {{"~T90 ML O3 G4. A8", "~>D2  D4 ", "Silent night"}, " ", {"T90 ML O3ML", "G4.", "A8", ">D2", "D4"}},
        // Either marker; the group's octave option replaces the header's.
        {{"\x0ET150 MS O3 CDE", "Words"}, "5", {"T150 MS O5MS", "CDE"}},
        // A line of blanks plays nothing.
        {{"~T120 MN O2 C", "~   ", "~E"}, " ", {"T120 MN O2MN", "C", "E"}},
        // No header commands: the player's header is what it reads of the line.
        {{"~CDE"}, " ", {"CMN", "DE"}},
        {{"No tune at all"}, " ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tuneStrings(c.lines, c.octave), c.strings) << c.lines[0];
}

TEST(TuneLines, GroupsKeepTheirPlaceAndTheEmptyOnesBetweenBlanks) {
    const std::vector<TuneGroup> g = tuneGroups(" CD  E  ");
    ASSERT_EQ(g.size(), 4u);
    const std::vector<std::pair<Str, std::size_t>> want = {{"", 0}, {"CD", 1}, {"", 4}, {"E", 5}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(g[i].text, want[i].first) << i;
        EXPECT_EQ(g[i].from, want[i].second) << i;
    }
    EXPECT_TRUE(tuneGroups("    ").empty());
}

}  // namespace
}  // namespace lume
