// The heap the engine benchmarks' process allocates through operator new (which also backs
// the engine's wiping buffers): the bytes in use and the high-water mark since the last
// reset, so that a benchmark can report the peak memory one operation needs.
#ifndef BENCH_ENGINE_ALLOCATION_COUNTER_H
#define BENCH_ENGINE_ALLOCATION_COUNTER_H

#include <cstdint>

namespace vaulder_bench {

// Bytes allocated and not yet freed.
int64_t allocated_bytes();
// Makes the current allocation the high-water mark.
void reset_peak_allocation();
// The most bytes in use at once since the last reset.
int64_t peak_allocated_bytes();

}  // namespace vaulder_bench

#endif  // BENCH_ENGINE_ALLOCATION_COUNTER_H
