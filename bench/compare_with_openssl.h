// Runs one of our operations and OpenSSL's implementation of the same work in the same
// benchmark and reports the ratio as the counter "vs_openssl": OpenSSL's time divided by
// ours, so 1.0 is parity and above 1.0 is faster than OpenSSL.
#ifndef VAULDER_BENCH_COMPARE_WITH_OPENSSL_H
#define VAULDER_BENCH_COMPARE_WITH_OPENSSL_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace vaulder_bench {

// ours() runs in the timed loop; theirs() then runs as many times, timed by the same clock.
template <class Ours, class Theirs>
void compare_with_openssl(benchmark::State& state, std::int64_t bytes_per_call, Ours ours,
                          Theirs theirs) {
  using Clock = std::chrono::steady_clock;
  theirs();  // warm both paths up outside the measurement
  ours();
  const auto ours_start = Clock::now();
  for (auto _ : state) {
    ours();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> ours_time = Clock::now() - ours_start;
  const std::int64_t iterations = state.iterations();
  const auto theirs_start = Clock::now();
  for (std::int64_t i = 0; i < iterations; ++i) {
    theirs();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> theirs_time = Clock::now() - theirs_start;
  state.SetBytesProcessed(iterations * bytes_per_call);
  state.counters["vs_openssl"] = theirs_time.count() / ours_time.count();
}

}  // namespace vaulder_bench

#endif  // VAULDER_BENCH_COMPARE_WITH_OPENSSL_H
