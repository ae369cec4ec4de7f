// The search program on a generated library of 20,000 items (lumegen, built by lumebuild):
// the time from Enter on the last criterion to the first record on the screen, and from
// Fwd Search to the next record, for a subject, a scripture reference and a subject with a
// text word. The screen is the headless one: what the terminal takes to show a screen is
// not in these figures.
#include <benchmark/benchmark.h>

#include "bench/generated_library.h"

namespace lume::searchbench {
namespace {

using namespace lume::benchlib;

struct Criteria {
    const char* subject;
    const char* reference;
    const char* word;
};
const Criteria kCases[] = {
    {"HOPE", "", ""},        // a subject
    {"", "JOHN", ""},        // a scripture reference: a whole book
    {"HOPE", "", "LAMP"},    // a subject narrowed by a word of the text
};
const char* const kCaseNames[] = {"subject", "reference", "subject+word"};

void FirstRecord(benchmark::State& state) {
    if (!library().problem.empty()) {
        state.SkipWithError(library().problem.c_str());
        return;
    }
    Session session(library().home);
    const Criteria& c = kCases[state.range(0)];
    session.criteria(c.subject, c.reference, c.word);
    session.user.stopAtRecord = true;
    for (auto _ : state) {
        if (session.toFirstRecord() != Step::Display) {
            state.SkipWithError("nothing found");
            return;
        }
        ktx250::display(session.b, session.s);
    }
    state.SetLabel(kCaseNames[state.range(0)]);
}
BENCHMARK(FirstRecord)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void NextRecord(benchmark::State& state) {
    if (!library().problem.empty()) {
        state.SkipWithError(library().problem.c_str());
        return;
    }
    Session session(library().home);
    const Criteria& c = kCases[state.range(0)];
    session.criteria(c.subject, c.reference, c.word);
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
    }
    state.counters["range"] = session.s.run.rangeCount + 1;
    state.SetLabel(kCaseNames[state.range(0)]);
}
BENCHMARK(NextRecord)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lume::searchbench
