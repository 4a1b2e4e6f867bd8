// The contexts of the session's asymmetric table and the operations of the
// hybrid exports on them. Every function here expects the export's common
// checks done (session in use, handle in use, active, role 'U') and checks the
// export's own arguments in its order.
//
// A context is one block of the asymmetric table: an AsymmetricContext
// followed, for ECC encryption, by the header data (header_length bytes). It
// remembers the direction of the Init that made it, and the exports of the
// other direction refuse it as a handle of another kind (QN_NOT_IN_USE): an
// encrypting update on a decrypting context would encrypt under a key schedule
// that was never set. The method of the session decides the branch (ECC or
// RSA) at every call.
#ifndef QUILLON_HYBRID_ASYMMETRIC_CONTEXT_H
#define QUILLON_HYBRID_ASYMMETRIC_CONTEXT_H

#include <cstdint>
#include <type_traits>

#include "core/session.h"
#include "hybrid/ecc_scheme.h"
#include "hybrid/labels.h"

namespace quillon::hybrid {

// Largest RSA public key part (RSA-4096: 6 + 512 bytes).
inline constexpr std::uint32_t kMaxRsaKeyPart = 518;
// Largest plaintext a one-shot RSA decryption collects.
inline constexpr std::uint32_t kMaxRsaSecret = 3072;

enum class Direction : std::uint8_t { kEncrypt = 1, kDecrypt = 2 };

struct AsymmetricContext {
  Direction direction;
  Label label;
  std::uint8_t header_done;  // encryption: written; decryption: read
  std::uint32_t header_length;
  EccScheme ecc;
  std::uint32_t rsa_key_length;
  std::uint8_t rsa_key[kMaxRsaKeyPart];  // the recipient's public key part (encryption)
};

static_assert(std::is_trivially_destructible_v<AsymmetricContext>);

[[nodiscard]] std::int32_t encrypt_init(QN_Session& s, const std::uint8_t* blob,
                                        const std::uint8_t* header, std::uint32_t header_length,
                                        bool one_shot, std::uint32_t* handle);
[[nodiscard]] std::int32_t encrypt_update(QN_Session& s, std::int32_t handle,
                                          const std::uint8_t* in, std::uint32_t length,
                                          std::uint8_t* out, std::uint32_t* out_length);
[[nodiscard]] std::int32_t encrypt_finalize(QN_Session& s, std::int32_t handle, std::uint8_t* mac,
                                            std::uint32_t* mac_length);
[[nodiscard]] std::int32_t decrypt_init(QN_Session& s, bool one_shot, std::uint32_t* handle);
[[nodiscard]] std::int32_t decrypt_update(QN_Session& s, std::int32_t handle,
                                          const std::uint8_t* in, std::uint32_t length,
                                          std::uint8_t* out, std::uint32_t* out_length);
[[nodiscard]] std::int32_t decrypt_finalize(QN_Session& s, std::int32_t handle,
                                            const std::uint8_t* mac, std::uint32_t mac_length);

[[nodiscard]] std::int32_t encrypt_secret(QN_Session& s, const std::uint8_t* blob,
                                          const std::uint8_t* header, std::uint32_t header_length,
                                          std::int32_t key_slot, std::uint8_t* out,
                                          std::uint32_t* out_length, std::uint32_t* key_type);
[[nodiscard]] std::int32_t decrypt_secret(QN_Session& s, const std::uint8_t* data,
                                          std::uint32_t length, std::uint32_t key_type,
                                          std::uint32_t* out_slot);

}  // namespace quillon::hybrid

#endif  // QUILLON_HYBRID_ASYMMETRIC_CONTEXT_H
