// What the real-terminal console sends: bytes for a full repaint and for small changes, on a
// pseudo-terminal, and the time the cell writer takes to build a frame.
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
#include "platform/terminal/renderer.h"
#include "platform/terminal/terminal_console.h"

namespace {

using lume::Cell;
using lume::Screen;

using lume::bench::DrainedPty;

void text(Screen& s, int row, int col, const char* t, std::uint8_t attr) {
    for (; *t; ++t) s.set(row, col++, Cell{static_cast<std::uint8_t>(*t), attr});
}

// A screen like the programs' own: a menu bar, a double frame, text in a few colours and a
// status line.
void typicalScreen(Screen& s) {
    s.clear(0x17);
    for (int c = 1; c <= 80; ++c) {
        s.set(1, c, Cell{' ', 0x70});
        s.set(25, c, Cell{' ', 0x70});
        s.set(2, c, Cell{0xCD, 0x1F});
        s.set(22, c, Cell{0xCD, 0x1F});
    }
    for (int r = 3; r < 22; ++r) {
        s.set(r, 1, Cell{0xBA, 0x1F});
        s.set(r, 80, Cell{0xBA, 0x1F});
    }
    text(s, 1, 3, "Search  Print  Modify  Extend  Quit", 0x70);
    for (int r = 4; r < 21; r += 2) text(s, r, 4, "Subject: GRACE    Reference: EPH 2:8-9    Page 112", 0x1E);
    text(s, 25, 2, "F10 ends  Esc lists the keys", 0x70);
}

// The worst case: every cell a different attribute from its neighbour.
void everyCellAnotherColour(Screen& s) {
    for (int n = 0; n < Screen::kCells; ++n)
        s.setAt(n, Cell{static_cast<std::uint8_t>('A' + n % 26), static_cast<std::uint8_t>(n * 7 % 128)});
}

// The console on the pseudo-terminal with a first screen already sent; nullptr (and the
// benchmark skipped) when no console could be opened there.
std::unique_ptr<lume::TerminalConsole> console(const DrainedPty& pty, const char* term, benchmark::State& state,
                                               void (*paint)(Screen&)) {
    lume::TerminalOptions o;
    o.ttyPath = pty.path();
    o.termType = term;
    auto con = lume::TerminalConsole::open(o);
    if (!con) {
        state.SkipWithError("no pseudo-terminal");
        return nullptr;
    }
    paint(con->screen());
    con->refresh();
    return con;
}

void BM_TerminalFullRepaint(benchmark::State& state, const char* term, void (*paint)(Screen&)) {
    DrainedPty pty;
    auto con = console(pty, term, state, paint);
    if (!con) return;
    long long sent = 0;
    for (auto _ : state) {
        con->repaintAll();
        long long before = con->bytesSent();
        con->refresh();
        sent += con->bytesSent() - before;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_TerminalFullRepaint, typical_xterm256, "xterm-256color", typicalScreen);
BENCHMARK_CAPTURE(BM_TerminalFullRepaint, typical_xterm8, "xterm", typicalScreen);
BENCHMARK_CAPTURE(BM_TerminalFullRepaint, typical_vt100_mono, "vt100", typicalScreen);
BENCHMARK_CAPTURE(BM_TerminalFullRepaint, every_cell_new_colour_xterm256, "xterm-256color",
                  everyCellAnotherColour);

// One cell in the middle of the screen changes; with argument 1 its colours change as well.
void BM_TerminalOneCellChange(benchmark::State& state) {
    DrainedPty pty;
    auto con = console(pty, "xterm-256color", state, typicalScreen);
    if (!con) return;
    con->screen().cursor = {12, 40, true, 6, 7};
    con->refresh();
    long long sent = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        std::uint8_t attr = state.range(0) && flip ? 0x4F : 0x1E;
        con->screen().set(12, 40, Cell{static_cast<std::uint8_t>(flip ? 'X' : 'Y'), attr});
        long long before = con->bytesSent();
        con->refresh();
        sent += con->bytesSent() - before;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalOneCellChange)->Arg(0)->Arg(1);

// A field being typed into: one character more and the cursor one column on.
void BM_TerminalTypingInAField(benchmark::State& state) {
    DrainedPty pty;
    auto con = console(pty, "xterm-256color", state, typicalScreen);
    if (!con) return;
    long long sent = 0;
    int col = 10;
    for (auto _ : state) {
        con->screen().set(23, col, Cell{'a', 0x4F});
        con->screen().cursor = {23, col + 1, true, 6, 7};
        if (++col > 70) {
            col = 10;
            for (int c = 10; c <= 70; ++c) con->screen().set(23, c, Cell{' ', 0x4F});
        }
        long long before = con->bytesSent();
        con->refresh();
        sent += con->bytesSent() - before;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalTypingInAField);

void BM_TerminalUnchangedRefresh(benchmark::State& state) {
    DrainedPty pty;
    auto con = console(pty, "xterm-256color", state, typicalScreen);
    if (!con) return;
    long long before = con->bytesSent();
    for (auto _ : state) con->refresh();
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(con->bytesSent() - before),
                                                 benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalUnchangedRefresh);

// The cell writer alone: building a full frame in memory, no terminal involved.
void BM_RendererFullFrame(benchmark::State& state) {
    lume::Renderer r{lume::TermCaps::ansi(lume::ColourDepth::Sixteen)};
    Screen s;
    typicalScreen(s);
    std::size_t bytes = 0;
    for (auto _ : state) {
        r.invalidate();
        std::string out = r.render(s);
        bytes += out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RendererFullFrame);

}  // namespace
