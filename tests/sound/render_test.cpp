// Renderer: the samples of rendered music strings, checked for pitch (sign changes over the
// whole note) and duration (to a sample).
#include "platform/sound/render.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/sound/music.h"
#include "tests/sound/sound_test_util.h"

namespace lume {
namespace {

using soundtest::measurePitch;
using soundtest::Run;
using soundtest::runs;
using soundtest::samplesOf;

// Renders music strings one after another with one state and one renderer.
struct Rendered {
    MusicState state;
    SquareRenderer renderer;
    std::vector<std::int16_t> samples;
    void play(std::string_view music) {
        auto parsed = parseMusic(music, state);
        renderer.render(parsed.events, samples);
    }
};

std::vector<std::int16_t> render(std::string_view music) {
    Rendered r;
    r.play(music);
    return r.samples;
}

// Checks one note: `sounding` samples of a square wave at `freq` from `begin`, then `silent`
// samples of silence.
void expectNote(const std::vector<std::int16_t>& s, std::size_t begin, double freq, std::size_t sounding,
                std::size_t silent) {
    ASSERT_LE(begin + sounding + silent, s.size());
    for (std::size_t i = begin; i < begin + sounding; ++i) {
        ASSERT_NE(s[i], 0) << "sample " << i;
        ASSERT_EQ(std::abs(s[i]), kAmplitude) << "sample " << i;
    }
    for (std::size_t i = begin + sounding; i < begin + sounding + silent; ++i)
        ASSERT_EQ(s[i], 0) << "sample " << i;
    if (sounding > 0) {
        EXPECT_GT(s[begin], 0) << "each note starts on the high half of the wave";
        auto p = measurePitch(s, begin, sounding);
        // Over the whole note, the sign changes once per half period.
        double halfPeriods = 2.0 * freq * static_cast<double>(sounding) / kSampleRate;
        EXPECT_NEAR(static_cast<double>(p.signChanges), halfPeriods, 1.0);
        EXPECT_NEAR(p.frequency, freq, freq * 2e-4);
    }
}

TEST(SoundRender, AAtTheDefaults) {
    auto s = render("A");
    ASSERT_EQ(s.size(), 24000u);
    auto r = runs(s);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(r[0].sounding);
    EXPECT_EQ(r[0].length, 21000u);  // 0.4375 s
    EXPECT_FALSE(r[1].sounding);
    EXPECT_EQ(r[1].length, 3000u);  // 0.0625 s
    expectNote(s, 0, 880.0, 21000, 3000);
    EXPECT_NEAR(measurePitch(s, 0, 21000).frequency, 880.0, 0.1);
}

TEST(SoundRender, MiddleC) {
    auto s = render("O3C");
    expectNote(s, 0, 261.63, 21000, 3000);
    EXPECT_NEAR(measurePitch(s, 0, 21000).frequency, 261.63, 0.05);
}

TEST(SoundRender, NoteNumbersAndTheRest) {
    auto s = render("N1N46N84N0");
    ASSERT_EQ(s.size(), 4u * 24000u);
    expectNote(s, 0, 32.703, 21000, 3000);
    expectNote(s, 24000, 440.0, 21000, 3000);
    expectNote(s, 48000, 3951.07, 21000, 3000);
    expectNote(s, 72000, 0.0, 0, 24000);
}

TEST(SoundRender, LengthsTempoAndArticulation) {
    {
        auto s = render("L8E");
        ASSERT_EQ(s.size(), 12000u);
        expectNote(s, 0, 659.26, 10500, 1500);
    }
    {
        auto s = render("C16C");
        ASSERT_EQ(s.size(), 6000u + 24000u);
        expectNote(s, 0, 523.25, 5250, 750);
        expectNote(s, 6000, 523.25, 21000, 3000);
    }
    {
        auto s = render("T60MLG");
        ASSERT_EQ(s.size(), 48000u);
        expectNote(s, 0, 783.99, 48000, 0);
        ASSERT_EQ(runs(s).size(), 1u);
    }
    {
        auto s = render("MSD2");
        ASSERT_EQ(s.size(), 48000u);
        expectNote(s, 0, 587.33, 36000, 12000);
    }
}

TEST(SoundRender, DottedNotesAndRests) {
    auto s = render("C.C..P8P4.");
    ASSERT_EQ(s.size(), 36000u + 54000u + 12000u + 36000u);
    expectNote(s, 0, 523.25, 31500, 4500);
    expectNote(s, 36000, 523.25, 47250, 6750);
    expectNote(s, 90000, 0.0, 0, 12000 + 36000);
}

TEST(SoundRender, OctaveStepsAtTheLimits) {
    auto s = render("O6>C O0<C");
    expectNote(s, 0, 2093.0, 21000, 3000);
    expectNote(s, 24000, 32.703, 21000, 3000);
}

TEST(SoundRender, StateCarriesAcrossStrings) {
    Rendered r;
    r.play("O2L8");
    EXPECT_TRUE(r.samples.empty());
    r.play("T60");
    r.play("C");
    ASSERT_EQ(r.samples.size(), 24000u);
    expectNote(r.samples, 0, 130.81, 21000, 3000);
}

TEST(SoundRender, MalformedCommandsAreSkippedAndTheRestPlays) {
    auto s = render("O7 N85 L0 L65 T31 T256 C65 H MX P A");
    ASSERT_EQ(s.size(), 24000u);
    expectNote(s, 0, 880.0, 21000, 3000);
    auto t = render("O0C-D O6B#A");
    ASSERT_EQ(t.size(), 48000u);
    expectNote(t, 0, 36.708, 21000, 3000);
    expectNote(t, 24000, 3520.0, 21000, 3000);
}

TEST(SoundRender, BoundariesFromCumulativeTimeDoNotDrift) {
    // L64 at T255 lasts 4/64 * 60/255 s = 705.88... samples: rounding each note on its own
    // would gain 0.12 samples a note. From the running time the total is exact, across strings.
    Rendered r;
    const int notes = 10000;
    r.play("T255L64MLC");
    for (int i = 1; i < notes; ++i) r.play(i % 2 ? "D" : "C");
    const double seconds = notes * (4.0 / 64.0) * (60.0 / 255.0);
    EXPECT_EQ(r.samples.size(), samplesOf(seconds));
    EXPECT_NEAR(r.renderer.time(), seconds, 1e-6);
    EXPECT_EQ(static_cast<std::size_t>(r.renderer.samplesRendered()), r.samples.size());
    // Each note starts at the sample nearest its start time.
    auto rs = runs(r.samples);  // legato: one run, the notes are told apart by their pitch
    ASSERT_EQ(rs.size(), 1u);
    for (int i : {1, 17, 5000, notes - 1}) {
        std::size_t begin = samplesOf(i * seconds / notes);
        EXPECT_GT(r.samples[begin], 0) << "note " << i << " starts at sample " << begin;
        if (begin > 0 && r.samples[begin - 1] > 0) {
            // the previous note may end on its high half; its first sample then is the boundary
            EXPECT_LT(r.samples[begin - 2], 0);
        }
    }
}

TEST(SoundRender, ChunksAreBounded) {
    SquareRenderer r;
    std::size_t total = 0, biggest = 0;
    r.render(ToneEvent{440.0, 1.0, 1.0}, [&](std::span<const std::int16_t> s) {
        total += s.size();
        biggest = std::max(biggest, s.size());
    });
    EXPECT_EQ(total, 96000u);
    EXPECT_LE(biggest, SquareRenderer::kChunk);
}

TEST(SoundRender, NonsenseEventsRenderNothingHarmful) {
    SquareRenderer r;
    std::vector<std::int16_t> out;
    std::vector<ToneEvent> ev = {{440.0, -1.0, -1.0}, {NAN, 0.01, 0.0}, {440.0, INFINITY, 0.0}};
    r.render(ev, out);
    EXPECT_EQ(out.size(), 480u);
    for (auto v : out) EXPECT_EQ(v, 0);
}

}  // namespace
}  // namespace lume
