// quillon_calls: the table of engine library entry points that the crypto manager calls.
//
// The manager never calls a QN_ export by name; it goes through the process-wide table below,
// so that a test can install a recording or fault-injecting table in place of the library.
// Every entry has the exact signature of its export in quillon.h. An entry that is null
// stands for an export the engine library does not offer yet: calling it is a broken
// invariant (see CallEngine).
#ifndef ENGINE_CRYPTO_QUILLON_CALLS_H
#define ENGINE_CRYPTO_QUILLON_CALLS_H

#include <cstdint>

#include "engine/base/fatal_error.h"

struct quillon_calls {
  int32_t (*initialize)(const uint32_t* capacities, uint32_t count, void* opaque1, void* opaque2,
                        uint32_t opaque3, uint32_t opaque4, void* opaque5, uint32_t opaque6,
                        uint32_t* session);
  int32_t (*finalize)(int32_t session);
  int32_t (*login)(int32_t session, const char* user_id, uint32_t user_id_length,
                   const uint8_t* passphrase, uint32_t passphrase_length, const uint8_t* blob,
                   uint32_t blob_length);
  int32_t (*seed_random)(int32_t session, const void* seed, uint32_t length);
  int32_t (*generate_random)(int32_t session, uint32_t bits, uint8_t* out, uint32_t* length);
  int32_t (*generate_key)(int32_t session, int32_t key_type, uint32_t* key_slot);
  int32_t (*delete_key)(int32_t session, int32_t key_slot);
  int32_t (*export_key)(int32_t session, int32_t wrapping_slot, int32_t key_slot, uint8_t* out,
                        uint32_t* length, uint32_t* key_type);
  int32_t (*import_key)(int32_t session, int32_t wrapping_slot, const uint8_t* wrapped,
                        uint32_t length, uint32_t key_type, uint32_t* key_slot);
  int32_t (*generate_key_pair)(int32_t session, uint32_t* private_slot, uint8_t* public_key,
                               uint32_t* length);
  int32_t (*generate_key_material)(int32_t session, uint32_t private_slot, uint8_t role,
                                   uint8_t hash_id, const uint8_t* public_key,
                                   uint32_t public_key_length, const char* user_id,
                                   uint32_t user_id_length, const uint8_t* passphrase,
                                   uint32_t passphrase_length, uint32_t salt_length, uint8_t* blob,
                                   uint32_t* blob_length);
  int32_t (*encrypt_aes_finalize)(int32_t session, int32_t handle);
  int32_t (*hmac_finalize)(int32_t session, int32_t handle, uint8_t* mac, uint32_t* length);

  using hash_init_fn = int32_t (*)(int32_t session, uint32_t* handle);
  using hash_update_fn = int32_t (*)(int32_t session, int32_t handle, const void* data,
                                     uint32_t length);
  using hash_finalize_fn = int32_t (*)(int32_t session, int32_t handle, uint8_t* digest,
                                       uint32_t* length);
  hash_init_fn sha1_init;
  hash_update_fn sha1_update;
  hash_finalize_fn sha1_finalize;
  hash_init_fn sha256_init;
  hash_update_fn sha256_update;
  hash_finalize_fn sha256_finalize;
  hash_init_fn sha384_init;
  hash_update_fn sha384_update;
  hash_finalize_fn sha384_finalize;
  hash_init_fn sha512_init;
  hash_update_fn sha512_update;
  hash_finalize_fn sha512_finalize;
};

// The table in force: the engine library's exports unless a test has installed its own.
const quillon_calls& QuillonCalls();
// The engine library's own table.
const quillon_calls& LibraryQuillonCalls();
// Installs `calls` (nullptr restores the library's table). The table must outlive its use;
// tests install it before any crypto manager exists and restore it after the last is gone.
void SetQuillonCallsForTesting(const quillon_calls* calls);

// Calls a table entry; a missing entry ends the process with `function` as the place.
template <typename Fn, typename... Args>
int32_t CallEngine(const char* function, Fn entry, Args... args) {
  if (entry == nullptr) VAULDER_FATAL_TEXT(function, "engine library export not available");
  return entry(args...);
}

#endif  // ENGINE_CRYPTO_QUILLON_CALLS_H
