// The tune player: the music lines of the record on screen played group by group on the
// sound service, with a status line on row 25 and keys that change tempo, articulation and
// octave, repeat the tune or stop it while it plays.
#pragma once
#include <functional>

#include "lib/block.h"
#include "lib/tune_lines.h"

namespace lume::ktx250 {

struct SearchState;

// What the player keeps for the run; the tune header itself belongs to the record view.
struct TuneState {
    int tempo = 120;            // 32..255
    Str articulation = "MN";    // "MN", "ML" or "MS"
    int octave = 2;             // 0..6, as the status line shows it
    int direction = 0;          // -1, 0, +1: set by D and I
    int step = 0;               // the amount of the last tempo change
    Str octaveChange;           // ">" or "<" after + or -, else ""
    bool repeat = false;        // set by C
    // Sees every music string before it goes to the sound service (traces and tests).
    std::function<void(const Str&)> observer;
};

// Plays the tune of the record on screen. The exit code copy is left as it was.
void playTune(SharedBlock& b, SearchState& s);

// The header as the player reads it is shared with the tune the pages of the server play.
using lume::readTuneHeader;
using lume::TuneHeader;

}  // namespace lume::ktx250
