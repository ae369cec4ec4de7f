/*
 * Checks how a tune stored in a record is split into strings for the sound service, and how keys
 * change it while it plays. readTuneHeader() is tested alone; the other tests find a record, press
 * u and script one key or one empty poll for each time the player looks at the keyboard. An
 * observer records the strings in order together with row 25. The scripts depend on the exact
 * number of polls, so a change in polling shifts every later key.
 */
#include <gtest/gtest.h>

#include "platform/sound/sound_service.h"
#include "search/tune_player.h"
#include "tests/search/search_fixture.h"

namespace lume {
namespace {

using ktx250::readTuneHeader;

struct Played {
    Str music;
    std::string status;  // row 25 as the string went to the sound service
};

// song() must come before play(): it stores the record, builds, and installs the recording
// observer. A test that needs another observer sets it after song(), which would otherwise replace
// it.
class TunePlayer : public testing::SearchTest {
protected:
    // A song whose music lines are given without their marker; keys "" are polls finding none.
    void song(const std::vector<Str>& music, const Str& octave = " ") {
        testing::FixtureItem it;
        it.subject = "GRACE";
        it.title = "Amazing Grace";
        for (const Str& m : music) it.lines.push_back("~" + m);
        it.lines.push_back("Verse");
        items = {it};
        build();
        b.CFOPT199 = octave;
        s.tune.observer = [this](const Str& m) { played.push_back({m, rowText(25)}); };
    }
    // Queues the keys without playing anything; the tune plays when the test calls run().
    void play(const std::vector<std::string>& keys) {
        searchSubject("GRACE");
        console.type("u");
        for (const std::string& k : keys) {
            if (k.empty())
                console.idle(1);
            else
                console.press(k);
        }
    }
    std::vector<Str> strings() const {
        std::vector<Str> out;
        for (const Played& p : played) out.push_back(p.music);
        return out;
    }
    std::vector<Played> played;
};

// The header is the start of the line with the articulation added again at its end. A configured
// octave replaces the digit after O, so "T150 ML O3" with "5" becomes "T150 ML O5ML"; a blank
// leaves the line's own octave. The tempo is found even behind the header: "O4 MS T90 L8 C" gives
// 90 although T90 stays in the rest.
TEST(TuneHeader, TheFirstCommandsOfTheFirstLine) {
    struct Case {
        Str line, octave;
        int tempo;
        Str articulation;
        int shownOctave;
        Str header, rest;
    };
    const Case cases[] = {
        {"T150 ML O3 CDE", "5", 150, "ML", 5, "T150 ML O5ML", " CDE"},
        {"T150 ML O3 CDE", " ", 150, "ML", 3, "T150 ML O3ML", " CDE"},
        {"CDE", " ", 120, "MN", 2, "CMN", "DE"},
        {"O4 MS T90 L8 C", " ", 90, "MS", 4, "O4 MSMS", " T90 L8 C"},
        {"MN L8 CDE", "3", 120, "MN", 3, "MNMNO3", " L8 CDE"},  // no O of its own: one added
        {"O2 C", "8", 120, "MN", 6, "O6MN", " C"},            // 7 and 8 play as the top octave
        {"MB O3 C", " ", 120, "MN", 3, "MB O3MN", " C"},       // only MN, ML, MS are articulations
        {"", " ", 120, "MN", 2, "MN", ""},
    };
    for (const Case& c : cases) {
        const ktx250::TuneHeader h = readTuneHeader(c.line, c.octave);
        EXPECT_EQ(h.tempo, c.tempo) << c.line;
        EXPECT_EQ(h.articulation, c.articulation) << c.line;
        EXPECT_EQ(h.octave, c.shownOctave) << c.line;
        EXPECT_EQ(h.header, c.header) << c.line;
        EXPECT_EQ(h.rest, c.rest) << c.line;
    }
}

// The strings handed to the sound service, key script by key script.
TEST_F(TunePlayer, PlaysGroupByGroupAndAnswersTheKeys) {
    struct Case {
        const char* what;
        std::vector<Str> music;
        Str octave;
        // Polled after each group; the blank that follows a header ends an empty group first.
        std::vector<std::string> keys;
        std::vector<Str> strings;
    };
    const std::vector<Case> cases = {
        {"header with the configured octave", {"T150 ML O3 CDE", "EDC"}, "5", {}, {"T150 ML O5ML", "CDE", "EDC"}},
        {"no header commands", {"CDE"}, " ", {}, {"CMN", "DE"}},
        {"+ at the top octave", {"O6 C D"}, " ", {"", "+"}, {"O6MN", "C", "T120MN", "D"}},
        {"- at the bottom octave", {"O0 C D"}, " ", {"", "-"}, {"O0MN", "C", "T120MN", "D"}},
        {"+ and < move the octave", {"O3 C D E"}, " ", {"", "+", "<"}, {"O3MN", "C", "T120MN>", "D", "T120MN<", "E"}},
        {"I then 0 raises by 10", {"T150 MN O3 C D"}, " ", {"", "I", "0"}, {"T150 MN O3MN", "C", "T160MN", "D"}},
        {"D then 9 lowers by 9", {"T150 MN O3 C D"}, " ", {"", "D", "9"}, {"T150 MN O3MN", "C", "T141MN", "D"}},
        {"a digit after I moves on", {"T150 MN O3 C D E"}, " ", {"", "I", "5", "3"}, {"T150 MN O3MN", "C", "T155MN", "D", "T158MN", "E"}},
        {"tempo held at 255", {"T250 MN O3 C D"}, " ", {"", "I", "9"}, {"T250 MN O3MN", "C", "T255MN", "D"}},
        {"tempo held at 32", {"T40 MN O3 C D"}, " ", {"", "D", "9"}, {"T40 MN O3MN", "C", "T32MN", "D"}},
        {"articulation keys", {"MN O3 C D E"}, " ", {"", "l", "s"}, {"MN O3MN", "C", "T120ML", "D", "T120MS", "E"}},
        {"another key changes nothing", {"MN O3 C D"}, " ", {"", "x"}, {"MN O3MN", "C", "T120MN", "D"}},
        {"a line of blanks passed over", {"MN O3 C", "     ", "D"}, " ", {}, {"MN O3MN", "C", "D"}},
        {"Q stops at once", {"MN O3 C D E"}, " ", {"", "q"}, {"MN O3MN", "C"}},
        {"Esc stops at once", {"MN O3 C D E"}, " ", {"", key::Esc}, {"MN O3MN", "C"}},
        {"C starts the tune again", {"MN O3 C D"}, " ", {"", "c", "", "", "", "Q"}, {"MN O3MN", "C", "T120MN", "D", "T120MNO3", "C", "D"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one test body, so the fixture is renewed by hand for each. The new s has
        // lost the observer, which song() puts back, and played must be emptied or strings of
        // earlier cases would stay in it.
        TearDown();
        SetUp();
        s = {};
        played.clear();
        song(c.music, c.octave);
        play(c.keys);
        EXPECT_FALSE(run());
        EXPECT_EQ(strings(), c.strings);
        EXPECT_EQ(rowText(25).find("Tempo["), std::string::npos) << "the status line is cleared at the end";
        EXPECT_EQ(text(24, 1, 12), "Selection: F") << "back in the action menu";
    }
}

TEST_F(TunePlayer, TheSoundServiceFollowsTheHeader) {
    song({"T150 ML O3 CDE"}, "5");
    play({});
    EXPECT_FALSE(run());
    const MusicState& m = sound->state();
    EXPECT_EQ(m.tempo, 150);
    EXPECT_EQ(m.octave, 5);
    EXPECT_EQ(m.articulation, Articulation::Legato);
    // The cast relies on the fixture having given the service a MemorySink.
    EXPECT_FALSE(static_cast<MemorySink&>(sound->sink()).samples.empty());
}

TEST_F(TunePlayer, TheStatusLineShowsTheChoicesInForce) {
    song({"T150 ML O3 CDE EDC"}, "5");
    play({"", "I", "5", "c"});
    console.type("q");
    EXPECT_FALSE(run());
    // Stops the test before played is indexed beyond its end.
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(played[1].status,
              " Tempo[150]: Incr Decr  Music: Normal Legato Staccato octave[+-5] Contin Quit   ");
    ASSERT_GE(played.size(), 4u);
    EXPECT_EQ(played[2].music, "T155ML");
    EXPECT_NE(played[3].status.find("Tempo[155]"), std::string::npos) << "redrawn after the key";
}

TEST_F(TunePlayer, TheKeyLettersAndChoicesStandOut) {
    song({"MS O3 C D E F"});
    play({"", "D", "1", "c"});
    console.type("q");
    b.CFOPT199 = " ";
    EXPECT_FALSE(run());
    // Attributes as the status line stood when Q stopped the tune are gone; check the live one
    // through a second play that stops at its first group.
    TearDown();
    SetUp();
    s = {};
    played.clear();
    song({"MS O3 C D E F"});
    // The checks sit inside a callback, so they would be passed over silently if "C" were never
    // sent; this flag shows that they ran.
    bool checked = false;
    s.tune.observer = [&](const Str& m) {
        if (m != "C") return;
        checked = true;
        EXPECT_EQ(attr(25, 2), colour(4)) << "the line itself";
        // These are the first letters of Incr, Decr, Normal, Legato, Contin and Quit. Column 46,
        // the S of Staccato, is left out because the articulation in force has another colour.
        for (int col : {14, 19, 32, 39, 67, 74}) EXPECT_EQ(attr(25, col), colour(0)) << col;
        EXPECT_EQ(attr(25, 46), colour(2)) << "staccato in force";
        EXPECT_EQ(text(25, 62, 4), "+-3]");
    };
    play({"", "q"});
    EXPECT_FALSE(run());
    EXPECT_TRUE(checked);
}

TEST_F(TunePlayer, IncrAndContinAreMarkedOnceChosen) {
    song({"MN O3 C D E"});
    bool checked = false;
    s.tune.observer = [&](const Str& m) {
        if (m != "E") return;
        checked = true;
        EXPECT_EQ(attr(25, 14), colour(2)) << "I in force";
        EXPECT_EQ(attr(25, 19), colour(0));
        EXPECT_EQ(attr(25, 67), colour(2)) << "C in force";
        EXPECT_EQ(attr(25, 32), colour(2)) << "normal articulation";
    };
    play({"", "I", "1", "c"});
    console.type("q");
    EXPECT_FALSE(run());
    EXPECT_TRUE(checked);
}

// The second play sends "MLO5" in place of the whole header, without a tempo, while the view keeps
// the header of the first play.
TEST_F(TunePlayer, ASecondPlayRestoresArticulationAndOctave) {
    song({"T150 ML O3 CDE", "EDC"}, "5");
    searchSubject("GRACE");
    console.type("u");
    // Without these empty polls the second u would be taken as a key of the running tune and not
    // as a menu choice.
    console.idle(10);  // polls of the first play; the menu's wait passes over the rest
    console.type("u");
    EXPECT_FALSE(run());
    EXPECT_EQ(strings(), (std::vector<Str>{"T150 ML O5ML", "CDE", "EDC", "MLO5", "CDE", "EDC"}));
    EXPECT_EQ(s.view.tuneHeader, "T150 ML O5ML");
}

TEST_F(TunePlayer, TheDisplayMoreMenuPlaysTheTuneToo) {
    std::vector<Str> music = {"MN O3 C"};
    song(music);
    // Enough text for the Display-more menu to come up by itself.
    items[0].lines.insert(items[0].lines.end(), 20, "More text");
    // Builds again because the record has grown since song() built it. The observer is still in
    // place afterwards, as the recorded strings show.
    build();
    searchSubject("GRACE");
    console.type("u");
    EXPECT_FALSE(run());
    EXPECT_EQ(strings(), (std::vector<Str>{"MN O3MN", "C"}));
    EXPECT_NE(rowText(24).find("Display more:"), std::string::npos);
}

TEST_F(TunePlayer, TheTraceShowsEachLineAndGroup) {
    song({"MN O3 C D"});
    dbg(b, 'T') = 1;
    play({});
    // Each trace waits for a line; the keyboard is polled after each group.
    for (const char* k : {"\r", "\r", "", "\r", "", "\r", ""}) {
        if (*k)
            console.press(k);
        else
            console.idle(1);
    }
    EXPECT_FALSE(run());
    EXPECT_EQ(strings(), (std::vector<Str>{"MN O3MN", "C", "D"}));
    std::string all;
    for (int r = 1; r <= 25; ++r) all += rowText(r) + "\n";
    EXPECT_NE(all.find("in 1050A: music$(mu%)= C D"), std::string::npos) << all;
    // The positions count from 1 in the rest of the line, " C D": C stands at 2 and the blank that
    // ends it at 3.
    EXPECT_NE(all.find("in 1050B: note$, mfr%, mto%= C 2  3"), std::string::npos) << all;
}

}  // namespace
}  // namespace lume
