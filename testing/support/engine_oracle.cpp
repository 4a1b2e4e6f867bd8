/*
 * Recomputes with OpenSSL what a security level fixes and what a sealed package contains, giving
 * tests a result to compare against. Sealing takes its HMAC hash from the level, while key and iv
 * come from the caller.
 */
#include "testing/support/engine_oracle.h"

#include "testing/support/openssl_oracle.h"

namespace vaulder::test_support {

namespace {

constexpr std::uint32_t kSha512 = 3;

}  // namespace

std::uint32_t level_hash_id(std::int32_t level) {
  return level == 0 ? 4 : level == 1 ? 8 : kSha512;
}

std::size_t level_key_length(std::int32_t level) {
  return 16 + 8 * static_cast<std::size_t>(level);
}

Bytes openssl_passphrase_hash(std::string_view passphrase, const Bytes& salt, std::int32_t count) {
  Bytes h = openssl_hash(kSha512, bytes_of(passphrase), salt);
  // The salt enters only the first hash, and count 0 returns that hash unchanged.
  for (std::int32_t i = 0; i < count; ++i) h = openssl_hash(kSha512, h);
  return h;
}

Bytes openssl_seal_package(std::int32_t level, const Bytes& key, std::uint8_t format,
                           const std::uint8_t* iv, const Bytes& clear, std::uint64_t sequence) {
  const Bytes encrypted = openssl_aes_cbc(true, key, iv, clear);
  // The sequence is authenticated but not stored in the package, so a reader must already know it.
  Bytes covered = encrypted;
  for (int i = 0; i < 8; ++i) covered.push_back(static_cast<std::uint8_t>(sequence >> (8 * i)));
  const Bytes mac = openssl_hmac64(level_hash_id(level), key, covered);
  // The total includes its own four bytes: a 32-byte MAC and 32 bytes of ciphertext give 85.
  const auto total = static_cast<std::uint32_t>(4 + 1 + 16 + mac.size() + encrypted.size());
  Bytes package;
  for (int i = 0; i < 4; ++i) package.push_back(static_cast<std::uint8_t>(total >> (8 * i)));
  package.push_back(format);
  package.insert(package.end(), iv, iv + 16);
  package.insert(package.end(), mac.begin(), mac.end());
  package.insert(package.end(), encrypted.begin(), encrypted.end());
  return package;
}

}  // namespace vaulder::test_support
