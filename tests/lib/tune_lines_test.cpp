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
