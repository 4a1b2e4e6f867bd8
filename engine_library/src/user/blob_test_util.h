// Test oracle for user blobs and exported keys, made only of OpenSSL primitives: PBKDF2
// (RFC 8018) with 1025 iterations, the library's padding rebuilt byte by byte, and the AES
// key wrap of RFC 3394. Where the library's forms differ from the standard ones (HMAC with
// 64-byte pad blocks for SHA-384 and SHA-512, the wrap counter's low byte only beyond 42
// blocks, the TDES wrap) the oracle composes them from OpenSSL digests and block ciphers.
#ifndef QUILLON_USER_BLOB_TEST_UTIL_H
#define QUILLON_USER_BLOB_TEST_UTIL_H

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "testing/openssl_digest.h"

namespace qn::user::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline const EVP_MD* oracle_md(std::uint8_t hash_id) {
  return qn::testing::openssl_digest(hash_id);
}

inline Bytes oracle_digest(const EVP_MD* md, const Bytes& a, const Bytes& b) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  EVP_DigestUpdate(ctx, a.data(), a.size());
  EVP_DigestUpdate(ctx, b.data(), b.size());
  EVP_DigestFinal_ex(ctx, out.data(), &n);
  EVP_MD_CTX_free(ctx);
  out.resize(n);
  return out;
}

// HMAC with 64-byte pad blocks whatever the digest (RFC 2104 for MD5, SHA-1, SHA-256).
inline Bytes oracle_hmac64(const EVP_MD* md, Bytes key, const Bytes& message) {
  if (key.size() > 64) key = oracle_digest(md, key, {});
  Bytes ipad(64, 0x36);
  Bytes opad(64, 0x5C);
  for (std::size_t i = 0; i < key.size(); ++i) {
    ipad[i] ^= key[i];
    opad[i] ^= key[i];
  }
  return oracle_digest(md, opad, oracle_digest(md, ipad, message));
}

// The library's derivation for `iterations` c: RFC 8018 PBKDF2 with c + 1 iterations.
inline Bytes oracle_pbkdf2(const Bytes& password, const Bytes& salt, int iterations,
                           std::size_t length, std::uint8_t hash_id) {
  const EVP_MD* md = oracle_md(hash_id);
  Bytes out(length);
  if (EVP_MD_get_block_size(md) == 64) {
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                      static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                      iterations + 1, md, static_cast<int>(length), out.data());
    return out;
  }
  std::size_t done = 0;
  for (std::uint32_t block = 1; done < length; ++block) {
    Bytes s = salt;
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<std::uint8_t>(block >> (8 * k)));
    Bytes u = oracle_hmac64(md, password, s);
    Bytes t = u;
    for (int i = 0; i < iterations; ++i) {
      u = oracle_hmac64(md, password, u);
      for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    for (std::size_t j = 0; j < t.size() && done < length; ++j) out[done++] = t[j];
  }
  return out;
}

inline Bytes oracle_pad8(Bytes data) {
  const std::size_t total = (data.size() / 8 + 1) * 8;
  if (!data.empty() && (data.back() & 1) == 0) {
    data.back() |= 1;
  } else {
    data.push_back(0x80);
  }
  data.resize(total, 0);
  return data;
}

inline std::optional<Bytes> oracle_unpad8(Bytes data) {
  while (!data.empty() && data.back() == 0) data.pop_back();
  if (data.empty()) return std::nullopt;
  const std::uint8_t b = data.back();
  if (b & 1) {
    data.back() = static_cast<std::uint8_t>(b & 0xFE);
  } else {
    data.pop_back();
  }
  return data;
}

// One 16-byte block of the wrap's block cipher in the given direction.
inline void oracle_block(std::uint32_t type, const Bytes& key, bool encrypt, std::uint8_t* b) {
  const EVP_CIPHER* cipher = nullptr;
  switch (type) {
    case 16:
      cipher = EVP_des_ede3_cbc();
      break;
    case 32:
      cipher = EVP_aes_128_ecb();
      break;
    case 64:
      cipher = EVP_aes_192_ecb();
      break;
    default:
      cipher = EVP_aes_256_ecb();
      break;
  }
  const std::uint8_t zero_iv[8] = {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), zero_iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  EVP_CipherUpdate(ctx, b, &n, b, 16);
  EVP_CIPHER_CTX_free(ctx);
}

inline const EVP_CIPHER* oracle_aes_wrap_cipher(std::size_t key_length) {
  return key_length == 16   ? EVP_aes_128_wrap()
         : key_length == 24 ? EVP_aes_192_wrap()
                            : EVP_aes_256_wrap();
}

