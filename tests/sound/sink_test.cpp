// Sinks: WAV file, null (real time), memory.
#include "platform/sound/sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/sound/music.h"
#include "platform/sound/render.h"
#include "platform/sound/sound_service.h"

namespace lume {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so expectWav stops at its size check instead
// of reading past the end.
std::vector<unsigned char> readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// WAV fields are little-endian whatever the host. The top byte is widened to unsigned before the
// shift, because a value of 128 or more shifted by 24 does not fit in a signed int.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
// Chunk names carry no terminating zero, so the length of 4 is given explicitly.
std::string tag(const std::vector<unsigned char>& b, std::size_t at) {
    return std::string(reinterpret_cast<const char*>(b.data() + at), 4);
}

// Starts from a fresh MusicState and renderer, so the result depends on `music` alone. This is the
// reference that the contents of the WAV files are compared with.
std::vector<std::int16_t> renderAlone(std::string_view music) {
    MusicState st;
    SquareRenderer r;
    std::vector<std::int16_t> out;
    r.render(parseMusic(music, st).events, out);
    return out;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keeps tests that run at the same time, in one process or
        // several, out of each other's directory.
        dir_ = fs::temp_directory_path() / ("lume_sound_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

using WavFile = TempDir;

// The 44 bytes before the samples are 12 of RIFF header, 8 + 16 of fmt chunk and 8 of data chunk
// header. The size is asserted first because every read below relies on it. A failed ASSERT leaves
// only this helper; the calling test goes on.
void expectWav(const std::vector<unsigned char>& b, const std::vector<std::int16_t>& samples) {
    ASSERT_EQ(b.size(), 44u + 2u * samples.size());
    EXPECT_EQ(tag(b, 0), "RIFF");
    // The RIFF size leaves out the tag and the size field itself, hence 8 less than the file.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(tag(b, 8), "WAVE");
    EXPECT_EQ(tag(b, 12), "fmt ");
    EXPECT_EQ(le32(b, 16), 16u);  // PCM fmt chunk
    EXPECT_EQ(le16(b, 20), 1u);   // PCM
    EXPECT_EQ(le16(b, 22), 1u);   // mono
    EXPECT_EQ(le32(b, 24), static_cast<std::uint32_t>(kSampleRate));
    EXPECT_EQ(le32(b, 28), static_cast<std::uint32_t>(kSampleRate) * 2u);
    EXPECT_EQ(le16(b, 32), 2u);   // block align
    EXPECT_EQ(le16(b, 34), 16u);  // bits per sample
    EXPECT_EQ(tag(b, 36), "data");
    EXPECT_EQ(le32(b, 40), 2u * samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast brings the sign back: bytes FF FF read as 65535 and become -1.
        auto v = static_cast<std::int16_t>(le16(b, 44 + 2 * i));
        ASSERT_EQ(v, samples[i]) << "sample " << i;
    }
}

// Two strings played one after the other must give the same samples as one joined string, so tempo
// and octave have to carry over into the second. The inner scope destroys the service, and with it
// the sink, before the file is read.
TEST_F(WavFile, HeaderAndContentsOfAPlayedTune) {
    const fs::path path = dir_ / "tune.wav";
    {
        auto svc = makeSoundService("wav:" + path.string());
        EXPECT_EQ(svc->sink().kind(), "wav");
        EXPECT_FALSE(svc->takeNotice());
        EXPECT_FALSE(svc->soundDevicePresent());
        svc->play("T150 MS O3 CDE");
        svc->play("MLP8 N46");
    }
    auto expected = renderAlone("T150 MS O3 CDE MLP8 N46");
    ASSERT_FALSE(expected.empty());
    expectWav(readFile(path), expected);
}

TEST_F(WavFile, ValidAfterEachForegroundStringAndPatchedOnClose) {
    const fs::path path = dir_ / "x.wav";
    std::string error;
    auto wav = WavSink::create(path.string(), error);
    ASSERT_TRUE(wav) << error;
    expectWav(readFile(path), {});  // an empty but valid file from the start
    std::vector<std::int16_t> s = {0, 1, -1, 32767, -32768, 1234};
    wav->write(s);
    // The sink is still open here, so drain() itself must bring the sizes in the header up to
    // date.
    wav->drain();
    expectWav(readFile(path), s);
    wav->write(s);
    wav->close();
    wav->write(s);  // after close: ignored
    std::vector<std::int16_t> twice = s;
    twice.insert(twice.end(), s.begin(), s.end());
    expectWav(readFile(path), twice);
    EXPECT_FALSE(wav->failed());
    // Two accepted writes of 6 samples at 2 bytes each; the write after close() adds nothing.
    EXPECT_EQ(wav->dataBytes(), 24u);
}

// MB changes only whether play() waits, not the samples, so plain "CD" is the reference. Nothing
// waits for the notes: they must be in the file once the service is gone.
TEST_F(WavFile, BackgroundStringsAreWrittenToo) {
    const fs::path path = dir_ / "bg.wav";
    {
        auto svc = makeSoundService("wav:" + path.string());
        svc->play("MB C D");
    }
    expectWav(readFile(path), renderAlone("CD"));
}

TEST_F(WavFile, AFileThatCannotBeCreatedGivesTheNullSinkAndANotice) {
    auto svc = makeSoundService("wav:" + (dir_ / "no" / "such" / "dir.wav").string());
    EXPECT_EQ(svc->sink().kind(), "null");
    auto notice = svc->takeNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("cannot create"), std::string::npos) << *notice;
    EXPECT_LE(notice->size(), 79u);
    svc->play("T255L64C");  // still plays (silently), never throws
    // A prefix with no path after it falls back in the same way.
    auto empty = makeSoundService("wav:");
    EXPECT_EQ(empty->sink().kind(), "null");
    EXPECT_TRUE(empty->takeNotice());
}

// A clock the test moves by hand.
struct FakeClock {
    double now = 100.0;
    double slept = 0.0;
    // The sink's two functions hold a pointer to this clock, so the clock must outlive the sink
    // and stay where it is. Sleeping moves `now` forward, so waits end without real time passing.
    NullSink sink() {
        return NullSink([this] { return now; },
                        [this](double s) {
                            now += s;
                            slept += s;
                        });
    }
};

TEST(NullSink, KeepsRealTime) {
    FakeClock clock;
    NullSink sink = clock.sink();
    // One second of mono silence. The parentheses matter: braces would make a vector of two
    // elements.
    std::vector<std::int16_t> second(kSampleRate, 0);
    sink.write(second);
    EXPECT_DOUBLE_EQ(sink.queuedSeconds(), 1.0);
    clock.now += 0.25;
    EXPECT_DOUBLE_EQ(sink.queuedSeconds(), 0.75);
    sink.write(second);  // queued behind what is still playing
    EXPECT_DOUBLE_EQ(sink.queuedSeconds(), 1.75);
    // 1.75 s are queued, so getting down to 0.5 s takes a sleep of 1.25 s; the drain below sleeps
    // the remaining 0.5 s.
    sink.waitQueuedBelow(0.5);
    EXPECT_DOUBLE_EQ(clock.slept, 1.25);
    sink.drain();
    EXPECT_DOUBLE_EQ(clock.slept, 1.75);
    EXPECT_DOUBLE_EQ(sink.queuedSeconds(), 0.0);
    clock.now += 10.0;  // idle time is not owed later
    sink.write(second);
    sink.drain();
    EXPECT_DOUBLE_EQ(clock.slept, 2.75);
    sink.write(second);
    // stop() drops the queued second, so the drain after it has nothing to sleep for.
    sink.stop();
    sink.drain();
    EXPECT_DOUBLE_EQ(clock.slept, 2.75);
}

TEST(NullSink, ForegroundWaitsAndBackgroundReturns) {
    FakeClock clock;
    SoundService svc(std::make_unique<NullSink>(clock.sink()));
    svc.play("A");  // 0.5 s
    EXPECT_NEAR(clock.slept, 0.5, 1e-9);
    svc.play("MB A A");  // queued, no wait
    EXPECT_NEAR(clock.slept, 0.5, 1e-9);
    // 0.5 s slept so far, plus 1 s for the two background notes and 0.5 s for this one, makes 2 s.
    svc.play("MF C");  // waits for the background notes and its own
    EXPECT_NEAR(clock.slept, 2.0, 1e-9);
    svc.play("MB C");
    svc.wait();
    EXPECT_NEAR(clock.slept, 2.5, 1e-9);
}

// Records how far ahead of the playing position the service fills the queue.
struct ProbeSink final : SoundSink {
    explicit ProbeSink(NullSink s) : inner(std::move(s)) {}
    std::string_view kind() const override { return "probe"; }
    void write(std::span<const std::int16_t> s) override {
        inner.write(s);
        most = std::max(most, inner.queuedSeconds());
    }
    double queuedSeconds() override { return inner.queuedSeconds(); }
    void waitQueuedBelow(double seconds) override { inner.waitQueuedBelow(seconds); }
    NullSink inner;
    double most = 0.0;
};

TEST(NullSink, ALongForegroundTuneIsQueuedOnlyALittleAhead) {
    FakeClock clock;
    auto owned = std::make_unique<ProbeSink>(clock.sink());
    // Ownership moves to the service below; this pointer is good only as long as `svc` lives.
    ProbeSink* probe = owned.get();
    SoundService svc(std::move(owned));
    // A quarter note at T60 lasts 1 s, so 30 of them make 30 s.
    std::string tune = "T60ML";
    for (int i = 0; i < 30; ++i) tune += "C";  // 30 s
    svc.play(tune);
    EXPECT_NEAR(clock.slept, 30.0, 1e-6);
    // Written in one go, the tune would put 30 s in the queue; staying under 1.2 s shows that it
    // is fed in pieces, with waits between them. The lower bound shows that a reserve is kept.
    EXPECT_LT(probe->most, 1.2);
    EXPECT_GT(probe->most, 0.5);
}

TEST(NullSink, RealClockTakesAsLongAsTheSound) {
    auto svc = makeSoundService("null");
    EXPECT_EQ(svc->sink().kind(), "null");
    EXPECT_FALSE(svc->soundDevicePresent());
    auto t0 = std::chrono::steady_clock::now();
    svc->play("T240 L16 CDEF");  // 4 x 1/16 at T240 = 0.25 s
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The lower bound allows 5 ms of timing slack; the upper one is wide so that a busy machine
    // does not fail the test.
    EXPECT_GE(took, 0.245);
    EXPECT_LT(took, 5.0);
}

// Each write appends, and drain() is only counted: it neither clears the samples nor adds to them.
TEST(MemorySink, KeepsTheSamples) {
    MemorySink m;
    std::vector<std::int16_t> s = {1, 2, 3};
    m.write(s);
    m.write(s);
    m.drain();
    EXPECT_EQ(m.samples.size(), 6u);
    EXPECT_EQ(m.drains, 1);
    EXPECT_FALSE(m.audible());
}

}  // namespace
}  // namespace lume
