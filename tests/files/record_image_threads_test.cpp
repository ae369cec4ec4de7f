// Readers on several threads at once, each with its own RecordFiles on the same files, as a
// server with a reader per request has them: the image the RecordFiles of a file share is
// filled, read, turned on and off and given up by one thread while the others read through
// it, and every read still gives the file's bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/record_file.h"
#include "tests/files/files_test_util.h"

namespace lume {
namespace {

using filetest::TempDir;

constexpr int kLen = 37;
constexpr long long kRecords = 20000;  // 740 KB: many fills of the image, in different orders

std::string recordFor(long long n, char fill) {
    std::string r(static_cast<std::size_t>(kLen), fill);
    const std::string tag = "#" + std::to_string(n);
    r.replace(0, tag.size(), tag);
    return r;
}

TEST(FilesRecordImageThreads, ReadersOnSeveralThreadsEachSeeTheFilesBytes) {
    TempDir dir;
    const std::vector<std::pair<std::filesystem::path, char>> files = {{dir / "XRKEYS.IX1", 'a'},
                                                                       {dir / "XRTEXT.001", 'b'}};
    for (const auto& [path, fill] : files) {
        std::string all;
        for (long long n = 1; n <= kRecords; ++n) all += recordFor(n, fill);
        filetest::writeFile(path, all);
    }

    constexpr int kThreads = 8;
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
        readers.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
            std::uniform_int_distribution<long long> pick(1, kRecords);
            const RecordOpenOptions readOnly{RecordAccess::ReadOnly, false};
            // Each round opens the files afresh: the image is made, shared and given up while
            // other threads hold it.
            for (int round = 0; round < 6; ++round) {
                RecordFile f[2];
                for (int i = 0; i < 2; ++i) {
                    if (f[i].open(files[static_cast<std::size_t>(i)].first, kLen, readOnly) != FileResult::Ok) {
                        ++failed;
                        return;
                    }
                    // Half the threads read through the image, half past it, and one turns it
                    // on and off as it goes.
                    f[i].setImage(t % 2 == 0 || (t == 1 && round % 2 == 0));
                }
                for (int step = 0; step < 400; ++step) {
                    const int i = step % 2;
                    const char fill = files[static_cast<std::size_t>(i)].second;
                    const long long n = pick(rng);
                    if (f[i].read(n) != FileResult::Ok || f[i].buffer() != recordFor(n, fill)) ++wrong;
                    std::string block;
                    const long long first = std::min(n, kRecords - 3);
                    if (f[i].readRecords(first, 4, block) != FileResult::Ok ||
                        block != recordFor(first, fill) + recordFor(first + 1, fill) + recordFor(first + 2, fill) +
                                     recordFor(first + 3, fill))
                        ++wrong;
                    int order = 1;
                    if (f[i].compareBytes((n - 1) * kLen, recordFor(n, fill), order) != FileResult::Ok || order != 0)
                        ++wrong;
                    if (f[i].count() != kRecords) ++wrong;
                    if (t == 1 && step == 200) f[i].setImage(!f[i].imageOn());
                }
            }
        });
    }
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(failed.load(), 0) << "a reader could not open a file";
    EXPECT_EQ(wrong.load(), 0) << "reads that did not give the file's bytes";
}

}  // namespace
}  // namespace lume
