// The device sink: SDL2's audio subsystem alone (no video, no SDL event loop of ours). SDL and
// the fifty libraries it brings (sound servers, X11, Wayland) are loaded when a device is first
// opened, not when a program starts: starting them costs each program about ten milliseconds,
// and most runs (lumen, the check, a silent setting) never play a note.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/sound/render.h"
#include "platform/sound/sink.h"

namespace lume {
namespace {

// The SDL functions the sink calls, from the library loaded on first use.
struct Sdl {
    decltype(&::SDL_LogSetOutputFunction) LogSetOutputFunction = nullptr;
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_ClearQueuedAudio) ClearQueuedAudio = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_QueueAudio) QueueAudio = nullptr;
    decltype(&::SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
    decltype(&::SDL_GetAudioDeviceStatus) GetAudioDeviceStatus = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&::SDL_WasInit) WasInit = nullptr;
    std::string problem;  // why SDL could not be loaded ("" when it was)
};

// SDL, loaded once (nullptr and why when it cannot be); with `loadIt` false only when some part
// of the program loaded it already.
const Sdl* sdl(bool loadIt, std::string* why = nullptr) {
    static std::mutex m;
    static Sdl s;
    static bool tried = false;
    std::lock_guard<std::mutex> lock(m);
    auto result = [&]() -> const Sdl* {
        if (why) *why = s.problem;
        return s.problem.empty() ? &s : nullptr;
    };
    if (tried) return result();
    void* lib = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL | (loadIt ? 0 : RTLD_NOLOAD));
    if (!lib && !loadIt) return nullptr;
    tried = true;
    if (!lib) {
        const char* dl = ::dlerror();
        s.problem = std::string("SDL2 cannot be loaded: ") + (dl ? dl : "libSDL2-2.0.so.0 not found");
        return result();
    }
    auto find = [&](auto& fn, const char* name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
        if (!fn && s.problem.empty()) s.problem = std::string("SDL2 has no ") + name;
    };
    find(s.LogSetOutputFunction, "SDL_LogSetOutputFunction");
    find(s.SetHint, "SDL_SetHint");
    find(s.ClearQueuedAudio, "SDL_ClearQueuedAudio");
    find(s.CloseAudioDevice, "SDL_CloseAudioDevice");
    find(s.QuitSubSystem, "SDL_QuitSubSystem");
    find(s.QueueAudio, "SDL_QueueAudio");
    find(s.GetQueuedAudioSize, "SDL_GetQueuedAudioSize");
    find(s.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
    find(s.InitSubSystem, "SDL_InitSubSystem");
    find(s.GetError, "SDL_GetError");
    find(s.OpenAudioDevice, "SDL_OpenAudioDevice");
    find(s.GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver");
    find(s.PauseAudioDevice, "SDL_PauseAudioDevice");
    find(s.WasInit, "SDL_WasInit");
    return result();
}

void discardLog(void*, int, SDL_LogPriority, const char*) {}

// Settings SDL must have before the audio subsystem starts: no log output, and no signal
// handlers (SDL would otherwise turn SIGINT and SIGTERM into SDL_QUIT events that nobody reads,
// so the program could no longer be stopped and its terminal clean-up would not run).
void prepareSdl(const Sdl& sdl) {
    sdl.LogSetOutputFunction(discardLog, nullptr);
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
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
    DeviceSink(const Sdl& sdl, SDL_AudioDeviceID dev, std::string driver) : sdl_(&sdl), dev_(dev), driver_(std::move(driver)) {}
    ~DeviceSink() override {
        QuietStderr quiet;
        sdl_->ClearQueuedAudio(dev_);
        sdl_->CloseAudioDevice(dev_);
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    }
    DeviceSink(const DeviceSink&) = delete;
    DeviceSink& operator=(const DeviceSink&) = delete;

    std::string_view kind() const override { return "device"; }

    void write(std::span<const std::int16_t> s) override {
        if (s.empty() || lost_) return;
        if (sdl_->QueueAudio(dev_, s.data(), static_cast<Uint32>(s.size_bytes())) != 0) lost_ = true;
    }

    double queuedSeconds() override { return sdl_->GetQueuedAudioSize(dev_) / kBytesPerSecond; }

    // Polls the queue. Never a hang: a device that stops playing or stops taking samples ends
    // the wait, and what it still holds is discarded.
    void waitQueuedBelow(double seconds) override {
        const auto target = static_cast<Uint32>(std::max(0.0, seconds) * kBytesPerSecond);
        Uint32 last = sdl_->GetQueuedAudioSize(dev_);
        double progress = nowSeconds();
        while (true) {
            Uint32 q = sdl_->GetQueuedAudioSize(dev_);
            if (q <= target) return;
            if (lost_ || sdl_->GetAudioDeviceStatus(dev_) != SDL_AUDIO_PLAYING) break;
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
        sdl_->ClearQueuedAudio(dev_);
    }

    void stop() override { sdl_->ClearQueuedAudio(dev_); }

    bool audible() const override { return driver_ != "dummy" && driver_ != "disk"; }
    std::string describe() const override { return "device (" + driver_ + ")"; }

private:
    const Sdl* sdl_;
    SDL_AudioDeviceID dev_;
    std::string driver_;
    bool lost_ = false;
};

}  // namespace

std::unique_ptr<SoundSink> openDeviceSink(std::string& error) {
    const Sdl* api = sdl(true, &error);
    if (!api) return nullptr;
    prepareSdl(*api);
    QuietStderr quiet;
    if (api->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = api->GetError();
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
    SDL_AudioDeviceID dev = api->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev == 0) {
        error = api->GetError();
        if (error.empty()) error = "no sound device";
        api->QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    const char* driver = api->GetCurrentAudioDriver();
    api->PauseAudioDevice(dev, 0);
    return std::make_unique<DeviceSink>(*api, dev, driver ? driver : "");
}

std::string currentAudioDriver() {
    const Sdl* api = sdl(false);
    if (!api || !api->WasInit(SDL_INIT_AUDIO)) return {};
    const char* d = api->GetCurrentAudioDriver();
    return d ? d : "";
}

}  // namespace lume
