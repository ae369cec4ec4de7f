// Sinks: where rendered samples go. All sinks take 16-bit mono samples at kSampleRate.
//
//   device  the user's sound device through SDL2's audio subsystem (openDeviceSink)
//   wav     a RIFF/WAVE file, 16-bit mono PCM; the header sizes are patched on every drain
//           and on close, so the file is valid after each foreground string
//   null    plays nothing but keeps real time: drain() waits as long as the sound would last
//   memory  keeps every sample (tests)
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lume {

class SoundSink {
public:
    virtual ~SoundSink() = default;

    // "device", "wav", "null" or "memory".
    virtual std::string_view kind() const = 0;
    // Queues samples; never blocks for long (a device queue grows as needed).
    virtual void write(std::span<const std::int16_t> samples) = 0;
    // Seconds of sound queued but not yet played (0 for sinks that do not keep time).
    virtual double queuedSeconds() { return 0.0; }
    // Waits until at most `seconds` of sound is still queued.
    virtual void waitQueuedBelow(double /*seconds*/) {}
    // Waits until everything written has been played.
    virtual void drain() { waitQueuedBelow(0.0); }
    // Discards what is queued and not yet played.
    virtual void stop() {}
    // True when the output reaches a real, audible sound device.
    virtual bool audible() const { return false; }
    // A short description for notices and traces, e.g. "device (pulseaudio)".
    virtual std::string describe() const { return std::string(kind()); }
};

// Keeps every sample written; counts drains so tests can tell foreground from background play.
class MemorySink final : public SoundSink {
public:
    std::string_view kind() const override { return "memory"; }
    void write(std::span<const std::int16_t> s) override {
        samples.insert(samples.end(), s.begin(), s.end());
    }
    void drain() override { ++drains; }
    void stop() override { ++stops; }

    std::vector<std::int16_t> samples;
    int drains = 0;
    int stops = 0;
};

// Plays nothing, but a foreground string takes as long as it would on a device: the sink keeps
// the time at which its (imaginary) queue runs dry. The clock is replaceable for tests.
class NullSink final : public SoundSink {
public:
    using Now = std::function<double()>;        // seconds on a steady clock
    using Sleep = std::function<void(double)>;  // sleeps that many seconds
    NullSink();
    NullSink(Now now, Sleep sleep);

    std::string_view kind() const override { return "null"; }
    void write(std::span<const std::int16_t> s) override;
    double queuedSeconds() override;
    void waitQueuedBelow(double seconds) override;
    void stop() override;

private:
    Now now_;
    Sleep sleep_;
    double end_ = 0.0;  // when the queue runs dry
};

// A RIFF/WAVE file. Write errors (a full disk) stop the writing; they never throw.
class WavSink final : public SoundSink {
public:
    // Creates (truncates) the file; nullptr and `error` set when it cannot be created.
    static std::unique_ptr<WavSink> create(const std::string& path, std::string& error);
    ~WavSink() override;
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    std::string_view kind() const override { return "wav"; }
    void write(std::span<const std::int16_t> s) override;
    void drain() override;
    std::string describe() const override { return "wav:" + path_; }

    // Patches the header and closes the file; later writes are ignored.
    void close();
    bool failed() const { return failed_; }
    std::uint32_t dataBytes() const { return data_; }

private:
    WavSink(std::FILE* f, std::string path) : f_(f), path_(std::move(path)) {}
    void patchHeader();

    std::FILE* f_;
    std::string path_;
    std::uint32_t data_ = 0;
    bool failed_ = false;
};

// The user's sound device through SDL2's audio subsystem (SDL_INIT_AUDIO only). Returns nullptr
// and sets `error` when the subsystem or the device cannot be opened. SDL's log output is
// silenced for the whole process, and the chatter some back ends (ALSA) print straight to
// stderr while SDL opens and closes them is sent to /dev/null.
std::unique_ptr<SoundSink> openDeviceSink(std::string& error);

// The SDL audio driver of the open device sink, e.g. "pulseaudio" or "dummy" ("" when none).
std::string currentAudioDriver();

}  // namespace lume
