// Record moves as the sorted key files make them (one insert near the front of an index), in
// blocks and record by record, and the value reader over a large comma-separated text.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/numbers.h"
#include "platform/files/record_file.h"
#include "platform/files/text_file.h"

namespace {

using namespace lume;

// Owns a fresh folder under /tmp for one benchmark. Declared before the RecordFile, it is
// destroyed after it, so the folder is removed only once the file object is gone.
class ScratchFile {
public:
    ScratchFile() {
        std::string tmpl = "/tmp/lume-bench-XXXXXX";
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    }
    ~ScratchFile() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path path() const { return dir_ / "XRKEYS.IX1"; }

private:
    std::filesystem::path dir_;
};

// An index of `records` records of 37 bytes (a 30-character key and three pointers).
void fillIndex(RecordFile& f, long long records) {
    std::string data;
    for (long long i = 1; i <= records; ++i) {
        // The remainder keeps the number within 16 bits: record 45,000 gets 15,000.
        std::string r = int16ToBytes(static_cast<std::int16_t>(i % 30000)) + std::string(4, '\0');
        r += std::to_string(i);
        r.resize(37, ' ');
        data += r;
    }
    f.writeRecords(1, data);
}

void BM_InsertMoveInBlocks(benchmark::State& state) {
    ScratchFile scratch;
    RecordFile f;
    f.open(scratch.path(), 37);
    const long long n = state.range(0);
    fillIndex(f, n);
    for (auto _ : state) {
        // Shifts records 3 to n up by one, then back down, so each round starts from the same
        // layout; n = 1000 gives 998 records each way, 1,996 items a round.
        f.moveRecords(3, n - 2, 1);
        f.moveRecords(4, n - 2, -1);
    }
    state.SetItemsProcessed(state.iterations() * 2 * (n - 2));
    state.SetBytesProcessed(state.iterations() * 2 * (n - 2) * 37);
}
BENCHMARK(BM_InsertMoveInBlocks)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InsertMoveRecordByRecord(benchmark::State& state) {
    ScratchFile scratch;
    RecordFile f;
    f.open(scratch.path(), 37);
    const long long n = state.range(0);
    fillIndex(f, n);
    for (auto _ : state) {
        // Runs from the top down, since going upward would overwrite record r + 1 before it was
        // read; the way back runs upward for the same reason.
        for (long long r = n; r >= 3; --r) {  // as the old routine did: one read, one write each
            f.read(r);
            f.write(r + 1);
        }
        for (long long r = 4; r <= n + 1; ++r) {
            f.read(r);
            f.write(r - 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * (n - 2));
}
BENCHMARK(BM_InsertMoveRecordByRecord)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ReadValues(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "\"\",\"B:XRTEXT.DDF\"," + std::to_string(i) + ",\"R\",  1  \r\n";
    for (auto _ : state) {
        // A new reader in each round starts again at the beginning of the text, 20,000 lines of
        // five values.
        TextInput in(text);
        std::string v;
        long long n = 0;
        while (in.readValue(v) == FileResult::Ok) ++n;
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(BM_ReadValues)->Unit(benchmark::kMillisecond);

void BM_Real8BothWays(benchmark::State& state) {
    double v = 1.0;
    for (auto _ : state) {
        // The result feeds the next round, so the input keeps changing; the multiplication is
        // timed along with the two conversions.
        v = real8FromBytes(real8ToBytes(v * 1.0000001));
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Real8BothWays);

}  // namespace
