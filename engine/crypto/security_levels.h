// Security levels, engine capacity tables and the embedded accounts behind them.
//
// Level | user id | curve | key type      | hash    | hash id | digest size | public key size
//   0   | "K283"  | K-283 | 32  (AES-128) | SHA-256 | 4       | 32          | 73
//   1   | "K409"  | K-409 | 64  (AES-192) | SHA-384 | 8       | 48          | 105
//   2   | "K571"  | K-571 | 128 (AES-256) | SHA-512 | 3       | 64          | 145
//
// The user id is the level's embedded account; the key type the engine's symmetric key type
// code. A public key blob is the method byte and both coordinates of the point, each as many
// bytes as the curve's field. Every part of the crypto manager that needs a key type, hash, hash
// id, digest size or public key size for a level reads it here.
#ifndef ENGINE_CRYPTO_SECURITY_LEVELS_H
#define ENGINE_CRYPTO_SECURITY_LEVELS_H

#include <cstdint>
#include <string_view>

#include "engine/crypto/quillon_calls.h"
#include "engine/secure/clear_buffer.h"

namespace vaulder {

inline constexpr int kSecurityLevelCount = 3;
// The engine's not-open marker for sessions, key slots and context handles.
inline constexpr int32_t kEngineNotOpen = 0x7FFFFFFF;
// The capacities count handed to QN_Initialize: the byte size of the eleven-entry table,
// which makes the engine read all eleven entries.
inline constexpr uint32_t kCapacityTableBytes = 44;

struct security_level {
  const char* user_id;  // the embedded account of the level
  uint32_t key_type;    // the engine's symmetric key type code
  quillon_calls::hash_init_fn quillon_calls::*hash_init;
  quillon_calls::hash_update_fn quillon_calls::*hash_update;
  quillon_calls::hash_finalize_fn quillon_calls::*hash_finalize;
  uint32_t hash_id;          // the engine's hash id
  uint32_t digest_size;      // bytes
  uint32_t public_key_size;  // bytes of a public key blob
};

// The row of `level`; a level outside 0..2 is a broken invariant reported for `function`.
const security_level& GetSecurityLevel(int64_t level, const char* function);
[[nodiscard]] inline bool IsSecurityLevel(int64_t level) {
  return level >= 0 && level < kSecurityLevelCount;
}

// The eleven engine capacities of a capacity mode (0 or 1), or nullptr for another mode.
const uint32_t* GetCapacityTable(uint32_t mode);

// Settings of the embedded accounts. The password protects the embedded accounts, the
// common asymmetric keys and the transport key; its default is "BrindleFawn". The blobs are
// engine user blobs of role 'S' for the level's curve, bound to the level's user id and
// wrapped under that password; their defaults are the built-in blobs
// (embedded_account_blobs.h), and a level without a blob cannot open its embedded context.
// Set these at start-up, before the first crypto manager exists.
void SetEmbeddedAccountPassword(std::string_view password);
void SetEmbeddedAccountBlob(int level, const uint8_t* blob, uint32_t length);
// Copies of the current settings.
void GetEmbeddedAccountPassword(ClearBuffer& out);
void GetEmbeddedAccountBlob(int level, ClearBuffer& out);
// Restores the default password and blobs.
void ResetEmbeddedAccountsForTesting();

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_SECURITY_LEVELS_H
