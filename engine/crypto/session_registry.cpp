#include "engine/crypto/session_registry.h"

#include <atomic>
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
}

void UnregisterCryptoSession(int32_t session_id) {
  std::lock_guard<std::mutex> guard(Registry().mutex);
  Registry().sessions.erase(session_id);
}

bool IsLiveCryptoSession(const void* manager, int32_t session_id) {
  std::lock_guard<std::mutex> guard(Registry().mutex);
  const auto it = Registry().sessions.find(session_id);
  return it != Registry().sessions.end() && it->second == manager;
}

}  // namespace vaulder
