// The crypto manager's calls on engine cipher, MAC and hash contexts, with the status and
// length checks every caller makes. Every unexpected status or length is a broken invariant
// reported for `function` (with the status where there is one).
#ifndef ENGINE_CRYPTO_ENGINE_CONTEXT_CALLS_H
#define ENGINE_CRYPTO_ENGINE_CONTEXT_CALLS_H

#include <cstdint>

#include "engine/crypto/quillon_calls.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder {

// Opens an AES-CBC context (mode 1) in one direction on a key slot with a 16-byte IV.
int32_t EngineAesInit(const char* function, bool encrypt, int32_t session, int32_t key_slot,
                      const uint8_t* iv);
// Runs `length` bytes (a multiple of 16) through the context into `out` (which may be `in`):
// a size query first, which must answer -21 with exactly `length`, then the update, which
// must answer 0 with the same length. Consecutive calls continue the CBC chain.
void EngineAesUpdate(const char* function, bool encrypt, int32_t session, int32_t handle,
                     const uint8_t* in, uint32_t length, uint8_t* out);
// Finishes (wipes and closes) the context.
void EngineAesFinalize(const char* function, bool encrypt, int32_t session, int32_t handle);

// Opens an HMAC context on a key slot with an engine hash id.
int32_t EngineHmacInit(const char* function, int32_t session, int32_t key_slot, uint32_t hash_id);
// Opens a hash context with a hash's init entry.
int32_t EngineHashInit(const char* function, quillon_calls::hash_init_fn init, int32_t session);
// Feeds bytes to an HMAC or hash context (update entries share one signature).
void EngineDigestUpdate(const char* function, quillon_calls::hash_update_fn update, int32_t session,
                        int32_t handle, const void* data, uint32_t length);
// Finishes an HMAC or hash context into `out`, sized by a size query first; the engine
// closes the context.
void EngineDigestFinalize(const char* function, quillon_calls::hash_finalize_fn finalize,
                          int32_t session, int32_t handle, ClearBuffer& out);

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_ENGINE_CONTEXT_CALLS_H
