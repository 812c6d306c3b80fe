// Listening for speech runs on the main thread for every captured chunk until
// speech is heard: the goal is at least 100 seconds of audio per CPU second.
#include "dictation/SpeechPresenceDetector.h"

#include <QtEndian>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>

static void BM_DetectorJudgesRoomTone(benchmark::State& state)
{
    constexpr int kRate = SpeechPresenceDetector::kSampleRate;
    constexpr int kChunkSamples = 1024;  // what the pipe makes of one 2048-frame buffer at 48 kHz
    // One second of quiet noise, which never counts as speech, so every frame is judged.
    QByteArray second(kRate * 2, Qt::Uninitialized);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 30.0f);
    for (int i = 0; i < kRate; ++i)
        qToLittleEndian<int16_t>(int16_t(noise(random)), second.data() + 2 * i);

    auto detector = std::make_unique<SpeechPresenceDetector>();
    qsizetype offset = 0;
    qint64 samples = 0;
    for (auto _ : state) {
        if (offset + kChunkSamples * 2 > second.size())
            offset = 0;
        benchmark::DoNotOptimize(detector->append(second.mid(offset, kChunkSamples * 2)));
        offset += kChunkSamples * 2;
        samples += kChunkSamples;
    }
    if (detector->speechHeard())
        state.SkipWithError("the noise counted as speech: nothing was judged after it");
    // Seconds of audio per CPU second: kIsRate divides by the CPU time of the run.
    state.counters["audio_s_per_cpu_s"] = benchmark::Counter(double(samples) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorJudgesRoomTone);

BENCHMARK_MAIN();
