// A line of up to 16 MiB fed to the line splitter in 4 KiB chunks, as a socket
// delivers it. The time per byte stays flat as the line grows: each chunk is
// searched once, never the bytes before it.
#include "protocol/LineFramer.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype chunkSize = 4096;

void feedLine(benchmark::State& state, qsizetype maxLine)
{
    const qsizetype lineSize = state.range(0);
    const QByteArray chunk(chunkSize, 'x');
    for (auto _ : state) {
        LineFramer framer(maxLine);
        for (qsizetype sent = 0; sent < lineSize; sent += chunkSize)
            benchmark::DoNotOptimize(framer.append(chunk));
        benchmark::DoNotOptimize(framer.append("\n"));
    }
    state.SetBytesProcessed(state.iterations() * lineSize);
    state.SetComplexityN(lineSize);
}

// Kept whole: the line is assembled from its chunks.
void BM_LongLineUnlimited(benchmark::State& state) { feedLine(state, LineFramer::unlimited); }
// The app's limit: the line is dropped once it passes it, the rest only searched.
void BM_LongLineDaemonLimit(benchmark::State& state) { feedLine(state, LineFramer::daemonLineLimit); }

BENCHMARK(BM_LongLineUnlimited)->RangeMultiplier(4)->Range(256 * 1024, 16 * 1024 * 1024)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineDaemonLimit)->RangeMultiplier(4)->Range(256 * 1024, 16 * 1024 * 1024)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
