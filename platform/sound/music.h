// Music strings: the old BASIC PLAY notation, turned into tone events.
//
// A music string is a sequence of commands, letters in either case, blanks ignored:
//   A..G [#|+|-] [len] [.]*   note in the current octave (len 1..64 for this note only)
//   O n (0..6)  > <           set / step the octave (steps never leave 0..6)
//   N n (0..84) [.]*          note number n, N1 = C of octave 0, N0 = rest
//   L n (1..64)               default length (1 whole, 4 quarter, ... 64)
//   P n (1..64) [.]*          rest
//   T n (32..255)             tempo in quarter notes per minute
//   MN ML MS                  articulation: sound 7/8, all, 3/4 of each note
//   MF MB                     foreground / background play
// A malformed or out-of-range command is skipped whole; the rest of the string still plays.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace lume {

enum class Articulation : std::uint8_t { Normal, Legato, Staccato };

// The state that carries over from one music string to the next.
struct MusicState {
    int tempo = 120;  // 32..255 quarter notes per minute
    int octave = 4;   // 0..6
    int length = 4;   // 1..64
    Articulation articulation = Articulation::Normal;
    bool background = false;  // MB in force
};

// One note or rest: `sounding` seconds of a square wave at `frequency` Hz, then `silent`
// seconds of silence. A rest has frequency 0 and sounding 0.
struct ToneEvent {
    double frequency = 0.0;
    double sounding = 0.0;
    double silent = 0.0;
    double duration() const { return sounding + silent; }
};

struct ParsedMusic {
    std::vector<ToneEvent> events;
    int skipped = 0;  // commands skipped as malformed or out of range
};

// Limits of the notation.
inline constexpr int kMinOctave = 0, kMaxOctave = 6;
inline constexpr int kMinNote = 1, kMaxNote = 84;
inline constexpr int kMinLength = 1, kMaxLength = 64;
inline constexpr int kMinTempo = 32, kMaxTempo = 255;
// The notation sets no bound on dots, but each multiplies the length by 1.5, so endless dots
// would make a note of endless length. A note or rest with more dots than this is out of range
// (L1 at T32 with 4 dots lasts 38 s).
inline constexpr int kMaxDots = 4;

// Frequency of note number n (1..84): 440 * 2^((n - 46) / 12) Hz; 0 for n outside 1..84.
double noteFrequency(int n);

// Parses one music string, updating `state` as the commands say.
ParsedMusic parseMusic(std::string_view music, MusicState& state);

}  // namespace lume
