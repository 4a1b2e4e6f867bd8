// Helpers shared by the cipher and MAC tests: seeded random bytes and OpenSSL as the oracle.
#ifndef QUILLON_TESTING_OPENSSL_ORACLE_H
#define QUILLON_TESTING_OPENSSL_ORACLE_H

#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "testing/hex.h"
#include "testing/openssl_digest.h"

namespace quillon::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes random_bytes(std::mt19937& rng, std::size_t n) {
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

// OpenSSL's one-shot ECB or CBC over whole blocks (no padding): the oracle of the tests.
inline Bytes openssl_crypt(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key,
                           const Bytes& iv, const Bytes& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 32);
  int len = 0;
  const bool ok =
      EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                        encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_CipherUpdate(ctx, out.data(), &len, in.data(), static_cast<int>(in.size())) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(ok ? static_cast<std::size_t>(len) : 0);
  return out;
}

inline Bytes openssl_hash(std::uint32_t hash_id, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, openssl_digest(hash_id), nullptr);
  out.resize(len);
  return out;
}

// HMAC with 64-byte pad blocks for every hash, composed from OpenSSL digests:
// H((K' ^ 0x5c..) | H((K' ^ 0x36..) | m)), K' the key (or its digest when longer than 64
// bytes) zero-filled to 64 bytes.
inline Bytes composed_hmac64(std::uint32_t hash_id, const Bytes& key, const Bytes& message) {
  Bytes k = key.size() > 64 ? openssl_hash(hash_id, key) : key;
  k.resize(64, 0);
  Bytes inner(64), outer(64);
  for (std::size_t i = 0; i < 64; ++i) {
    inner[i] = static_cast<std::uint8_t>(k[i] ^ 0x36);
    outer[i] = static_cast<std::uint8_t>(k[i] ^ 0x5c);
  }
  inner.insert(inner.end(), message.begin(), message.end());
  const Bytes inner_digest = openssl_hash(hash_id, inner);
  outer.insert(outer.end(), inner_digest.begin(), inner_digest.end());
  return openssl_hash(hash_id, outer);
}

}  // namespace quillon::testing

#endif  // QUILLON_TESTING_OPENSSL_ORACLE_H
