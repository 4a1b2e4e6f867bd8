// Block-sized loads and stores and block XOR for the block cipher cores (the fixed-width
// big-endian helpers are in core/byte_order.h).
#ifndef QUILLON_CIPHER_BLOCK_BYTES_H
#define QUILLON_CIPHER_BLOCK_BYTES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian hosts only");

namespace quillon::cipher {

[[nodiscard]] inline std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store_le64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// out = a ^ b over n bytes; out may alias a or b.
inline void xor_bytes(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b,
                      std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(a[i] ^ b[i]);
}

}  // namespace quillon::cipher

#endif  // QUILLON_CIPHER_BLOCK_BYTES_H
