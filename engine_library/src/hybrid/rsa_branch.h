// The RSA branch of hybrid encryption: each block is RSA-OAEP (hybrid/oaep.h)
// under the recipient's public key with the exponent fixed at 65537, decrypted
// with the logged-in user's private key. k is the byte length of the session's
// own modulus and emLen = (modulus bits - 1) / 8.
#ifndef QUILLON_HYBRID_RSA_BRANCH_H
#define QUILLON_HYBRID_RSA_BRANCH_H

#include <cstdint>

#include "core/session.h"
#include "hybrid/asymmetric_context.h"

namespace quillon::hybrid {

// k of the session's method; 0 for a method without an RSA modulus.
[[nodiscard]] std::uint32_t rsa_block_length(const QN_Session& s);
// Output room for `length` bytes of plaintext: one block per k - 42 bytes, at
// least one.
[[nodiscard]] std::uint32_t rsa_output_room(const QN_Session& s, std::uint32_t length);

// Reads the blob's key part as an RSA public key of the session's method size
// into the context. QN_BAD_ARGUMENT when it does not parse.
[[nodiscard]] std::int32_t rsa_store_recipient(const QN_Session& s, const std::uint8_t* blob,
                                               AsymmetricContext& c);
// Encrypts `length` bytes (at most emLen - 41) as one block of k bytes at out.
[[nodiscard]] std::int32_t rsa_encrypt_block(QN_Session& s, const AsymmetricContext& c,
                                             const std::uint8_t* in, std::uint32_t length,
                                             std::uint8_t* out);
// Decrypts one block into out (room for k bytes) and writes the message length.
[[nodiscard]] std::int32_t rsa_decrypt_block(QN_Session& s, Label label, const std::uint8_t* in,
                                             std::uint32_t length, std::uint8_t* out,
                                             std::uint32_t* out_length);

}  // namespace quillon::hybrid

#endif  // QUILLON_HYBRID_RSA_BRANCH_H
