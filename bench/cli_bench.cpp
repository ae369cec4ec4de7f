// lumen search --word on the generated library: through the word index beside the group, in
// the process and as the program, against grep over the same group's text exported by lumen.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

#include "bench/generated_library.h"
#include "cli/commands.h"
#include "cli/group_files_open.h"
#include "cli/word_index.h"

namespace lume::benchlib {
namespace {

// Runs a program with its output thrown away; false when it could not be run.
bool runQuiet(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// The generated library with its files open as lumen opens them, and its text exported.
struct CliLibrary {
    Settings settings;
    Drives drives;
    FileTable files;
    FixedClock clock;
    HeadlessConsole console;
    BenchProcesses processes;
    SharedBlock b;
    fs::path exported;
    std::string problem;

    explicit CliLibrary(const Library& lib) : drives(lib.home), files(drives, settings) {
        Platform p{&console, &clock, nullptr, &processes};
        p.settings = &settings;
        p.drives = &drives;
        p.files = &files;
        installPlatform(p);
        exported = lib.root / "exported.txt";
        std::ofstream out(exported);
        std::ostringstream err;
        if (cli::runExport(b, "GEN", cli::ExportFormat::Source, out, err) != 0) problem = err.str();
        if (problem.empty()) problem = cli::openGroupForReading(b, "GEN");
        if (problem.empty()) problem = cli::rebuildWordIndex(b);
    }
};

CliLibrary& cliLibrary() {
    static CliLibrary l(library());
    return l;
}

const char* const kWords[] = {"GOLDEN", "CATHEDRALS"};

void BM_LumenWordIndexed(benchmark::State& state) {
    CliLibrary& l = cliLibrary();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    const Str word = kWords[state.range(0)];
    std::size_t found = 0;
    for (auto _ : state) {
        cli::SearchResult r = cli::searchWord(l.b, word);
        found = r.hits.size();
        if (!r.notices.empty()) return state.SkipWithError(r.notices.front().c_str());
    }
    state.SetLabel(std::string(word) + ", " + std::to_string(found) + " items");
}
BENCHMARK(BM_LumenWordIndexed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LumenWordIndexBuild(benchmark::State& state) {
    CliLibrary& l = cliLibrary();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    for (auto _ : state)
        if (Str why = cli::rebuildWordIndex(l.b); !why.empty()) return state.SkipWithError(why.c_str());
}
BENCHMARK(BM_LumenWordIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole program, started for each search.
void BM_LumenWordProgram(benchmark::State& state) {
    CliLibrary& l = cliLibrary();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    ::setenv("LUMENBROOK_HOME", library().home.c_str(), 1);
    const std::string lumen = (programDirectory().parent_path() / "bin" / "lumen").string();
    for (auto _ : state)
        if (!runQuiet({lumen, "search", "--group", "GEN", "--word", kWords[state.range(0)]}))
            return state.SkipWithError("lumen failed");
}
BENCHMARK(BM_LumenWordProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// grep over the group's text as lumen export writes it.
void BM_GrepExportedText(benchmark::State& state) {
    CliLibrary& l = cliLibrary();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    for (auto _ : state)
        if (!runQuiet({"/usr/bin/grep", "-i", "-F", "-c", kWords[state.range(0)], l.exported.string()}))
            return state.SkipWithError("grep failed");
    std::error_code ec;
    state.SetLabel(std::to_string(fs::file_size(l.exported, ec) / 1024) + " KB");
}
BENCHMARK(BM_GrepExportedText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lume::benchlib
