#include "engine/crypto/session_registry.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "engine/base/fatal_error.h"
#include "engine/crypto/crypto_manager.h"

namespace vaulder {

namespace {

struct registry {
  std::mutex mutex;  // guards sessions
  std::unordered_map<int32_t, const void*> sessions;
};

registry& Registry() {
  static registry* r = new registry;  // lives for the process: references may outlive statics
  return *r;
}

std::atomic<int32_t> g_last_id{0};
// Bumped under the registry's mutex by every change, so that a thread may keep its last
// answer while nothing has changed: references ask on every copy and release, several times
// for each hash a record's check computes.
std::atomic<uint64_t> g_generation{0};

struct remembered_answer {
  const void* manager = nullptr;
  int32_t session_id = -1;
  uint64_t generation = UINT64_MAX;
  bool live = false;
};

}  // namespace

int32_t NextCryptoSessionId() {
  const int32_t id = g_last_id.fetch_add(1) + 1;
  // 2^31 - 1 sessions in one process would be needed to wrap; stop rather than reuse an id.
  if (id <= 0 || id == std::numeric_limits<int32_t>::max()) {
    VAULDER_FATAL("vaulder_crypto_manager::initialize_session");
  }
  return id;
}

void RegisterCryptoSession(int32_t session_id, const void* manager) {
  std::lock_guard<std::mutex> guard(Registry().mutex);
  Registry().sessions[session_id] = manager;
  g_generation.fetch_add(1, std::memory_order_release);
}

void UnregisterCryptoSession(int32_t session_id) {
  std::lock_guard<std::mutex> guard(Registry().mutex);
  Registry().sessions.erase(session_id);
  g_generation.fetch_add(1, std::memory_order_release);
}

bool IsLiveCryptoSession(const void* manager, int32_t session_id) {
  // Session ids are never reused, so an answer for the same pair holds until the registry
  // changes.
  thread_local remembered_answer last;
  if (last.generation == g_generation.load(std::memory_order_acquire) && last.manager == manager &&
      last.session_id == session_id) {
    return last.live;
  }
  std::lock_guard<std::mutex> guard(Registry().mutex);
  const auto it = Registry().sessions.find(session_id);
  last = {manager, session_id, g_generation.load(std::memory_order_relaxed),
          it != Registry().sessions.end() && it->second == manager};
  return last.live;
}

}  // namespace vaulder
