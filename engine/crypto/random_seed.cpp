/*
 * Builds a seed by appending raw bytes from independent sources to one buffer: system and
 * processor randomness, process identity, clocks, resource usage, counters and /proc text.
 * GetRandomSeed fixes the order, and the helpers it calls leave out what they cannot read. Nothing
 * marks a piece that was left out, so total size and later offsets vary between calls. Two
 * process-wide atomic flags carry a counter's failure over to later calls, and a third atomic can
 * redirect the system random source.
 */
#include "engine/crypto/random_seed.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>

#include "engine/base/fatal_error.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#include <x86intrin.h>

namespace vaulder {
#endif

namespace {

// Plain flags, written only to clear them; the process stops trying a counter once it failed.
std::atomic<bool> g_tsc_available{true};
std::atomic<bool> g_performance_counter_available{true};
std::atomic<platform::RandomSource*> g_random_source{nullptr};

constexpr uint32_t kPreallocation = 65536;
constexpr uint32_t kSystemRandomBytes = 64;
constexpr size_t kProcFileLimit = 16384;

// Copies the object's bytes as they lie in memory, padding included, so T must be a plain value
// without owned memory.
template <typename T>
void AppendValue(ClearBuffer& out, const T& value) {
  out.Append(reinterpret_cast<const uint8_t*>(&value), sizeof(value));
}

void AppendSystemRandom(ClearBuffer& out) {
  uint8_t bytes[kSystemRandomBytes];
  // Loaded once, so the null test and the use see the same pointer even if another thread replaces
  // the source meanwhile.
  platform::RandomSource* source = g_random_source.load();
  platform::RandomSource& random = source != nullptr ? *source : platform::SystemRandom();
  if (random.Fill(bytes, sizeof(bytes))) out.Append(bytes, sizeof(bytes));
  explicit_bzero(bytes, sizeof(bytes));
}

#if defined(__x86_64__)
bool CpuHasRdrand() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) != 0 && (c & bit_RDRND) != 0;
}

// The target attribute lets this one function use the RDRAND intrinsic without enabling it for the
// whole build, so the CPUID check must come before the first draw. The eight words are appended
// together or not at all.
__attribute__((target("rdrnd"))) void AppendHardwareRandom(ClearBuffer& out) {
  static const bool has_rdrand = CpuHasRdrand();
  if (!has_rdrand) return;
  unsigned long long words[kSystemRandomBytes / 8];
  for (auto& word : words) {
    int tries = 10;  // the instruction may underflow briefly; give up after a few tries
    while (_rdrand64_step(&word) == 0) {
      // The count restarts for each word; the tenth failure in a row drops the whole piece, wiping
      // the words already drawn.
      if (--tries == 0) {
        explicit_bzero(words, sizeof(words));
        return;
      }
    }
  }
  out.Append(reinterpret_cast<const uint8_t*>(words), sizeof(words));
  explicit_bzero(words, sizeof(words));
}
#else
// Other processors, 32-bit x86 included, get an empty step, so GetRandomSeed needs no condition of
// its own.
void AppendHardwareRandom(ClearBuffer&) {}
#endif

void AppendIdentity(ClearBuffer& out) {
  const int32_t values[] = {getpid(),
                            getppid(),
                            static_cast<int32_t>(gettid()),
                            static_cast<int32_t>(getuid()),
                            static_cast<int32_t>(getgid()),
                            getpgrp(),
                            getsid(0)};
  for (int32_t v : values) AppendValue(out, v);
  int stack_variable = 0;
  AppendValue(out, reinterpret_cast<uintptr_t>(&stack_variable));
  auto heap_variable = std::make_unique<int>(0);
  AppendValue(out, reinterpret_cast<uintptr_t>(heap_variable.get()));
}

