// A Modify save and a Delete on the generated library of 20,000 items, as the search program
// makes them from the record on the screen: every flush included (the journal's, the files',
// the folder's). Beside the time, what one save writes: data bytes, journal bytes, flushes.
#include <benchmark/benchmark.h>

#include "bench/generated_library.h"
#include "lib/store/item_edits.h"
#include "lib/store/transaction.h"
#include "platform/files/durable.h"

namespace lume::editbench {
namespace {

using namespace lume::benchlib;

// The record a subject search finds first, on the screen with its TEXT floppy open and the
// edit state filled as Modify fills it.
bool firstItem(Session& session, const Str& subject) {
    session.criteria(subject, "", "");
    session.user.stopAtRecord = true;
    if (session.toFirstRecord() != Step::Display) return false;
    ktx250::display(session.b, session.s);
    ktx250::textFloppyOpen(session.b, session.s, session.s.view.textFloppy);
    if (session.b.zexit2 != 0) return false;
    session.s.edit.operation = store::EditOperation::Modify;
    ktx250::fillItemEdit(session.b, session.s);
    store::ItemEdit& e = session.s.edit;
    e.alternatesBefore = e.alternates;
    e.referencesBefore = e.references;
    e.linesBefore = e.lines;
    e.alternatesChanged = e.referencesChanged = e.textChanged = false;
    return true;
}

void record(benchmark::State& state, long long flushes, long long saves) {
    const store::Transaction::Counts c = store::Transaction::lastEnded();
    state.counters["data_bytes"] = static_cast<double>(c.dataBytes);
    state.counters["journal_bytes"] = static_cast<double>(c.journalBytes);
    state.counters["files"] = static_cast<double>(c.files);
    state.counters["flushes"] = saves > 0 ? static_cast<double>(flushes) / static_cast<double>(saves) : 0;
}

// One alternate subject changed back and forth: its index entry marked deleted, the slot
// rewritten, a pending entry added.
void ModifySave(benchmark::State& state) {
    if (!library().problem.empty()) {
        state.SkipWithError(library().problem.c_str());
        return;
    }
    Session session(library().copy("modify"));  // the other benchmarks keep the library as built
    if (!firstItem(session, "HOPE")) {
        state.SkipWithError("nothing found");
        return;
    }
    store::ItemEdit& e = session.s.edit;
    const Str names[2] = {"BENCH SUBJECT ONE", "BENCH SUBJECT TWO"};
    long long saves = 0, flushes = 0;
    for (auto _ : state) {
        e.alternates[1] = names[saves % 2];
        e.alternatesChanged = true;
        const long long before = diskFlushes();
        const store::EditResult r = store::saveModification(session.b, e, ktx250::editIndexOpen(session.b, session.s));
        flushes += diskFlushes() - before;
        if (!r.saved()) {
            state.SkipWithError(("the save was refused: " + r.problem).c_str());
            return;
        }
        e.alternatesBefore = e.alternates;
        ++saves;
    }
    record(state, flushes, saves);
}
BENCHMARK(ModifySave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Items deleted one after the other: every entry of their subjects and references marked,
// every record of their chains given the deleted status. Finding the next item is not timed.
void Delete(benchmark::State& state) {
    if (!library().problem.empty()) {
        state.SkipWithError(library().problem.c_str());
        return;
    }
    Session session(library().copy("delete"));
    const Str subjects[] = {"LOVE", "FAITH", "GRACE", "PRAYER", "HOPE", "JOY", "PEACE", "MERCY"};
    std::size_t next = 0;
    long long saves = 0, flushes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bool found = false;
        while (!found && next < std::size(subjects)) {
            found = firstItem(session, subjects[next]);
            if (!found) ++next;
        }
        state.ResumeTiming();
        if (!found) {
            state.SkipWithError("no item left to delete");
            return;
        }
        const long long before = diskFlushes();
        const store::EditResult r = store::deleteItem(session.b, session.s.edit, ktx250::editIndexOpen(session.b, session.s));
        flushes += diskFlushes() - before;
        if (!r.saved()) {
            state.SkipWithError(("the deletion was refused: " + r.problem).c_str());
            return;
        }
        ++saves;
    }
    record(state, flushes, saves);
}
BENCHMARK(Delete)->Unit(benchmark::kMillisecond)->Iterations(40)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace lume::editbench
