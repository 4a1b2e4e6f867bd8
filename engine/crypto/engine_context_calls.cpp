/*
 * Takes engine contexts from opening to finish: an init call yields a handle, which the caller
 * hands back with the same session for updates and the final call. No state is kept here between
 * calls. The AES and HMAC-init functions look their entries up in the table in force, while the
 * hash and digest functions use the entry the caller passes, which must belong to the algorithm
 * that opened the context. CallEngine holds the process-wide lock for one engine call at a time,
 * so the caller must keep other threads from interleaving calls on a context.
 */
#include "engine/crypto/engine_context_calls.h"

#include "engine/base/fatal_error.h"
#include "engine/crypto/engine_size_query.h"
#include "quillon.h"

namespace vaulder {

namespace {
constexpr int32_t kModeCbc = QN_MODE_CBC;
constexpr uint32_t kIvSize = 16;
constexpr int32_t kBufferTooSmall = -21;
}  // namespace

int32_t EngineAesInit(const char* function, bool encrypt, int32_t session, int32_t key_slot,
                      const uint8_t* iv) {
  const quillon_calls& calls = QuillonCalls();
  uint32_t handle = 0;
  const int32_t status =
      CallEngine(function, encrypt ? calls.encrypt_aes_init : calls.decrypt_aes_init, session,
                 kModeCbc, key_slot, iv, kIvSize, &handle);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  // The table's init entries write an unsigned handle while most later entries take a signed one;
  // EngineAesUpdate casts it back, so the bits survive the round trip.
  return static_cast<int32_t>(handle);
}

void EngineAesUpdate(const char* function, bool encrypt, int32_t session, int32_t handle,
                     const uint8_t* in, uint32_t length, uint8_t* out) {
  const quillon_calls& calls = QuillonCalls();
  const quillon_calls::aes_update_fn update =
      encrypt ? calls.encrypt_aes_update : calls.decrypt_aes_update;
  const auto h = static_cast<uint32_t>(handle);
  uint32_t needed = 0;
  int32_t status =
      CallEngine(function, update, session, h, in, length, static_cast<uint8_t*>(nullptr), &needed);
  // Even 0 is fatal here, and a zero length gets no shortcut: the engine must still answer
  // buffer-too-small.
  if (status != kBufferTooSmall) VAULDER_FATAL_CODE(function, status);
  // With 32 bytes in, an answer of 48 stops here, before the engine can write to an output that
  // the caller need only have made 32 bytes long.
  if (needed != length) VAULDER_FATAL(function);
  // Goes in as the room in the output and comes back as the count written.
  uint32_t written = length;
  // The same input is passed a second time, so this relies on the size query having left the
  // chaining state alone.
  status = CallEngine(function, update, session, h, in, length, out, &written);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  if (written != length) VAULDER_FATAL(function);
}

void EngineAesFinalize(const char* function, bool encrypt, int32_t session, int32_t handle) {
  const quillon_calls& calls = QuillonCalls();
  const int32_t status = CallEngine(
      function, encrypt ? calls.encrypt_aes_finalize : calls.decrypt_aes_finalize, session, handle);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
}

int32_t EngineHmacInit(const char* function, int32_t session, int32_t key_slot, uint32_t hash_id) {
  uint32_t handle = 0;
  const int32_t status = CallEngine(function, QuillonCalls().hmac_init, session, key_slot,
                                    static_cast<int32_t>(hash_id), &handle);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  return static_cast<int32_t>(handle);
}

int32_t EngineHashInit(const char* function, quillon_calls::hash_init_fn init, int32_t session) {
  uint32_t handle = 0;
  const int32_t status = CallEngine(function, init, session, &handle);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
  return static_cast<int32_t>(handle);
}

void EngineDigestUpdate(const char* function, quillon_calls::hash_update_fn update, int32_t session,
                        int32_t handle, const void* data, uint32_t length) {
  static const uint8_t kNothing = 0;  // the engine wants a data pointer even for no bytes
  // Null data must come with length 0, because the substitute is a single byte.
  const int32_t status =
      CallEngine(function, update, session, handle, data != nullptr ? data : &kNothing, length);
  if (status != 0) VAULDER_FATAL_CODE(function, status);
}

void EngineDigestFinalize(const char* function, quillon_calls::hash_finalize_fn finalize,
                          int32_t session, int32_t handle, ClearBuffer& out) {
  // The lambda runs twice on one handle, so the size query must leave the context open. For
  // SHA-256 the first run reports 32, the buffer is sized to 32, and the second run fills it.
  QueryIntoBuffer(function, out, [&](uint8_t* bytes, uint32_t* length) {
    return CallEngine(function, finalize, session, handle, bytes, length);
  });
}

}  // namespace vaulder
