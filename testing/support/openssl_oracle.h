// OpenSSL as the independent oracle of the tests: digests, block ciphers, and the MAC and key
// derivation of the engine library composed from OpenSSL digests.
//
// Hash ids are the engine library's: 1 MD5, 2 SHA-1, 3 SHA-512, 4 SHA-256, 8 SHA-384. The
// library's HMAC pads the key to 64-byte blocks for every hash (for SHA-384 and SHA-512 this
// is not RFC 4231), and its PBKDF2 applies c + 1 HMACs per output block for a count c.
#ifndef TESTING_SUPPORT_OPENSSL_ORACLE_H
#define TESTING_SUPPORT_OPENSSL_ORACLE_H

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <random>

#include "testing/support/hex.h"

namespace vaulder::test_support {

// OpenSSL's digest of a hash id; null for any other id, so that an oracle never stands in
// one hash for another. Inline: test programs that do not link this library yet use it too.
[[nodiscard]] inline const EVP_MD* openssl_digest(std::uint32_t hash_id) {
  switch (hash_id) {
    case 1:
      return EVP_md5();
    case 2:
      return EVP_sha1();
    case 3:
      return EVP_sha512();
    case 4:
      return EVP_sha256();
    case 8:
      return EVP_sha384();
    default:
      return nullptr;
  }
}

// The digest of data (of a then b) under a hash id; empty for an unknown id.
[[nodiscard]] Bytes openssl_hash(std::uint32_t hash_id, const Bytes& data);
[[nodiscard]] Bytes openssl_hash(std::uint32_t hash_id, const Bytes& a, const Bytes& b);

// One-shot ECB or CBC over whole blocks, without padding; empty when OpenSSL refuses.
[[nodiscard]] Bytes openssl_crypt(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key,
                                  const Bytes& iv, const Bytes& in);

// AES-CBC without padding under a 16-, 24- or 32-byte key and the 16-byte `iv`; `in` is whole
// blocks.
[[nodiscard]] Bytes openssl_aes_cbc(bool encrypt, const Bytes& key, const std::uint8_t* iv,
                                    const Bytes& in);

// H((K' ^ 0x5c..) | H((K' ^ 0x36..) | m)) with K' the key (its digest when longer than 64
// bytes) zero-filled to 64 bytes, whatever the hash; empty for an unknown id.
[[nodiscard]] Bytes openssl_hmac64(std::uint32_t hash_id, const Bytes& key, const Bytes& message);

// PBKDF2 over openssl_hmac64 with iterations + 1 HMACs per output block (RFC 8018 with one
// iteration more); for the 64-byte-block hashes OpenSSL's own PKCS5_PBKDF2_HMAC.
[[nodiscard]] Bytes openssl_pbkdf2_plus_one(std::uint32_t hash_id, const Bytes& password,
                                            const Bytes& salt, int iterations, std::size_t length);

// The hash-counter KDF of the engine library's key agreement, over OpenSSL's SHA-1:
// T1 | T2 | ... cut to `length` bytes, Ti = SHA-1(Z | c(i) | other) where c(i) spells the
// counter's four bytes, most significant first, each followed by three zero bytes.
[[nodiscard]] Bytes openssl_hash_counter_kdf(const Bytes& z, const Bytes& other,
                                             std::size_t length);

// n bytes from a seeded generator: reproducible random cases.
[[nodiscard]] Bytes random_bytes(std::mt19937& rng, std::size_t n);

}  // namespace vaulder::test_support

#endif  // TESTING_SUPPORT_OPENSSL_ORACLE_H
