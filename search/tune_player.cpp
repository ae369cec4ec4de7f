// The tune player. The sound service keeps tempo, octave, length and articulation from one
// string to the next, so the player hands it the stored lines a group at a time and only the
// commands the keys change.
#include "search/tune_player.h"

#include <algorithm>
#include <string>

#include "lib/cursor.h"
#include "lib/text_helpers.h"
#include "lib/trace.h"
#include "platform/console.h"
#include "platform/files/numbers.h"
#include "platform/platform.h"
#include "platform/sound/sound_service.h"
#include "search/search_program.h"

namespace lume::ktx250 {
namespace {

constexpr int kMinTempo = 32, kMaxTempo = 255, kMinOctave = 0, kMaxOctave = 6;

void play(TuneState& t, const Str& music) {
    if (t.observer) t.observer(music);
    if (SoundService* sound = platform().sound) sound->play(music);
}

void drawStatus(SharedBlock& b, const TuneState& t) {
    ClearMessageLines(b);
    showAt(b, 2501,
           " Tempo[" + RightNumber(t.tempo, 3) +
               "]: Incr Decr  Music: Normal Legato Staccato octave[+- ] Contin Quit ",
           "023000004");
    const struct {
        int col;
        const char* letters;
    } keys[] = {{14, "I"}, {19, "D"}, {32, "N"}, {39, "L"}, {46, "S"}, {67, "C"}, {74, "Q"}};
    for (const auto& k : keys) showAt(b, 2500 + k.col, k.letters, "023000000");
    showAt(b, 2562, "+-" + std::to_string(t.octave), "023000000");
    const int artCol = t.articulation == "ML" ? 39 : t.articulation == "MS" ? 46 : 32;
    showAt(b, 2500 + artCol, t.articulation.substr(1, 1), "023000002");
    if (t.direction == 1) showAt(b, 2514, "I", "023000002");
    if (t.direction == -1) showAt(b, 2519, "D", "023000002");
    if (t.repeat) showAt(b, 2567, "C", "023000002");
}

Str upper(Str k) {
    if (k.size() == 1 && k[0] >= 'a' && k[0] <= 'z') k[0] = static_cast<char>(k[0] - 'a' + 'A');
    return k;
}

Str pollKey() {
    Console* con = platform().console;
    return con ? upper(con->pollKey()) : Str();
}

// Handles a key found between two groups; false when it stops the tune.
bool handleKey(SharedBlock& b, TuneState& t, Str key) {
    if (key == "C") t.repeat = true;
    if (key == "Q" || key == "\x1b") return false;
    if (key == "N") t.articulation = "MN";
    if (key == "L") t.articulation = "ML";
    if (key == "S") t.articulation = "MS";
    if (key == "I" || key == "D") {
        t.direction = key == "I" ? 1 : -1;
        key = pollKey();
    }
    t.step = 0;
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') t.step = key[0] == '0' ? 10 : key[0] - '0';
    t.tempo = std::clamp(t.tempo + t.direction * t.step, kMinTempo, kMaxTempo);
    t.octaveChange.clear();
    if (key == "+" || key == ">") {
        ++t.octave;
        t.octaveChange = ">";
    } else if (key == "-" || key == "<") {
        --t.octave;
        t.octaveChange = "<";
    }
    if (t.octave < kMinOctave || t.octave > kMaxOctave) {
        t.octave = std::clamp(t.octave, kMinOctave, kMaxOctave);
        t.octaveChange.clear();
    }
    play(t, "T" + std::to_string(t.tempo) + t.articulation + t.octaveChange);
    drawStatus(b, t);
    return true;
}

// One pass over the music lines; false when a key stopped the tune. `groups` counts the
// groups played.
bool playLines(SharedBlock& b, SearchState& s, int& groups) {
    TuneState& t = s.tune;
    for (std::size_t mu = 0; mu < s.view.music.size(); ++mu) {
        if (dbg(b, 'T')) {
            traceLine({"in 1050A: music$(mu%)=", s.view.music[mu]});
            traceWait();
        }
        const Str line = TrimRight(s.view.music[mu]) + " ";
        if (line == " ") continue;
        std::size_t from = 0;
        while (from < line.size()) {
            const std::size_t to = line.find(' ', from);
            const Str group = line.substr(from, to - from);
            if (dbg(b, 'T')) {
                traceLine({"in 1050B: note$, mfr%, mto%= ", group, static_cast<long>(from + 1), static_cast<long>(to + 1)});
                traceWait();
            }
            if (!group.empty()) {
                play(t, group);
                ++groups;
            }
            if (const Str key = pollKey(); !key.empty() && !handleKey(b, t, key)) return false;
            from = to + 1;
        }
    }
    return true;
}

}  // namespace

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

void playTune(SharedBlock& b, SearchState& s) {
    RecordView& v = s.view;
    TuneState& t = s.tune;
    if (v.music.empty()) return;
    const Int exitCopy = b.zexit2;
    t.repeat = false;
    t.direction = 0;
    if (!v.tuneHeader.empty()) {
        play(t, t.articulation + "O" + std::to_string(t.octave));
    } else {
        const TuneHeader h = readTuneHeader(v.music[0], b.CFOPT199);
        t.tempo = h.tempo;
        t.articulation = h.articulation;
        t.octave = h.octave;
        v.tuneHeader = h.header;
        v.music[0] = h.rest;
        play(t, v.tuneHeader);
    }
    for (;;) {
        drawStatus(b, t);
        int groups = 0;
        if (!playLines(b, s, groups)) break;
        // A tune of nothing but blanks has no place to look for a key: repeating it could
        // never be stopped.
        if (!t.repeat || groups == 0) break;
        play(t, "T" + std::to_string(t.tempo) + t.articulation + "O" + std::to_string(t.octave));
    }
    showAt(b, 2501, Str(79, ' '), "023000004");
    b.zexit2 = exitCopy;
}

}  // namespace lume::ktx250
