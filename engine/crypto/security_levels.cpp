/*
 * Holds constant tables for the security levels and engine capacities, plus the changeable
 * password and blobs of the embedded accounts. The tables are read without locking, while the
 * setters, getters and reset share one settings object and take its mutex. Getters copy into the
 * caller's buffer under that lock, so no reference to guarded data leaves.
 */
#include "engine/crypto/security_levels.h"

#include <mutex>

#include "engine/base/fatal_error.h"
#include "engine/crypto/embedded_account_blobs.h"
#include "quillon.h"

namespace vaulder {

namespace {

// Indexed by level, so row order matters. The last column is 1 + 2 * field bytes: 283 bits need 36
// bytes, giving 73; 409 need 52, giving 105; 571 need 72, giving 145.
constexpr security_level kLevels[kSecurityLevelCount] = {
    {"K283", QN_KEY_TYPE_AES128, &quillon_calls::sha256_init, &quillon_calls::sha256_update,
     &quillon_calls::sha256_finalize, QN_HASH_SHA256, 32, 73},
    {"K409", QN_KEY_TYPE_AES192, &quillon_calls::sha384_init, &quillon_calls::sha384_update,
     &quillon_calls::sha384_finalize, QN_HASH_SHA384, 48, 105},
    {"K571", QN_KEY_TYPE_AES256, &quillon_calls::sha512_init, &quillon_calls::sha512_update,
     &quillon_calls::sha512_finalize, QN_HASH_SHA512, 64, 145},
};

// Entries: sessions, AES, TDES, SHA-1, SHA-256, SHA-384, SHA-512, MD5, asymmetric and HMAC
// contexts, key slots. A 0 lets the engine take its default.
constexpr uint32_t kCapacities[2][11] = {
    {100, 1000, 0, 1000, 1000, 1000, 1000, 0, 1000, 1000, 1000},
    {32, 10000, 0, 10000, 10000, 10000, 10000, 0, 10000, 10000, 10000},
};

constexpr char kDefaultPassword[] = "BrindleFawn";

struct embedded_settings {
  embedded_settings() { SetDefaults(); }
  // Takes no lock itself: the constructor runs before the object is shared, and the reset already
  // holds the mutex, which is not recursive.
  void SetDefaults() {
    password = ClearBuffer(kDefaultPassword);
    for (int level = 0; level < kSecurityLevelCount; ++level) {
      blobs[level].Set(kEmbeddedAccountBlobs[level].bytes, kEmbeddedAccountBlobs[level].length);
    }
  }
  std::mutex mutex;  // guards the members below
  ClearBuffer password;
  ClearBuffer blobs[kSecurityLevelCount];
};

embedded_settings& Settings() {
  static embedded_settings* settings = new embedded_settings;  // lives for the process
  return *settings;
}

}  // namespace

const security_level& GetSecurityLevel(int64_t level, const char* function) {
  // Checked at the full 64-bit width before indexing, so a large value cannot be narrowed into a
  // valid row.
  if (!IsSecurityLevel(level)) VAULDER_FATAL(function);
  return kLevels[level];
}

// `mode` is unsigned, so one comparison covers the whole range.
const uint32_t* GetCapacityTable(uint32_t mode) { return mode < 2 ? kCapacities[mode] : nullptr; }

void SetEmbeddedAccountPassword(std::string_view password) {
  std::lock_guard<std::mutex> guard(Settings().mutex);
  Settings().password.Set(reinterpret_cast<const uint8_t*>(password.data()),
                          static_cast<uint32_t>(password.size()));
}

void SetEmbeddedAccountBlob(int level, const uint8_t* blob, uint32_t length) {
  if (!IsSecurityLevel(level)) VAULDER_FATAL("SetEmbeddedAccountBlob");
  std::lock_guard<std::mutex> guard(Settings().mutex);
  Settings().blobs[level].Set(blob, length);
}

void GetEmbeddedAccountPassword(ClearBuffer& out) {
  std::lock_guard<std::mutex> guard(Settings().mutex);
  out.Copy(Settings().password);
}

void GetEmbeddedAccountBlob(int level, ClearBuffer& out) {
  if (!IsSecurityLevel(level)) VAULDER_FATAL("GetEmbeddedAccountBlob");
  std::lock_guard<std::mutex> guard(Settings().mutex);
  out.Copy(Settings().blobs[level]);
}

void ResetEmbeddedAccountsForTesting() {
  std::lock_guard<std::mutex> guard(Settings().mutex);
  Settings().SetDefaults();
}

}  // namespace vaulder
