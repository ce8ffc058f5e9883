#pragma once

#include "bench_support.h"

namespace tavolin::bench {

// Prints every figure of the run as one Markdown table, each beside its target.
void printTable(const Summary& figures);

}  // namespace tavolin::bench
