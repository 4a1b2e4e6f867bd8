/*
 * Serialises engine use behind one lock, created on first demand, and keeps the stub session
 * opened under it. EnsureProcessWideLock must have run before a process_wide_lock_scope is made,
 * because the scope uses the lock pointer unchecked. OpenGlobalStubContext holds the lock across
 * its check, the engine call and the store, so two threads cannot both open the session.
 */
#include "engine/crypto/process_wide_lock.h"

#include <atomic>
#include <thread>

#include "engine/base/critical_section.h"
#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/security_levels.h"

namespace vaulder {

namespace {

// Made once and never deleted: managers may be destroyed in any order at process end.
critical_section* g_lock = nullptr;
std::atomic<uint32_t> g_spin{0};
bool g_created = false;  // guarded by g_spin
// Counts nested scopes: OpenGlobalStubContext raises it to 1, CallEngine inside it to 2, and the
// thread still holds the lock when it drops back to 1.
thread_local int t_depth = 0;
// Guarded by the process-wide lock.
int32_t g_global_stub = kEngineNotOpen;

}  // namespace

void EnsureProcessWideLock() {
  while (g_spin.exchange(1, std::memory_order_acquire) == 1) std::this_thread::yield();
  // Later callers find the flag set and keep the existing lock; the acquire and release on the
  // spin flag make the finished lock visible to them.
  if (!g_created) {
    g_lock = new critical_section;
    InitializeCriticalSectionWithSpin(g_lock);
    g_created = true;
  }
  g_spin.exchange(0, std::memory_order_release);
}

process_wide_lock_scope::process_wide_lock_scope() {
  g_lock->enter();
  ++t_depth;
}

process_wide_lock_scope::~process_wide_lock_scope() {
  --t_depth;
  g_lock->leave();
}

bool ProcessWideLockHeldByThisThread() { return t_depth > 0; }

void OpenGlobalStubContext(uint32_t mode) {
  static constexpr char kFunction[] = "vaulder_crypto_manager::open_global_stub_context";
  process_wide_lock_scope scope;
  if (g_global_stub != kEngineNotOpen) return;
  const uint32_t* capacities = GetCapacityTable(mode);
  if (capacities == nullptr) VAULDER_FATAL(kFunction);
  uint32_t session = 0;
  const int32_t status =
      CallEngine(kFunction, QuillonCalls().initialize, capacities, kCapacityTableBytes, nullptr,
                 nullptr, 0u, 0u, nullptr, 0u, &session);
  if (status != 0) VAULDER_FATAL_CODE(kFunction, status);
  g_global_stub = static_cast<int32_t>(session);
}

int32_t GetGlobalStubContext() {
  process_wide_lock_scope scope;
  return g_global_stub;
}

void ForgetGlobalStubContextForTesting() {
  EnsureProcessWideLock();
  process_wide_lock_scope scope;
  g_global_stub = kEngineNotOpen;
}

}  // namespace vaulder
