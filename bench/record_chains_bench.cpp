// Walking an item's chain of text records (one small read per record) and reading a long
// subject through its key-extension records, on files of the usual widths.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "lib/record_formats.h"

namespace {

using namespace lume;

// Times two reads that follow links from record to record. Each benchmark builds its file in its
// own scratch directory before the timed loop, so the loop only reads, and the same open file
// serves every iteration.
const RecordWidths kWidths{30, 60, 40};

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = "/tmp/lume-bench-XXXXXX";
        // mkdtemp fills in the X's inside tmpl itself, so the name is copied to dir_ only after
        // the call succeeds.
        if (::mkdtemp(tmpl.data())) dir_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path operator/(const char* name) const { return dir_ / name; }

private:
    std::filesystem::path dir_;
};

// A text file whose records 2 .. n + 1 form one chain: a title and n - 1 text lines.
void fillChain(RecordFile& f, int n) {
    std::string data;
    std::string rec(static_cast<std::size_t>(textRecordLength(kWidths)), '\0');
    for (int i = 0; i < n; ++i) {
        const Int number = static_cast<Int>(i + 2);
        // The last two values link back and on, with 0 ending the chain either way: for n = 3,
        // records 2, 3 and 4 carry (0, 3), (2, 4) and (3, 0).
        packTextRecord(kWidths, {-1, "GRACE", 0, static_cast<Int>(10 * i), "a line of text",
                                 static_cast<Int>(i == 0 ? 0 : number - 1), static_cast<Int>(i + 1 == n ? 0 : number + 1)},
                       rec);
        data += rec;
    }
    f.writeRecords(2, data);
}

void BM_WalkTextLines(benchmark::State& state) {
    ScratchDir dir;
    // Declared after dir, so f is destroyed before the directory is removed.
    RecordFile f;
    f.open(dir / "XRTEXT.DDF", textRecordLength(kWidths));
    const int n = static_cast<int>(state.range(0));
    fillChain(f, n);
    for (auto _ : state) {
        ChainWalk w = walkTextLines(f, kWidths, 2);
        benchmark::DoNotOptimize(w.records.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WalkTextLines)->Arg(20)->Arg(1000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_ReadLongText(benchmark::State& state) {
    ScratchDir dir;
    RecordFile f;
    f.open(dir / "XRKEXT.DDF", keyExtRecordLength(kWidths.X));
    std::string header(static_cast<std::size_t>(f.recordLength()), '\0');
    packKeyExtHeader({0, 2}, header);
    f.writeRecords(1, header);
    const int n = static_cast<int>(state.range(0));
    // K characters plus n times X, so the part beyond the key grows by one extension width per n.
    const Str subject(static_cast<std::size_t>(kWidths.K + n * kWidths.X), 'S');
    ContinuationWrite link = writeContinuation(f, kWidths, subject);
    for (auto _ : state) {
        LongText t = readLongText(f, kWidths, std::string_view(subject).substr(0, 30), link.link);
        benchmark::DoNotOptimize(t.text.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ReadLongText)->Arg(1)->Arg(5)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
