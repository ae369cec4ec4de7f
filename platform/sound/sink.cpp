/*
 * Two sinks that need no sound hardware: one only keeps time, the other writes samples to a file.
 * The timed sink holds a single moment, when its pretend queue runs dry; writes push it later and
 * waits sleep until it is near enough. The file sink puts down a 44-byte header first, appends
 * samples behind it while counting their bytes, and rewrites the header from that count on each
 * drain and on close.
 */
#include "platform/sound/sink.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "platform/sound/render.h"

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
    // A queue that has already run dry restarts from the present, so idle time is not counted as
    // sound. With the clock at 10.0 and end_ at 9.0, 24000 samples move end_ to 10.5; 24000 more
    // straight away move it to 11.0.
    end_ = std::max(end_, now_()) + static_cast<double>(s.size()) / kSampleRate;
}

double NullSink::queuedSeconds() { return std::max(0.0, end_ - now_()); }

void NullSink::waitQueuedBelow(double seconds) {
    // One sleep normally suffices; the loop covers a sleep that wakes early.
    for (int i = 0; i < 1000; ++i) {
        // Recomputed on each pass, so an early wake sleeps only the remainder. The pass limit ends
        // the wait even if a supplied clock never advances.
        double wait = queuedSeconds() - std::max(0.0, seconds);
        if (wait <= 0) return;
        sleep_(wait);
    }
}

void NullSink::stop() { end_ = now_(); }

// ---- wav --------------------------------------------------------------------------------

namespace {

// Largest data chunk that keeps the RIFF size within 32 bits.
constexpr std::uint32_t kMaxWavData = 0xFFFFFFFFu - 36u - 1u;

// Lowest byte first, whatever the host's byte order: 48000 (0xBB80) in 4 bytes becomes 80 BB 00
// 00.
void putLE(std::array<unsigned char, 44>& h, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::array<unsigned char, 44> wavHeader(std::uint32_t dataBytes) {
    std::array<unsigned char, 44> h{};
    auto tag = [&h](std::size_t at, const char* t) {
        for (std::size_t i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(t[i]);
    };
    tag(0, "RIFF");
    putLE(h, 4, 36u + dataBytes, 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    putLE(h, 16, 16, 4);                // fmt chunk size
    putLE(h, 20, 1, 2);                 // PCM
    putLE(h, 22, 1, 2);                 // mono
    putLE(h, 24, kSampleRate, 4);       // sample rate
    putLE(h, 28, kSampleRate * 2u, 4);  // byte rate
    putLE(h, 32, 2, 2);                 // block align
    putLE(h, 34, 16, 2);                // bits per sample
    tag(36, "data");
    putLE(h, 40, dataBytes, 4);
    return h;
}

}  // namespace

std::unique_ptr<WavSink> WavSink::create(const std::string& path, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot create " + path;
        return nullptr;
    }
    // From here the sink owns the file, so the error return below closes it through the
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
    // Counted in whole samples; once the limit is reached, n is 0 and further samples are dropped
    // without setting failed_.
    std::size_t room = (kMaxWavData - data_) / 2;
    std::size_t n = std::min(s.size(), room);
    std::array<unsigned char, 8192> buf;
    for (std::size_t i = 0; i < n;) {
        std::size_t m = std::min(n - i, buf.size() / 2);
        for (std::size_t j = 0; j < m; ++j) {
            auto v = static_cast<std::uint16_t>(s[i + j]);
            buf[2 * j] = static_cast<unsigned char>(v & 0xFF);
            buf[2 * j + 1] = static_cast<unsigned char>(v >> 8);
        }
        if (std::fwrite(buf.data(), 1, 2 * m, f_) != 2 * m) {
            failed_ = true;
            return;
        }
        // Only blocks written in full are counted, so the header never claims a block that failed.
        data_ += static_cast<std::uint32_t>(2 * m);
        i += m;
    }
}

void WavSink::patchHeader() {
    if (!f_) return;
    long end = std::ftell(f_);
    auto h = wavHeader(data_);
    if (std::fseek(f_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), f_) != h.size())
        failed_ = true;
    // Back to the end of the data, so that writes after a drain append instead of overwriting the
    // first samples.
    if (end >= 0) std::fseek(f_, end, SEEK_SET);
    std::fflush(f_);
}

void WavSink::drain() { patchHeader(); }

void WavSink::close() {
    if (!f_) return;
    patchHeader();
    if (std::fclose(f_) != 0) failed_ = true;
    // Makes a second close, such as the destructor's after an explicit one, do nothing.
    f_ = nullptr;
}

}  // namespace lume
