// KTX160's work on the generated 20,000-item library (bench/generated_library.h): a full
// check (every group file read, every chain walked, the index matched against the items) and
// a full repair (backup, the check before it and again within its transaction, every file
// mended, the index rebuilt), against
// the yardstick of reading every file of the group once. The repair runs on a fresh copy of
// the group each time, made outside the timing. Each runs twice: with the group's files in the
// page cache (as a check right after a build finds them), and cold-ish: every file of the group
// flushed and dropped from the page cache before each run, for the yardstick alike.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "bench/generated_library.h"
#include "lib/group_load.h"
#include "lib/store/group_check.h"
#include "lib/store/group_repair.h"
#include "platform/files/durable.h"

namespace lume::repairbench {
namespace {

using benchlib::Library;
using benchlib::library;
namespace fs = std::filesystem;

const std::vector<Str> kWanted = {"XRREFR", "XRCDKY", "XRVDEO", "XRTEXT", "XRKEXT", "XRKEYS"};

// A copy of the library to repair, the group loaded as KTX160 --check loads it.
struct Work {
    fs::path home;
    std::unique_ptr<benchlib::Session> session;
    explicit Work(const fs::path& from) {
        home = from.parent_path() / (from.filename().string() + "-repair");
        fresh(from);
    }
    void fresh(const fs::path& from) {
        session.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
        fs::create_directories(home);
        for (const auto& e : fs::directory_iterator(from))
            if (e.is_regular_file() && e.path().filename().string().rfind("GEN", 0) == 0) fs::copy_file(e.path(), home / e.path().filename());
        session = std::make_unique<benchlib::Session>(home);
        loadGroupWithoutMenu(session->b, "GEN", kWanted);
    }
    ~Work() {
        session.reset();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

// The group files of `folder` written to the disk and dropped from the page cache, so that
// the next read of them comes from the disk.
void dropFromCache(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// state.range(0): 1 for the cold-ish runs.
bool cold(const benchmark::State& state) { return state.range(0) != 0; }

void BM_ReadEveryGroupFile(benchmark::State& state) {
    const Library& l = library();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    long long bytes = 0;
    for (auto _ : state) {
        if (cold(state)) {
            state.PauseTiming();
            dropFromCache(l.home);
            state.ResumeTiming();
        }
        bytes = 0;
        for (const auto& e : fs::directory_iterator(l.home)) {
            if (!e.is_regular_file() || e.path().filename().string().rfind("GEN", 0) != 0) continue;
            std::string all;
            readWholeFile(e.path(), all);
            bytes += static_cast<long long>(all.size());
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_FullCheck(benchmark::State& state) {
    const Library& l = library();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    Work w(l.home);
    long items = 0;
    for (auto _ : state) {
        if (cold(state)) {
            state.PauseTiming();
            dropFromCache(w.home);
            state.ResumeTiming();
        }
        const store::GroupCheck c = store::checkGroup(w.session->b);
        if (!c.whole()) return state.SkipWithError(("the generated library does not check clean: " + store::problemLine(c.problems.front())).c_str());
        items = c.items;
    }
    state.counters["items"] = static_cast<double>(items);
}

void BM_FullRepair(benchmark::State& state) {
    const Library& l = library();
    if (!l.problem.empty()) return state.SkipWithError(l.problem.c_str());
    Work w(l.home);
    for (auto _ : state) {
        state.PauseTiming();
        w.fresh(l.home);
        if (cold(state)) dropFromCache(w.home);
        state.ResumeTiming();
        const store::RepairResult r = store::repairGroup(w.session->b);
        if (!r.repaired) return state.SkipWithError(r.problem.c_str());
    }
}

BENCHMARK(BM_ReadEveryGroupFile)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FullCheck)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FullRepair)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace lume::repairbench
