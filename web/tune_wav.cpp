/*
 * Turns an item's music lines into one WAV in memory: the lines become CP437 tune strings, each is
 * parsed into tone events, and the rendered samples are gathered up to a fixed length.
 */
#include "web/tune_wav.h"

#include <algorithm>
#include <vector>

#include "lib/tune_lines.h"
#include "platform/cp437.h"
#include "platform/sound/render.h"
#include "platform/sound/wav_file.h"
#include "web/page_frame.h"

namespace lume::web {

std::optional<std::string> tuneWav(const nlohmann::json& item, const std::string& octaveOption) {
    std::vector<Str> lines;
    for (const std::string& l : jsonTexts(item, "text")) lines.push_back(utf8ToCp437(l));
    const std::vector<Str> strings = tuneStrings(lines, utf8ToCp437(octaveOption));
    if (strings.empty()) return std::nullopt;

    // One state and one renderer for the whole tune, as the sound service keeps them from one
    // string to the next.
    MusicState state;
    SquareRenderer renderer;
    // Counted in samples, not seconds: a rate of 44100 would give 300 * 44100 = 13,230,000.
    const std::size_t cap = static_cast<std::size_t>(kMaxTuneSeconds) * static_cast<std::size_t>(renderer.sampleRate());
    std::vector<std::int16_t> samples;
    const SquareRenderer::Emit keep = [&](std::span<const std::int16_t> s) {
        // Only what still fits is taken, so samples never outgrows cap and the unsigned
        // subtraction cannot wrap; with 100 places left, a block of 512 adds 100.
        samples.insert(samples.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(std::min(s.size(), cap - samples.size())));
    };
    for (const Str& s : strings) {
        for (const ToneEvent& e : parseMusic(s, state).events) {
            if (samples.size() >= cap) break;
            renderer.render(e, keep);
        }
    }
    return wavFile(samples);
}

}  // namespace lume::web
