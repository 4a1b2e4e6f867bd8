// quillon_calls: the table of engine library entry points that the crypto manager calls.
//
// The manager never calls a QN_ export by name; it goes through the process-wide table below,
// so that a test can install a recording or fault-injecting table in place of the library.
// Every entry has the exact signature of its export in quillon.h. The library's table fills
// every entry; a test's table that leaves one null makes a call to it a broken invariant (see
// CallEngine).
//
// The library keeps one module context (its session table) per process and takes no locks:
// no export may run beside another, even on another session. Each crypto manager serialises
// its own calls under its lock, but several managers share a process (the client beside the
// in-process test server, the program beside its archive tools), so CallEngine also holds the
// process-wide lock around every call. Lock order: a manager's lock, then the process-wide
// lock, which is held for the one call only.
#ifndef ENGINE_CRYPTO_QUILLON_CALLS_H
#define ENGINE_CRYPTO_QUILLON_CALLS_H

#include <cstdint>

#include "engine/base/fatal_error.h"
#include "engine/crypto/process_wide_lock.h"

namespace vaulder {

struct quillon_calls {
  // Sessions and users.
  int32_t (*initialize)(const uint32_t* capacities, uint32_t count, void* opaque1, void* opaque2,
                        uint32_t opaque3, uint32_t opaque4, void* opaque5, uint32_t opaque6,
                        uint32_t* session);
  int32_t (*finalize)(int32_t session);
  int32_t (*login)(int32_t session, const uint8_t* user_id, uint32_t user_id_length,
                   const uint8_t* passphrase, uint32_t passphrase_length, const uint8_t* blob,
                   uint32_t blob_length);
  int32_t (*logout)(int32_t session, uint8_t* blob, uint32_t* length);
  int32_t (*set_user_passphrase)(int32_t session, const uint8_t* user_id, uint32_t user_id_length,
                                 const uint8_t* current, uint32_t current_length,
                                 const uint8_t* replacement, uint32_t replacement_length,
                                 uint8_t* blob, uint32_t* length);
  int32_t (*generate_key_material)(int32_t session, uint32_t private_slot, uint8_t role,
                                   uint8_t hash_id, const uint8_t* public_key,
                                   uint32_t public_key_length, const uint8_t* user_id,
                                   uint32_t user_id_length, const uint8_t* passphrase,
                                   uint32_t passphrase_length, uint32_t salt_length, uint8_t* blob,
                                   uint32_t* blob_length);

  // Random generator.
  int32_t (*seed_random)(int32_t session, const void* seed, uint32_t length);
  int32_t (*generate_random)(int32_t session, uint32_t bits, uint8_t* out, uint32_t* length);

  // Key slots.
  int32_t (*generate_key)(int32_t session, int32_t key_type, uint32_t* key_slot);
  int32_t (*generate_key_passphrase)(int32_t session, const void* passphrase,
                                     uint32_t passphrase_length, const void* salt,
                                     uint32_t salt_length, int32_t key_type, int32_t hash_id,
                                     uint32_t* key_slot);
  int32_t (*delete_key)(int32_t session, int32_t key_slot);
  int32_t (*export_key)(int32_t session, int32_t wrapping_slot, int32_t key_slot, uint8_t* out,
                        uint32_t* length, uint32_t* key_type);
  int32_t (*import_key)(int32_t session, int32_t wrapping_slot, const uint8_t* wrapped,
                        uint32_t length, uint32_t key_type, uint32_t* key_slot);
  int32_t (*generate_key_pair)(int32_t session, uint32_t* private_slot, uint8_t* public_key,
                               uint32_t* length);

  // AES contexts (mode 1: CBC). The engine finishes a context of either direction with
  // encrypt_aes_finalize; decrypt_aes_finalize is the same operation under its own name.
  using aes_init_fn = int32_t (*)(int32_t session, int32_t mode, int32_t key_slot,
                                  const uint8_t* iv, uint32_t iv_length, uint32_t* handle);
  using aes_update_fn = int32_t (*)(int32_t session, uint32_t handle, const uint8_t* in,
                                    uint32_t length, uint8_t* out, uint32_t* out_length);
  aes_init_fn encrypt_aes_init;
  aes_update_fn encrypt_aes_update;
  int32_t (*encrypt_aes_finalize)(int32_t session, int32_t handle);
  aes_init_fn decrypt_aes_init;
  aes_update_fn decrypt_aes_update;
  int32_t (*decrypt_aes_finalize)(int32_t session, int32_t handle);

  // HMAC contexts.
  int32_t (*hmac_init)(int32_t session, int32_t key_slot, int32_t hash_id, uint32_t* handle);
  int32_t (*hmac_update)(int32_t session, int32_t handle, const void* data, uint32_t length);
  int32_t (*hmac_finalize)(int32_t session, int32_t handle, uint8_t* mac, uint32_t* length);

  // Hash contexts.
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

  // Signatures.
  int32_t (*sign)(int32_t session, const void* digest, uint32_t digest_length, uint8_t* signature,
                  uint32_t* signature_length);
  int32_t (*verify)(int32_t session, const uint8_t* public_key, uint32_t public_key_length,
                    const void* digest, int32_t digest_length, const uint8_t* signature,
                    uint32_t signature_length);

  // Key agreement and asymmetric encryption of key slots.
  int32_t (*prepare_agreement)(int32_t session, const uint8_t* blob, uint32_t blob_length);
  int32_t (*generate_tek)(int32_t session, uint32_t flag_a, uint32_t flag_b, const uint8_t* blob1,
                          uint32_t length1, int32_t key_slot, const uint8_t* blob2,
                          uint32_t length2, uint32_t key_type, uint32_t* out_slot);
  int32_t (*asymmetric_encrypt_secret)(int32_t session, const uint8_t* public_key,
                                       uint32_t public_key_length, const uint8_t* header,
                                       uint32_t header_length, int32_t key_slot, uint8_t* out,
                                       uint32_t* out_length, uint32_t* out_key_type);
  int32_t (*asymmetric_decrypt_secret)(int32_t session, int32_t key_slot, const uint8_t* data,
                                       uint32_t length, uint32_t key_type, uint32_t* out_slot);

  // Threshold secret sharing.
  int32_t (*split_secret)(int32_t session, int32_t key_slot, uint32_t n, uint32_t k,
                          uint32_t* share_slots, uint32_t* slot_count);
  int32_t (*recover_secret)(int32_t session, const uint32_t* share_slots, uint32_t share_count,
                            uint32_t* key_slot);
};

// The table in force: the engine library's exports unless a test has installed its own.
const quillon_calls& QuillonCalls();
// The engine library's own table.
const quillon_calls& LibraryQuillonCalls();
// Installs `calls` (nullptr restores the library's table). The table must outlive its use;
// tests install it before any crypto manager exists and restore it after the last is gone.
void SetQuillonCallsForTesting(const quillon_calls* calls);

// Calls a table entry under the process-wide lock; a missing entry ends the process with
// `function` as the place. The process-wide lock must exist (EnsureProcessWideLock, which
// every crypto manager's constructor calls).
template <typename Fn, typename... Args>
int32_t CallEngine(const char* function, Fn entry, Args... args) {
  if (entry == nullptr) VAULDER_FATAL_TEXT(function, "engine library export not available");
  const process_wide_lock_scope serialised;
  return entry(args...);
}

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_QUILLON_CALLS_H
