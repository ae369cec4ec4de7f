// X7000 (the sorted key file routine) against the same work in SQLite, and the plain
// memory move an insert or delete at the front of the index has to make.
//
// Index: K = 30 (records of 37 bytes: three pointers, 30 key characters, the TEXT floppy
// byte), 1,000 / 10,000 / 30,000 entries, in a file of a fresh temporary directory. SQLite: a
// table of the same keys and pointers with an index on the key, in a database file of the same
// directory, opened in the same process; locking_mode = EXCLUSIVE, journal_mode = MEMORY and
// synchronous = OFF, since X7000 keeps no journal and does not sync either.
//
//   SortedKeys_Search/n       X7000 7000 of a random key of the index
//   SortedKeys_Range100/n     7000 of a random key, then 100 x 7100 (read and move on)
//   SortedKeys_ReadOn/n       7100 over the whole index, record 3 to the end; per record
//   RawScan/n                 the same records read from the file mapped in memory: the
//                             pointer and key of each looked at, the end key compared; per
//                             record (the least a reading loop can cost)
//   SortedKeys_InsertFront/n  7200 (YH = 0) of a key below every other
//   SortedKeys_DeleteFront/n  7300 (YH = 0) of that key again
//   SortedKeys_InsertFrontAfterFlush/n
//                             7200 as above, the index file flushed to the disk before each
//                             (outside the timing), as a change's commit leaves it
//   Sqlite_Search/n, Sqlite_Range100/n, Sqlite_InsertFront/n, Sqlite_DeleteFront/n
//   Memmove_FrontShift/n      memmove of the bytes an insert at the front shifts: the n
//                             entries and the high end, by one record
//   Pwrite_FrontShift/n       one write() of those bytes into a file, from memory, as the
//                             file layer makes it: the least an insert that reaches the file
//                             before it returns can cost
//   SortedKeys_OpenSearchClose/n, Sqlite_OpenSearchClose/n
//                             the first search after opening the file (X7000's image of the
//                             file, and SQLite's page cache, start empty), open and close included
//   SortedKeys_OpenOrderCheck/n
//                             firstKeyOutOfOrder over the whole index just opened (its image
//                             empty), open and close included: what the search program's first
//                             search on an INDEX floppy adds
//
// Insert and delete are timed one at a time (manual time); the opposite operation that puts
// the index back to its size runs outside the timing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lib/block.h"
#include "lib/sorted_keys.h"
#include "platform/clock.h"
#include "platform/files/drives.h"
#include "platform/files/durable.h"
#include "platform/files/file_table.h"
#include "platform/files/numbers.h"
#include "platform/headless_console.h"
#include "platform/platform.h"
#include "platform/settings.h"

