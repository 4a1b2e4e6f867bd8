/*
 * Computes reference digests, cipher output, MACs and derived keys for tests by driving OpenSSL's
 * EVP calls. The two-part openssl_hash is the base: openssl_hmac64 nests it, the manual PBKDF2
 * path repeats openssl_hmac64, and the counter KDF chains it with SHA-1. No state is kept between
 * calls, apart from the generator the caller passes to random_bytes. An unknown hash id or a
 * failed digest or cipher step comes back as an empty result rather than an error.
 */
#include "testing/support/openssl_oracle.h"

namespace vaulder::test_support {

Bytes openssl_hash(std::uint32_t hash_id, const Bytes& data) {
  return openssl_hash(hash_id, data, {});
}

Bytes openssl_hash(std::uint32_t hash_id, const Bytes& a, const Bytes& b) {
  const EVP_MD* md = openssl_digest(hash_id);
  if (md == nullptr) return {};
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, a.data(), a.size()) == 1 &&
                  EVP_DigestUpdate(ctx, b.data(), b.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, out.data(), &n) == 1;
  EVP_MD_CTX_free(ctx);
  // Cuts the maximum-size buffer to the digest's real length, for example 64 to 20 bytes for
  // SHA-1.
  out.resize(ok ? n : 0);
  return out;
}

Bytes openssl_crypt(const EVP_CIPHER* cipher, bool encrypt, const Bytes& key, const Bytes& iv,
                    const Bytes& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 32);
  int length = 0;
  const bool ok =
      EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.empty() ? nullptr : iv.data(),
                        encrypt ? 1 : 0) == 1 &&
      EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
      EVP_CipherUpdate(ctx, out.data(), &length, in.data(), static_cast<int>(in.size())) == 1;
  EVP_CIPHER_CTX_free(ctx);
  // There is no final call, so with padding off a trailing partial block is dropped: 20 bytes into
  // AES-CBC give 16 out.
  out.resize(ok ? static_cast<std::size_t>(length) : 0);
  return out;
}

Bytes openssl_aes_cbc(bool encrypt, const Bytes& key, const std::uint8_t* iv, const Bytes& in) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                                                : EVP_aes_256_cbc();
  return openssl_crypt(cipher, encrypt, key, Bytes(iv, iv + 16), in);
}

Bytes openssl_hmac64(std::uint32_t hash_id, const Bytes& key, const Bytes& message) {
  if (openssl_digest(hash_id) == nullptr) return {};
  // A key of exactly 64 bytes is used as is; hashing starts at 65.
  Bytes k = key.size() > 64 ? openssl_hash(hash_id, key) : key;
  k.resize(64, 0);
  Bytes inner(64);
  Bytes outer(64);
  for (std::size_t i = 0; i < 64; ++i) {
    inner[i] = static_cast<std::uint8_t>(k[i] ^ 0x36);
    outer[i] = static_cast<std::uint8_t>(k[i] ^ 0x5c);
  }
  return openssl_hash(hash_id, outer, openssl_hash(hash_id, inner, message));
}

Bytes openssl_pbkdf2_plus_one(std::uint32_t hash_id, const Bytes& password, const Bytes& salt,
                              int iterations, std::size_t length) {
  const EVP_MD* md = openssl_digest(hash_id);
  if (md == nullptr) return {};
  Bytes out(length);
  // OpenSSL's HMAC pads to the digest's own block size, which is 64 for MD5, SHA-1 and SHA-256 but
  // 128 for SHA-384 and SHA-512.
  if (EVP_MD_get_block_size(md) == 64) {
    const int ok = PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password.data()),
                                     static_cast<int>(password.size()), salt.data(),
                                     static_cast<int>(salt.size()), iterations + 1, md,
                                     static_cast<int>(length), out.data());
    if (ok != 1) out.clear();
    return out;
  }
  // SHA-384 and SHA-512 with 64-byte pads: RFC 8018 section 5.2 over openssl_hmac64.
  std::size_t done = 0;
  // Blocks count from 1. With SHA-384 and length 100, three blocks supply 48, 48 and 4 bytes.
  for (std::uint32_t block = 1; done < length; ++block) {
    Bytes s = salt;
    for (int k = 3; k >= 0; --k) s.push_back(static_cast<std::uint8_t>(block >> (8 * k)));
    Bytes u = openssl_hmac64(hash_id, password, s);
    Bytes t = u;
    // u already holds the first HMAC, so these rounds bring the total to iterations + 1.
    for (int i = 0; i < iterations; ++i) {
      u = openssl_hmac64(hash_id, password, u);
      for (std::size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    for (std::size_t j = 0; j < t.size() && done < length; ++j) out[done++] = t[j];
  }
  return out;
}

Bytes openssl_hash_counter_kdf(const Bytes& z, const Bytes& other, std::size_t length) {
  Bytes out;
  for (std::uint32_t i = 1; out.size() < length; ++i) {
    Bytes input = z;
    // For i = 1 this appends 16 bytes: twelve zeros, then 1, 0, 0, 0.
    for (int k = 3; k >= 0; --k) {
      input.insert(input.end(), {static_cast<std::uint8_t>(i >> (8 * k)), 0, 0, 0});
    }
    input.insert(input.end(), other.begin(), other.end());
    const Bytes t = openssl_hash(2, input);
    out.insert(out.end(), t.begin(), t.end());
  }
  out.resize(length);
  return out;
}

Bytes random_bytes(std::mt19937& rng, std::size_t n) {
  Bytes out(n);
  // Each byte takes one draw and keeps its low 8 bits, so results depend on the order of calls
  // sharing rng.
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

}  // namespace vaulder::test_support
