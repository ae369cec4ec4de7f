/*
 * Implements two sinks that need no sound device. NullSink stores no samples: write() moves a
 * finish time forward on a clock, and waiting sleeps until that time is near enough. WavSink
 * appends samples to a file behind a header and counts the data bytes; drain() and close() rewrite
 * the header from that count. A failed sample write sets failed_, after which write() does
 * nothing.
 */
#include "platform/sound/sink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/sound/render.h"
#include "platform/sound/wav_file.h"

namespace lume {

// ---- null -------------------------------------------------------------------------------

NullSink::NullSink()
    : NullSink(
          [] {
              using namespace std::chrono;
              return duration<double>(steady_clock::now().time_since_epoch()).count();
          },
          [](double s) {
              if (s > 0) std::this_thread::sleep_for(std::chrono::duration<double>(s));
          }) {}

NullSink::NullSink(Now now, Sleep sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {}

void NullSink::write(std::span<const std::int16_t> s) {
    // An idle queue restarts from now, a busy one is extended: with 48000 samples at time 12, an
    // end_ of 10 becomes 13 and an end_ of 15 becomes 16.
    end_ = std::max(end_, now_()) + static_cast<double>(s.size()) / kSampleRate;
}

double NullSink::queuedSeconds() { return std::max(0.0, end_ - now_()); }

void NullSink::waitQueuedBelow(double seconds) {
    // One sleep normally suffices; the loop covers a sleep that wakes early.
    for (int i = 0; i < 1000; ++i) {
        double wait = queuedSeconds() - std::max(0.0, seconds);
        if (wait <= 0) return;
        sleep_(wait);
    }
}

void NullSink::stop() { end_ = now_(); }

// ---- wav --------------------------------------------------------------------------------

std::unique_ptr<WavSink> WavSink::create(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return nullptr;
    }
    // The sink owns the file from here on, so the early return below closes it through the
    // destructor.
    std::unique_ptr<WavSink> sink(new WavSink(f, path));
    auto h = wavHeader(0);
    if (std::fwrite(h.data(), 1, h.size(), f) != h.size() || std::fflush(f) != 0) {
        error = "cannot write " + path;
        return nullptr;
    }
    return sink;
}

WavSink::~WavSink() { close(); }

void WavSink::write(std::span<const std::int16_t> s) {
    if (!f_ || failed_) return;
    std::size_t room = (kMaxWavData - data_) / 2;
    std::size_t n = std::min(s.size(), room);
    std::string buf;
    buf.reserve(8192);
    for (std::size_t i = 0; i < n;) {
        std::size_t m = std::min(n - i, std::size_t{4096});
        buf.clear();
        appendWavSamples(buf, s.subspan(i, m));
        if (std::fwrite(buf.data(), 1, 2 * m, f_) != 2 * m) {
            failed_ = true;
            return;
        }
        // Counted only once the whole block is written, so the header's size leaves out a partial
        // one.
        data_ += static_cast<std::uint32_t>(2 * m);
        i += m;
    }
}

void WavSink::patchHeader() {
    if (!f_) return;
    // The position is put back after the header is rewritten, so that samples written after a
    // drain are appended.
    long end = std::ftell(f_);
    auto h = wavHeader(data_);
    if (std::fseek(f_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), f_) != h.size())
        failed_ = true;
    if (end >= 0) std::fseek(f_, end, SEEK_SET);
    std::fflush(f_);
}

void WavSink::drain() { patchHeader(); }

void WavSink::close() {
    if (!f_) return;
    patchHeader();
    if (std::fclose(f_) != 0) failed_ = true;
    f_ = nullptr;
}

}  // namespace lume
