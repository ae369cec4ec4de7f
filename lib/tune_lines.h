// The tune of an item, checked as the tune player will read it, for every program that writes
// items (the builder, the add program, the writing layer):
// - music lines begin with the marker "~" (or character 14) and stand right after the title,
//   before the first text line, because the record display gathers the tune while it loads
//   the first page and the editors step over music lines only there;
// - at most kMaxTuneLines of them, as many as the record display holds;
// - the first begins with the tune header (T and the tempo, MN, ML or MS, O and the octave, in
//   capitals, in any order), from which the player takes the tune's settings;
// - every group of commands between blanks, which the player hands to the sound service one
//   at a time, is one the notation (platform/sound/music.h) plays without skipping a command.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume {

inline constexpr int kMaxTuneLines = 19;

bool isTuneLine(const Str& line);

struct TuneProblem {
    std::string reason;    // empty: the tune plays
    std::size_t line = 0;  // the faulty line's index in the lines given
    bool ok() const { return reason.empty(); }
};

// `lines`: an item's text lines in their order, music lines with their marker. The reason is a
// phrase in lower case ("the tempo of the tune header is 32 to 255").
TuneProblem tuneProblem(const std::vector<Str>& lines);

}  // namespace lume