// OpenSSL's RFC 3394 wrap (AES, at most 42 blocks) or the composed form otherwise.
inline Bytes oracle_wrap(std::uint32_t type, const Bytes& key, const Bytes& padded) {
  const std::size_t n = padded.size() / 8;
  Bytes out(padded.size() + 8);
  if (type != 16 && n >= 2 && n <= 42) {  // RFC 3394 needs two blocks or more
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, oracle_aes_wrap_cipher(key.size()), nullptr, key.data(), nullptr);
    int len = 0;
    EVP_EncryptUpdate(ctx, out.data(), &len, padded.data(), static_cast<int>(padded.size()));
    EVP_CIPHER_CTX_free(ctx);
    return out;
  }
  std::memset(out.data(), 0xA6, 8);
  std::memcpy(out.data() + 8, padded.data(), padded.size());
  std::uint8_t b[16];
  std::memcpy(b, out.data(), 8);
  std::size_t t = 0;
  for (int j = 0; j < 6; ++j) {
    for (std::size_t i = 1; i <= n; ++i) {
      std::memcpy(b + 8, &out[8 * i], 8);
      oracle_block(type, key, true, b);
      b[7] ^= static_cast<std::uint8_t>(++t);
      std::memcpy(&out[8 * i], b + 8, 8);
    }
  }
  std::memcpy(out.data(), b, 8);
  return out;
}

inline std::optional<Bytes> oracle_unwrap(std::uint32_t type, const Bytes& key,
                                          const Bytes& wrapped) {
  if (wrapped.size() < 16 || wrapped.size() % 8 != 0) return std::nullopt;
  const std::size_t n = wrapped.size() / 8 - 1;
  Bytes out(wrapped.size() - 8);
  if (type != 16 && n >= 2 && n <= 42) {  // RFC 3394 needs two blocks or more
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, oracle_aes_wrap_cipher(key.size()), nullptr, key.data(), nullptr);
    int len = 0;
    const int ok =
        EVP_DecryptUpdate(ctx, out.data(), &len, wrapped.data(), static_cast<int>(wrapped.size()));
    EVP_CIPHER_CTX_free(ctx);
    if (ok != 1 || len != static_cast<int>(out.size())) return std::nullopt;
    return out;
  }
  Bytes r = wrapped;
  std::uint8_t b[16];
  std::memcpy(b, r.data(), 8);
  std::size_t t = 6 * n;
  for (int j = 5; j >= 0; --j) {
    for (std::size_t i = n; i >= 1; --i) {
      b[7] ^= static_cast<std::uint8_t>(t--);
      std::memcpy(b + 8, &r[8 * i], 8);
      oracle_block(type, key, false, b);
      std::memcpy(&r[8 * i], b + 8, 8);
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (b[i] != 0xA6) return std::nullopt;
  }
  std::memcpy(out.data(), r.data() + 8, out.size());
  return out;
}

inline std::size_t oracle_wrap_key_length(std::uint8_t size_code) {
  return size_code == 0x20 ? 16 : size_code == 0x80 ? 32 : 24;
}

// The wrap key of a blob: the first 16, 24 or 32 bytes of PBKDF2(passphrase | user id).
inline Bytes oracle_blob_key(const std::string& passphrase, const std::string& user_id,
                             const Bytes& salt, std::uint8_t size_code, std::uint8_t hash_id) {
  Bytes k = oracle_pbkdf2(bytes_of(passphrase + user_id), salt, 1024, 32, hash_id);
  k.resize(oracle_wrap_key_length(size_code));
  return k;
}

inline Bytes oracle_build_blob(const std::string& passphrase, const std::string& user_id,
                               std::uint8_t size_code, std::uint8_t hash_id, const Bytes& salt,
                               const Bytes& inner) {
  Bytes blob = {static_cast<std::uint8_t>(size_code | hash_id),
                static_cast<std::uint8_t>(salt.size())};
  blob.insert(blob.end(), salt.begin(), salt.end());
  const Bytes wrapped =
      oracle_wrap(size_code, oracle_blob_key(passphrase, user_id, salt, size_code, hash_id),
                  oracle_pad8(inner));
  blob.insert(blob.end(), wrapped.begin(), wrapped.end());
  return blob;
}

struct OracleBlob {
  std::uint8_t size_code;
  std::uint8_t hash_id;
  Bytes salt;
  Bytes inner;
};

// Decodes a blob; nullopt when it does not open under the passphrase and user id.
inline std::optional<OracleBlob> oracle_open_blob(const std::string& passphrase,
                                                  const std::string& user_id, const Bytes& blob) {
  if (blob.size() < 2 || blob.size() < 2u + blob[1]) return std::nullopt;
  OracleBlob b{static_cast<std::uint8_t>(blob[0] & 0xF0),
               static_cast<std::uint8_t>(blob[0] & 15),
               Bytes(blob.begin() + 2, blob.begin() + 2 + blob[1]),
               {}};
  const auto padded = oracle_unwrap(
      b.size_code, oracle_blob_key(passphrase, user_id, b.salt, b.size_code, b.hash_id),
      Bytes(blob.begin() + 2 + blob[1], blob.end()));
  if (!padded) return std::nullopt;
  const auto inner = oracle_unpad8(*padded);
  if (!inner) return std::nullopt;
  b.inner = *inner;
  return b;
}

}  // namespace qn::user::testing

#endif  // QUILLON_USER_BLOB_TEST_UTIL_H
