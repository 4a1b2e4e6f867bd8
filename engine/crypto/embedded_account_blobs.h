// The built-in user blobs of the embedded accounts, the default of the embedded-account
// settings (security_levels.h). Made by scripts/make_embedded_blobs.sh.
#ifndef ENGINE_CRYPTO_EMBEDDED_ACCOUNT_BLOBS_H
#define ENGINE_CRYPTO_EMBEDDED_ACCOUNT_BLOBS_H

#include <cstdint>

namespace vaulder {

struct embedded_account_blob {
  const uint8_t* bytes;
  uint32_t length;
};

// Levels 0, 1 and 2: user ids "K283", "K409" and "K571", role 'S', the level's Koblitz
// curve, wrapped under the default embedded-account password.
extern const embedded_account_blob kEmbeddedAccountBlobs[3];

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_EMBEDDED_ACCOUNT_BLOBS_H