namespace {

using namespace lume;
using Clock = std::chrono::steady_clock;

constexpr int kK = 30;
constexpr int kYL = kK + 1;
constexpr int kRL = kK + 7;
constexpr int kFile = 32;
constexpr int kRange = 100;

// The index key of entry i: "KEY" and 2i in 8 digits, blank-padded to K, then floppy byte 1.
std::string entryKey(long i) {
    char text[16];
    std::snprintf(text, sizeof text, "KEY%08ld", 2 * i);
    std::string k(text);
    k.resize(kK, ' ');
    k += '\x01';
    return k;
}
const std::string kFrontKey = [] {
    std::string k = "AARDVARK";
    k.resize(kK, ' ');
    return k + '\x01';
}();

class NoProcesses : public Processes {
public:
    [[noreturn]] void endProgram(int code, const std::string&) override { std::_Exit(code); }
    std::string handOver(const std::string&, const std::string&) override { return "benchmark"; }
    int runShell() override { return 0; }
};

class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/lume-keys-bench-XXXXXX";
        if (::mkdtemp(tmpl.data())) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// An index of n entries opened as file 32 through the program's file table, as the search
// program has it.
class KeyIndex {
public:
    explicit KeyIndex(long n) : n_(n), drives_(dir_.path()), files_(drives_, settings_) {
        Platform p{&console_, &clock_, nullptr, &processes_};
        p.settings = &settings_;
        p.drives = &drives_;
        p.files = &files_;
        installPlatform(p);
        std::string all;
        const long last = n + 3;
        auto record = [&](int p1, int p2, int p3, const std::string& key) {
            all += int16ToBytes(static_cast<std::int16_t>(p1)) + int16ToBytes(static_cast<std::int16_t>(p2)) +
                   int16ToBytes(static_cast<std::int16_t>(p3)) + key;
        };
        record(static_cast<int>(last), 0, 0, std::string(kYL, ' '));
        record(0, 0, 0, std::string(kYL, ' '));
        for (long i = 0; i < n; ++i) record(static_cast<int>(i % 30000 + 1), static_cast<int>(i % 7), 0, entryKey(i));
        record(static_cast<int>(last), 0, 0, std::string(kYL, static_cast<char>(200)));
        {
            std::FILE* f = std::fopen((dir_.path() / "XRKEYS.IX1").c_str(), "wb");
            std::fwrite(all.data(), 1, all.size(), f);
            std::fclose(f);
        }
        if (files_.openRecord(kFile, "XRKEYS.IX1", kRL) != FileResult::Ok) std::abort();
        b.Y0 = kFile;
        b.YL = kYL;
        b.YNI = 3;
    }
    ~KeyIndex() {
        files_.closeAll();
        installPlatform(Platform{});
    }
    bool reopen() {
        files_.close(kFile);
        return files_.openRecord(kFile, "XRKEYS.IX1", kRL) == FileResult::Ok;
    }
    RecordFile& file() { return *files_.record(kFile); }
    void call(int code) {
        Int c = static_cast<Int>(code);
        X7000(b, c);
    }
    long size() const { return n_; }
    const std::filesystem::path& dir() const { return dir_.path(); }

