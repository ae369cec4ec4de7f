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
        for (const TuneGroup& g : tuneGroups(s.view.music[mu])) {
            if (dbg(b, 'T')) {
                traceLine({"in 1050B: note$, mfr%, mto%= ", g.text, static_cast<long>(g.from + 1),
                           static_cast<long>(g.from + g.text.size() + 1)});
                traceWait();
            }
            if (!g.text.empty()) {
                play(t, g.text);
                ++groups;
            }
            if (const Str key = pollKey(); !key.empty() && !handleKey(b, t, key)) return false;
        }
    }
    return true;
}

}  // namespace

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
