// The library's hash-counter key derivation.
//
//   T_i = SHA-1(Z | C(i) | other information),  i = 1, 2, ..., ceil(L / 20)
//   output = T_1 | T_2 | ... cut to L bytes
//
// C(i) is a 16-byte counter block: each of the four bytes of the 32-bit counter, most
// significant first, widened to a 32-bit little-endian word:
//   i >> 24, 0, 0, 0,  (i >> 16) & 255, 0, 0, 0,  (i >> 8) & 255, 0, 0, 0,  i & 255, 0, 0, 0
// This is not the 4-byte big-endian counter of ANSI X9.63; every peer of the library derives
// its keys with this block, so it stays as it is.
#ifndef QUILLON_AGREE_HASH_COUNTER_KDF_H
#define QUILLON_AGREE_HASH_COUNTER_KDF_H

#include <cstddef>
#include <cstdint>

namespace quillon::agree {

inline constexpr std::size_t kCounterBlockSize = 16;

// Writes the counter block of i.
void counter_block(std::uint32_t i, std::uint8_t block[kCounterBlockSize]);

// Writes `length` bytes of output (none for 0). `other` may be null when other_length is 0.
void hash_counter_kdf(const std::uint8_t* z, std::size_t z_length, const std::uint8_t* other,
                      std::size_t other_length, std::uint8_t* out, std::size_t length);

}  // namespace quillon::agree

#endif  // QUILLON_AGREE_HASH_COUNTER_KDF_H
