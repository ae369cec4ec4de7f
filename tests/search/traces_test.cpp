#include <gtest/gtest.h>

#include "tests/search/search_fixture.h"

namespace lume {
namespace {

struct TraceCase {
    char letter;
    const char* after;  // keys typed once the record is up, or the search started
    const char* label;
};

// A case is named by its switch and the keys typed after: in the test list and in ctest.
void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.letter;
    for (const char* k = c.after; *k; ++k) *os << "+" << (*k == '\r' ? std::string("Enter") : std::string(1, *k));
}

class SearchTraces : public testing::SearchTest, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(SearchTraces, ASwitchPrintsItsLabelsAndWaitsForALine) {
    testing::FixtureItem it;
    it.subject = "LOVE";
    it.title = "Love";
    it.lines = {"Text"};
    items = {it};
    build();
    dbg(b, GetParam().letter) = 1;
    searchSubject("LOVE");
    console.type(GetParam().after);
    EXPECT_FALSE(run());
    std::string all;
    for (int r = 1; r <= 25; ++r) all += rowText(r);  // trace lines run on across rows
    EXPECT_NE(all.find(GetParam().label), std::string::npos) << all;
}

// Each "\r" answers one waiting trace and lets the run go on to the next label: with I, no return
// shows 310.2, one shows 312.10 and two show the RB15% line.
INSTANTIATE_TEST_SUITE_P(Switches, SearchTraces,
                         ::testing::Values(TraceCase{'K', "", "In 300: keycnt%= "},
                                           TraceCase{'I', "", "IN 310.2, YH%="},
                                           TraceCase{'I', "\r", "IN 312.10, YH%="},
                                           TraceCase{'I', "\r\r", "RB15%,RB16%,RB17%="},
                                           TraceCase{'E', "f", "In 700: ssx%;sszz%;snfp%"},
                                           TraceCase{'K', "\r", " >> 4"}));

// Runs once without a parameter, so it must not call GetParam(). Here "f" gets to the closing
// message with no "\r" typed, which a waiting trace would have prevented.
TEST_F(SearchTraces, WithTheSwitchesOffNothingIsTraced) {
    testing::FixtureItem it;
    it.subject = "LOVE";
    it.title = "Love";
    it.lines = {"Text"};
    items = {it};
    build();
    searchSubject("LOVE");
    console.type("f");
    EXPECT_FALSE(run());
    EXPECT_NE(rowText(25).find("No more in selected range."), std::string::npos);
}

}  // namespace
}  // namespace lume
