/*
 * Builds signed public keys and checks the two-level chain made from them. Signing hashes the key
 * part alone, so neither the method byte nor the extra data is covered by the signature. The check
 * cuts its input into two runs of equal layout, verifies the first with the signer's key found in
 * the second, and verifies the second with the checking user's own key. Lengths and method bytes
 * are settled before any hashing.
 */
#include "sig/signed_public_key.h"

#include <algorithm>
#include <array>

#include "core/method_tables.h"
#include "hash/sha1.h"
#include "quillon.h"

namespace quillon::sig {
namespace {

using Digest = std::array<uint8_t, quillon::hash::Sha1::kDigestSize>;

Digest sha1(std::span<const uint8_t> data) noexcept {
  quillon::hash::Sha1 h;
  h.init();
  h.update(data.data(), data.size());
  Digest out;
  h.finish(out.data());
  return out;
}

bool is_rsa(uint32_t method_id) noexcept {
  return quillon::core::method_family(method_id) == quillon::core::kFamilyRsa;
}

// A key part reads: RSA parts must hold a public form; ECC parts are read by the verification.
bool key_part_reads(uint32_t method_id, std::span<const uint8_t> key_part) noexcept {
  // Only the outcome of the parse matters; the key is dropped, and verify_digest parses the same
  // bytes again.
  rsa::PublicKey pub;
  return !is_rsa(method_id) || read_rsa_key_part(key_part, pub) == QN_OK;
}

}  // namespace

// Measures the key itself, whereas the chain check holds no private key and asks signature_length
// for the method's size.
size_t signature_length_of(const SigningKey& key) noexcept {
  if (is_rsa(key.method_id)) {
    return key.rsa_private != nullptr ? key.rsa_private->n.byte_length() : 0;
  }
  return key.curve != nullptr ? 2 * key.curve->coordinate_length() : 0;
}

size_t signed_public_key_length(const SigningKey& key, size_t extra_length) noexcept {
  return 1 + quillon::core::public_key_part_length(key.method_id) + signature_length_of(key) +
         extra_length;
}

int32_t sign_public_key(const SigningKey& key, random::DrawSource& rng,
                        std::span<const uint8_t> public_blob, std::span<const uint8_t> extra,
                        std::span<uint8_t> out, size_t* written) noexcept {
  const size_t part_length = quillon::core::public_key_part_length(key.method_id);
  const size_t total = signed_public_key_length(key, extra.size());
  // The empty test has to stay first, because the next one reads byte 0.
  if (public_blob.empty() || public_blob[0] != key.method_id ||
      public_blob.size() < 1 + part_length || out.size() < total) {
    return QN_BAD_ARGUMENT;
  }
  const std::span<const uint8_t> key_part = public_blob.subspan(1, part_length);
  if (!key_part_reads(key.method_id, key_part)) return QN_BAD_ARGUMENT;
  const Digest digest = sha1(key_part);
  size_t signature_written = 0;
  // The signature is written straight to its final place. The method byte, key part and extra data
  // follow only once signing succeeds, so on failure those areas of out stay untouched.
  const std::span<uint8_t> signature = out.subspan(1 + part_length, signature_length_of(key));
  if (int32_t s = sign_digest(key, rng, digest, signature, &signature_written); s != QN_OK) {
    return s;
  }
  out[0] = static_cast<uint8_t>(key.method_id);
  std::copy(key_part.begin(), key_part.end(), out.begin() + 1);
  std::copy(extra.begin(), extra.end(), out.begin() + 1 + part_length + signature_written);
  if (written) *written = total;
  return QN_OK;
}

int32_t verify_signed_public_key(uint32_t method_id, const ec::Curve* curve,
                                 std::span<const uint8_t> signed_key,
                                 std::span<const uint8_t> own_key_part) noexcept {
  const size_t part_length = quillon::core::public_key_part_length(method_id);
  const size_t sig_length = signature_length(method_id);
  const size_t certificate = 1 + part_length + sig_length;
  // Both runs take 1 + P + S bytes, and this test keeps every subspan below in range. For P-256
  // that is 1 + 64 + 64 = 129 each, so at least 258 bytes.
  if (signed_key.empty() || signed_key[0] != method_id || part_length == 0 ||
      signed_key.size() < 2 * certificate) {
    return QN_BAD_ARGUMENT;
  }
  const auto certified = signed_key.subspan(1, part_length);
  const auto first_signature = signed_key.subspan(1 + part_length, sig_length);
  const auto signer_blob = signed_key.subspan(certificate, 1 + part_length);
  const auto signer = signer_blob.subspan(1);
  const auto second_signature = signed_key.subspan(certificate + 1 + part_length, sig_length);
  if (signer_blob[0] != method_id || !key_part_reads(method_id, certified) ||
      !key_part_reads(method_id, signer)) {
    return QN_BAD_ARGUMENT;
  }
  const Digest h1 = sha1(certified);
  const Digest h2 = sha1(signer);
  const int32_t first = verify_digest(method_id, curve, signer, h1, first_signature);
  if (is_rsa(method_id) && first != QN_OK) return first;
  // own_key_part gets no check above; verify_digest reads it, so for RSA an unreadable one
  // surfaces here as QN_BAD_ARGUMENT.
  const int32_t second = verify_digest(method_id, curve, own_key_part, h2, second_signature);
  if (is_rsa(method_id)) return second;
  // ECC reaches this point with both results known, so one status covers either failure.
  return first == QN_OK && second == QN_OK ? QN_OK : QN_CHECK_FAILED;
}

}  // namespace quillon::sig
