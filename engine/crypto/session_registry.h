// The process-wide registry of open crypto manager sessions.
//
// Session ids come from one process-wide counter (1, 2, 3, ...), so no id is ever used twice
// in the process. A manager registers its id when a session starts and removes it when the
// session closes; a reference asks here before it touches its manager. The registry's mutex
// is a leaf: nothing is called while it is held.
#ifndef ENGINE_CRYPTO_SESSION_REGISTRY_H
#define ENGINE_CRYPTO_SESSION_REGISTRY_H

#include <cstdint>

namespace vaulder {

// A fresh session id, never -1 and never handed out before in this process.
int32_t NextCryptoSessionId();
void RegisterCryptoSession(int32_t session_id, const void* manager);
void UnregisterCryptoSession(int32_t session_id);
// True when `session_id` is the open session of `manager`.
[[nodiscard]] bool IsLiveCryptoSession(const void* manager, int32_t session_id);

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_SESSION_REGISTRY_H
