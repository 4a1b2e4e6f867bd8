// OpenSSL computations of what the engine library computes, for the engine's tests: the
// independent side of every comparison with the crypto manager's results. Test-only (the
// engine itself never links OpenSSL).
//
// The engine library's HMAC uses 64-byte pad blocks for every hash (RFC 2104 with B = 64),
// which for SHA-384 and SHA-512 differs from OpenSSL's HMAC (B = 128, RFC 4231); its PBKDF2
// applies c + 1 HMACs per output block for an iteration count c. Both are composed here from
// OpenSSL's plain digests.
#ifndef ENGINE_CRYPTO_TESTING_OPENSSL_ORACLE_H
#define ENGINE_CRYPTO_TESTING_OPENSSL_ORACLE_H

#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vaulder::oracle {

using Bytes = std::vector<uint8_t>;

// SHA-256, SHA-384 and SHA-512 for security levels 0, 1 and 2.
inline const EVP_MD* LevelDigest(int32_t level) {
  return level == 0 ? EVP_sha256() : level == 1 ? EVP_sha384() : EVP_sha512();
}

// The AES key length of a security level: 16, 24 or 32 bytes.
inline size_t LevelKeyLength(int32_t level) { return 16 + 8 * static_cast<size_t>(level); }

inline Bytes Digest(const EVP_MD* md, const Bytes& data) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
  out.resize(n);
  return out;
}

// The engine's HMAC: RFC 2104 with 64-byte pad blocks for every hash, keys of at most 64
// bytes.
inline Bytes EngineHmac(const EVP_MD* md, const Bytes& key, const Bytes& data) {
  Bytes inner(64, 0x36);
  Bytes outer(64, 0x5c);
  for (size_t i = 0; i < key.size() && i < 64; ++i) {
    inner[i] ^= key[i];
    outer[i] ^= key[i];
  }
  inner.insert(inner.end(), data.begin(), data.end());
  const Bytes inner_digest = Digest(md, inner);
  outer.insert(outer.end(), inner_digest.begin(), inner_digest.end());
  return Digest(md, outer);
}

// The engine's PBKDF2 (RFC 8018 section 5.2 with c + 1 iterations) over its HMAC.
inline Bytes EnginePbkdf2(const EVP_MD* md, const Bytes& password, const Bytes& salt,
                          uint32_t count, size_t length) {
  Bytes out;
  for (uint32_t block = 1; out.size() < length; ++block) {
    Bytes u = salt;
    for (int shift = 24; shift >= 0; shift -= 8) u.push_back(static_cast<uint8_t>(block >> shift));
    u = EngineHmac(md, password, u);
    Bytes t = u;
    for (uint32_t i = 0; i < count; ++i) {
      u = EngineHmac(md, password, u);
      for (size_t j = 0; j < t.size(); ++j) t[j] ^= u[j];
    }
    out.insert(out.end(), t.begin(), t.end());
  }
  out.resize(length);
  return out;
}

// AES-CBC without padding under a 16-, 24- or 32-byte key; `in` is whole blocks.
inline Bytes AesCbc(bool encrypt, const Bytes& key, const uint8_t* iv, const Bytes& in) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                             : key.size() == 24 ? EVP_aes_192_cbc()
                                                : EVP_aes_256_cbc();
  Bytes out(in.size() + 16);
  int produced = 0;
  int last = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, out.data(), &produced, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + produced, &last);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(produced + last));
  return out;
}

// The client's passphrase hash: H_count with H_0 = SHA-512(passphrase || salt) and
// H_i = SHA-512(H_{i-1}).
inline Bytes PassphraseHash(const std::string& passphrase, const Bytes& salt, int32_t count) {
  Bytes h(passphrase.begin(), passphrase.end());
  h.insert(h.end(), salt.begin(), salt.end());
  h = Digest(EVP_sha512(), h);
  for (int32_t i = 0; i < count; ++i) h = Digest(EVP_sha512(), h);
  return h;
}

// An encrypted package composed from the format's rules: u32 LE total length, `format`, the
// 16-byte `iv`, the engine HMAC of the level over the ciphertext and the u64 LE `sequence`,
// then `clear` (whole blocks: salt, pad, data length and data as the test wants them)
// encrypted with AES-CBC.
inline Bytes SealPackage(int32_t level, const Bytes& key, uint8_t format, const uint8_t* iv,
                         const Bytes& clear, uint64_t sequence = 0) {
  const Bytes encrypted = AesCbc(true, key, iv, clear);
  Bytes covered = encrypted;
  for (int i = 0; i < 8; ++i) covered.push_back(static_cast<uint8_t>(sequence >> (8 * i)));
  const Bytes mac = EngineHmac(LevelDigest(level), key, covered);
  const uint32_t total = static_cast<uint32_t>(4 + 1 + 16 + mac.size() + encrypted.size());
  Bytes package;
  for (int i = 0; i < 4; ++i) package.push_back(static_cast<uint8_t>(total >> (8 * i)));
  package.push_back(format);
  package.insert(package.end(), iv, iv + 16);
  package.insert(package.end(), mac.begin(), mac.end());
  package.insert(package.end(), encrypted.begin(), encrypted.end());
  return package;
}

}  // namespace vaulder::oracle

#endif  // ENGINE_CRYPTO_TESTING_OPENSSL_ORACLE_H
