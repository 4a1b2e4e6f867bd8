// Test oracle for user blobs, made only of OpenSSL primitives through the shared test
// support: the blob key by PBKDF2 with one iteration more, the inner record padded and
// key-wrapped as the library's rules say.
#ifndef QUILLON_USER_BLOB_TEST_UTIL_H
#define QUILLON_USER_BLOB_TEST_UTIL_H

#include <cstdint>
#include <optional>
#include <string>

#include "testing/support/hex.h"
#include "testing/support/key_wrap_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::user::testing {

using vaulder::test_support::Bytes;
using vaulder::test_support::bytes_of;
using vaulder::test_support::compose_pad;
using vaulder::test_support::compose_unpad;
using vaulder::test_support::openssl_key_unwrap;
using vaulder::test_support::openssl_key_wrap;
using vaulder::test_support::openssl_pbkdf2_plus_one;

inline std::size_t wrap_key_length_of(std::uint8_t size_code) {
  return size_code == 0x20 ? 16 : size_code == 0x80 ? 32 : 24;
}

// The wrap key of a blob: the first 16, 24 or 32 bytes of PBKDF2(passphrase | user id).
inline Bytes compose_blob_key(const std::string& passphrase, const std::string& user_id,
                              const Bytes& salt, std::uint8_t size_code, std::uint8_t hash_id) {
  Bytes k = openssl_pbkdf2_plus_one(hash_id, bytes_of(passphrase + user_id), salt, 1024, 32);
  k.resize(wrap_key_length_of(size_code));
  return k;
}

inline Bytes compose_blob(const std::string& passphrase, const std::string& user_id,
                          std::uint8_t size_code, std::uint8_t hash_id, const Bytes& salt,
                          const Bytes& inner) {
  Bytes blob = {static_cast<std::uint8_t>(size_code | hash_id),
                static_cast<std::uint8_t>(salt.size())};
  blob.insert(blob.end(), salt.begin(), salt.end());
  const Bytes wrapped =
      openssl_key_wrap(size_code, compose_blob_key(passphrase, user_id, salt, size_code, hash_id),
                       compose_pad(inner));
  blob.insert(blob.end(), wrapped.begin(), wrapped.end());
  return blob;
}

struct ComposedBlob {
  std::uint8_t size_code;
  std::uint8_t hash_id;
  Bytes salt;
  Bytes inner;
};

// Decodes a blob; nullopt when it does not open under the passphrase and user id.
inline std::optional<ComposedBlob> decompose_blob(const std::string& passphrase,
                                                  const std::string& user_id, const Bytes& blob) {
  if (blob.size() < 2 || blob.size() < 2u + blob[1]) return std::nullopt;
  ComposedBlob b{static_cast<std::uint8_t>(blob[0] & 0xF0),
                 static_cast<std::uint8_t>(blob[0] & 15),
                 Bytes(blob.begin() + 2, blob.begin() + 2 + blob[1]),
                 {}};
  const auto padded = openssl_key_unwrap(
      b.size_code, compose_blob_key(passphrase, user_id, b.salt, b.size_code, b.hash_id),
      Bytes(blob.begin() + 2 + blob[1], blob.end()));
  if (!padded) return std::nullopt;
  const auto inner = compose_unpad(*padded);
  if (!inner) return std::nullopt;
  b.inner = *inner;
  return b;
}

}  // namespace quillon::user::testing

#endif  // QUILLON_USER_BLOB_TEST_UTIL_H
