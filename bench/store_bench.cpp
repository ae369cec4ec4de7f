// The writing layer's cost on this disk: one flushed 512-byte write (the yardstick a save's
// flushes are counted in), and a transaction that rewrites records in three files (journal
// entries flushed before each write, the files flushed, the journal removed).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/generated_library.h"
#include "lib/group_files.h"
#include "lib/store/transaction.h"
#include "platform/files/record_file.h"

namespace lume::storebench {
namespace {

namespace fs = std::filesystem;

// Gives each benchmark its own folder for as long as the object lives: the constructor makes it,
// the destructor deletes it with its contents. When mkdtemp fails, dir stays empty and nothing is
// removed.
struct Scratch {
    fs::path dir;
    Scratch() {
        // mkdtemp replaces the six X's in place, so the template has to be a writable string.
        std::string tmpl = (fs::temp_directory_path() / "lume-store-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) dir = tmpl;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

void FlushedWrite512(benchmark::State& state) {
    Scratch s;
    const fs::path p = s.dir / "flush.dat";
    int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(512, 'x');
    // This first write and fsync give the file its 512 bytes before timing starts; the loop then
    // overwrites the same block and never makes the file longer.
    if (fd < 0 || ::pwrite(fd, block.data(), block.size(), 0) != 512 || ::fsync(fd) != 0) {
        state.SkipWithError("no scratch file");
        return;
    }
    for (auto _ : state) {
        if (::pwrite(fd, block.data(), block.size(), 0) != 512 || ::fdatasync(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(fd);
}
BENCHMARK(FlushedWrite512)->Unit(benchmark::kMicrosecond);

// range(0) records rewritten, spread over three files of 200-byte records: files of a group
// whose every drive leads to the scratch folder, as a change journals only those.
void TransactionOfRecords(benchmark::State& state) {
    Scratch s;
    FixedClock clock;
    HeadlessConsole console;
    benchlib::BenchProcesses processes;
    Drives drives(s.dir);
    Platform p{&console, &clock, nullptr, &processes};
    p.drives = &drives;
    installPlatform(p);
    std::string config(kConfigRecordLength, ' ');
    config[kPowerDownOffset] = 'N';
    {
        RecordFile f;
        if (f.open(s.dir / "XRREFR.DDF", kConfigRecordLength) != FileResult::Ok) {
            state.SkipWithError("no scratch folder");
            return;
        }
        f.buffer() = config;
        f.write(1);
    }
    const store::GroupPlace place = store::groupPlaceAt(s.dir, "XR");
    RecordFile files[3];
    for (int i = 0; i < 3; ++i) {
        files[i].open(s.dir / ("XRTEXT.00" + std::to_string(i + 1)), 200);
        files[i].buffer().assign(200, 'a');
        for (int r = 1; r <= 100; ++r) files[i].write(r);
    }
    const auto n = static_cast<int>(state.range(0));
    long long round = 0;
    for (auto _ : state) {
        store::Transaction t;
        if (t.begin(place) != FileResult::Ok) {
            state.SkipWithError("begin refused");
            break;
        }
        ++round;
        for (int k = 0; k < n; ++k) {
            RecordFile& f = files[k % 3];
            f.buffer().assign(200, static_cast<char>('b' + round % 20));
            f.write(1 + (k * 7 + round) % 100);
        }
        if (t.commit() != FileResult::Ok) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    installPlatform(Platform{});
}
BENCHMARK(TransactionOfRecords)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lume::storebench
