// Seed material for the engine library's per-session generators.
//
// The engine gathers no entropy of its own; the crypto manager seeds every engine session it
// logs in with a buffer from GetRandomSeed, gathered afresh each time and wiped after use.
#ifndef ENGINE_CRYPTO_RANDOM_SEED_H
#define ENGINE_CRYPTO_RANDOM_SEED_H

#include <cstdint>

#include "engine/secure/clear_buffer.h"
#include "platform/system_random.h"

namespace vaulder {

// Fills an empty buffer (a buffer with content is a broken invariant) with these pieces,
// appended raw in this order, each skipped when its source is missing or fails:
//   1. 64 bytes from the system random source (getrandom);
//   2. 64 bytes from the processor's random instruction (RDRAND), where the CPU has one;
//   3. process and thread identity: pid, parent pid, thread id, uid, gid, process group,
//      session id (4 bytes each), the address of a stack and of a heap variable (8 each);
//   4. the realtime, monotonic, boot-time, process-CPU and thread-CPU clocks (16 bytes each);
//   5. resource usage of the process and of the calling thread (struct rusage each);
//   6. system memory and load (struct sysinfo);
//   7. the time-stamp counter's low 32 bits while it is available (4 bytes);
//   8. the raw monotonic clock while it is available (16 bytes);
//   9. when neither counter is available: a millisecond tick count (4 bytes);
//  10. the first 16 KiB of each of /proc/self/stat, /proc/self/status, /proc/self/statm,
//      /proc/stat, /proc/loadavg, /proc/interrupts and /proc/self/maps.
// The buffer is preallocated to 65,536 bytes.
void GetRandomSeed(ClearBuffer& out);

// Reads the low 32 bits of the time-stamp counter when `available` is set and the counter
// can be read; otherwise clears `available` for good and gives no value.
void ReadTimeStampCounter(bool& available, uint32_t& value);

// Replaces the system random source used by GetRandomSeed (nullptr restores getrandom).
void SetSeedRandomSourceForTesting(platform::RandomSource* source);
// Marks the two counters available again, as at process start.
void ResetSeedCountersForTesting();
// Whether the counters are still used.
bool SeedTimeStampCounterAvailable();
bool SeedPerformanceCounterAvailable();

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_RANDOM_SEED_H
