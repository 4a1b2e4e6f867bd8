// The logged-in user's key pair as a session record keeps it, for the code that installs it
// (login) and the code that uses it (signatures, key agreement, encryption).
//
//   ecc_private_key  a math::BigInt, the private scalar (ECC methods)
//   rsa_private_key  an rsa::PrivateKey (RSA methods)
//   public_key       the user's public key blob: the method byte, then the key part
//
// Each object lives in a block from the callback table and is wiped when the session lets it
// go (logout, close).
#ifndef QUILLON_SIG_SESSION_KEYS_H
#define QUILLON_SIG_SESSION_KEYS_H

#include <cstdint>
#include <span>

#include "core/session.h"
#include "math/bigint.h"
#include "rsa/rsa_key.h"

namespace quillon::sig {

// Installs the private scalar (big-endian bytes), dropping what the session remembers or
// prepared with the key it replaces, and builds the session's table of prepared agreements
// when it has none (going on without it when memory ran out). QN_OK, QN_BAD_ARGUMENT when
// it does not fit the arithmetic, QN_OUT_OF_MEMORY.
[[nodiscard]] int32_t set_user_ecc_private_key(QN_Session& session,
                                               std::span<const uint8_t> scalar) noexcept;
// Installs an RSA private key from its serialised form. QN_OK, QN_BAD_ARGUMENT when the form
// does not read, QN_OUT_OF_MEMORY.
[[nodiscard]] int32_t set_user_rsa_private_key(QN_Session& session,
                                               std::span<const uint8_t> serialised) noexcept;
// Installs the user's public key blob. QN_OK or QN_OUT_OF_MEMORY.
[[nodiscard]] int32_t set_user_public_key(QN_Session& session,
                                          std::span<const uint8_t> blob) noexcept;

// The installed keys; null (empty) when there are none.
[[nodiscard]] const math::BigInt* user_ecc_private_key(const QN_Session& session) noexcept;
[[nodiscard]] rsa::PrivateKey* user_rsa_private_key(const QN_Session& session) noexcept;
[[nodiscard]] std::span<const uint8_t> user_public_key(const QN_Session& session) noexcept;

}  // namespace quillon::sig

#endif  // QUILLON_SIG_SESSION_KEYS_H
