#include "platform/sound/music.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace lume {
namespace {

// Reads a music string character by character, passing over blanks wherever they stand
// (as the old BASIC did: "O 3" is "O3", "C #" is "C#").
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool atEnd() {
        skipBlanks();
        return i_ >= s_.size();
    }
    // The next non-blank character in upper case, or 0 at the end.
    char peek() {
        skipBlanks();
        if (i_ >= s_.size()) return 0;
        char c = s_[i_];
        return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    char next() {
        char c = peek();
        if (i_ < s_.size()) ++i_;
        return c;
    }

    // An unsigned decimal number, if one follows. Huge numbers saturate (and so are out of the
    // range of every command) instead of overflowing.
    std::optional<long> number() {
        if (!isDigit(peek())) return std::nullopt;
        long v = 0;
        while (isDigit(peek())) {
            int d = next() - '0';
            if (v < kSaturated) v = v * 10 + d;
        }
        return std::min(v, kSaturated);
    }

    int dots() {
        int n = 0;
        while (peek() == '.') {
            next();
            if (n < kManyDots) ++n;
        }
        return n;
    }

    // Skips digits and dots: the argument of a command already known to be bad.
    void skipArgument() {
        while (isDigit(peek()) || peek() == '.') next();
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

private:
    static constexpr long kSaturated = 1'000'000;
    static constexpr int kManyDots = 1'000'000;

    void skipBlanks() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

bool inRange(long v, int lo, int hi) { return v >= lo && v <= hi; }

// Semitone of each note letter above C.
int semitone(char letter) {
    switch (letter) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return 0;
    }
}

MusicState sanitized(MusicState st) {
    st.tempo = std::clamp(st.tempo, kMinTempo, kMaxTempo);
    st.octave = std::clamp(st.octave, kMinOctave, kMaxOctave);
    st.length = std::clamp(st.length, kMinLength, kMaxLength);
    return st;
}

double wholeLength(const MusicState& st, int length, int dots) {
    double d = (4.0 / length) * (60.0 / st.tempo);
    for (int i = 0; i < dots; ++i) d *= 1.5;
    return d;
}

double soundingFraction(Articulation a) {
    switch (a) {
        case Articulation::Legato: return 1.0;
        case Articulation::Staccato: return 0.75;
        case Articulation::Normal: break;
    }
    return 0.875;
}

void addNote(ParsedMusic& out, const MusicState& st, int n, int length, int dots) {
    double whole = wholeLength(st, length, dots);
    if (n == 0) {
        out.events.push_back({0.0, 0.0, whole});
        return;
    }
    double sounding = whole * soundingFraction(st.articulation);
    out.events.push_back({noteFrequency(n), sounding, whole - sounding});
}

}  // namespace

double noteFrequency(int n) {
    if (n < kMinNote || n > kMaxNote) return 0.0;
    return 440.0 * std::exp2((n - 46) / 12.0);
}

ParsedMusic parseMusic(std::string_view music, MusicState& state) {
    ParsedMusic out;
    MusicState st = sanitized(state);
    Cursor cur(music);

    while (!cur.atEnd()) {
        char c = cur.next();
        bool ok = true;
        switch (c) {
            case 'A':
            case 'B':
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G': {
                int n = 12 * st.octave + semitone(c) + 1;
                char acc = cur.peek();
                if (acc == '#' || acc == '+') {
                    cur.next();
                    ++n;
                } else if (acc == '-') {
                    cur.next();
                    --n;
                }
                int length = st.length;
                if (auto len = cur.number()) {
                    ok = inRange(*len, kMinLength, kMaxLength);
                    if (ok) length = static_cast<int>(*len);
                }
                int dots = cur.dots();
                ok = ok && dots <= kMaxDots && n >= kMinNote && n <= kMaxNote;
                if (ok) addNote(out, st, n, length, dots);
                break;
            }
            case 'N': {
                auto n = cur.number();
                int dots = cur.dots();
                ok = n && inRange(*n, 0, kMaxNote) && dots <= kMaxDots;
                if (ok) addNote(out, st, static_cast<int>(*n), st.length, dots);
                break;
            }
            case 'P': {
                auto len = cur.number();
                int dots = cur.dots();
                ok = len && inRange(*len, kMinLength, kMaxLength) && dots <= kMaxDots;
                if (ok) addNote(out, st, 0, static_cast<int>(*len), dots);
                break;
            }
            case 'O':
            case 'L':
            case 'T': {
                auto v = cur.number();
                if (c == 'O') {
                    ok = v && inRange(*v, kMinOctave, kMaxOctave);
                    if (ok) st.octave = static_cast<int>(*v);
                } else if (c == 'L') {
                    ok = v && inRange(*v, kMinLength, kMaxLength);
                    if (ok) st.length = static_cast<int>(*v);
                } else {
                    ok = v && inRange(*v, kMinTempo, kMaxTempo);
                    if (ok) st.tempo = static_cast<int>(*v);
                }
                if (!ok) cur.skipArgument();
                break;
            }
            case '>': st.octave = std::min(st.octave + 1, kMaxOctave); break;
            case '<': st.octave = std::max(st.octave - 1, kMinOctave); break;
            case 'M': {
                char m = cur.peek();
                switch (m) {
                    case 'N': st.articulation = Articulation::Normal; break;
                    case 'L': st.articulation = Articulation::Legato; break;
                    case 'S': st.articulation = Articulation::Staccato; break;
                    case 'F': st.background = false; break;
                    case 'B': st.background = true; break;
                    default: ok = false; break;
                }
                // "MX" is skipped as one command; a lone "M" before a digit or the end only takes itself.
                if (ok || (m >= 'A' && m <= 'Z')) cur.next();
                break;
            }
            default:
                // An unknown letter is skipped together with any number and dots after it; any other
                // stray character (a digit, a dot, punctuation) is skipped with the digits and dots
                // that follow it.
                ok = false;
                cur.skipArgument();
                break;
        }
        if (!ok) ++out.skipped;
    }

    state = st;
    return out;
}

}  // namespace lume
