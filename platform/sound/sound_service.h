// The sound service the rest of the system calls: music strings played on a sink.
//
//   auto svc = lume::makeSoundService(settingText);   // "auto", "device", "null", "wav:PATH", "memory"
//   if (auto n = svc->takeNotice()) showOnRow24(*n);
//   svc->play("T150 ML O3 CDE");                       // foreground: returns when played
//
// One music string at a time, from one thread. Tempo, octave, default length, articulation and
// foreground/background carry over from one string to the next. A string played in the
// foreground (the state after the string is MF, the default) is queued and play() returns when
// the sink has played it; in the background (MB) it is queued and play() returns at once.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sound/music.h"
#include "platform/sound/render.h"
#include "platform/sound/sink.h"

namespace lume {

class SoundService {
public:
    explicit SoundService(std::unique_ptr<SoundSink> sink, std::string notice = {});
    // Cuts off background sound still queued (call wait() first to let it finish).
    ~SoundService();
    SoundService(const SoundService&) = delete;
    SoundService& operator=(const SoundService&) = delete;

    // Plays one music string. Never throws, never ends the program; bad commands are skipped.
    void play(std::string_view music);
    // Waits until everything queued (background strings too) has been played.
    void wait();
    // Discards what is queued and not yet played.
    void stop();

    // True when the sound reaches a real device the user can hear. When false, a caller that
    // wants to warn the user should use the terminal bell instead of a tune.
    bool soundDevicePresent() const { return sink_->audible(); }
    // The notice about the sound set-up (e.g. no device found), once: later calls return nothing.
    std::optional<std::string> takeNotice();

    MusicState& state() { return state_; }
    const MusicState& state() const { return state_; }
    SoundSink& sink() { return *sink_; }
    const SquareRenderer& renderer() const { return renderer_; }
    // Commands skipped as malformed since the service started (for traces and tests).
    long skippedCommands() const { return skipped_; }

private:
    std::unique_ptr<SoundSink> sink_;
    std::string notice_;
    MusicState state_;
    SquareRenderer renderer_;
    long skipped_ = 0;
};

// Builds the service from the sound setting's text (case and surrounding blanks ignored, except
// in the WAV path):
//   "auto" (also empty)  the sound device; when none can be opened, or it is SDL's silent dummy
//                        driver, a notice for row 24 (the device, else the null sink, is used)
//   "device"             the sound device; when it cannot be opened, the null sink and a notice
//   "null"               no sound, real time kept
//   "wav:PATH"           a WAV file at PATH; when it cannot be created, the null sink and a notice
//   "memory"             samples kept in memory (tests)
// Any other text is taken as "auto", with a notice naming the unknown setting.
std::unique_ptr<SoundService> makeSoundService(std::string_view setting);

}  // namespace lume
