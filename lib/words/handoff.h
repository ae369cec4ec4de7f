// Work made on a thread of its own and handed over in order, a batch at a time, while the
// caller works through the batch before: the word index's making reads and cuts the next items
// while SQLite takes the ones before them, two steps of about the same cost.
//
// The thread runs with every signal blocked, so that a handler of the program runs where it
// always has. What it makes is the caller's only once handed over; the caller touches nothing
// the making uses until it has stopped (stop(), the destructor).
#pragma once
#include <signal.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace lume::words {

template <class T>
class Handoff {
public:
    // `make` fills its argument with the next piece and returns true, or returns false at the
    // end (it is not called again). It runs on the thread of its own.
    Handoff(std::size_t batch, std::function<bool(T&)> make) : batch_(batch < 1 ? 1 : batch), make_(std::move(make)) {
        for (std::vector<T>& b : items_) b.resize(batch_);
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had (a limit of the system's): the work is made by the caller,
            // a piece at a time, as next() asks for it.
            alone_ = true;
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~Handoff() { stop(); }
    Handoff(const Handoff&) = delete;
    Handoff& operator=(const Handoff&) = delete;

    // The next piece in order, valid until the next call; nullptr at the end.
    T* next() {
        if (alone_) {
            if (done_) return nullptr;
            bool made = false;
            try {
                made = make_(items_[0][0]);
            } catch (...) {
                broken_ = true;
            }
            done_ = !made;
            return made ? &items_[0][0] : nullptr;
        }
        for (;;) {
            if (done_) return nullptr;
            if (holding_ && pos_ < count_[cur_]) return &items_[cur_][pos_++];
            std::unique_lock<std::mutex> lock(m_);
            if (holding_) {
                holding_ = false;
                full_[cur_] = false;
                if (last_[cur_]) {
                    done_ = true;
                    continue;
                }
                cur_ ^= 1;
                cv_.notify_all();
            }
            cv_.wait(lock, [&] { return full_[cur_]; });
            holding_ = true;
            pos_ = 0;
        }
    }

    // The making ended by an exception rather than at its end (known once next() gave nullptr).
    bool broken() const { return broken_; }

    // Ends the making, at once if it is waiting, after the batch it is filling otherwise.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        for (std::size_t k = 0;; k ^= 1) {
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return !full_[k] || stopping_; });
                if (stopping_) return;
            }
            std::size_t n = 0;
            bool more = true;
            bool broke = false;
            try {
                while (n < batch_ && (more = make_(items_[k][n]))) ++n;
            } catch (...) {
                more = false;
                broke = true;
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                count_[k] = n;
                last_[k] = !more;
                broken_ = broken_ || broke;
                full_[k] = true;
            }
            cv_.notify_all();
            if (!more) return;
        }
    }

    const std::size_t batch_;
    std::function<bool(T&)> make_;
    std::array<std::vector<T>, 2> items_;
    // Under m_: which batch is handed over, how many pieces it holds, whether it ends the work.
    std::mutex m_;
    std::condition_variable cv_;
    std::array<bool, 2> full_{}, last_{};
    std::array<std::size_t, 2> count_{};
    bool stopping_ = false;
    bool broken_ = false;
    // The caller's own.
    std::size_t cur_ = 0, pos_ = 0;
    bool holding_ = false, done_ = false;
    bool alone_ = false;  // no thread: next() makes each piece itself
    std::thread thread_;
};

}  // namespace lume::words
