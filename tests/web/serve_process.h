// The real lumen-serve started as a user starts it, in a scratch home of its own (as
// tests/support/program_run.h starts the other programs), its first line read for the port it
// listens on, then ended by a signal.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/files/files_test_util.h"
#include "tests/support/program_run.h"

namespace lume::testing {

class ServeProcess {
public:
    ServeProcess() = default;
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;
    ~ServeProcess() { stop(SIGKILL); }

    // Starts lumen-serve (or the program named: lumen with "serve" first) with the arguments (a --listen of port 0 takes a free port) and waits
    // up to 20 s for its first line. False when it ended or said nothing.
    bool start(const std::vector<std::string>& args, const std::filesystem::path& dir, const std::filesystem::path& home,
               const std::vector<std::pair<std::string, std::string>>& environment = {},
               const std::string& program = "lumen-serve") {
        int out[2];
        if (pipe(out) != 0) return false;
        errFile_ = dir / "serve-stderr";
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            const int in = open("/dev/null", O_RDONLY);
            const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(in, 0);
            dup2(out[1], 1);
            dup2(err, 2);
            close(out[0]);
            execInScratchHome(program, args, dir, home, environment);
        }
        close(out[1]);
        out_ = out[0];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (firstLine_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c[256];
            const ssize_t n = read(out_, c, sizeof c);
            if (n <= 0) break;
            firstLine_.append(c, static_cast<std::size_t>(n));
        }
        const std::size_t end = firstLine_.find('\n');
        if (end == std::string::npos) return false;
        firstLine_.resize(end);
        // "... at http://HOST:PORT/"
        const std::size_t colon = firstLine_.rfind(':');
        if (colon == std::string::npos) return false;
        port_ = std::atoi(firstLine_.c_str() + colon + 1);
        return port_ > 0;
    }

    // Sends the signal and waits up to 20 s for the end: the exit status, -1 for an end by a
    // signal or none in time.
    int stop(int sig = SIGTERM) {
        if (pid_ <= 0) return status_;
        kill(pid_, sig);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        pid_t done = 0;
        while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            status_ = -1;
        } else {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        pid_ = 0;
        if (out_ >= 0) close(out_);
        out_ = -1;
        return status_;
    }

    int port() const { return port_; }
    const std::string& firstLine() const { return firstLine_; }
    std::string errors() const { return filetest::readFile(errFile_); }

private:
    pid_t pid_ = 0;
    int out_ = -1;
    int port_ = 0;
    int status_ = -1;
    std::string firstLine_;
    std::filesystem::path errFile_;
};

}  // namespace lume::testing
