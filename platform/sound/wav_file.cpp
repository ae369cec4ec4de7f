/*
 * Builds RIFF/WAVE bytes in memory and does no file I/O itself. wavHeader() fills the fixed-size
 * header and appendWavSamples() encodes the samples. wavFile() joins the two, sizing the header
 * from the number of samples it is about to append.
 */
#include "platform/sound/wav_file.h"

#include <algorithm>

#include "platform/sound/render.h"

namespace lume {
namespace {

// Low byte first: 48000 is 0xBB80, so four bytes come out as 80 BB 00 00.
void putLE(std::array<unsigned char, kWavHeaderBytes>& h, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

std::array<unsigned char, kWavHeaderBytes> wavHeader(std::uint32_t dataBytes) {
    std::array<unsigned char, kWavHeaderBytes> h{};
    auto tag = [&h](std::size_t at, const char* t) {
        for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(t[i]);
    };
    tag(0, "RIFF");
    // The RIFF size leaves out the first 8 bytes, hence 44 - 8 = 36; dataBytes must stay within
    // kMaxWavData to keep the 32-bit sum from wrapping.
    putLE(h, 4, 36u + dataBytes, 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    putLE(h, 16, 16, 4);                // fmt chunk size
    putLE(h, 20, 1, 2);                 // PCM
    putLE(h, 22, 1, 2);                 // mono
    putLE(h, 24, kSampleRate, 4);       // sample rate
    putLE(h, 28, kSampleRate * 2u, 4);  // byte rate
    putLE(h, 32, 2, 2);                 // block align
    putLE(h, 34, 16, 2);                // bits per sample
    tag(36, "data");
    putLE(h, 40, dataBytes, 4);
    return h;
}

void appendWavSamples(std::string& out, std::span<const std::int16_t> samples) {
    const std::size_t at = out.size();
    out.resize(at + 2 * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The unsigned type keeps the bit pattern and makes the shift bring in zeros: -2 becomes
        // 0xFFFE, stored as FE FF.
        const auto v = static_cast<std::uint16_t>(samples[i]);
        out[at + 2 * i] = static_cast<char>(v & 0xFF);
        out[at + 2 * i + 1] = static_cast<char>(v >> 8);
    }
}

std::string wavFile(std::span<const std::int16_t> samples) {
    const std::size_t n = std::min<std::size_t>(samples.size(), kMaxWavData / 2);
    const auto h = wavHeader(static_cast<std::uint32_t>(2 * n));
    std::string out(h.begin(), h.end());
    out.reserve(kWavHeaderBytes + 2 * n);
    appendWavSamples(out, samples.first(n));
    return out;
}

}  // namespace lume
