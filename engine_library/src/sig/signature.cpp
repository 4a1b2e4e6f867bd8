/*
 * Picks ECDSA or RSA from the family of a method id, for signature lengths, signing and verifying.
 * Callers hash beforehand, so only digests arrive here. Signing takes ready key objects, while
 * verifying starts from raw key bytes and must first turn them into a curve point or an RSA public
 * key.
 */
#include "sig/signature.h"

#include "core/method_tables.h"
#include "quillon.h"
#include "sig/ecdsa.h"
#include "sig/rsa_pkcs1.h"

namespace quillon::sig {

size_t signature_length(uint32_t method_id) noexcept {
  const uint32_t part = quillon::core::public_key_part_length(method_id);
  switch (quillon::core::method_family(method_id)) {
    case quillon::core::kFamilyEcc:
      // A public point and an ECDSA signature are both two L-byte values, so one length serves
      // both: 64 for P-256.
      return part;
    case quillon::core::kFamilyRsa:
      // For RSA-512 a 70-byte key part gives a 64-byte signature.
      return part - 6;
    default:
      return 0;
  }
}

int32_t sign_digest(const SigningKey& key, random::DrawSource& rng, std::span<const uint8_t> digest,
                    std::span<uint8_t> out, size_t* written) noexcept {
  switch (quillon::core::method_family(key.method_id)) {
    case quillon::core::kFamilyEcc:
      if (key.curve == nullptr || key.ecc_private == nullptr) return QN_MATH_ERROR;
      return ecdsa_sign(*key.curve, *key.ecc_private, digest, rng, out, written);
    case quillon::core::kFamilyRsa:
      if (key.rsa_private == nullptr) return QN_MATH_ERROR;
      return rsa_sign(*key.rsa_private, rng, digest, out, written);
    default:
      return QN_UNKNOWN_METHOD;
  }
}

// Folds every failure of the reader into QN_BAD_ARGUMENT, so callers never see its own codes.
int32_t read_rsa_key_part(std::span<const uint8_t> key_part, rsa::PublicKey& key) noexcept {
  if (rsa::read_public_form(key_part, key) != QN_OK) return QN_BAD_ARGUMENT;
  return QN_OK;
}

int32_t verify_digest(uint32_t method_id, const ec::Curve* curve, std::span<const uint8_t> key_part,
                      std::span<const uint8_t> digest,
                      std::span<const uint8_t> signature) noexcept {
  switch (quillon::core::method_family(method_id)) {
    case quillon::core::kFamilyEcc: {
      ec::Point q;
      // A missing curve or unreadable point gives the same status as a bad signature, unlike an
      // unreadable RSA key.
      if (curve == nullptr || !read_public_point(*curve, key_part, q)) return QN_CHECK_FAILED;
      return ecdsa_verify(*curve, q, digest, signature);
    }
    case quillon::core::kFamilyRsa: {
      if (digest_info_prefix(digest.size()).empty()) return QN_BAD_ARGUMENT;
      rsa::PublicKey pub;
      if (int32_t s = read_rsa_key_part(key_part, pub); s != QN_OK) return s;
      return rsa_verify(pub, digest, signature);
    }
    default:
      return QN_UNKNOWN_METHOD;
  }
}

}  // namespace quillon::sig