void AppendClocks(ClearBuffer& out) {
  for (clockid_t id : {CLOCK_REALTIME, CLOCK_MONOTONIC, CLOCK_BOOTTIME, CLOCK_PROCESS_CPUTIME_ID,
                       CLOCK_THREAD_CPUTIME_ID}) {
    timespec ts{};
    if (clock_gettime(id, &ts) == 0) AppendValue(out, ts);
  }
}

void AppendUsage(ClearBuffer& out) {
  for (int who : {RUSAGE_SELF, RUSAGE_THREAD}) {
    rusage usage{};
    if (getrusage(who, &usage) == 0) AppendValue(out, usage);
  }
  struct sysinfo info {};
  if (sysinfo(&info) == 0) AppendValue(out, info);
}

void AppendCounters(ClearBuffer& out) {
  if (g_tsc_available.load()) {
    bool available = true;
    uint32_t value = 0;
    // On failure this call also clears g_tsc_available, which the fallback test below relies on.
    ReadTimeStampCounter(available, value);
    if (available) AppendValue(out, value);
  }
  if (g_performance_counter_available.load()) {
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) == 0) {
      AppendValue(out, ts);
    } else {
      g_performance_counter_available.store(false);
    }
  }
  // Tested after both attempts, so a counter that fails during this very call already brings in
  // the tick count.
  if (!g_tsc_available.load() && !g_performance_counter_available.load()) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Milliseconds cut to 32 bits: 12 s and 345,678,901 ns give 12,000 + 345 = 12,345. The count
    // wraps after about 49.7 days, which does no harm to seed material.
    const uint32_t ticks = static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
    AppendValue(out, ticks);
  }
}

void AppendProcFiles(ClearBuffer& out) {
  static constexpr const char* kFiles[] = {
      "/proc/self/stat", "/proc/self/status", "/proc/self/statm", "/proc/stat",
      "/proc/loadavg",   "/proc/interrupts",  "/proc/self/maps"};
  uint8_t chunk[4096];
  for (const char* name : kFiles) {
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    size_t total = 0;
    while (total < kProcFileLimit) {
      const ssize_t n = read(fd, chunk, sizeof(chunk));
      if (n <= 0) break;
      // Reads may be short, so the last one can overshoot the limit: with 16,000 bytes taken and
      // 4,096 read, only 384 are kept.
      const size_t take = std::min(static_cast<size_t>(n), kProcFileLimit - total);
      out.Append(chunk, static_cast<uint32_t>(take));
      total += take;
    }
    close(fd);
  }
}

}  // namespace

void ReadTimeStampCounter(bool& available, uint32_t& value) {
#if defined(__x86_64__) || defined(__i386__)
  // A process can be made to fault on RDTSC (PR_SET_TSC); ask instead of faulting.
  int tsc_state = 0;
  if (available && g_tsc_available.load() && prctl(PR_GET_TSC, &tsc_state, 0, 0, 0) == 0 &&
      tsc_state == PR_TSC_ENABLE) {
    value = static_cast<uint32_t>(__rdtsc());
    available = true;
    return;
  }
#endif
  // Also reached when the caller passes `available` as false, which turns the counter off for the
  // whole process until ResetSeedCountersForTesting.
  available = false;
  g_tsc_available.store(false);
}

void GetRandomSeed(ClearBuffer& out) {
  if (out.GetSize() != 0) VAULDER_FATAL("get_random_seed");
  out.Preallocate(kPreallocation);
  AppendSystemRandom(out);
  AppendHardwareRandom(out);
  AppendIdentity(out);
  AppendClocks(out);
  AppendUsage(out);
  AppendCounters(out);
  AppendProcFiles(out);
}

// Only the pointer is kept, so the source must outlive its use here.
void SetSeedRandomSourceForTesting(platform::RandomSource* source) { g_random_source = source; }

void ResetSeedCountersForTesting() {
  g_tsc_available = true;
  g_performance_counter_available = true;
}

bool SeedTimeStampCounterAvailable() { return g_tsc_available.load(); }
bool SeedPerformanceCounterAvailable() { return g_performance_counter_available.load(); }

}  // namespace vaulder
