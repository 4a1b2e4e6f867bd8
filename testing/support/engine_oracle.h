// What the client's engine composes from the engine library's primitives, computed with
// OpenSSL: the hash and key length of a security level, the passphrase hash, and the encrypted
// package sealed from the format's rules. The engine's HMAC and PBKDF2 are openssl_hmac64 and
// openssl_pbkdf2_plus_one (testing/support/openssl_oracle.h).
#ifndef TESTING_SUPPORT_ENGINE_ORACLE_H
#define TESTING_SUPPORT_ENGINE_ORACLE_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "testing/support/hex.h"

namespace vaulder::test_support {

// The engine library's hash id of security level 0, 1 or 2: SHA-256, SHA-384, SHA-512.
[[nodiscard]] std::uint32_t level_hash_id(std::int32_t level);

// The AES key length of security level 0, 1 or 2: 16, 24 or 32 bytes.
[[nodiscard]] std::size_t level_key_length(std::int32_t level);

// The client's passphrase hash: H_count with H_0 = SHA-512(passphrase || salt) and
// H_i = SHA-512(H_{i-1}).
[[nodiscard]] Bytes openssl_passphrase_hash(std::string_view passphrase, const Bytes& salt,
                                            std::int32_t count);

// An encrypted package: u32 LE total length, `format`, the 16-byte `iv`, the level's engine
// HMAC over the ciphertext and the u64 LE `sequence`, then `clear` (whole blocks: salt, pad,
// data length and data as the test wants them) encrypted with AES-CBC under `key`.
[[nodiscard]] Bytes openssl_seal_package(std::int32_t level, const Bytes& key, std::uint8_t format,
                                         const std::uint8_t* iv, const Bytes& clear,
                                         std::uint64_t sequence = 0);

}  // namespace vaulder::test_support

#endif  // TESTING_SUPPORT_ENGINE_ORACLE_H
