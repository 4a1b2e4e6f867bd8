/*
 * Signs and verifies digests with RSA by building the padded block and leaving the modular
 * arithmetic to the rsa operations. Both directions go through the same encoder, which picks its
 * prefix from the digest length. Signing runs the private operation on the block; verification
 * builds the block afresh from the digest and passes it on as the expected value, so no padding is
 * parsed out of a signature.
 */
#include "sig/rsa_pkcs1.h"

#include <string.h>

#include <algorithm>
#include <array>

#include "quillon.h"
#include "rsa/rsa_ops.h"

namespace quillon::sig {
namespace {

constexpr uint8_t kMd5Prefix[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                  0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
constexpr uint8_t kSha1Prefix[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                   0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
constexpr uint8_t kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
constexpr uint8_t kSha384Prefix[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
constexpr uint8_t kSha512Prefix[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                     0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};

// 00 01, at least eight FF, 00.
constexpr size_t kMinimumOverhead = 11;
// The largest modulus the library handles, in bytes.
constexpr size_t kMaxModulusBytes = 512;

}  // namespace

// The spans refer to arrays with static storage, so they stay valid after the return. Callers take
// an empty span as the sign of an unsupported length.
std::span<const uint8_t> digest_info_prefix(size_t digest_length) noexcept {
  switch (digest_length) {
    case 16:
      return kMd5Prefix;
    case 20:
      return kSha1Prefix;
    case 32:
      return kSha256Prefix;
    case 48:
      return kSha384Prefix;
    case 64:
      return kSha512Prefix;
    default:
      return {};
  }
}

int32_t encode_pkcs1(std::span<const uint8_t> digest, std::span<uint8_t> em) noexcept {
  const std::span<const uint8_t> prefix = digest_info_prefix(digest.size());
  if (prefix.empty()) return QN_BAD_ARGUMENT;
  const size_t t = prefix.size() + digest.size();
  // This must precede the subtraction below, which would wrap around for a short em. It also
  // guarantees pad >= 8. A 32-byte digest gives t = 19 + 32 = 51 and needs 62 bytes; in 128 bytes
  // pad is 74, and 3 + 74 + 51 fills em exactly.
  if (em.size() < t + kMinimumOverhead) return QN_BAD_ARGUMENT;
  const size_t pad = em.size() - t - 3;
  em[0] = 0x00;
  em[1] = 0x01;
  std::fill_n(em.begin() + 2, pad, uint8_t{0xFF});
  em[2 + pad] = 0x00;
  std::copy(prefix.begin(), prefix.end(), em.begin() + 3 + pad);
  std::copy(digest.begin(), digest.end(), em.begin() + 3 + pad + prefix.size());
  return QN_OK;
}

int32_t rsa_sign(rsa::PrivateKey& key, random::DrawSource& rng, std::span<const uint8_t> digest,
                 std::span<uint8_t> out, size_t* written) noexcept {
  const size_t k = key.n.byte_length();
  // k has to be bounded before first(k) below, as em is a fixed array of 512 bytes.
  if (k > kMaxModulusBytes || out.size() < k) return QN_BAD_ARGUMENT;
  std::array<uint8_t, kMaxModulusBytes> em;
  int32_t status = encode_pkcs1(digest, std::span(em).first(k));
  if (status == QN_OK) status = rsa::private_crt(key, rng, std::span(em).first(k), out, written);
  // Reached on success and on failure alike. A plain memset of an array about to go out of scope
  // could be optimised away.
  explicit_bzero(em.data(), em.size());
  return status;
}

int32_t rsa_verify(const rsa::PublicKey& key, std::span<const uint8_t> digest,
                   std::span<const uint8_t> signature) noexcept {
  const size_t k = key.n.byte_length();
  if (digest_info_prefix(digest.size()).empty() || k > kMaxModulusBytes) return QN_BAD_ARGUMENT;
  std::array<uint8_t, kMaxModulusBytes> em;
  // The digest length has passed by now, so a refusal here means that the modulus is too small for
  // the block.
  if (int32_t s = encode_pkcs1(digest, std::span(em).first(k)); s != QN_OK) return s;
  return rsa::public_verify(key, signature, std::span(em).first(k));
}

}  // namespace quillon::sig