    SharedBlock b;

private:
    long n_;
    TempDir dir_;
    HeadlessConsole console_;
    FixedClock clock_;
    NoProcesses processes_;
    Settings settings_;
    Drives drives_;
    FileTable files_;
};

// Keys to look up: a fixed random order over the index.
std::vector<long> lookupOrder(long n, long span) {
    std::mt19937 rng(7);
    std::vector<long> order(4096);
    for (auto& i : order) i = static_cast<long>(rng() % static_cast<unsigned>(span > 0 ? span : n));
    return order;
}

void check(bool ok, benchmark::State& state, const char* what) {
    if (!ok) state.SkipWithError(what);
}

// ---- X7000 ----

void SortedKeys_Search(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    const auto order = lookupOrder(ix.size(), 0);
    std::size_t at = 0;
    long found = 0;
    for (auto _ : state) {
        ix.b.YH = 0;
        ix.b.YK = entryKey(order[at++ & 4095]);
        ix.call(7000);
        found += ix.b.Y4 == 0;
        benchmark::DoNotOptimize(ix.b.YRA[1]);
    }
    check(found == static_cast<long>(state.iterations()), state, "a key was not found");
}

void SortedKeys_Range100(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    const auto order = lookupOrder(ix.size(), ix.size() - kRange);
    std::size_t at = 0;
    long read = 0;
    for (auto _ : state) {
        ix.b.YH = 0;
        ix.b.YK = entryKey(order[at++ & 4095]);
        ix.call(7000);
        if (ix.b.Y4 != 0) ix.b.YH = static_cast<Int>(ix.b.YH + 1);
        for (int i = 0; i < kRange; ++i) {
            ix.call(7100);
            read += ix.b.Y4 == 0;
            benchmark::DoNotOptimize(ix.b.YRA[1]);
        }
    }
    check(read == kRange * static_cast<long>(state.iterations()), state, "a range came up short");
    state.SetItemsProcessed(state.iterations() * kRange);
}

void SortedKeys_ReadOn(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    long read = 0;
    for (auto _ : state) {
        ix.b.YH = 3;
        for (;;) {
            ix.call(7100);
            if (ix.b.Y4 != 0) break;
            ++read;
            benchmark::DoNotOptimize(ix.b.YRA[1]);
        }
    }
    // The high end (characters 200) is read too; the end past it stops the loop.
    check(read == (ix.size() + 1) * static_cast<long>(state.iterations()), state, "the index came up short");
    state.SetItemsProcessed(state.iterations() * (ix.size() + 1));
}

void RawScan(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    const auto path = (ix.dir() / "XRKEYS.IX1").string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const auto bytes = static_cast<std::size_t>((ix.size() + 3) * kRL);
    void* map = fd >= 0 ? ::mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
    if (map == MAP_FAILED) {
        state.SkipWithError("the index cannot be mapped");
        if (fd >= 0) ::close(fd);
        return;
    }
    const char* data = static_cast<const char*>(map);
    const std::string end(kYL, '}'), high(kYL, static_cast<char>(200));
    long read = 0;
    for (auto _ : state) {
        for (long r = 3; r <= ix.size() + 3; ++r) {
            const char* rec = data + (r - 1) * kRL;
            std::int16_t p1 = 0;
            std::memcpy(&p1, rec, 2);
            if (std::memcmp(rec + 6, end.data(), kYL) == 0 || std::memcmp(rec + 6, high.data(), kYL) == 0) break;
            ++read;
            benchmark::DoNotOptimize(p1);
        }
    }
    ::munmap(map, bytes);
    ::close(fd);
    check(read == ix.size() * static_cast<long>(state.iterations()), state, "the index came up short");
    state.SetItemsProcessed(state.iterations() * (ix.size() + 1));
}

template <bool TimeInsert, bool FlushFirst = false>
void SortedKeys_Front(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    bool ok = true;
    for (auto _ : state) {
        if (FlushFirst) ok &= syncPath(ix.dir() / "XRKEYS.IX1") == FileResult::Ok;
        ix.b.YH = 0;
        ix.b.YK = kFrontKey;
        ix.b.YRA[1] = 1;
        ix.b.YRA[2] = 2;
        ix.b.YRA[3] = 3;
        auto t0 = Clock::now();
        ix.call(7200);
        auto t1 = Clock::now();
        ok &= ix.b.Y4 == 0 && ix.b.YH == 2;
        ix.b.YH = 0;
        ix.b.YK = kFrontKey;
        auto t2 = Clock::now();
        ix.call(7300);
        auto t3 = Clock::now();
        ok &= ix.b.Y4 == 0;
        state.SetIterationTime(std::chrono::duration<double>(TimeInsert ? t1 - t0 : t3 - t2).count());
    }
    check(ok, state, "an insert or delete failed");
    state.SetBytesProcessed(state.iterations() * (ix.size() + 1) * kRL);
}
void SortedKeys_InsertFront(benchmark::State& state) { SortedKeys_Front<true>(state); }
void SortedKeys_DeleteFront(benchmark::State& state) { SortedKeys_Front<false>(state); }
void SortedKeys_InsertFrontAfterFlush(benchmark::State& state) { SortedKeys_Front<true, true>(state); }

// ---- SQLite ----

class SqliteIndex {
public:
    explicit SqliteIndex(long n) : n_(n) {
        const auto path = (dir_.path() / "keys.db").string();
        if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
        // As a careful user sets it up for this work: no other connection (the lock is taken
        // once, the page cache kept between statements), the rollback journal in memory and
        // no syncs, since X7000 keeps no journal and does not sync either; prepared statements,
        // the load in one transaction.
        exec("PRAGMA locking_mode = EXCLUSIVE");
        exec("PRAGMA journal_mode = MEMORY");
        exec("PRAGMA synchronous = OFF");
        exec("CREATE TABLE keys(k BLOB NOT NULL, p1 INTEGER, p2 INTEGER, p3 INTEGER)");
        exec("CREATE INDEX keys_k ON keys(k)");
        exec("BEGIN");
        sqlite3_stmt* ins = prepare("INSERT INTO keys VALUES(?, ?, ?, ?)");
        for (long i = 0; i < n; ++i) {
            const std::string k = entryKey(i);
            sqlite3_bind_blob(ins, 1, k.data(), kYL, SQLITE_TRANSIENT);
            sqlite3_bind_int(ins, 2, static_cast<int>(i % 30000 + 1));
            sqlite3_bind_int(ins, 3, static_cast<int>(i % 7));
            sqlite3_bind_int(ins, 4, 0);
            if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        exec("COMMIT");
        exec("ANALYZE");
        find = prepare("SELECT p1, p2, p3 FROM keys WHERE k = ?");
        range = prepare("SELECT k, p1, p2, p3 FROM keys WHERE k >= ? ORDER BY k LIMIT 100");
        insert = prepare("INSERT INTO keys VALUES(?, 1, 2, 3)");
        remove = prepare("DELETE FROM keys WHERE k = ?");
    }
    ~SqliteIndex() { close(); }
    // The loading connection lets the file go (it holds it exclusively), for another to open.
    void close() {
        for (auto* s : {find, range, insert, remove}) sqlite3_finalize(s);
        find = range = insert = remove = nullptr;
        sqlite3_close(db_);
        db_ = nullptr;
    }
    // Runs the statement with the key bound to parameter 1; the number of rows it gave.
    int run(sqlite3_stmt* s, const std::string& key, long* sum = nullptr) {
        sqlite3_bind_blob(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        int rows = 0;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            ++rows;
            if (sum) *sum += sqlite3_column_int(s, 1);
        }
        sqlite3_reset(s);
        return rc == SQLITE_DONE ? rows : -1;
    }
    long size() const { return n_; }
    std::string path() const { return (dir_.path() / "keys.db").string(); }
    sqlite3_stmt *find = nullptr, *range = nullptr, *insert = nullptr, *remove = nullptr;

private:
    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) std::abort();
        return s;
    }
    long n_;
    TempDir dir_;
    sqlite3* db_ = nullptr;
};

