// The entry point of the sound and video benchmarks.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
