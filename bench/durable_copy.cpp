// The yardstick of an import in the cost table (bench/core_costs.sh): the bytes a change left
// different in a library folder, written again the plainest durable way.
//
//   lume_durable_copy BEFORE AFTER SCRATCH
//
// BEFORE and AFTER are the library folder before and after the change. Every regular file of
// AFTER that is new, or whose 4 KiB pages differ from those of its namesake in BEFORE, gives
// its new and differing pages. Then, timed: for each such file a new file in SCRATCH is
// written with those bytes, flushed (fsync) and renamed to its final name, and SCRATCH itself
// flushed once. Prints one line: files, bytes, the system calls of the timed part (each one
// made by this program, counted as it is made) and its time in milliseconds. The scratch files
// are removed afterwards, outside the timing.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPage = 4096;

bool readWhole(const fs::path& p, std::string& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The pages of `after` that are new or differ from `before`, one after another.
std::string changedPages(const std::string& before, const std::string& after) {
    std::string out;
    for (std::size_t at = 0; at < after.size(); at += kPage) {
        const std::size_t n = std::min(kPage, after.size() - at);
        if (at + n <= before.size() && std::memcmp(before.data() + at, after.data() + at, n) == 0) continue;
        out.append(after, at, n);
    }
    return out;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "lume_durable_copy: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: lume_durable_copy BEFORE AFTER SCRATCH\n", stderr);
        return 2;
    }
    const fs::path before = argv[1], after = argv[2], scratch = argv[3];
    std::error_code ec;
    fs::create_directories(scratch, ec);
    if (ec) return fail("cannot make " + scratch.string());

    struct Change {
        std::string name, bytes;
    };
    std::vector<Change> changes;
    for (const auto& e : fs::directory_iterator(after, ec)) {
        std::error_code each;
        if (e.is_symlink(each) || !e.is_regular_file(each)) continue;
        std::string now, was;
        if (!readWhole(e.path(), now)) return fail("cannot read " + e.path().string());
        const fs::path old = before / e.path().filename();
        if (fs::is_regular_file(fs::symlink_status(old, each)) && !readWhole(old, was)) return fail("cannot read " + old.string());
        std::string bytes = changedPages(was, now);
        if (!bytes.empty()) changes.push_back({e.path().filename().string(), std::move(bytes)});
    }
    if (ec) return fail("cannot list " + after.string());

    long calls = 0;
    std::size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Change& c : changes) {
        const std::string temp = (scratch / (c.name + ".new")).string();
        const std::string final = (scratch / c.name).string();
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ++calls;
        if (fd < 0) return fail("cannot write " + temp);
        for (std::size_t at = 0; at < c.bytes.size();) {
            const std::size_t n = std::min<std::size_t>(c.bytes.size() - at, 1 << 20);
            const ssize_t w = ::write(fd, c.bytes.data() + at, n);
            ++calls;
            if (w <= 0) return fail("cannot write " + temp);
            at += static_cast<std::size_t>(w);
        }
        if (::fsync(fd) != 0) return fail("cannot flush " + temp);
        ::close(fd);
        if (::rename(temp.c_str(), final.c_str()) != 0) return fail("cannot rename " + temp);
        calls += 3;
        total += c.bytes.size();
    }
    const int dir = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0) return fail("cannot flush " + scratch.string());
    ::close(dir);
    calls += 3;
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

    for (const Change& c : changes) fs::remove(scratch / c.name, ec);
    std::printf("files=%zu bytes=%zu calls=%ld ms=%.3f\n", changes.size(), total, calls, ms);
    return 0;
}
