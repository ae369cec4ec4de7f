#include "platform/sound/render.h"

#include <algorithm>
#include <cmath>

namespace lume {

SquareRenderer::SquareRenderer(int sampleRate, std::int16_t amplitude)
    : rate_(sampleRate > 0 ? sampleRate : kSampleRate), amplitude_(amplitude) {
    buf_.reserve(kChunk);
}

std::int64_t SquareRenderer::boundary(double t) const {
    return static_cast<std::int64_t>(std::llround(t * rate_));
}

void SquareRenderer::render(const ToneEvent& e, const Emit& emit) {
    double sounding = std::isfinite(e.sounding) ? std::max(0.0, e.sounding) : 0.0;
    double silent = std::isfinite(e.silent) ? std::max(0.0, e.silent) : 0.0;
    double freq = std::isfinite(e.frequency) ? e.frequency : 0.0;

    const std::int64_t soundEnd = boundary(time_ + sounding);
    time_ += sounding;
    const std::int64_t silentEnd = boundary(time_ + silent);
    time_ += silent;

    // The wave starts each note at phase 0 (high half first); the phase is taken from the
    // sample's index within the note, so it does not drift over a long note.
    const double step = (freq > 0.0) ? freq / rate_ : 0.0;
    std::int64_t k = 0;  // sample index within the note
    auto flush = [&] {
        if (!buf_.empty()) emit(std::span<const std::int16_t>(buf_.data(), buf_.size()));
        buf_.clear();
    };
    const std::int16_t hi = amplitude_, lo = static_cast<std::int16_t>(-amplitude_);
    for (; done_ < soundEnd; ++done_, ++k) {
        std::int16_t v = 0;
        if (step > 0.0) {
            double ph = static_cast<double>(k) * step;
            v = (ph - std::floor(ph) < 0.5) ? hi : lo;
        }
        buf_.push_back(v);
        if (buf_.size() == kChunk) flush();
    }
    for (; done_ < silentEnd; ++done_) {
        buf_.push_back(0);
        if (buf_.size() == kChunk) flush();
    }
    flush();
}

void SquareRenderer::render(std::span<const ToneEvent> events, std::vector<std::int16_t>& out) {
    Emit emit = [&out](std::span<const std::int16_t> s) { out.insert(out.end(), s.begin(), s.end()); };
    for (const ToneEvent& e : events) render(e, emit);
}

}  // namespace lume
