/*
 * Chooses a sound sink from the setting text and plays music strings through it. makeSoundService
 * matches the setting, and when no file or device can be opened it falls back to a NullSink and a
 * notice. play() parses a string against the state kept between strings, then passes the tone
 * events one by one to the renderer, whose samples go straight to the sink.
 */
#include "platform/sound/sound_service.h"

#include <algorithm>
#include <cctype>

namespace lume {
namespace {

// A foreground string is fed to the sink no more than this far ahead of what is playing, so a
// long tune does not pile up in memory.
constexpr double kLeadSeconds = 1.0;
// The notice has to fit row 24 (80 columns, one left free).
constexpr std::size_t kNoticeWidth = 79;

// Cuts before stripping, so blanks left at the end by the cut go too. A notice of blanks only
// becomes empty, which takeNotice() reports as none.
std::string fitRow(std::string s) {
    if (s.size() > kNoticeWidth) s.resize(kNoticeWidth);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string trim(std::string_view s) {
    auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const char* const kNoDevice = "No sound device: tunes are silent, warnings use the terminal bell";

}  // namespace

// A null sink is replaced by a NullSink, so the other methods can use sink_ without checking it.
SoundService::SoundService(std::unique_ptr<SoundSink> sink, std::string notice)
    : sink_(sink ? std::move(sink) : std::make_unique<NullSink>()), notice_(fitRow(std::move(notice))) {}

SoundService::~SoundService() { sink_->stop(); }

void SoundService::play(std::string_view music) {
    ParsedMusic parsed = parseMusic(music, state_);
    skipped_ += parsed.skipped;
    // Read after parsing, because the string itself may switch the mode; the mode it ends in then
    // governs all its tones.
    const bool foreground = !state_.background;
    SoundSink& sink = *sink_;
    SquareRenderer::Emit emit = [&sink, foreground](std::span<const std::int16_t> s) {
        sink.write(s);
        if (foreground) sink.waitQueuedBelow(kLeadSeconds);
    };
    for (const ToneEvent& e : parsed.events) renderer_.render(e, emit);
    if (foreground) sink.drain();
}

void SoundService::wait() { sink_->drain(); }

void SoundService::stop() { sink_->stop(); }

std::optional<std::string> SoundService::takeNotice() {
    if (notice_.empty()) return std::nullopt;
    std::string n = std::move(notice_);
    // A moved-from string has no guaranteed content, so it is cleared to make later calls return
    // nothing.
    notice_.clear();
    return n;
}

std::unique_ptr<SoundService> makeSoundService(std::string_view setting) {
    std::string text = trim(setting);
    // Only key is lowered; text keeps its case for the WAV path and the notice.
    std::string key = lower(text);

    if (key == "null") return std::make_unique<SoundService>(std::make_unique<NullSink>());
    if (key == "memory") return std::make_unique<SoundService>(std::make_unique<MemorySink>());
    if (key.rfind("wav:", 0) == 0) {
        std::string path = trim(std::string_view(text).substr(4));
        // Stands when the path is empty, since WavSink::create is then not called to set a reason.
        std::string error = "no file name given";
        std::unique_ptr<WavSink> wav = path.empty() ? nullptr : WavSink::create(path, error);
        if (wav) return std::make_unique<SoundService>(std::move(wav));
        return std::make_unique<SoundService>(std::make_unique<NullSink>(),
                                              "Sound file: " + error + " - sound is off");
    }

    if (key == "device") {
        std::string error;
        if (auto dev = openDeviceSink(error)) return std::make_unique<SoundService>(std::move(dev));
        return std::make_unique<SoundService>(std::make_unique<NullSink>(),
                                              "No sound device (" + error + ")");
    }

    // "auto", and any text not understood.
    const bool unknown = !key.empty() && key != "auto";
    std::string error;
    std::unique_ptr<SoundSink> dev = openDeviceSink(error);
    // A device that opens but is not audible is still used, though it counts as not heard in the
    // notice.
    const bool heard = dev && dev->audible();
    std::string notice;
    if (unknown) {
        notice = "Sound setting \"" + text +
                 "\" unknown: " + (heard ? "using the sound device" : "no sound device found");
    } else if (!heard) {
        notice = kNoDevice;
    }
    if (!dev) return std::make_unique<SoundService>(std::make_unique<NullSink>(), notice);
    return std::make_unique<SoundService>(std::move(dev), notice);
}

}  // namespace lume
