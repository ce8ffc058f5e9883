// The receive path alone, fed the seeded stream in chunks of 64 KiB down to single bytes: what a
// byte costs should hardly depend on how the line happens to deliver it.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <algorithm>

#include "bench_case.h"
#include "bench_support.h"
#include "session/receive_path.h"

namespace tavolin::bench {

namespace {

constexpr int ChunkSizes[] = {64 * 1024, 4 * 1024, 64, 1};
constexpr int Rounds = 5;

// Seconds to feed the whole stream in pieces of `chunk` bytes into a fresh receive path.
double feedSeconds(const QByteArray& stream, qsizetype chunk, bool ready) {
    LagMeter lag;
    testing::ReceiveRecorder sink = countingSink();
    ReceivePath path(lag, sink);
    path.setColours(benchText() != BenchText::ColoursOff);
    QElapsedTimer clock;
    clock.start();
    feedInChunks(path, stream, chunk, ready);
    const auto seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    benchmark::DoNotOptimize(sink.characters + sink.lines + sink.eventCount + sink.styledRuns);
    return seconds;
}

// The sizes take turns and each keeps its best round, so that a busy moment of the machine
// does not land on one size only.
void chunkInvariance(benchmark::State& state, bool ready) {
    const QByteArray& stream = streamBytes();
    std::map<int, Totals>& figures = ready ? summary().chunksReady : summary().chunksNotReady;
    for (auto _ : state) {
        std::map<int, double> best;
        for (int round = 0; round < Rounds; ++round) {
            for (int chunk : ChunkSizes) {
                const double seconds = feedSeconds(stream, chunk, ready);
                const auto known = best.find(chunk);
                best[chunk] = known == best.end() ? seconds : std::min(known->second, seconds);
            }
        }
        for (int chunk : ChunkSizes) {
            figures[chunk] = {static_cast<double>(stream.size()), best[chunk]};
            state.counters["MB/s@" + std::to_string(chunk)] = figures[chunk].rate() / 1e6;
        }
        state.counters["1B/64KiB per byte"] =
            figures[64 * 1024].rate() / std::max(figures[1].rate(), 1.0);
    }
}

BENCHMARK_CAPTURE(chunkInvariance, ready, true)->Name("chunk_invariance_ready")->Apply(runOnce);
BENCHMARK_CAPTURE(chunkInvariance, not_ready, false)
    ->Name("chunk_invariance_not_ready")
    ->Apply(runOnce);

}  // namespace

}  // namespace tavolin::bench
