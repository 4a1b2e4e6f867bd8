// The application benchmarks' count of heap allocations through operator new, so that a
// benchmark can show that the code it measures allocates nothing.
#ifndef BENCH_APP_ALLOCATION_COUNT_H
#define BENCH_APP_ALLOCATION_COUNT_H

#include <cstdint>

namespace vaulder_bench {

// Allocations through operator new (every form) since the program started, on every thread.
int64_t AllocationCount();

}  // namespace vaulder_bench

#endif  // BENCH_APP_ALLOCATION_COUNT_H
