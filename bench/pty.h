// A pseudo-terminal for the console benchmarks: what the console writes is read away as
// fast as it comes, as a terminal would; keys can be written in.
#pragma once
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace lume::bench {

class DrainedPty {
public:
    DrainedPty() {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, &ws) != 0) return;
        path_ = name;
        reader_ = std::thread([this] {
            char buf[16384];
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (poll(&p, 1, 20) > 0 && ::read(master_, buf, sizeof buf) <= 0) break;
            }
        });
    }
    ~DrainedPty() {
        stop_ = true;
        if (reader_.joinable()) reader_.join();
        if (master_ >= 0) {
            ::close(master_);
            ::close(slave_);
        }
    }
    DrainedPty(const DrainedPty&) = delete;
    DrainedPty& operator=(const DrainedPty&) = delete;

    // Keys as the terminal would send them.
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    const std::string& path() const { return path_; }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

}  // namespace lume::bench
