/*
 * Checks a tune in two steps: headerProblem walks the opening of the first line until it has seen
 * T, M and O, then each line is cut at blanks and the pieces go to parseMusic. One MusicState runs
 * through the pieces of all lines, so they are parsed in playing order. The first fault ends the
 * check, with at left on the line it was found in.
 */
#include "tools/lumebuild/music_check.h"

#include <cctype>

#include "platform/sound/music.h"

namespace lume::lumebuild {
namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The player takes the tempo from the three characters after the first T, the articulation
// from the two at the first M and the octave from the digit after the first O; a header that
// is not the first thing of the line would take them from the notes.
std::string headerProblem(const Str& line) {
    const std::string want =
        "the first music line begins with the tune header: T and the tempo, MN, ML or MS, and O and the "
        "octave, e.g. \"T120 MN O3 ...\"";
    // Each part counts once: a second T before M and O are both found falls through to the last
    // branch and is refused, as a note is. Blanks between the parts are optional, so "T120MNO3"
    // passes.
    bool t = false, m = false, o = false;
    std::size_t i = 0;
    while (!(t && m && o)) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) return want;
        char c = line[i];
        if (c == 'T' && !t) {
            // d passes over three digits at most: for "T120 " it stops at i + 4 and the tempo is
            // 120. A bare "T" and "T1200" are both refused before stoi, which therefore gets one
            // to three digits and cannot throw.
            std::size_t d = i + 1;
            while (d < line.size() && digit(line[d]) && d - i <= 3) ++d;
            if (d == i + 1 || (d < line.size() && digit(line[d]))) return want;
            int tempo = std::stoi(line.substr(i + 1, d - i - 1));
            if (tempo < kMinTempo || tempo > kMaxTempo)
                return "the tempo of the tune header is " + std::to_string(kMinTempo) + " to " +
                       std::to_string(kMaxTempo);
            t = true;
            i = d;
        } else if (c == 'M' && !m) {
            if (i + 1 >= line.size() || (line[i + 1] != 'N' && line[i + 1] != 'L' && line[i + 1] != 'S')) return want;
            m = true;
            i += 2;
        } else if (c == 'O' && !o) {
            // Exactly one digit is taken: "O3" passes, "O12" does not.
            if (i + 1 >= line.size() || !digit(line[i + 1]) || (i + 2 < line.size() && digit(line[i + 2])))
                return want;
            if (line[i + 1] - '0' > kMaxOctave) return "the octave of the tune header is 0 to 6";
            o = true;
            i += 2;
        } else {
            return want;
        }
    }
    return "";
}

}  // namespace

std::string musicProblem(const std::vector<Str>& lines, std::size_t& at) {
    at = 0;
    // No music lines means no tune, which is not a fault.
    if (lines.empty()) return "";
    if (std::string why = headerProblem(lines[0]); !why.empty()) return why;
    MusicState state;
    for (at = 0; at < lines.size(); ++at) {
        const Str& line = lines[at];
        std::size_t i = 0;
        while (i < line.size()) {
            std::size_t end = line.find(' ', i);
            if (end == Str::npos) end = line.size();
            // Two blanks in a row make an empty piece, which is passed over.
            if (end > i) {
                Str group = line.substr(i, end - i);
                if (parseMusic(group, state).skipped > 0)
                    return "\"" + group + "\" is not music the player can play (notes A to G, O, <, >, N, L, P, T, " +
                           "MN, ML, MS; a number belongs to its command without a blank)";
            }
            i = end + 1;
        }
    }
    at = 0;
    return "";
}

}  // namespace lume::lumebuild
