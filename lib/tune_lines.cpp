#include "lib/tune_lines.h"

#include <algorithm>
#include <cctype>

#include "lib/text_helpers.h"
#include "platform/files/numbers.h"
#include "platform/sound/music.h"

namespace lume {
namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The player takes the tempo from the three characters after the first T, the articulation
// from the two at the first M and the octave from the digit after the first O; a header that
// is not the first thing of the line would take them from the notes.
std::string headerProblem(const Str& music) {
    const std::string want =
        "the first music line begins with the tune header: T and the tempo, MN, ML or MS, and O and the "
        "octave, e.g. \"T120 MN O3 ...\"";
    // Each flag lets its command in once, in any order, and the scan ends when all three are set.
    // A repeated command or a note before that falls through to the last branch and is refused, as
    // in "T120 T90".
    bool t = false, m = false, o = false;
    std::size_t i = 0;
    while (!(t && m && o)) {
        while (i < music.size() && music[i] == ' ') ++i;
        if (i >= music.size()) return want;
        const char c = music[i];
        if (c == 'T' && !t) {
            // Takes at most three digits, so stoi below gets a short number. For "T1200" d stops
            // on the fourth digit, and the next test refuses the line instead of reading a tempo
            // of 120.
            std::size_t d = i + 1;
            while (d < music.size() && digit(music[d]) && d - i <= 3) ++d;
            if (d == i + 1 || (d < music.size() && digit(music[d]))) return want;
            const int tempo = std::stoi(music.substr(i + 1, d - i - 1));
            if (tempo < kMinTempo || tempo > kMaxTempo)
                return "the tempo of the tune header is " + std::to_string(kMinTempo) + " to " +
                       std::to_string(kMaxTempo);
            t = true;
            i = d;
        } else if (c == 'M' && !m) {
            if (i + 1 >= music.size() || (music[i + 1] != 'N' && music[i + 1] != 'L' && music[i + 1] != 'S'))
                return want;
            m = true;
            i += 2;
        } else if (c == 'O' && !o) {
            // The octave is a single digit: "O10" is refused, not read as O1 with a 0 left over.
            if (i + 1 >= music.size() || !digit(music[i + 1]) || (i + 2 < music.size() && digit(music[i + 2])))
                return want;
            if (music[i + 1] - '0' > kMaxOctave) return "the octave of the tune header is 0 to 6";
            o = true;
            i += 2;
        } else {
            return want;
        }
    }
    return "";
}

// The groups of one line, with the state the earlier lines left.
std::string groupProblem(const Str& music, MusicState& state) {
    std::size_t i = 0;
    while (i < music.size()) {
        std::size_t end = music.find(' ', i);
        if (end == Str::npos) end = music.size();
        // Two blanks in a row give an empty group, which is passed over.
        if (end > i) {
            const Str group = music.substr(i, end - i);
            if (parseMusic(group, state).skipped > 0)
                return "\"" + group + "\" is not music the player can play (notes A to G, O, <, >, N, L, P, T, " +
                       "MN, ML, MS; a number belongs to its command without a blank)";
        }
        i = end + 1;
    }
    return "";
}

}  // namespace

bool isTuneLine(const Str& line) { return !line.empty() && (line[0] == '~' || line[0] == '\x0E'); }

TuneProblem tuneProblem(const std::vector<Str>& lines) {
    MusicState state;
    bool textSeen = false;
    int tuneLines = 0;
    for (std::size_t at = 0; at < lines.size(); ++at) {
        // An empty line counts as text, so a music line after it is refused.
        if (!isTuneLine(lines[at])) {
            textSeen = true;
            continue;
        }
        if (textSeen) return {"music lines come before the text of the item, right after the title", at};
        // The count is raised before the test, so line kMaxTuneLines still passes and the next one
        // is reported.
        if (++tuneLines > kMaxTuneLines)
            return {"more than " + std::to_string(kMaxTuneLines) + " music lines: the display keeps " +
                        std::to_string(kMaxTuneLines),
                    at};
        const Str music = lines[at].substr(1);
        if (tuneLines == 1)
            if (std::string why = headerProblem(music); !why.empty()) return {why, at};
        if (std::string why = groupProblem(music, state); !why.empty()) return {why, at};
    }
    return {};
}

TuneHeader readTuneHeader(const Str& line, const Str& configuredOctave) {
    TuneHeader h;
    Str l = line;
    const std::size_t posT = l.find('T'), posM = l.find('M'), posO = l.find('O');
    if (posT != Str::npos) {
        const Str digits = l.substr(posT + 1, 3);
        h.tempo = static_cast<int>(numberFromText(digits));
    }
    if (posM != Str::npos) {
        const Str a = l.substr(posM, 2);
        // Only the three articulations are the player's to restore; MF or MB would leave the
        // status line without a letter to show.
        if (a == "MN" || a == "ML" || a == "MS") h.articulation = a;
    }
    auto digitAt = [&](std::size_t p) { return p < l.size() && l[p] >= '0' && l[p] <= '9'; };
    if (posO != Str::npos && digitAt(posO + 1)) h.octave = std::min(l[posO + 1] - '0', kMaxOctave);
    Str extra;
    const char d = configuredOctave.empty() ? ' ' : configuredOctave[0];
    if (d >= '1' && d <= '8') {
        // The notation stops at octave 6: "7" and "8" play as 6.
        const char used = static_cast<char>(std::min(d, static_cast<char>('0' + kMaxOctave)));
        h.octave = used - '0';
        if (posO != Str::npos && posO + 1 < l.size())
            l[posO + 1] = used;
        else
            extra = Str("O") + used;  // a line without its own octave command gets one
    }
    // 1-based, the end is the second character of the later of the M and O commands.
    const std::size_t m = posM == Str::npos ? 0 : posM + 1, o = posO == Str::npos ? 0 : posO + 1;
    const std::size_t end = std::min(std::max(m, o) + 1, l.size());
    h.header = l.substr(0, end) + h.articulation + extra;
    h.rest = l.substr(end);
    return h;
}

std::vector<TuneGroup> tuneGroups(const Str& music) {
    std::vector<TuneGroup> groups;
    const Str line = TrimRight(music) + " ";
    if (line == " ") return groups;
    for (std::size_t from = 0; from < line.size();) {
        const std::size_t to = line.find(' ', from);
        groups.push_back({line.substr(from, to - from), from});
        from = to + 1;
    }
    return groups;
}

std::vector<Str> tuneStrings(const std::vector<Str>& lines, const Str& configuredOctave) {
    std::vector<Str> music;
    for (const Str& l : lines)
        if (isTuneLine(l) && static_cast<int>(music.size()) < kMaxTuneLines) music.push_back(l.substr(1));
    std::vector<Str> strings;
    if (music.empty()) return strings;
    const TuneHeader h = readTuneHeader(music[0], configuredOctave);
    strings.push_back(h.header);
    music[0] = h.rest;
    for (const Str& m : music)
        for (TuneGroup& g : tuneGroups(m))
            if (!g.text.empty()) strings.push_back(std::move(g.text));
    return strings;
}

}  // namespace lume
