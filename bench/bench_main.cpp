// The one main of the micro-benchmarks: every bench/*.cpp registers its
// own and they all run in one program.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