void Sqlite_Search(benchmark::State& state) {
    SqliteIndex db(state.range(0));
    const auto order = lookupOrder(db.size(), 0);
    std::size_t at = 0;
    long found = 0, sum = 0;
    for (auto _ : state) found += db.run(db.find, entryKey(order[at++ & 4095]), &sum);
    benchmark::DoNotOptimize(sum);
    check(found == static_cast<long>(state.iterations()), state, "a key was not found");
}

void Sqlite_Range100(benchmark::State& state) {
    SqliteIndex db(state.range(0));
    const auto order = lookupOrder(db.size(), db.size() - kRange);
    std::size_t at = 0;
    long read = 0, sum = 0;
    for (auto _ : state) read += db.run(db.range, entryKey(order[at++ & 4095]), &sum);
    benchmark::DoNotOptimize(sum);
    check(read == kRange * static_cast<long>(state.iterations()), state, "a range came up short");
    state.SetItemsProcessed(state.iterations() * kRange);
}

template <bool TimeInsert>
void Sqlite_Front(benchmark::State& state) {
    SqliteIndex db(state.range(0));
    bool ok = true;
    for (auto _ : state) {
        auto t0 = Clock::now();
        ok &= db.run(db.insert, kFrontKey) == 0;
        auto t1 = Clock::now();
        ok &= db.run(db.remove, kFrontKey) == 0;
        auto t2 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(TimeInsert ? t1 - t0 : t2 - t1).count());
    }
    check(ok, state, "an insert or delete failed");
}
void Sqlite_InsertFront(benchmark::State& state) { Sqlite_Front<true>(state); }
void Sqlite_DeleteFront(benchmark::State& state) { Sqlite_Front<false>(state); }

// ---- the first search after an open ----

