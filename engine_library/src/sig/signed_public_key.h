// Certified public keys: a public key signed by a role-'S' user, and the two-level chain check
// against the public key of the checking user.
//
// Signed public key:
//   offset 0          u8   method id (the signing session's method, equal to the key's)
//   offset 1          P    key part of the certified public key blob
//   offset 1 + P      S    signature over SHA-1(key part): ECDSA r | s (S = 2L) or RSA (S = k)
//   offset 1 + P + S  E    extra data, copied as given
// For the chain check the extra data is the signer's certificate: the signer's public key
// blob (1 + P bytes) followed by the certifier's signature (S bytes) over SHA-1 of the
// signer's key part. The certifier is the owner of the checking user's own public key.
#ifndef QUILLON_SIG_SIGNED_PUBLIC_KEY_H
#define QUILLON_SIG_SIGNED_PUBLIC_KEY_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "ec/curve.h"
#include "random/draw_source.h"
#include "sig/signature.h"

namespace quillon::sig {

// Bytes of the signature the key makes: 2L, or the RSA modulus bytes; 0 when the key
// material is missing.
size_t signature_length_of(const SigningKey& key) noexcept;

// 1 + P + S + E for a signed public key of the key's method with E bytes of extra data.
size_t signed_public_key_length(const SigningKey& key, size_t extra_length) noexcept;

// Writes the signed public key of `public_blob` into out (signed_public_key_length bytes).
// QN_BAD_ARGUMENT when the blob's method byte is not the key's method, the blob is shorter
// than 1 + P, or (RSA) its key part does not read, or out is too short; otherwise the status
// of the signing.
[[nodiscard]] int32_t sign_public_key(const SigningKey& key, random::DrawSource& rng,
                                      std::span<const uint8_t> public_blob,
                                      std::span<const uint8_t> extra, std::span<uint8_t> out,
                                      size_t* written) noexcept;

// Checks both signatures of the chain. method_id and curve are the checking session's;
// own_key_part is the key part of the checking user's public key. Every length is checked
// before it is read: QN_BAD_ARGUMENT when the method byte is not method_id, the bytes are too
// short for the key part, the signature, the signer's blob and the second signature, the
// signer's blob is of another method, or (RSA) a key part does not read. ECC: QN_CHECK_FAILED
// when either signature is invalid (both are checked). RSA: the status of the first failing
// check (QN_CHECK_FAILED or QN_RSA_SIGNATURE_MISMATCH).
[[nodiscard]] int32_t verify_signed_public_key(uint32_t method_id, const ec::Curve* curve,
                                               std::span<const uint8_t> signed_key,
                                               std::span<const uint8_t> own_key_part) noexcept;

}  // namespace quillon::sig

#endif  // QUILLON_SIG_SIGNED_PUBLIC_KEY_H
