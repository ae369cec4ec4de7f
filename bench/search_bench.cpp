// The search program on generated libraries of 1,000, 20,000 and 200,000 items (lumegen,
// built by lumebuild at bench time): the cost of one step of the search, and of a walk over a
// wide range, as the library grows. The screen is the headless one: what the terminal takes
// to show a screen is not in these figures.
//
//   FirstRecord/n   Enter on the last criterion to the first record on the screen (HOPE)
//   NextRecord/n    Fwd Search to the next record on the screen (HOPE)
//   LastHit/n       Enter to the end of the range, every record of the wide prefix H shown
//                   and passed with Fwd Search ("No more in selected range.")
//   WordFilter/n    Enter to "Nothing found in selected range." for the prefix H narrowed by
//                   a word no item holds: the text of every item of the range read
//   WordFilterGrouped/n  the same with the group's floppy grouping on: each TEXT floppy's
//                   entries examined together, the floppy opened once
//   WordFilterAgain/n  WordFilter once more in the same program: the TEXT floppies' files
//                   kept open by the first search and their images filled
//   Grep/n          grep -c -F of that word over a file of the same items' text lines (one
//                   line per text record the filter reads, in the same order), started as
//                   a program: the yardstick of WordFilter
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>

#include "bench/generated_library.h"
#include "lib/record_formats.h"
#include "lib/item/item.h"
#include "lib/words/named_items.h"

namespace lume::searchbench {
namespace {

using namespace lume::benchlib;

constexpr const char* kAbsentWord = "QUAGGA";

struct Criteria {
    const char* subject;
    const char* word;
};

const Library* usable(benchmark::State& state) {
    const Library& l = library(state.range(0));
    if (!l.problem.empty()) {
        state.SkipWithError(l.problem.c_str());
        return nullptr;
    }
    return &l;
}

void FirstRecord(benchmark::State& state) {
    const Library* l = usable(state);
    if (!l) return;
    Session session(l->home);
    session.criteria("HOPE", "", "");
    session.user.stopAtRecord = true;
    for (auto _ : state) {
        if (session.toFirstRecord() != Step::Display) {
            state.SkipWithError("nothing found");
            return;
        }
        ktx250::display(session.b, session.s);
    }
}

// The steps NextRecord made in the whole run, every trial of the benchmark counted: with
// `strace -c -f` of two runs of it, the difference of the system calls over the difference of
// the steps is the calls of one step.
long nextRecordSteps = 0;

void NextRecord(benchmark::State& state) {
    const Library* l = usable(state);
    if (!l) return;
    Session session(l->home);
    session.criteria("HOPE", "", "");
    Step step = session.toFirstRecord();
    for (auto _ : state) {
        if (step != Step::Display) {
            state.PauseTiming();
            step = session.toFirstRecord();
            state.ResumeTiming();
            if (step != Step::Display) {
                state.SkipWithError("nothing found");
                return;
            }
        }
        // The record on the screen, Fwd Search, and the scan on to the next one.
        step = ktx250::display(session.b, session.s);
        while (step == Step::Scan) step = ktx250::scan(session.b, session.s);
        ++nextRecordSteps;
    }
    state.counters["range"] = session.s.run.rangeCount + 1;
    state.counters["steps"] = static_cast<double>(nextRecordSteps);
}

// From Enter to the message that ends the search.
Step wholeSearch(Session& session) {
    Step step = session.toFirstRecord();
    while (step == Step::Display) {
        step = ktx250::display(session.b, session.s);
        while (step == Step::Scan) step = ktx250::scan(session.b, session.s);
    }
    return step;
}

void LastHit(benchmark::State& state) {
    const Library* l = usable(state);
    if (!l) return;
    Session session(l->home);
    session.criteria("H", "", "");
    for (auto _ : state) {
        session.user.records = 0;
        wholeSearch(session);
    }
    state.counters["hits"] = static_cast<double>(session.user.records);
    state.counters["range"] = session.s.run.rangeCount + 1;
    if (session.user.records == 0) state.SkipWithError("nothing found");
}

// grouped: with the group's floppy grouping on (configuration option 111), the records of one
// TEXT floppy are visited together: each floppy is opened once.
// again: the search made once before the timing, in the same session.
void wordFilter(benchmark::State& state, bool grouped, bool again = false) {
    const Library* l = usable(state);
    if (!l) return;
    Session session(l->home);
    if (grouped) session.b.CFOPT111 = "Y";
    session.criteria("H", "", kAbsentWord);
    if (again) wholeSearch(session);
    for (auto _ : state) {
        session.user.records = 0;
        wholeSearch(session);
    }
    state.counters["range"] = session.s.run.rangeCount + 1;
    // What the files kept open for the next search hold in memory (the floppy's own files
    // open now not counted).
    state.counters["keptMB"] = static_cast<double>(session.files.keptBytes()) / 1e6;
    state.counters["kept"] = session.files.keptFiles();
    if (session.user.records != 0) state.SkipWithError("the word was found");
}
void WordFilter(benchmark::State& state) { wordFilter(state, false); }
void WordFilterGrouped(benchmark::State& state) { wordFilter(state, true); }
void WordFilterAgain(benchmark::State& state) { wordFilter(state, false, true); }

// The text lines of the items of the range of H, as the word filter reads them: for each
// entry, its item's records from the title to the alternate subjects.
bool writeRangeText(Session& session, const fs::path& to) {
    session.criteria("H", "", "");
    ktx250::resetRunState(session.s);
    if (ktx250::searchStart(session.b, session.s) != Step::Scan) return false;
    std::ofstream out(to, std::ios::binary);
    const int K = session.b.RB15;
    const RecordWidths w = recordWidths(session.b);
    for (int pos = session.s.run.position;; ++pos) {
        if (!words::readIndexEntry(session.b, pos) || session.b.YFK.compare(0, 1, "H") != 0) break;
        const Int title = session.b.YRA[1];
        const int floppy = static_cast<unsigned char>(session.b.YFK[static_cast<std::size_t>(K)]);
        RecordFile text;
        const fs::path file = session.drives.directory('C') / ("GENTEXT." + PadZero(floppy, 3));
        if (text.open(file, textRecordLength(w), {RecordAccess::ReadOnly, false}) != FileResult::Ok) return false;
        visitTextLines(text, w, title, [&](std::string_view line) {
            out << line << '\n';
            return false;
        });
    }
    return static_cast<bool>(out);
}

void Grep(benchmark::State& state) {
    const Library* l = usable(state);
    if (!l) return;
    const fs::path file = l->root / "range-text.txt";
    {
        Session session(l->home);
        if (!writeRangeText(session, file)) {
            state.SkipWithError("the range's text could not be written");
            return;
        }
    }
    std::string why;
    for (auto _ : state) {
        // grep -c answers 1 when no line holds the word.
        pid_t pid = 0;
        std::vector<std::string> all = {"grep", "-c", "-F", kAbsentWord, file.string()};
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "grep", &quiet, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("grep cannot be started");
            return;
        }
        posix_spawn_file_actions_destroy(&quiet);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    std::error_code ec;
    state.counters["MB"] = static_cast<double>(fs::file_size(file, ec)) / 1e6;
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(20000)->Arg(200000); }

BENCHMARK(FirstRecord)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(NextRecord)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(LastHit)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(WordFilter)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(WordFilterGrouped)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(WordFilterAgain)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(Grep)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace lume::searchbench
