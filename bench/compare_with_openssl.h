// Runs one of our operations and a peer's implementation of the same work (OpenSSL's for most)
// in the same benchmark and reports the ratio as the counter "vs_<peer>": the peer's time
// divided by ours, so 1.0 is parity and above 1.0 is faster than the peer.
#ifndef BENCH_COMPARE_WITH_OPENSSL_H
#define BENCH_COMPARE_WITH_OPENSSL_H

#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <cstdint>

namespace vaulder_bench {

// The calling thread's CPU time: other processes on a loaded machine preempt both loops at
// random, which wall-clock time would count against whichever loop they hit.
inline std::chrono::duration<double> thread_cpu_time() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return std::chrono::duration<double>(static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9);
}

// ours() runs in the timed loop; theirs() then runs as many times, timed by the same clock
// (the thread's CPU time); `counter` (such as "vs_icu") receives their time divided by ours.
template <class Ours, class Theirs>
void compare_with_peer(benchmark::State& state, std::int64_t bytes_per_call, Ours ours,
                       Theirs theirs, const char* counter) {
  theirs();  // warm both paths up outside the measurement
  ours();
  const auto ours_start = thread_cpu_time();
  for (auto _ : state) {
    ours();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> ours_time = thread_cpu_time() - ours_start;
  const std::int64_t iterations = state.iterations();
  const auto theirs_start = thread_cpu_time();
  for (std::int64_t i = 0; i < iterations; ++i) {
    theirs();
    benchmark::ClobberMemory();
  }
  const std::chrono::duration<double> theirs_time = thread_cpu_time() - theirs_start;
  state.SetBytesProcessed(iterations * bytes_per_call);
  state.counters[counter] = theirs_time.count() / ours_time.count();
}

template <class Ours, class Theirs>
void compare_with_openssl(benchmark::State& state, std::int64_t bytes_per_call, Ours ours,
                          Theirs theirs) {
  compare_with_peer(state, bytes_per_call, ours, theirs, "vs_openssl");
}

}  // namespace vaulder_bench

#endif  // BENCH_COMPARE_WITH_OPENSSL_H
