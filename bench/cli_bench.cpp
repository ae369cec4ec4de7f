// lumen search on the generated libraries of 20,000 and 200,000 items, as the whole program
// started for each search, next to grep over the same group's text as lumen export writes it;
// and the word index in the process (a lookup, and making it).
//
//   LumenSearch/n/k   bin/lumen search --group GEN with k: 0 --subject HOPE, 1 --ref "JOHN 3",
//                     2 --word GOLDEN, 3 --word CATHEDRALS; the list written to a file
//   GrepExport/n/k    grep -r -c over the exported text (one file) for what matches the same
//                     search there: 0 -F -e "subject = HOPE" -e "also = HOPE", 1 -F "ref = JOHN 3:",
//                     2 -i -F GOLDEN, 3 -i -F CATHEDRALS; the count written to a file
//
// Both write to a file, not to /dev/null: GNU grep stops at its first match when its output
// is /dev/null, which would make it look a hundred times faster than it is.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "bench/generated_library.h"
#include "cli/commands.h"
#include "lib/words/group_files_open.h"
#include "lib/words/word_index.h"

namespace lume::benchlib {
namespace {

// Runs a program with its output into a file; false when it could not be run or failed.
bool runInto(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, all[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return rc == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

// A generated library with its files open as lumen opens them, its text exported and its
// word index made.
struct CliLibrary {
    Settings settings;
    Drives drives;
    FileTable files;
    FixedClock clock;
    HeadlessConsole console;
    BenchProcesses processes;
    SharedBlock b;
    fs::path home, exported, output;
    std::string problem;

    explicit CliLibrary(const Library& lib) : drives(lib.home), files(drives, settings), home(lib.home) {
        if (!lib.problem.empty()) {
            problem = lib.problem;
            return;
        }
        Platform p{&console, &clock, nullptr, &processes};
        p.settings = &settings;
        p.drives = &drives;
        p.files = &files;
        installPlatform(p);
        exported = lib.root / "exported.txt";
        output = lib.root / "output.txt";
        {
            std::ofstream out(exported);
            std::ostringstream err;
            if (cli::runExport(b, "GEN", cli::ExportFormat::Source, out, err) != 0) problem = err.str();
        }
        if (problem.empty()) problem = words::openGroupForReading(b, "GEN");
        if (problem.empty()) problem = words::rebuildWordIndex(b);
    }
};

CliLibrary& cliLibrary(long items) {
    // Kept to the end of the run and never taken down: its open files hold file images that
    // the platform's own statics may have let go of by then.
    const Library& lib = library(items);
    static auto* made = new std::map<long, std::unique_ptr<CliLibrary>>;
    auto& l = (*made)[items];
    if (!l) l = std::make_unique<CliLibrary>(lib);
    installPlatform(Platform{&l->console, &l->clock, nullptr, &l->processes, &l->settings, &l->drives, &l->files});
    return *l;
}

struct Search {
    const char* name;
    std::vector<std::string> lumen;  // after "lumen search --group GEN"
    std::vector<std::string> grep;   // after "grep -r -c"
};

const Search kSearches[] = {
    {"subject HOPE", {"--subject", "HOPE"}, {"-F", "-e", "subject = HOPE", "-e", "also = HOPE"}},
    {"ref JOHN 3", {"--ref", "JOHN 3"}, {"-F", "ref = JOHN 3:"}},
    {"word GOLDEN", {"--word", "GOLDEN"}, {"-i", "-F", "GOLDEN"}},
    {"word CATHEDRALS", {"--word", "CATHEDRALS"}, {"-i", "-F", "CATHEDRALS"}},
};

long linesOf(const fs::path& file) {
    std::ifstream in(file);
    long n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

void LumenSearch(benchmark::State& state) {
    CliLibrary& l = cliLibrary(state.range(0));
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    const Search& s = kSearches[state.range(1)];
    ::setenv("LUMENBROOK_HOME", l.home.c_str(), 1);
    std::vector<std::string> args = {(programDirectory().parent_path() / "bin" / "lumen").string(), "search", "--group", "GEN"};
    args.insert(args.end(), s.lumen.begin(), s.lumen.end());
    for (auto _ : state)
        if (!runInto(args, l.output)) return state.SkipWithError("lumen failed");
    state.SetLabel(std::string(s.name) + ", " + std::to_string(linesOf(l.output)) + " lines");
}

void GrepExport(benchmark::State& state) {
    CliLibrary& l = cliLibrary(state.range(0));
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    const Search& s = kSearches[state.range(1)];
    std::vector<std::string> args = {"/usr/bin/grep", "-r", "-c"};
    args.insert(args.end(), s.grep.begin(), s.grep.end());
    args.push_back(l.exported.string());
    for (auto _ : state)
        if (!runInto(args, l.output)) return state.SkipWithError("grep failed");
    std::ifstream in(l.output);
    std::string count;
    std::getline(in, count);
    std::error_code ec;
    state.SetLabel(std::string(s.name) + ", " + count + " lines of " + std::to_string(fs::file_size(l.exported, ec) / 1000000) +
                   " MB");
}

void Searches(benchmark::internal::Benchmark* b) {
    for (long items : {20000L, 200000L})
        for (long k = 0; k < 4; ++k) b->Args({items, k});
}
BENCHMARK(LumenSearch)->Apply(Searches)->Unit(benchmark::kMillisecond);
BENCHMARK(GrepExport)->Apply(Searches)->Unit(benchmark::kMillisecond);

// The word index alone, in the process: the lookup of the word and the list of its items.
void WordIndexLookup(benchmark::State& state) {
    CliLibrary& l = cliLibrary(state.range(0));
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    const Str word = state.range(1) == 0 ? "GOLDEN" : "CATHEDRALS";
    std::size_t found = 0;
    for (auto _ : state) {
        words::SearchResult r = words::searchWord(l.b, word);
        found = r.hits.size();
        if (!r.notices.empty()) return state.SkipWithError(r.notices.front().c_str());
    }
    state.SetLabel(std::string(word) + ", " + std::to_string(found) + " items");
}
BENCHMARK(WordIndexLookup)->Args({20000, 0})->Args({20000, 1})->Args({200000, 0})->Args({200000, 1})->Unit(benchmark::kMillisecond);

void WordIndexBuild(benchmark::State& state) {
    CliLibrary& l = cliLibrary(state.range(0));
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    for (auto _ : state)
        if (Str why = words::rebuildWordIndex(l.b); !why.empty()) return state.SkipWithError(why.c_str());
    std::error_code ec;
    state.counters["MB"] = static_cast<double>(fs::file_size(words::wordIndexPath(l.b), ec)) / 1e6;
}
BENCHMARK(WordIndexBuild)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace lume::benchlib
