// The process-wide lock and the global stub context of the engine library.
//
// The engine library keeps one session table for the whole process and takes no locks.
// Every engine call the client makes runs under this lock (CallEngine takes it); QN_Initialize
// and QN_Finalize are made inside a wider hold of it, which the lock's re-entry allows. Lock
// order: a crypto manager's lock first, then this one; nothing takes them the other way
// round, and nothing but the engine call runs while CallEngine holds it.
#ifndef ENGINE_CRYPTO_PROCESS_WIDE_LOCK_H
#define ENGINE_CRYPTO_PROCESS_WIDE_LOCK_H

#include <cstdint>

namespace vaulder {

// Creates the lock once per process; safe against concurrent callers.
void EnsureProcessWideLock();

// Holds the process-wide lock for its scope. The lock must exist (EnsureProcessWideLock).
class process_wide_lock_scope {
 public:
  process_wide_lock_scope();
  ~process_wide_lock_scope();
  process_wide_lock_scope(const process_wide_lock_scope&) = delete;
  process_wide_lock_scope& operator=(const process_wide_lock_scope&) = delete;
};

// True while the calling thread holds the process-wide lock.
[[nodiscard]] bool ProcessWideLockHeldByThisThread();

// Opens the engine's first session of the process with the capacities of `mode`, once; later
// calls do nothing. That session is never used afterwards and never finalized.
void OpenGlobalStubContext(uint32_t mode);
// The global stub session, or the not-open marker.
int32_t GetGlobalStubContext();
// Forgets the global stub session so that a test with a fresh engine can open it again.
void ForgetGlobalStubContextForTesting();

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_PROCESS_WIDE_LOCK_H
