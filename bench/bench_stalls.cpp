// Whether the window stays responsive under a flood: during a 20 MB burst of the seeded stream,
// how late a 10 ms timer on the window's thread fires.

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "bench_case.h"
#include "bench_support.h"

namespace tavolin::bench {

namespace {

constexpr qsizetype BurstBytes = 20'000'000;

// The stream over and over, cut after the line end that reaches `bytes`.
QByteArray burst(qsizetype bytes) {
    const QByteArray& stream = streamBytes();
    QByteArray all;
    all.reserve(bytes + stream.size());
    while (all.size() < bytes) {
        all += stream;
    }
    all.truncate(all.indexOf("\r\n", bytes) + 2);
    return all;
}

void stalls(benchmark::State& state, bool logging) {
    const QByteArray bytes = burst(BurstBytes);
    ReadyWindow ready;
    if (!windowReady(state, ready, logging)) {
        return;
    }
    int run = 0;
    for (auto _ : state) {
        const QString last = sentinel(++run);
        const Flood flood = floodWindow(ready, bytes, last);
        if (!flood.shown) {
            state.SkipWithError("the last line was never shown");
            return;
        }
        const double milliseconds = flood.longestStallMs;
        double& figure = logging ? summary().longestStallLogging : summary().longestStall;
        figure = std::max(figure, milliseconds);
        summary().stallBurstMegabytes = static_cast<int>(bytes.size() / 1'000'000);
        state.counters["longest_stall_ms"] = milliseconds;
        state.counters["MB/s"] = static_cast<double>(bytes.size()) / flood.seconds / 1e6;
    }
}

BENCHMARK_CAPTURE(stalls, log_off, false)->Name("stalls_20MB_burst")->Apply(runOnce);
BENCHMARK_CAPTURE(stalls, log_on, true)->Name("stalls_20MB_burst_logging")->Apply(runOnce);

}  // namespace

}  // namespace tavolin::bench
