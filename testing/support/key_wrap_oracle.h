// The engine library's padding and key wrap, as its stored blobs and exported keys carry
// them, built from their rules and OpenSSL's block ciphers.
//
// Padding to a multiple of a block B: the smallest multiple greater than the length, so 1 to
// B bytes are added; an even last byte gets its lowest bit set, an odd one (or no data) is
// followed by 0x80; zeros follow.
// Key wrap: RFC 3394 with the default integrity value A6 x 8 (OpenSSL's own wrap for AES and
// 2 to 42 blocks), except that only the low byte of the step counter is XORed into the last
// byte of A, and that type 16 wraps with three-key TDES in CBC mode over the two halves of
// each 16-byte block (all-zero IV).
#ifndef TESTING_SUPPORT_KEY_WRAP_ORACLE_H
#define TESTING_SUPPORT_KEY_WRAP_ORACLE_H

#include <cstddef>
#include <cstdint>
#include <optional>

#include "testing/support/hex.h"

namespace vaulder::test_support {

[[nodiscard]] Bytes compose_pad(Bytes data, std::size_t block = 8);
// The data of a padded text; nullopt when no byte is non-zero.
[[nodiscard]] std::optional<Bytes> compose_unpad(Bytes padded);

// Wrap types: 16 TDES (24-byte key), 32, 64, 128 AES (16-, 24-, 32-byte key). `padded` is a
// whole number of 8-byte blocks.
[[nodiscard]] Bytes openssl_key_wrap(std::uint32_t type, const Bytes& key, const Bytes& padded);
// nullopt when the length is not a whole number of blocks, at least two, or the integrity
// value does not come back.
[[nodiscard]] std::optional<Bytes> openssl_key_unwrap(std::uint32_t type, const Bytes& key,
                                                      const Bytes& wrapped);

}  // namespace vaulder::test_support

#endif  // TESTING_SUPPORT_KEY_WRAP_ORACLE_H
