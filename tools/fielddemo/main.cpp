// A field on a real terminal: type into it with the edit keys and see what the field engine
// returns (the text, the exit code, the Esc flag) after each field ends. F10 or Alt-X leaves.
// Handy for trying a terminal's keys and for the journeys that run under tmux.
#include <cstdio>
#include <deque>
#include <string>

#include "lib/block.h"
#include "lib/command_line.h"
#include "lib/cursor.h"
#include "lib/display_defaults.h"
#include "lib/messages.h"
#include "lib/program.h"

namespace {

using namespace lume;

void show(SharedBlock& b, int pos, const Str& text, const char* code) {
    b.z = text;
    b.z0 = static_cast<Int>(pos);
    b.z2 = code;
    CURSOR(b);
}

Str padded(Str s, std::size_t n) {
    s.resize(n, ' ');
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine args = parseCommandLine(argc, argv, {}, "fielddemo", "usage: fielddemo   (F10 or Alt-X leaves)");
    if (args.exitStatus >= 0) return endCommandLine(args);
    if (!args.operands.empty()) {
        std::fputs("fielddemo: takes no arguments\n", stderr);
        return 2;
    }
    SharedBlock b;
    ProgramServices services;
    std::string why = startProgram("FIELDDEMO", b, services);
    if (!why.empty()) {
        std::fprintf(stderr, "fielddemo: %s\n", why.c_str());
        return 1;
    }
    if (b.zready == 0) {  // a new session: the shipped display settings
        applyDisplayDefaults(b);
        b.zvmode = 2;
        b.zcolor = 1;
        b.zcstart = 6;
        b.zcstop = 7;
    }

    show(b, 101, "", "0030000A");
    Str title = "Field demo";
    X9300(b, title);
    show(b, 301, "Type into the field. Enter, Esc, F1, Tab, arrows, PgUp/PgDn end it; F10 leaves.", "02300000H");
    int row = 24;
    for (const auto& n : services.notices)
        if (row <= 25) show(b, row++ * 100 + 1, padded(n, 79), "023000004");

    std::deque<Str> history;
    for (int round = 1;; ++round) {
        show(b, 1005, "Field:", "02300000H");
        b.zinit = "All";
        b.zlen = 40;
        b.zexit = 0;
        b.z0 = 1012;
        b.z2 = "1030000000";
        CURSOR(b);
        if (b.zexit == 5) break;

        char line[160];
        std::snprintf(line, sizeof line, "%2d: z=[%s] zexit=%d zesc=%d zovr=%d", round, b.z.c_str(), b.zexit, b.zesc, b.zovr);
        history.push_back(line);
        if (history.size() > 9) history.pop_front();
        for (std::size_t i = 0; i < history.size(); ++i)
            show(b, static_cast<int>(1401 + 100 * i), padded(history[i], 79), "023");
        show(b, 1012, Str(40, ' '), "0230000000");
    }
    return 0;
}
