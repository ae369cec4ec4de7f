// RIFF/WAVE, 16-bit mono PCM at kSampleRate: the one writer of the format, for the WAV sink
// that a sound setting names and for a tune handed out whole (the server's tune of an item).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lume {

inline constexpr std::size_t kWavHeaderBytes = 44;
// Largest data chunk that keeps the RIFF size within 32 bits.
inline constexpr std::uint32_t kMaxWavData = 0xFFFFFFFFu - 36u - 1u;

// The header of a file whose data chunk holds `dataBytes` bytes.
std::array<unsigned char, kWavHeaderBytes> wavHeader(std::uint32_t dataBytes);

// Appends the samples as the data chunk holds them (little-endian).
void appendWavSamples(std::string& out, std::span<const std::int16_t> samples);

// A whole file: header and samples (those beyond the largest data chunk left out).
std::string wavFile(std::span<const std::int16_t> samples);

}  // namespace lume
