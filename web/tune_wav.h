// An item's tune as a WAV file: the music strings the tune player plays on one pass, rendered
// by the player's own renderer into 16-bit mono samples, so the browser plays what the search
// program plays.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace lume::web {

// The longest tune handed out: a tune is a hymn's melody of a minute or two, but crafted lines
// could ask for hours of whole notes at the slowest tempo.
inline constexpr int kMaxTuneSeconds = 300;

// The item as the API's item answer gives it; `octaveOption` is the group's octave setting
// (a digit "1".."8" replaces the octave of the tune header, anything else leaves it). Nothing
// when the item has no music line.
std::optional<std::string> tuneWav(const nlohmann::json& item, const std::string& octaveOption);

}  // namespace lume::web
