// Sound service: the time to turn one minute of music into samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "platform/sound/music.h"
#include "platform/sound/render.h"
#include "platform/sound/sink.h"
#include "platform/sound/sound_service.h"

namespace {

// One minute at T120 (a quarter note is 0.5 s): 30 bars of eighths, quarters, a dotted
// quarter, a sixteenth pair and a half note, across three octaves, normal articulation.
std::string oneMinuteTune() {
    std::string t = "T120 MN O3 L4";
    for (int bar = 0; bar < 30; ++bar) {
        // 2 s per bar: 4 x 1/8 (1 s) + 1/4. (0.75 s) + 2 x 1/16 (0.25 s)
        t += (bar % 3 == 0) ? " O2" : (bar % 3 == 1) ? " O3" : " O4";
        t += " L8 C D E F# L4 G. A16 B-16";
    }
    return t;
}

double tuneSeconds(const std::string& tune) {
    lume::MusicState st;
    double s = 0;
    for (const auto& e : lume::parseMusic(tune, st).events) s += e.duration();
    return s;
}

void BM_ParseOneMinute(benchmark::State& state) {
    const std::string tune = oneMinuteTune();
    for (auto _ : state) {
        lume::MusicState st;
        auto parsed = lume::parseMusic(tune, st);
        benchmark::DoNotOptimize(parsed.events.data());
    }
}
BENCHMARK(BM_ParseOneMinute)->Unit(benchmark::kMicrosecond);

// Parse and render one minute of music into a buffer: what play() costs on top of the sink.
void BM_RenderOneMinute(benchmark::State& state) {
    const std::string tune = oneMinuteTune();
    const double seconds = tuneSeconds(tune);
    if (std::fabs(seconds - 60.0) > 1e-9) {
        state.SkipWithError("the tune is not one minute long");
        return;
    }
    std::vector<std::int16_t> out;
    out.reserve(static_cast<std::size_t>(seconds * lume::kSampleRate) + 1);
    for (auto _ : state) {
        out.clear();
        lume::MusicState st;
        lume::SquareRenderer r;
        r.render(lume::parseMusic(tune, st).events, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["samples"] = static_cast<double>(out.size());
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RenderOneMinute)->Unit(benchmark::kMillisecond);

// The whole service, one string per bar (as the tune player hands over groups), into memory.
void BM_ServiceOneMinuteToMemory(benchmark::State& state) {
    std::vector<std::string> groups;
    groups.push_back("T120 MN O3 L4");
    for (int bar = 0; bar < 30; ++bar)
        groups.push_back(std::string(bar % 2 ? "O3" : "O4") + " L8 C D E F# L4 G. A16 B-16");
    for (auto _ : state) {
        state.PauseTiming();
        lume::SoundService svc(std::make_unique<lume::MemorySink>());
        static_cast<lume::MemorySink&>(svc.sink()).samples.reserve(60 * lume::kSampleRate + 1);
        state.ResumeTiming();
        for (const auto& g : groups) svc.play(g);
        benchmark::DoNotOptimize(static_cast<lume::MemorySink&>(svc.sink()).samples.data());
    }
}
BENCHMARK(BM_ServiceOneMinuteToMemory)->Unit(benchmark::kMillisecond);

}  // namespace
