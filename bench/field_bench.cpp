// One keystroke in a 40-character field on a real terminal console (a pseudo-terminal):
// how many cells the field engine rewrites and how many bytes reach the terminal.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/pty.h"
#include "lib/block.h"
#include "lib/cursor.h"
#include "lib/display_defaults.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/sound/sound_service.h"
#include "platform/terminal/terminal_console.h"

namespace {

using namespace lume;

using Pty = lume::bench::DrainedPty;

// Stands in for the process side of the platform: endProgram leaves by _exit, without destructors
// or exit handlers, and the other two return at once.
struct NoProcesses : Processes {
    [[noreturn]] void endProgram(int code, const std::string&) override { _exit(code); }
    std::string handOver(const std::string&, const std::string&) override { return "no"; }
    int runShell() override { return 0; }
};

void BM_KeystrokeIn40CharacterField(benchmark::State& state) {
    Pty pty;
    std::string why;
    auto console = TerminalConsole::open({pty.path(), "xterm-256color", false}, &why);
    if (!console) {
        state.SkipWithError(why.c_str());
        return;
    }
    SystemClock clock;
    auto sound = makeSoundService("null");
    NoProcesses processes;
    // The platform gets bare pointers to these locals, so they must stay alive through every
    // CURSOR call below.
    installPlatform(Platform{console.get(), &clock, sound.get(), &processes});
    SharedBlock b;
    applyDisplayDefaults(b);
    b.zcolor = 1;
    b.zovr = 1;

    const std::string typed = "In the beginning was the Word, and the W";  // 40 keys
    long long bytes = 0, cells = 0, keys = 0;
    for (auto _ : state) {
        // All 41 bytes, the 40 characters and the Return, are written before CURSOR starts, so the
        // round does not time a wait for typing.
        pty.type(typed + "\r");
        long long bytesBefore = console->bytesSent();
        auto cellsBefore = console->screen().cellWrites();
        // Set again in each round, so that every pass starts from the same values whatever the
        // last call left in the block.
        b.zinit = "";
        b.zlen = 40;
        b.zexit = 0;
        b.z0 = 1010;
        b.z2 = "1030000000";
        CURSOR(b);
        // Comes before both counts are read again, so that what the refresh sends belongs to this
        // round.
        console->refresh();
        bytes += console->bytesSent() - bytesBefore;
        cells += static_cast<long long>(console->screen().cellWrites() - cellsBefore);
        keys += static_cast<long long>(typed.size()) + 1;
        benchmark::DoNotOptimize(b.z);
    }
    // Totals over all rounds, the Return counted as a key: 820 bytes in a round of 41 keys would
    // give 20.
    state.counters["bytes_per_key"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(keys));
    state.counters["cells_per_key"] = benchmark::Counter(static_cast<double>(cells) / static_cast<double>(keys));
    state.SetItemsProcessed(keys);
}
BENCHMARK(BM_KeystrokeIn40CharacterField)->Unit(benchmark::kMicrosecond);

}  // namespace
