// lumen import of one item into the generated libraries of 2,000, 20,000 and 200,000 items, as
// the whole program started for it: the item added, the maintenance's merge and the word
// index's update. Each run works on a fresh copy of the library with its files' times kept (as
// a library in use has them: its word index current), made while the clock is stopped.
//
//   LumenImportOne/n   bin/lumen import ONE.TXT --group GEN; counters: the program's peak
//                      resident memory (MB)
//
// The yardstick is the same command on the 2,000-item library: one item's work is the same
// whatever the size of the library.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "bench/generated_library.h"

namespace lume::benchlib {
namespace {

// The library copied afresh into `to`, each file with its time of change.
bool copyKeepingTimes(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::remove_all(to, ec);
    fs::create_directories(to, ec);
    for (const auto& e : fs::directory_iterator(from, ec)) {
        const fs::path target = to / e.path().filename();
        if (!fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing, ec)) return false;
        fs::last_write_time(target, fs::last_write_time(e.path(), ec), ec);
        if (ec) return false;
    }
    return !ec;
}

// Runs the program, its output thrown away; its peak resident memory in KB, or -1.
long runMeasured(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    rusage use {};
    if (::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return use.ru_maxrss;
}

void LumenImportOne(benchmark::State& state) {
    const Library& lib = library(state.range(0));
    if (!lib.problem.empty()) return state.SkipWithError(lib.problem.c_str());
    const fs::path bin = programDirectory().parent_path() / "bin";
    const fs::path source = lib.root / "one-item.txt", work = lib.root / "import-copy";
    std::string why;
    if (!fs::exists(source) && !runTool(bin / "lumegen", {"--items", "1", "--seed", "7", source.string()}, why))
        return state.SkipWithError(why.c_str());
    ::setenv("LUMENBROOK_HOME", work.c_str(), 1);
    const std::vector<std::string> args = {(bin / "lumen").string(), "import", source.string(), "--group", "GEN"};
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!copyKeepingTimes(lib.home, work)) return state.SkipWithError("the library could not be copied");
        // A folder changed within the last couple of seconds is looked at afresh: the copy is
        // let settle, as a library in use has.
        for (int wait = 0; wait < 50; ++wait) {
            FolderStamp stamp;
            if (!folderStamp(work, stamp) || stampSettled(stamp)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The copy on the disk first: otherwise the import's first flush of a file writes out
        // the copy's pages too (hundreds of megabytes at 200,000 items), which is no cost of it.
        ::sync();
        state.ResumeTiming();
        peak = runMeasured(args);
        if (peak < 0) return state.SkipWithError("lumen import failed");
    }
    state.counters["MB"] = static_cast<double>(peak) / 1024.0;
    std::error_code ec;
    fs::remove_all(work, ec);
}
BENCHMARK(LumenImportOne)->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace lume::benchlib
