// Whether the music lines of an item make a tune the player can play: the first line opens
// with the tune header (T tempo, M articulation, O octave, in capitals, in any order), and every
// group of commands (the player hands the sound service one group at a time, up to a blank) is
// one the notation knows.
#pragma once
#include <string>
#include <vector>

#include "lib/block.h"

namespace lume::lumebuild {

// The lines without their marker character. Returns "" when they play, otherwise the index of
// the faulty line in `at` and the reason.
std::string musicProblem(const std::vector<Str>& lines, std::size_t& at);

}  // namespace lume::lumebuild
