// The device sink: SDL2's audio subsystem alone (no video, no SDL event loop of ours).
#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sound/render.h"
#include "platform/sound/sink.h"

namespace lume {
namespace {

void discardLog(void*, int, SDL_LogPriority, const char*) {}

// Settings SDL must have before the audio subsystem starts: no log output, and no signal
// handlers (SDL would otherwise turn SIGINT and SIGTERM into SDL_QUIT events that nobody reads,
// so the program could no longer be stopped and its terminal clean-up would not run).
void prepareSdl() {
    SDL_LogSetOutputFunction(discardLog, nullptr);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

// Back ends such as ALSA print to stderr by themselves while a device is probed or closed; that
// text would land on the user's screen. Stderr points at /dev/null while this object lives.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        int nul = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nul < 0) return;
        saved_ = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
        if (saved_ >= 0 && ::dup2(nul, 2) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
        ::close(nul);
    }
    ~QuietStderr() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

constexpr double kBytesPerSecond = kSampleRate * 2.0;
// A queue that does not shrink for this long means the device has stopped taking samples.
constexpr double kStallSeconds = 1.0;

double nowSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class DeviceSink final : public SoundSink {
public:
    DeviceSink(SDL_AudioDeviceID dev, std::string driver) : dev_(dev), driver_(std::move(driver)) {}
    ~DeviceSink() override {
        QuietStderr quiet;
        SDL_ClearQueuedAudio(dev_);
        SDL_CloseAudioDevice(dev_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    DeviceSink(const DeviceSink&) = delete;
    DeviceSink& operator=(const DeviceSink&) = delete;

    std::string_view kind() const override { return "device"; }

    void write(std::span<const std::int16_t> s) override {
        if (s.empty() || lost_) return;
        if (SDL_QueueAudio(dev_, s.data(), static_cast<Uint32>(s.size_bytes())) != 0) lost_ = true;
    }

    double queuedSeconds() override { return SDL_GetQueuedAudioSize(dev_) / kBytesPerSecond; }

    // Polls the queue. Never a hang: a device that stops playing or stops taking samples ends
    // the wait, and what it still holds is discarded.
    void waitQueuedBelow(double seconds) override {
        const auto target = static_cast<Uint32>(std::max(0.0, seconds) * kBytesPerSecond);
        Uint32 last = SDL_GetQueuedAudioSize(dev_);
        double progress = nowSeconds();
        while (true) {
            Uint32 q = SDL_GetQueuedAudioSize(dev_);
            if (q <= target) return;
            if (lost_ || SDL_GetAudioDeviceStatus(dev_) != SDL_AUDIO_PLAYING) break;
            double now = nowSeconds();
            if (q < last) {
                last = q;
                progress = now;
            } else if (now - progress > kStallSeconds) {
                break;
            }
            double wait = std::clamp((q - target) / kBytesPerSecond, 0.001, 0.02);
            std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
        SDL_ClearQueuedAudio(dev_);
    }

    void stop() override { SDL_ClearQueuedAudio(dev_); }

    bool audible() const override { return driver_ != "dummy" && driver_ != "disk"; }
    std::string describe() const override { return "device (" + driver_ + ")"; }

private:
    SDL_AudioDeviceID dev_;
    std::string driver_;
    bool lost_ = false;
};

}  // namespace

std::unique_ptr<SoundSink> openDeviceSink(std::string& error) {
    prepareSdl();
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        if (error.empty()) error = "the audio subsystem cannot start";
        return nullptr;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;  // about 11 ms per device buffer
    SDL_AudioSpec have{};
    // No allowed changes: SDL converts to whatever the hardware wants.
    SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        error = SDL_GetError();
        if (error.empty()) error = "no sound device";
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    SDL_PauseAudioDevice(dev, 0);
    return std::make_unique<DeviceSink>(dev, driver ? driver : "");
}

std::string currentAudioDriver() {
    if (!SDL_WasInit(SDL_INIT_AUDIO)) return {};
    const char* d = SDL_GetCurrentAudioDriver();
    return d ? d : "";
}

}  // namespace lume
