#pragma once

#include <benchmark/benchmark.h>

namespace tavolin::bench {

// Every case makes its own rounds, so it runs once, on the wall clock, reported in milliseconds.
inline void runOnce(benchmark::internal::Benchmark* cases) {
    cases->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
}

}  // namespace tavolin::bench
