// Whole programs: the time from starting the menu program on a real pseudo-terminal to its
// main menu on screen, and a hand-over round trip of the shared block between two programs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/block.h"
#include "lib/block_io.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

fs::path freshDir(const char* what) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("lume-bench-") + what + "-XXXXXX")).string();
    return mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
}

// Starts KTX000 on a pseudo-terminal and waits until the main menu's prompt has been sent.
bool menuUp(const fs::path& home) {
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return false;
    if (pid == 0) {
        setenv("LUMENBROOK_HOME", home.c_str(), 1);
        setenv("LUMENBROOK_SOUND", "null", 1);
        setenv("TERM", "xterm-256color", 1);
        execl(LUME_BIN_DIR "/KTX000", "KTX000", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    bool up = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buf[8192];
    while (!up && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
        up = seen.find("Enter Selection:") != std::string::npos;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(master);
    return up;
}

void BM_StartToMainMenu(benchmark::State& state) {
    fs::path home = freshDir("home");
    if (!menuUp(home)) {  // the first start copies the sample library in
        state.SkipWithError("the menu did not come up");
        return;
    }
    for (auto _ : state)
        if (!menuUp(home)) state.SkipWithError("the menu did not come up");
    fs::remove_all(home);
}
BENCHMARK(BM_StartToMainMenu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The block written to a session file, a second program started by exec that takes it and
// writes it back, and the block read again.
void BM_HandOverRoundTrip(benchmark::State& state) {
    fs::path dir = freshDir("session");
    lume::SharedBlock b;
    b.GRABB = "SONG";
    b.zovr = 1;
    for (auto& v : b.VERSES) v = std::string(150, '\x1f');
    fs::path out = dir / "back";
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string error, encoded = lume::encodeBlock(b);
        bytes = encoded.size();
        std::string session = lume::writeSessionFile(dir.string(), encoded, error);
        pid_t pid = fork();
        if (pid == 0) {
            setenv("LUME_PROBE_OUT", out.c_str(), 1);
            lume::execProgram(LUME_PROBE, session);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        std::ifstream in(out, std::ios::binary);
        std::stringstream back;
        back << in.rdbuf();
        lume::SharedBlock got;
        if (!lume::decodeBlock(back.str(), got).empty() || got.GRABB != "SONG") state.SkipWithError("the block came back wrong");
    }
    state.counters["block_bytes"] = static_cast<double>(bytes);
    fs::remove_all(dir);
}
BENCHMARK(BM_HandOverRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
