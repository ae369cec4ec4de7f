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

// The header commands of a tune's first line (without its marker), as the tune player reads
// them.
struct TuneHeader {
    int tempo = 120;
    Str articulation = "MN";
    int octave = 2;
    Str header;   // what is played first: the line up to its header's end, and the articulation
    Str rest;     // the line after the header
};
// configuredOctave: the group's octave option (a digit "1".."8" replaces the line's own).
TuneHeader readTuneHeader(const Str& line, const Str& configuredOctave);

// The groups of one music line (without its marker) that the player hands the sound service
// one at a time: the text between blanks, trailing blanks cut, an empty group for each blank
// that follows another; none for a blank line. `from` is the group's place in the line.
struct TuneGroup {
    Str text;
    std::size_t from = 0;
};
std::vector<TuneGroup> tuneGroups(const Str& music);

// The music strings of one pass of an item's tune with no key pressed, in the order the player
// plays them: the header, then every group that is not empty. `lines`: the item's lines with
// their markers; the text lines among them are passed over. None when the item has no tune.
std::vector<Str> tuneStrings(const std::vector<Str>& lines, const Str& configuredOctave);

}  // namespace lume
