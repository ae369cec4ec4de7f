// The sound service: foreground and background play, state between strings, the setting
// text, and the device through SDL (dummy driver, and a driver that does not exist).
#include "platform/sound/sound_service.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/sound/sound_test_util.h"

namespace lume {
namespace {

using soundtest::EnvGuard;
using soundtest::measurePitch;

MemorySink& memoryOf(SoundService& svc) {
    EXPECT_EQ(svc.sink().kind(), "memory");
    return static_cast<MemorySink&>(svc.sink());
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(SoundService, ForegroundPlayDrainsBackgroundDoesNot) {
    auto svc = makeSoundService("memory");
    MemorySink& m = memoryOf(*svc);
    svc->play("A");
    EXPECT_EQ(m.samples.size(), 24000u);
    EXPECT_EQ(m.drains, 1);
    svc->play("MB C");
    EXPECT_EQ(m.samples.size(), 48000u);
    EXPECT_EQ(m.drains, 1);
    EXPECT_TRUE(svc->state().background);
    svc->play("D");  // still background: the mode carries over
    EXPECT_EQ(m.drains, 1);
    svc->play("MF E");
    EXPECT_EQ(m.drains, 2);
    EXPECT_EQ(m.samples.size(), 96000u);
    svc->wait();
    EXPECT_EQ(m.drains, 3);
}

TEST(SoundService, StateCarriesFromOneStringToTheNext) {
    auto svc = makeSoundService("memory");
    MemorySink& m = memoryOf(*svc);
    svc->play("T60");
    svc->play("O3");
    svc->play("L2");
    svc->play("MS");
    EXPECT_TRUE(m.samples.empty());
    svc->play("A");
    ASSERT_EQ(m.samples.size(), 96000u);         // half note at T60: 2 s
    auto p = measurePitch(m.samples, 0, 72000);  // staccato: 3/4 sounds
    EXPECT_NEAR(p.frequency, 440.0, 0.1);
    EXPECT_NE(m.samples[71999], 0);
    EXPECT_EQ(m.samples[72000], 0);
    EXPECT_EQ(svc->state().tempo, 60);
    EXPECT_EQ(svc->state().octave, 3);
    EXPECT_EQ(svc->state().length, 2);
    EXPECT_EQ(svc->state().articulation, Articulation::Staccato);
}

TEST(SoundService, RunningTimeIsKeptAcrossStrings) {
    auto svc = makeSoundService("memory");
    MemorySink& m = memoryOf(*svc);
    for (int i = 0; i < 300; ++i) svc->play("T255 L64 C");
    const double seconds = 300 * (4.0 / 64.0) * (60.0 / 255.0);
    EXPECT_EQ(m.samples.size(), soundtest::samplesOf(seconds));
    EXPECT_NEAR(svc->renderer().time(), seconds, 1e-9);
}

TEST(SoundService, MalformedCommandsAreSkippedAndCounted) {
    auto svc = makeSoundService("memory");
    MemorySink& m = memoryOf(*svc);
    svc->play("O7 N85 L0 L65 T31 T256 C65 H MX P A");
    EXPECT_EQ(m.samples.size(), 24000u);
    EXPECT_EQ(svc->skippedCommands(), 10);
    EXPECT_NEAR(measurePitch(m.samples, 0, 21000).frequency, 880.0, 0.1);
}

TEST(SoundService, SettingTexts) {
    EXPECT_EQ(makeSoundService("null")->sink().kind(), "null");
    EXPECT_EQ(makeSoundService(" Memory ")->sink().kind(), "memory");
    EXPECT_EQ(makeSoundService("NULL")->sink().kind(), "null");
    auto noNotice = makeSoundService("memory");
    EXPECT_FALSE(noNotice->takeNotice());
    EXPECT_FALSE(noNotice->soundDevicePresent());
}

TEST(SoundService, ANullSinkWhenGivenNone) {
    SoundService svc(nullptr);
    EXPECT_EQ(svc.sink().kind(), "null");
    svc.play("T255L64C");
}

// ---- the device, through SDL -------------------------------------------------------------

TEST(SoundDevice, DummyDriverPlaysInRealTime) {
    EnvGuard driver("SDL_AUDIODRIVER", "dummy");
    auto svc = makeSoundService("device");
    ASSERT_EQ(svc->sink().kind(), "device") << svc->takeNotice().value_or("");
    EXPECT_EQ(svc->sink().describe(), "device (dummy)");
    EXPECT_EQ(currentAudioDriver(), "dummy");
    EXPECT_FALSE(svc->takeNotice());          // asked for explicitly: no notice
    EXPECT_FALSE(svc->soundDevicePresent());  // the dummy driver cannot be heard

    auto t0 = std::chrono::steady_clock::now();
    svc->play("T120 L8 CD");  // 0.5 s
    double fg = secondsSince(t0);
    // The device takes its last buffers ahead of playing them, so play() may return a few tens
    // of milliseconds early; it never returns at once, and never hangs.
    EXPECT_GE(fg, 0.35);
    EXPECT_LT(fg, 5.0);

    t0 = std::chrono::steady_clock::now();
    svc->play("MB L4 CD");  // 1 s, in the background
    EXPECT_LT(secondsSince(t0), 0.3);
    EXPECT_GT(svc->sink().queuedSeconds(), 0.5);
    svc->wait();
    EXPECT_GE(secondsSince(t0), 0.8);
    EXPECT_LT(svc->sink().queuedSeconds(), 0.05);

    svc->play("L1 CDEF");  // 8 s in the background, cut off
    svc->stop();
    EXPECT_EQ(svc->sink().queuedSeconds(), 0.0);
    svc->play("MF");
}

TEST(SoundDevice, AutoWithTheDummyDriverUsesItAndGivesTheNoticeOnce) {
    EnvGuard driver("SDL_AUDIODRIVER", "dummy");
    auto svc = makeSoundService("auto");
    EXPECT_EQ(svc->sink().kind(), "device");
    EXPECT_FALSE(svc->soundDevicePresent());
    auto notice = svc->takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("No sound device"), std::string::npos);
    EXPECT_LE(notice->size(), 79u);
    EXPECT_FALSE(svc->takeNotice());
    svc->play("T255 L64 C");
}

TEST(SoundDevice, NoDeviceGivesTheNullSinkANoticeAndTheProgramGoesOn) {
    EnvGuard driver("SDL_AUDIODRIVER", "no-such-driver");
    for (const char* setting : {"auto", "", "device"}) {
        auto svc = makeSoundService(setting);
        EXPECT_EQ(svc->sink().kind(), "null") << setting;
        EXPECT_FALSE(svc->soundDevicePresent());
        auto notice = svc->takeNotice();
        ASSERT_TRUE(notice) << setting;
        EXPECT_NE(notice->find("No sound device"), std::string::npos) << *notice;
        EXPECT_LE(notice->size(), 79u);
        EXPECT_FALSE(svc->takeNotice());
        auto t0 = std::chrono::steady_clock::now();
        svc->play("T240 L16 CD");  // the null sink keeps time: 0.125 s
        EXPECT_GE(secondsSince(t0), 0.12);
        EXPECT_LT(secondsSince(t0), 5.0);
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SoundDevice, AnUnknownSettingIsTakenAsAutoWithANotice) {
    EnvGuard driver("SDL_AUDIODRIVER", "dummy");
    auto svc = makeSoundService("speaker");
    EXPECT_EQ(svc->sink().kind(), "device");
    auto notice = svc->takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("\"speaker\""), std::string::npos) << *notice;
}

TEST(SoundDevice, OpeningAndClosingAgainAndAgain) {
    EnvGuard driver("SDL_AUDIODRIVER", "dummy");
    for (int i = 0; i < 5; ++i) {
        auto svc = makeSoundService("device");
        ASSERT_EQ(svc->sink().kind(), "device");
        svc->play("MB T255 L64 C");
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    // A second service while the first holds the device: the dummy driver has one device only,
    // so the second falls back to the null sink with a notice; the first plays on.
    auto a = makeSoundService("device");
    auto b = makeSoundService("device");
    EXPECT_EQ(a->sink().kind(), "device");
    if (b->sink().kind() != "device") {
        EXPECT_EQ(b->sink().kind(), "null");
        auto notice = b->takeNotice();
        ASSERT_TRUE(notice);
        EXPECT_NE(notice->find("No sound device"), std::string::npos) << *notice;
    }
    b.reset();
    a->play("T255 L64 C");
    a.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

TEST(SoundDevice, SdlLeavesSignalHandlersAlone) {
    EnvGuard driver("SDL_AUDIODRIVER", "dummy");
    struct sigaction before {
    }, after{};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &before), 0);
    auto svc = makeSoundService("device");
    ASSERT_EQ(svc->sink().kind(), "device");
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ASSERT_EQ(sigaction(SIGINT, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// Runs `f` with stderr going to a file; returns what was written to it.
template <class F>
std::string captureStderr(F f) {
    const std::string path =
        std::filesystem::temp_directory_path() / ("lume_stderr_" + std::to_string(::getpid()));
    std::fflush(stderr);
    int saved = ::dup(2);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return text;
}

TEST(SoundDevice, NothingFromSdlOrItsBackEndsReachesTheTerminal) {
    // ALSA without a sound card prints its complaints straight to stderr; SDL logs on its own.
    std::string out = captureStderr([] {
        for (const char* driver : {"alsa", "dummy", "no-such-driver"}) {
            EnvGuard env("SDL_AUDIODRIVER", driver);
            auto svc = makeSoundService("auto");
            if (!svc->soundDevicePresent()) svc->play("T255 L64 C");  // no beeps on a desk with speakers
            SDL_Log("this must not show");
            SDL_LogError(SDL_LOG_CATEGORY_AUDIO, "nor this");
        }
    });
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace lume
