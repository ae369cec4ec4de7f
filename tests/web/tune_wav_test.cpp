/*
 * Checks that the WAV made for an item holds the same samples the sound service produces when it
 * plays the tune. tuneWav gets the item's JSON and an octave, played renders the expected strings
 * into memory, and expectWav compares the header fields and then the samples one by one. Items
 * without a music line must give nothing, and a very long tune must stop at kMaxTuneSeconds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/render.h"
#include "platform/sound/sink.h"
#include "platform/sound/sound_service.h"
#include "web/tune_wav.h"

namespace lume::web {
namespace {

// Goes from the highest byte down, since WAV numbers are little-endian: the bytes 2C 01 give
// 0x012C, which is 300.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

// The samples the sound service gives for the strings, played one after another as the tune
// player hands them over.
std::vector<std::int16_t> played(const std::vector<std::string>& strings) {
    auto svc = makeSoundService("memory");
    for (const std::string& s : strings) svc->play(s);
    // The cast holds because the service was made with "memory". The samples are copied out before
    // svc is destroyed.
    return static_cast<MemorySink&>(svc->sink()).samples;
}

void expectWav(const std::string& wav, const std::vector<std::int16_t>& samples) {
    // ASSERT, because the reads below rely on this length. The RIFF size leaves out its own first
    // 8 bytes: 100 samples make 244 bytes, a RIFF size of 236 and a data size of 200.
    ASSERT_EQ(wav.size(), 44u + 2u * samples.size());
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(le(wav, 4, 4), wav.size() - 8);
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(wav, 16, 4), 16u);
    EXPECT_EQ(le(wav, 20, 2), 1u);  // PCM
    EXPECT_EQ(le(wav, 22, 2), 1u);  // mono
    EXPECT_EQ(le(wav, 24, 4), static_cast<std::uint32_t>(kSampleRate));
    EXPECT_EQ(le(wav, 28, 4), 2u * kSampleRate);
    EXPECT_EQ(le(wav, 32, 2), 2u);
    EXPECT_EQ(le(wav, 34, 2), 16u);
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(le(wav, 40, 4), 2u * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(static_cast<std::int16_t>(le(wav, 44 + 2 * i, 2)), samples[i]) << "sample " << i;
}

TEST(TuneWav, TheSamplesThePlayerPlaysForTheItemsMusicLines) {
    // An empty octave leaves the tune's own, while "4" turns its O2 into O4.
    const struct {
        const char* name;
        nlohmann::json text;
        std::string octave;
        std::vector<std::string> strings;  // what the tune player plays on one pass
    } cases[] = {
        {"marker ~", {"~T90 ML O3 G4. A8", "~>D2 D4", "Silent night, holy night,"}, "",
         {"T90 ML O3ML", "G4.", "A8", ">D2", "D4"}},
        {"the marker as lumen shows it", {"\xE2\x99\xABT150 MS O2 CDE", "Words"}, "", {"T150 MS O2MS", "CDE"}},
        {"the group's octave", {"~T150 MS O2 CDE", "Words"}, "4", {"T150 MS O4MS", "CDE"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> wav = tuneWav({{"id", "1.2"}, {"text", c.text}}, c.octave);
        ASSERT_TRUE(wav);
        const std::vector<std::int16_t> samples = played(c.strings);
        ASSERT_FALSE(samples.empty());
        expectWav(*wav, samples);
    }
}

TEST(TuneWav, NoneWithoutAMusicLine) {
    EXPECT_FALSE(tuneWav({{"id", "1.2"}, {"text", {"Only words", "and more words"}}}, ""));
    EXPECT_FALSE(tuneWav({{"id", "1.2"}, {"text", nlohmann::json::array()}}, ""));
    // An item with no text key at all counts as having no tune.
    EXPECT_FALSE(tuneWav({{"id", "1.2"}}, ""));
}

TEST(TuneWav, AnEndlessTuneIsCutAtTheLongestHandedOut) {
    // Whole notes with four dots at the slowest tempo last 38 s each: 19 lines of them, hours.
    nlohmann::json text = nlohmann::json::array({"~T32 MN O3 L1 C.... C.... C.... C.... C...."});
    for (int i = 1; i < 19; ++i) text.push_back("~C.... C.... C.... C.... C.... C.... C.... C....");
    const std::optional<std::string> wav = tuneWav({{"id", "1.2"}, {"text", text}}, "");
    ASSERT_TRUE(wav);
    // The cut is exact to the sample, and the header gives the size of the shortened data.
    const std::size_t samples = static_cast<std::size_t>(kMaxTuneSeconds) * kSampleRate;
    ASSERT_EQ(wav->size(), 44u + 2u * samples);
    EXPECT_EQ(le(*wav, 40, 4), 2u * samples);
}

}  // namespace
}  // namespace lume::web
