// Converting captured audio must cost next to nothing on the audio thread:
// the goal is at least 2000 seconds of 48 kHz audio per CPU second.
#include "dictation/AudioStreamingPipe.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

static void BM_PipeConverts48kHzMono(benchmark::State& state)
{
    constexpr int kRate = 48000;
    constexpr int kFrames = 2048;
    // One second of a speech-like mix, fed in capture-sized buffers round and round.
    std::vector<float> audio(kRate);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = float(0.2 * std::sin(i * 0.031) + 0.05 * std::sin(i * 0.47));

    qint64 bytes = 0;
    auto pipe = AudioStreamingPipe::create(
        {kRate, 1}, [&bytes](const QByteArray& chunk) { bytes += chunk.size(); }, [](float level) {
            benchmark::DoNotOptimize(level);
        });
    size_t offset = 0;
    qint64 frames = 0;
    for (auto _ : state) {
        if (offset + kFrames > audio.size())
            offset = 0;
        pipe->process({audio.data() + offset, kFrames, {kRate, 1}});
        offset += kFrames;
        frames += kFrames;
    }
    benchmark::DoNotOptimize(bytes);
    // Seconds of audio per CPU second: kIsRate divides by the CPU time of the run.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(double(frames) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PipeConverts48kHzMono);

BENCHMARK_MAIN();
