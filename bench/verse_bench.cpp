// The verse text of a reference through SWORD (lib/verses/verse_text.h), on the King James
// module Debian installs (sword-text-kjv), next to its yardsticks in the same run.
//
//   VerseRead_OneVerse        JOHN 3:16 from a reader already open (its Bible open, the
//                             book's block of the module read once before)
//   VerseRead_Chapter/n       PSALMS n whole from the open reader: 23 (6 verses), 119 (176)
//   VerseRead_OpenAndOneVerse a new reader, its Bible opened (SWORD's manager reads its module
//                             configuration), then JOHN 3:16: what a program's first Verses costs
//   ReadModuleFile/k          yardstick: the compressed text file of the module read whole
//                             with read(), from the page cache: k 0 nt.bzz (730 kB, the New
//                             Testament), 1 ot.bzz (1.9 MB)
//   LumenVerse/k, Diatheke/k  the whole programs, started once per iteration, the output into
//                             a file: bin/lumen verse and SWORD's own diatheke (Debian's
//                             diatheke package; skipped when it is missing) for k 0 JOHN 3:16,
//                             1 PSALMS 119
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/verses/verse_text.h"

namespace lume {
namespace {

namespace fs = std::filesystem;
constexpr int kNone = 199;

Str packed(int book, int chapter, int first = kNone) {
    Str p;
    for (int v : {128 + book, chapter, first, kNone, kNone}) p += static_cast<char>(v == kNone ? 1 : v + 1);
    return p;
}

verses::VerseReader& openReader() {
    static verses::VerseReader reader;
    return reader;
}

bool bibleMissing(benchmark::State& state) {
    if (const std::string why = openReader().problem(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return true;
    }
    return false;
}

void VerseRead_OneVerse(benchmark::State& state) {
    if (bibleMissing(state)) return;
    const Str john = packed(43, 3, 16);
    openReader().read(john);
    for (auto _ : state) benchmark::DoNotOptimize(openReader().read(john));
}
BENCHMARK(VerseRead_OneVerse);

void VerseRead_Chapter(benchmark::State& state) {
    if (bibleMissing(state)) return;
    const Str psalm = packed(19, static_cast<int>(state.range(0)));
    std::size_t verses = openReader().read(psalm).verses.size();
    for (auto _ : state) benchmark::DoNotOptimize(openReader().read(psalm));
    state.counters["verses"] = static_cast<double>(verses);
}
BENCHMARK(VerseRead_Chapter)->Arg(23)->Arg(119);

void VerseRead_OpenAndOneVerse(benchmark::State& state) {
    if (bibleMissing(state)) return;
    const Str john = packed(43, 3, 16);
    for (auto _ : state) {
        verses::VerseReader reader;
        benchmark::DoNotOptimize(reader.read(john));
    }
}
BENCHMARK(VerseRead_OpenAndOneVerse)->Unit(benchmark::kMillisecond);

void ReadModuleFile(benchmark::State& state) {
    const fs::path file = fs::path("/usr/share/sword/modules/texts/ztext/engKJV2006eb") / (state.range(0) ? "ot.bzz" : "nt.bzz");
    std::vector<char> buffer(1 << 16);
    std::size_t total = 0;
    for (auto _ : state) {
        const int fd = ::open(file.c_str(), O_RDONLY);
        if (fd < 0) {
            state.SkipWithError(("cannot read " + file.string()).c_str());
            return;
        }
        total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
}
BENCHMARK(ReadModuleFile)->Arg(0)->Arg(1);

// Runs a program with its output into a file; false when it could not be run or failed.
bool runInto(std::vector<std::string> args, const fs::path& output) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const fs::path& scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("lume_verse_bench_" + std::to_string(::getpid()));
        fs::create_directories(d / "home");
        // lumen's library home, filled with the sample library at the first run, outside the timing.
        ::setenv("LUMENBROOK_HOME", (d / "home").c_str(), 1);
        return d;
    }();
    return dir;
}

void runProgram(benchmark::State& state, const std::vector<std::string>& args) {
    const fs::path out = scratch() / "out.txt";
    if (!runInto(args, out) || fs::file_size(out) == 0) {
        state.SkipWithError(("could not run " + args[0]).c_str());
        return;
    }
    for (auto _ : state)
        if (!runInto(args, out)) state.SkipWithError(("failed: " + args[0]).c_str());
}

void LumenVerse(benchmark::State& state) {
    runProgram(state, {std::string(LUME_BIN_DIR) + "/lumen", "verse", state.range(0) ? "PSALMS 119" : "JOHN 3:16"});
}
BENCHMARK(LumenVerse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void Diatheke(benchmark::State& state) {
    if (::access("/usr/bin/diatheke", X_OK) != 0) {
        state.SkipWithError("diatheke is not installed (apt-get install diatheke)");
        return;
    }
    runProgram(state, {"/usr/bin/diatheke", "-b", "engKJV2006eb", "-f", "plain", "-k", state.range(0) ? "Psalms 119" : "John 3:16"});
}
BENCHMARK(Diatheke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lume
