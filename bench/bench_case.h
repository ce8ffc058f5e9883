#pragma once

#include <benchmark/benchmark.h>

#include "bench_support.h"

namespace tavolin::bench {

// Every case makes its own rounds, so it runs once, on the wall clock, reported in milliseconds.
inline void runOnce(benchmark::internal::Benchmark* cases) {
    cases->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// Whether the case's window came up, with its log open when `logging` asks for one; otherwise
// the case is skipped with the reason.
template <typename Window>
bool windowReady(benchmark::State& state, Window& ready, bool logging = false) {
    if (ready.error) {
        state.SkipWithError(ready.error);
        return false;
    }
    if (logging && !startLog(ready.window)) {
        state.SkipWithError("the log did not open");
        return false;
    }
    return true;
}

}  // namespace tavolin::bench
