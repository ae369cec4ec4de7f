// Parser of the music string notation.
#include "platform/sound/music.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>

namespace lume {
namespace {

constexpr double kEps = 1e-9;

// Starts from a default state at every call, so nothing carries over between calls. Tests about
// carried state or skipped commands call parseMusic() themselves.
std::vector<ToneEvent> parse(std::string_view s) {
    MusicState st;
    return parseMusic(s, st).events;
}

// Compares both parts of the duration separately, so a wrong articulation is caught even when the
// total is right.
void expectEvent(const ToneEvent& e, double freq, double sounding, double silent, double freqTol = 1e-6) {
    EXPECT_NEAR(e.frequency, freq, freqTol);
    EXPECT_NEAR(e.sounding, sounding, kEps);
    EXPECT_NEAR(e.silent, silent, kEps);
}

TEST(MusicParse, DefaultsAreT120O4L4Normal) {
    MusicState st;
    EXPECT_EQ(st.tempo, 120);
    EXPECT_EQ(st.octave, 4);
    EXPECT_EQ(st.length, 4);
    EXPECT_EQ(st.articulation, Articulation::Normal);
    EXPECT_FALSE(st.background);
}

// A quarter note at tempo 120 lasts 60 / 120 = 0.5 s, of which normal articulation sounds 7/8 =
// 0.4375 s. A in octave 4 is note 58, twelve semitones above N46 at 440 Hz, hence 880 Hz.
TEST(MusicParse, AAtDefaultsIs880HzSounding7EighthsOfHalfASecond) {
    auto ev = parse("A");
    ASSERT_EQ(ev.size(), 1u);
    expectEvent(ev[0], 880.0, 0.4375, 0.0625);
}

TEST(MusicParse, PitchOfOctaveThreeBeginsAtMiddleC) {
    auto ev = parse("O3C O3A N46 O4A");
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_NEAR(ev[0].frequency, 261.63, 0.005);
    EXPECT_NEAR(ev[1].frequency, 440.0, 1e-9);
    EXPECT_NEAR(ev[2].frequency, 440.0, 1e-9);
    EXPECT_NEAR(ev[3].frequency, 880.0, 1e-9);
}

// Frequencies are counted in semitones from N46 = 440 Hz: N1 lies 45 below and N84 38 above.
// Numbers outside 1 to 84 give a frequency of 0.
TEST(MusicParse, NoteNumbers) {
    auto ev = parse("N1 N46 N84 N0");
    ASSERT_EQ(ev.size(), 4u);
    expectEvent(ev[0], 440.0 * std::exp2(-45.0 / 12.0), 0.4375, 0.0625);
    EXPECT_NEAR(ev[0].frequency, 32.703, 0.001);
    expectEvent(ev[1], 440.0, 0.4375, 0.0625);
    expectEvent(ev[2], 440.0 * std::exp2(38.0 / 12.0), 0.4375, 0.0625);
    EXPECT_NEAR(ev[2].frequency, 3951.07, 0.01);
    expectEvent(ev[3], 0.0, 0.0, 0.5);  // N0: a rest of the current length, silent throughout
    EXPECT_NEAR(noteFrequency(1), ev[0].frequency, 1e-12);
    EXPECT_EQ(noteFrequency(0), 0.0);
    EXPECT_EQ(noteFrequency(85), 0.0);
}

TEST(MusicParse, NoteLetterMatchesNoteNumber) {
    // Octave o, semitone k above C: note number 12 o + k + 1.
    const char* letters[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The two loops run through all the notes, from 12 * 0 + 0 + 1 = 1 to 12 * 6 + 11 + 1 = 84.
    for (int o = 0; o <= 6; ++o) {
        for (int k = 0; k < 12; ++k) {
            auto ev = parse("O" + std::to_string(o) + letters[k]);
            ASSERT_EQ(ev.size(), 1u) << o << letters[k];
            EXPECT_DOUBLE_EQ(ev[0].frequency, noteFrequency(12 * o + k + 1)) << o << letters[k];
        }
    }
}

// In octave 4, C is note 49 and D is 51, so C#, C+ and D- all meet at 50. E- and D# are both 52,
// B- and A# both 59.
TEST(MusicParse, SharpsAndFlats) {
    auto ev = parse("C# C+ D- E- D# B- A#");
    ASSERT_EQ(ev.size(), 7u);
    EXPECT_DOUBLE_EQ(ev[0].frequency, noteFrequency(50));
    EXPECT_DOUBLE_EQ(ev[1].frequency, noteFrequency(50));
    EXPECT_DOUBLE_EQ(ev[2].frequency, noteFrequency(50));
    EXPECT_DOUBLE_EQ(ev[3].frequency, ev[4].frequency);
    EXPECT_DOUBLE_EQ(ev[5].frequency, ev[6].frequency);
    // A sharp or flat may cross into the next octave while it stays within N1..N84.
    auto cross = parse("O3B# O4C- ");
    ASSERT_EQ(cross.size(), 2u);
    EXPECT_DOUBLE_EQ(cross[0].frequency, noteFrequency(49));  // = O4C
    EXPECT_DOUBLE_EQ(cross[1].frequency, noteFrequency(48));  // = O3B
}

// E in octave 4 is 12 * 4 + 4 + 1 = 53, and an eighth at tempo 120 lasts 0.25 s.
TEST(MusicParse, DefaultLengthL8E) {
    auto ev = parse("L8E");
    ASSERT_EQ(ev.size(), 1u);
    expectEvent(ev[0], noteFrequency(53), 0.25 * 0.875, 0.25 * 0.125);
    EXPECT_NEAR(ev[0].frequency, 659.26, 0.005);
}

// C16 lasts a quarter of the default 0.5 s. The plain C after it is back at 0.5 s, because a
// suffix does not touch st.length.
TEST(MusicParse, LengthSuffixIsForThisNoteOnly) {
    MusicState st;
    auto ev = parseMusic("C16C", st).events;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_NEAR(ev[0].duration(), 0.125, kEps);
    EXPECT_NEAR(ev[1].duration(), 0.5, kEps);
    EXPECT_EQ(st.length, 4);
}

TEST(MusicParse, TempoAndLegato) {
    auto ev = parse("T60MLG");
    ASSERT_EQ(ev.size(), 1u);
    expectEvent(ev[0], noteFrequency(56), 1.0, 0.0);
    EXPECT_NEAR(ev[0].frequency, 783.99, 0.005);
}

// A half note at tempo 120 lasts 1 s, and staccato sounds three quarters of it.
TEST(MusicParse, StaccatoHalfNote) {
    auto ev = parse("MSD2");
    ASSERT_EQ(ev.size(), 1u);
    expectEvent(ev[0], noteFrequency(51), 0.75, 0.25);
}

// A second dot multiplies again, unlike in printed music, where it adds half of the first dot's
// value: C.. lasts 0.5 * 2.25 = 1.125 s, not 0.875 s. The last note still has the length set by
// L2, so its base is 1.0 s.
TEST(MusicParse, DotsMultiplyByOneAndAHalfEach) {
    auto ev = parse("C. C.. C8. L2C.. ML C...");
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_NEAR(ev[0].duration(), 0.75, kEps);
    EXPECT_NEAR(ev[0].sounding, 0.75 * 0.875, kEps);
    EXPECT_NEAR(ev[1].duration(), 1.125, kEps);
    EXPECT_NEAR(ev[2].duration(), 0.375, kEps);
    EXPECT_NEAR(ev[3].duration(), 2.25, kEps);
    EXPECT_NEAR(ev[4].duration(), 1.0 * 1.5 * 1.5 * 1.5, kEps);
    EXPECT_NEAR(ev[4].silent, 0.0, kEps);
}

TEST(MusicParse, Rests) {
    auto ev = parse("P8 P4. P1 MLP2");
    ASSERT_EQ(ev.size(), 4u);
    expectEvent(ev[0], 0.0, 0.0, 0.25);
    expectEvent(ev[1], 0.0, 0.0, 0.75);
    expectEvent(ev[2], 0.0, 0.0, 2.0);
    expectEvent(ev[3], 0.0, 0.0, 1.0);  // rests are silent whatever the articulation
}

// A step beyond the limit leaves the octave where it is and the note still plays: C is note 73 in
// octave 6 and note 1 in octave 0. In the last string > leads to octave 4 (note 49) and << to
// octave 2 (note 25).
TEST(MusicParse, OctaveStepsStopAtTheLimits) {
    MusicState st;
    auto ev = parseMusic("O6>C", st).events;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_DOUBLE_EQ(ev[0].frequency, noteFrequency(73));
    EXPECT_EQ(st.octave, 6);
    ev = parseMusic("O0<C", st).events;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_DOUBLE_EQ(ev[0].frequency, noteFrequency(1));
    EXPECT_EQ(st.octave, 0);
    ev = parseMusic("O3>C<<C", st).events;
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_DOUBLE_EQ(ev[0].frequency, noteFrequency(49));
    EXPECT_DOUBLE_EQ(ev[1].frequency, noteFrequency(25));
}

// A string of settings gives no events but still changes the state. The next C is then an eighth
// at tempo 60, 0.5 s, in octave 2. The lone ">" moves to octave 3, where C is note 37.
TEST(MusicParse, StateCarriesFromOneStringToTheNext) {
    MusicState st;
    EXPECT_TRUE(parseMusic("O2 L8 T60 MS", st).events.empty());
    EXPECT_EQ(st.octave, 2);
    EXPECT_EQ(st.length, 8);
    EXPECT_EQ(st.tempo, 60);
    EXPECT_EQ(st.articulation, Articulation::Staccato);
    auto ev = parseMusic("C", st).events;
    ASSERT_EQ(ev.size(), 1u);
    expectEvent(ev[0], noteFrequency(25), 0.5 * 0.75, 0.5 * 0.25);
    parseMusic(">", st);
    ev = parseMusic("C", st).events;
    // at() throws on an empty result, so the test fails cleanly without a size check first.
    EXPECT_DOUBLE_EQ(ev.at(0).frequency, noteFrequency(37));
}

TEST(MusicParse, ForegroundAndBackground) {
    MusicState st;
    parseMusic("MB", st);
    EXPECT_TRUE(st.background);
    parseMusic("C", st);
    EXPECT_TRUE(st.background);  // carries over
    parseMusic("mf", st);
    EXPECT_FALSE(st.background);
}

// The order within a note is letter, sharp, length, dot. C# in octave 3 is note 38, and an eighth
// at tempo 60 with one dot lasts 0.5 * 1.5 = 0.75 s.
TEST(MusicParse, EitherCaseAndBlanksIgnored) {
    auto upper = parse("T60MSO3C#8.");
    auto lower = parse("t60mso3c#8.");
    auto spaced = parse("  T 60  M S O 3 C # 8 . ");
    ASSERT_EQ(upper.size(), 1u);
    ASSERT_EQ(lower.size(), 1u);
    ASSERT_EQ(spaced.size(), 1u);
    expectEvent(upper[0], noteFrequency(38), 0.75 * 0.75, 0.75 * 0.25);
    expectEvent(lower[0], upper[0].frequency, upper[0].sounding, upper[0].silent);
    expectEvent(spaced[0], upper[0].frequency, upper[0].sounding, upper[0].silent);
    EXPECT_TRUE(parse("").empty());
    EXPECT_TRUE(parse("    ").empty());
}

// A malformed or out-of-range command is skipped whole, leaves the state as it was, and the
// rest of the string still plays.
class MusicMalformed : public ::testing::TestWithParam<const char*> {};

// The > before the bad command and the < after it cancel out, so both notes are 880 Hz. If the bad
// command swallowed the <, the second A would play an octave too high; if part of it were accepted
// as a note, there would be a third event.
TEST_P(MusicMalformed, SkippedWholeAndTheRestPlays) {
    const std::string bad = GetParam();
    MusicState st;
    // ">" and "<" take no argument, so the bad command cannot bind to its neighbours.
    ParsedMusic r = parseMusic("A>" + bad + "<A", st);
    // A lower bound, because the test does not fix how many skips one bad string counts as.
    EXPECT_GE(r.skipped, 1) << bad;
    ASSERT_EQ(r.events.size(), 2u) << bad;
    for (const ToneEvent& e : r.events) expectEvent(e, 880.0, 0.4375, 0.0625);
    MusicState fresh;
    EXPECT_EQ(st.tempo, fresh.tempo) << bad;
    EXPECT_EQ(st.octave, fresh.octave) << bad;
    EXPECT_EQ(st.length, fresh.length) << bad;
    EXPECT_EQ(st.articulation, fresh.articulation) << bad;
    EXPECT_EQ(st.background, fresh.background) << bad;
}

// Holds values just outside the ranges (O7, N85, L65, T31, T256), commands lacking their argument,
// and stray characters. The long T number must not wrap round into the valid range, and leading
// zeros must not hide that the L value is 65. Five dots are one more than the limit.
INSTANTIATE_TEST_SUITE_P(Commands, MusicMalformed,
                         ::testing::Values("O7", "O9", "N85", "N999", "L0", "L65", "T31", "T256", "T0", "C65",
                                           "C0", "H", "H12.", "X", "MX", "M", "P", "P0", "P65", "P.", "O",
                                           "L", "T", "N", "N.", "T99999999999999999999999999999",
                                           "L000000000000000000000065", "C.....", "P4.......", "#", "-", "17",
                                           "...", ";", "\x0e", "\xff", "O-1", "T-120"));

// C- in octave 0 would be note 0, which means a rest as a number, yet it is skipped and not turned
// into silence. B# and B+ in octave 6 would both be note 85. The notes left are D = 3 and A = 72 +
// 9 + 1 = 82.
TEST(MusicMalformedNotes, SharpOrFlatLeavingTheRangeIsSkipped) {
    MusicState st;
    ParsedMusic r = parseMusic("O0C-D", st);
    EXPECT_EQ(r.skipped, 1);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_DOUBLE_EQ(r.events[0].frequency, noteFrequency(3));
    r = parseMusic("O6B#B+A", st);
    EXPECT_EQ(r.skipped, 2);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_DOUBLE_EQ(r.events[0].frequency, noteFrequency(82));
    EXPECT_EQ(st.octave, 6);
}

// The skipped commands are L0, L65 and C65. C65 is dropped as a whole note, not played at the
// default length, so three events of 0.25 s remain.
TEST(MusicMalformedNotes, BadLengthKeepsTheDefault) {
    MusicState st;
    ParsedMusic r = parseMusic("L8 L0 C L65 C C65 C", st);
    EXPECT_EQ(r.skipped, 3);
    ASSERT_EQ(r.events.size(), 3u);
    for (const ToneEvent& e : r.events) EXPECT_NEAR(e.duration(), 0.25, kEps);
    EXPECT_EQ(st.length, 8);
}

// Four dots equal kMaxDots, so this note is still accepted.
TEST(MusicMalformedNotes, ManyDotsAreAllowedUpToTheLimit) {
    auto ev = parse("C....");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NEAR(ev[0].duration(), 0.5 * std::pow(1.5, kMaxDots), kEps);
}

// The overlong command is skipped whole, leaving the D to play. The time limit is wide for one
// pass over a million characters but would expose scanning that starts again at each character.
TEST(MusicRobustness, HugeInputsEndQuickly) {
    auto t0 = std::chrono::steady_clock::now();
    std::string dots = "C" + std::string(1'000'000, '.') + "D";
    std::string digits = "T" + std::string(1'000'000, '9') + "D";
    std::string junk(1'000'000, 'H');
    MusicState st;
    EXPECT_EQ(parseMusic(dots, st).events.size(), 1u);
    EXPECT_EQ(parseMusic(digits, st).events.size(), 1u);
    EXPECT_TRUE(parseMusic(junk, st).events.empty());
    EXPECT_EQ(st.tempo, 120);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

// One state goes through all the strings, so limits broken by any string would show in the checks
// after it. The fixed seed repeats the same strings from run to run with the same library.
TEST(MusicRobustness, RandomStringsGiveBoundedEvents) {
    // Every note lasts at most L1 at T32 with the most dots allowed.
    const double longest = 4.0 * 60.0 / 32.0 * std::pow(1.5, kMaxDots) + 1e-9;
    const std::string alphabet = "ABCDEFGabcdefgNnOoLlPpTtMmNLSFBnlsfb#+-.<> 0123456789H;,X";
    std::mt19937 rng(12345);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> len(0, 40);
    MusicState st;
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        for (int n = len(rng); n > 0; --n) s += alphabet[pick(rng)];
        ParsedMusic r = parseMusic(s, st);
        // An event needs at least one character of the string, so there can never be more events
        // than characters.
        EXPECT_LE(r.events.size(), s.size());
        for (const ToneEvent& e : r.events) {
            ASSERT_TRUE(std::isfinite(e.duration())) << s;
            ASSERT_GE(e.sounding, 0.0) << s;
            ASSERT_GE(e.silent, 0.0) << s;
            ASSERT_LE(e.duration(), longest) << s;
            // The bounds lie just outside N1 at 32.703 Hz and N84 at 3951.07 Hz; 0 stands for a
            // rest.
            ASSERT_TRUE(e.frequency == 0.0 || (e.frequency >= 32.0 && e.frequency < 3952.0)) << s;
        }
        ASSERT_TRUE(st.tempo >= kMinTempo && st.tempo <= kMaxTempo);
        ASSERT_TRUE(st.octave >= kMinOctave && st.octave <= kMaxOctave);
        ASSERT_TRUE(st.length >= kMinLength && st.length <= kMaxLength);
    }
}

// Values set directly by the caller are brought to the nearest limit: tempo 5000 to 255, octave -3
// to 0, length 0 to 1. C is therefore note 1, lasting 240 / 255 = 0.94 s, and the corrected tempo
// is written back to the state.
TEST(MusicRobustness, StateSetOutOfRangeByTheCallerIsHeldToTheLimits) {
    MusicState st;
    st.tempo = 5000;
    st.octave = -3;
    st.length = 0;
    auto ev = parseMusic("C", st).events;
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_DOUBLE_EQ(ev[0].frequency, noteFrequency(1));
    EXPECT_NEAR(ev[0].duration(), 4.0 * 60.0 / 255.0, kEps);
    EXPECT_EQ(st.tempo, 255);
}

}  // namespace
}  // namespace lume
