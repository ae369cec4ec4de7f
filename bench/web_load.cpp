// The two sides of the web benchmark (bench/web_bench.py), timed the same way: a fixed number
// of requests, or of processes, spread over a number of workers that each wait for their last
// before starting the next; each timed from its start to its end, the rate over the whole run.
//
//   lume_web_load http HOST PORT WORKERS COUNT PATHS-FILE
//       each worker a kept-alive connection of its own, GETting the paths of the file (one a
//       line) in turn; a request fails unless it answers 200
//   lume_web_load exec WORKERS COUNT COMMANDS-FILE
//       each worker running the commands of the file (one a line, the arguments separated by
//       tabs, the first a program's path) in turn; a run fails unless it ends with status 0
//       or 1 (lumen search's "nothing found", as grep says it)
//
// Prints one line: count=N failures=F seconds=S rate=R median_ms=M p99_ms=P
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> linesOf(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = line.find(sep, start)) != std::string::npos; start = at + 1) out.push_back(line.substr(start, at - start));
    out.push_back(line.substr(start));
    return out;
}

// One run of the command; true when it ended with status 0 or 1. Its output goes to /dev/null.
bool runCommand(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: lume_web_load http HOST PORT WORKERS COUNT PATHS-FILE\n"
                 "       lume_web_load exec WORKERS COUNT COMMANDS-FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    const std::string mode = argv[1];
    if (!((mode == "http" && argc == 7) || (mode == "exec" && argc == 5))) return usage();
    const bool http = mode == "http";
    const int workers = std::atoi(argv[http ? 4 : 2]);
    const long count = std::atol(argv[http ? 5 : 3]);
    const std::vector<std::string> jobs = linesOf(argv[http ? 6 : 4]);
    if (workers < 1 || count < 1 || jobs.empty()) return usage();

    std::atomic<long> next{0};
    std::atomic<long> failures{0};
    std::mutex lock;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(count));
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            std::unique_ptr<httplib::Client> client;
            if (http) {
                client = std::make_unique<httplib::Client>(argv[2], std::atoi(argv[3]));
                client->set_keep_alive(true);
                client->set_tcp_nodelay(true);
                client->set_url_encode(false);  // the paths of the file are encoded already
                client->set_read_timeout(30, 0);
            }
            std::vector<double> mine;
            for (long k; (k = next.fetch_add(1)) < count;) {
                const std::string& job = jobs[static_cast<std::size_t>(k) % jobs.size()];
                const Clock::time_point t0 = Clock::now();
                bool ok = false;
                if (http) {
                    const httplib::Result r = client->Get(job);
                    ok = r && r->status == 200 && !r->body.empty();
                } else {
                    ok = runCommand(split(job, '\t'));
                }
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                if (!ok) ++failures;
            }
            const std::lock_guard<std::mutex> hold(lock);
            times.insert(times.end(), mine.begin(), mine.end());
        });
    }
    for (std::thread& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::sort(times.begin(), times.end());
    const auto at = [&](double p) {
        const std::size_t i = static_cast<std::size_t>(p * static_cast<double>(times.size() - 1) + 0.5);
        return times[std::min(i, times.size() - 1)];
    };
    std::printf("count=%zu failures=%ld seconds=%.3f rate=%.1f median_ms=%.3f p99_ms=%.3f\n", times.size(),
                failures.load(), seconds, static_cast<double>(times.size()) / seconds, at(0.50), at(0.99));
    return failures.load() == 0 ? 0 : 1;
}
