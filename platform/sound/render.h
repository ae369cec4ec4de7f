// Renderer: tone events to 16-bit mono square-wave samples at a fixed sample rate.
//
// Sample boundaries come from the running time, not from each event's own length: an event
// from t0 to t1 seconds covers samples round(t0 * rate) up to round(t1 * rate), so rounding
// never accumulates and a long tune stays in time. The running time is kept across calls
// (across music strings).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/sound/music.h"

namespace lume {

inline constexpr int kSampleRate = 48000;         // every sink runs at this rate, mono, 16 bit
inline constexpr std::int16_t kAmplitude = 8000;  // square-wave level (about -12 dB)

class SquareRenderer {
public:
    // Receives the samples in chunks of at most kChunk samples.
    using Emit = std::function<void(std::span<const std::int16_t>)>;
    static constexpr std::size_t kChunk = 4096;

    explicit SquareRenderer(int sampleRate = kSampleRate, std::int16_t amplitude = kAmplitude);

    void render(const ToneEvent& e, const Emit& emit);
    // Convenience: appends the samples of every event to `out`.
    void render(std::span<const ToneEvent> events, std::vector<std::int16_t>& out);

    int sampleRate() const { return rate_; }
    double time() const { return time_; }                   // seconds rendered so far
    std::int64_t samplesRendered() const { return done_; }  // samples emitted so far

private:
    std::int64_t boundary(double t) const;

    int rate_;
    std::int16_t amplitude_;
    double time_ = 0.0;
    std::int64_t done_ = 0;
    std::vector<std::int16_t> buf_;
};

}  // namespace lume
