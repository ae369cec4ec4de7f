// The index maintenance on generated libraries (lumegen, built by lumebuild) of 5,000 and
// 20,000 items: 1,000 pending entries merged into the index, the same with the largest INDEX
// floppy over its capacity (a split), and, as the yardstick, a plain durable copy of the same
// index files (each read whole, written beside itself, flushed and renamed). Every run starts
// from a fresh copy of the group, made outside the timing.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "bench/generated_library.h"
#include "lib/record_formats.h"
#include "lib/store/index_maintenance.h"
#include "lib/store/index_maintenance_files.h"
#include "lib/text_helpers.h"
#include "lib/upkeep/maintenance_batch.h"
#include "platform/clock.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "platform/settings.h"
#include "platform/sound/sound_service.h"

namespace lume::maintenancebench {
namespace {

namespace fs = std::filesystem;

constexpr int kPending = 1000;

// A generated library and a folder its copies are worked in.
struct Work {
    const benchlib::Library& library;
    fs::path work;
    bool ok;
    explicit Work(long items) : library(benchlib::library(items)), ok(library.problem.empty()) {}
    void fresh() { work = library.copy("maintenance"); }
};

Work& library(long items) {
    static std::map<long, std::unique_ptr<Work>> made;
    auto& w = made[items];
    if (!w) w = std::make_unique<Work>(items);
    return *w;
}

using benchlib::BenchProcesses;

// The platform over the work folder, the group loaded as KTX110's batch mode loads it.
struct Session {
    HeadlessConsole console;
    FixedClock clock;
    std::unique_ptr<SoundService> sound = makeSoundService("null");
    BenchProcesses processes;
    Settings settings;
    Drives drives;
    FileTable files;
    SharedBlock b;
    std::string problem;

    explicit Session(const fs::path& home) : drives(home), files(drives, settings) {
        Platform p{&console, &clock, sound.get(), &processes};
        p.settings = &settings;
        p.drives = &drives;
        p.files = &files;
        installPlatform(p);
        problem = upkeep::loadGroupForMaintenance(b, "GEN");
    }
};

std::vector<fs::path> indexFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("GENKEYS.", 0) == 0 && name != "GENKEYS.TMP") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// 1,000 pending entries spread over the index: existing subjects and references given to
// other items, as Extends of many items leave them; each with the number of its floppy.
void writePending(const fs::path& dir, int K) {
    const IndexLayout index = indexLayout(K), pending = pendingIndexLayout(K);
    std::vector<std::pair<Str, std::string>> entries;
    const std::vector<fs::path> files = indexFiles(dir);
    long total = 0;
    for (const fs::path& f : files) total += static_cast<long>(fs::file_size(f)) / index.length - 3;
    const long step = std::max<long>(1, total / kPending);
    long seen = 0;
    for (std::size_t fi = 0; fi < files.size(); ++fi) {
        std::string bytes;
        readWholeFile(files[fi], bytes);
        const auto L = static_cast<std::size_t>(index.length);
        const long last = int16FromBytes(std::string_view(bytes).substr(0, 2));
        for (long n = 3; n < last && static_cast<long>(entries.size()) < kPending; ++n, ++seen) {
            if (seen % step != 0) continue;
            IndexEntry e = unpackIndexEntry(index, std::string_view(bytes).substr(static_cast<std::size_t>(n - 1) * L, L));
            e.indexFloppy = static_cast<Int>(fi + 1);
            e.pointer1 = static_cast<Int>(e.pointer1 + 1);  // another item
            std::string rec(static_cast<std::size_t>(pending.length), '\0');
            packIndexEntry(pending, e, rec);
            entries.emplace_back(indexKey(pending, e), rec);
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& z) { return a.first < z.first; });
    std::vector<const std::string*> recs;
    for (const auto& e : entries) recs.push_back(&e.second);
    std::string header(static_cast<std::size_t>(pending.length), '\0'), low = header;
    replaceFile(dir / "GENKEYS.TMP", store::maintenance::sortedKeyBytes(pending, pending.length, header, low, recs));
}

void runMaintenance(benchmark::State& state, bool split) {
    Work& lib = library(state.range(0));
    if (!lib.ok) {
        state.SkipWithError("the generated library could not be made");
        return;
    }
    long entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        lib.fresh();
        auto s = std::make_unique<Session>(lib.work);
        if (!s->problem.empty()) {
            state.SkipWithError(s->problem.c_str());
            return;
        }
        writePending(lib.work, s->b.RB15);
        entries = 0;
        long largest = 0;
        for (const fs::path& f : indexFiles(lib.work)) {
            const long n = static_cast<long>(fs::file_size(f)) / (s->b.RB15 + 7);
            entries += n - 3;
            largest = std::max(largest, n);
        }
        // A split: the largest floppy a quarter over the capacity.
        if (split) s->b.IXCAP = static_cast<double>(largest) * (s->b.RB15 + 7) * 0.8;
        state.ResumeTiming();
        const store::MaintenanceReport r = store::maintainIndex(s->b);
        state.PauseTiming();
        if (r.outcome != store::MaintenanceOutcome::Done || r.merged == 0 || (split && r.floppiesSplit == 0)) {
            state.SkipWithError(("the maintenance did not run: " + r.problem).c_str());
            return;
        }
        s.reset();
        state.ResumeTiming();
    }
    state.counters["index_entries"] = static_cast<double>(entries);
    state.counters["pending"] = kPending;
}

void BM_MergePending(benchmark::State& state) { runMaintenance(state, false); }
void BM_MergeAndSplit(benchmark::State& state) { runMaintenance(state, true); }

// The yardstick: every index file read whole and written durably beside itself.
void BM_PlainCopyOfTheIndexFiles(benchmark::State& state) {
    Work& lib = library(state.range(0));
    if (!lib.ok) {
        state.SkipWithError("the generated library could not be made");
        return;
    }
    lib.fresh();  // before the timed loop
    for (auto _ : state) {
        for (const fs::path& f : indexFiles(lib.work)) {
            std::string bytes;
            readWholeFile(f, bytes);
            fs::path copy = f;
            copy += ".copy";
            replaceFile(copy, bytes);
        }
    }
}

BENCHMARK(BM_MergePending)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MergeAndSplit)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PlainCopyOfTheIndexFiles)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace lume::maintenancebench