void SortedKeys_OpenSearchClose(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    const auto order = lookupOrder(ix.size(), 0);
    std::size_t at = 0;
    bool ok = true;
    for (auto _ : state) {
        ok &= ix.reopen();
        ix.b.YH = 0;
        ix.b.YK = entryKey(order[at++ & 4095]);
        ix.call(7000);
        ok &= ix.b.Y4 == 0;
    }
    check(ok, state, "a key was not found");
}

void SortedKeys_OpenOrderCheck(benchmark::State& state) {
    KeyIndex ix(state.range(0));
    bool ok = true;
    for (auto _ : state) {
        ok &= ix.reopen();
        ix.file().setImage(true);  // as X7000 has it
        ok &= firstKeyOutOfOrder(ix.file(), 3, kYL) == 0;
    }
    check(ok, state, "the index was found out of order");
    state.SetItemsProcessed(state.iterations() * ix.size());
}

void Sqlite_OpenSearchClose(benchmark::State& state) {
    SqliteIndex db(state.range(0));
    db.close();
    const auto order = lookupOrder(db.size(), 0);
    std::size_t at = 0;
    long found = 0, sum = 0;
    for (auto _ : state) {
        sqlite3* h = nullptr;
        sqlite3_stmt* s = nullptr;
        sqlite3_open_v2(db.path().c_str(), &h, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_prepare_v2(h, "SELECT p1, p2, p3 FROM keys WHERE k = ?", -1, &s, nullptr);
        const std::string key = entryKey(order[at++ & 4095]);
        sqlite3_bind_blob(s, 1, key.data(), kYL, SQLITE_STATIC);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++found;
            sum += sqlite3_column_int(s, 0);
        }
        sqlite3_finalize(s);
        sqlite3_close(h);
    }
    benchmark::DoNotOptimize(sum);
    check(found == static_cast<long>(state.iterations()), state, "a key was not found");
}

// ---- the plain memory move ----

void Memmove_FrontShift(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>((state.range(0) + 1) * kRL);
    std::vector<char> image(bytes + kRL, 'k');
    bool up = true;
    for (auto _ : state) {
        if (up) {
            std::memmove(image.data() + kRL, image.data(), bytes);
        } else {
            std::memmove(image.data(), image.data() + kRL, bytes);
        }
        up = !up;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(bytes));
}

void Pwrite_FrontShift(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>((state.range(0) + 1) * kRL);
    TempDir dir;
    const auto path = (dir.path() / "shift.bin").string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Half a page into a page-aligned block, as the record layer's image (record_file.cpp).
    auto* raw = static_cast<char*>(std::aligned_alloc(4096, bytes + 3 * 4096));
    char* data = raw + 2048;
    std::memset(data, 'k', bytes + kRL);
    bool ok = fd >= 0 && ::pwrite(fd, data, bytes + 2 * kRL, 0) == static_cast<ssize_t>(bytes + 2 * kRL);
    for (auto _ : state) {
        ok &= ::pwrite(fd, data + 2 * kRL, bytes, 2 * kRL) == static_cast<ssize_t>(bytes);
    }
    check(ok, state, "a write failed");
    state.SetBytesProcessed(static_cast<long>(state.iterations()) * static_cast<long>(bytes));
    if (fd >= 0) ::close(fd);
    std::free(raw);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(30000); }

BENCHMARK(SortedKeys_Search)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_Search)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortedKeys_Range100)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_Range100)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortedKeys_ReadOn)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawScan)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortedKeys_InsertFront)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_InsertFront)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(SortedKeys_DeleteFront)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
// A flush takes milliseconds: a fixed number of rounds.
BENCHMARK(SortedKeys_InsertFrontAfterFlush)->Apply(Sizes)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_DeleteFront)->Apply(Sizes)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(Memmove_FrontShift)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Pwrite_FrontShift)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortedKeys_OpenSearchClose)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_OpenSearchClose)->Apply(Sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortedKeys_OpenOrderCheck)->Apply(Sizes)->Unit(benchmark::kMicrosecond);

}  // namespace
