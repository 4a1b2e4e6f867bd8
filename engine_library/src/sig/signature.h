// Signing and verification by public-key method: ECDSA for the curve methods, RSA with the
// PKCS#1 v1.5 encoding for the RSA methods. The session exports, the signed-public-key chain
// and the pair-wise consistency test of new key pairs all sign and verify through here.
#ifndef QUILLON_SIG_SIGNATURE_H
#define QUILLON_SIG_SIGNATURE_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "ec/curve.h"
#include "math/bigint.h"
#include "random/draw_source.h"
#include "rsa/rsa_key.h"

namespace quillon::sig {

// A private key with what signing needs: for an ECC method the curve and the scalar, for an
// RSA method the key record. Pointers are borrowed.
struct SigningKey {
  uint32_t method_id = 0;
  const ec::Curve* curve = nullptr;
  const math::BigInt* ecc_private = nullptr;
  rsa::PrivateKey* rsa_private = nullptr;
};

// Bytes of a signature of the method: 2L for ECC methods, the modulus bytes for RSA methods;
// 0 for an unknown id.
size_t signature_length(uint32_t method_id) noexcept;

// Signs a digest. out must hold signature_length() bytes (for RSA, the key's modulus bytes);
// `written` receives the length. QN_OK; QN_BAD_ARGUMENT for an RSA digest length without a
// DigestInfo prefix; QN_UNKNOWN_METHOD; QN_MATH_ERROR when the key material is missing; or
// the status of the drawing or of the arithmetic.
[[nodiscard]] int32_t sign_digest(const SigningKey& key, random::DrawSource& rng,
                                  std::span<const uint8_t> digest, std::span<uint8_t> out,
                                  size_t* written) noexcept;

// Verifies a signature against the key part of a public key blob of method_id (the bytes
// after the method byte, exactly the method's key part length). ECC: QN_OK or
// QN_CHECK_FAILED (any invalid signature or key). RSA: QN_OK, QN_BAD_ARGUMENT (digest length,
// or a key part that does not read), QN_CHECK_FAILED (signature not below n) or
// QN_RSA_SIGNATURE_MISMATCH. curve is the method's curve (ECC methods).
[[nodiscard]] int32_t verify_digest(uint32_t method_id, const ec::Curve* curve,
                                    std::span<const uint8_t> key_part,
                                    std::span<const uint8_t> digest,
                                    std::span<const uint8_t> signature) noexcept;

// Reads the key part of an RSA public key blob: the public form, whose modulus must fit in
// the key part. QN_OK or QN_BAD_ARGUMENT.
[[nodiscard]] int32_t read_rsa_key_part(std::span<const uint8_t> key_part,
                                        rsa::PublicKey& key) noexcept;

}  // namespace quillon::sig

#endif  // QUILLON_SIG_SIGNATURE_H
