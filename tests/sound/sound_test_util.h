// Helpers for the sound tests: measure what was rendered.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sound/render.h"

namespace lume::soundtest {

// A run of samples that are all non-zero (sounding) or all zero (silent).
struct Run {
    bool sounding;
    std::size_t begin;
    std::size_t length;
};

inline std::vector<Run> runs(std::span<const std::int16_t> s) {
    std::vector<Run> out;
    for (std::size_t i = 0; i < s.size();) {
        bool on = s[i] != 0;
        std::size_t j = i;
        while (j < s.size() && (s[j] != 0) == on) ++j;
        out.push_back({on, i, j - i});
        i = j;
    }
    return out;
}

struct Pitch {
    std::size_t signChanges = 0;
    double frequency = 0.0;  // from the first to the last sign change
};

// Pitch of a square wave over samples [begin, begin + length): every sign change over the
// whole note is counted, and the frequency is taken from the distance between the first and
// the last, (changes - 1) half periods apart.
inline Pitch measurePitch(std::span<const std::int16_t> s, std::size_t begin, std::size_t length,
                          int rate = kSampleRate) {
    Pitch p;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t i = begin + 1; i < begin + length && i < s.size(); ++i) {
        if ((s[i] > 0) != (s[i - 1] > 0)) {
            ++p.signChanges;
            if (!first) first = i;
            last = i;
        }
    }
    if (p.signChanges >= 2) {
        double seconds = static_cast<double>(last - *first) / rate;
        p.frequency = static_cast<double>(p.signChanges - 1) / (2.0 * seconds);
    }
    return p;
}

// Samples of `seconds` at the sample rate, as the renderer rounds a note starting at time 0.
inline std::size_t samplesOf(double seconds) {
    return static_cast<std::size_t>(std::llround(seconds * kSampleRate));
}

// Sets an environment variable for the lifetime of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvGuard() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace lume::soundtest
