// Fixed-width integer loads and stores in both byte orders. Every u16/u32/u64 field of the
// library's byte formats and of the digest cores goes through these.
#ifndef QUILLON_CORE_BYTE_ORDER_H
#define QUILLON_CORE_BYTE_ORDER_H

#include <cstdint>

namespace quillon::core {

[[nodiscard]] constexpr std::uint16_t load_le16(const std::uint8_t* p) {
  // The bytes are promoted to int before the shift, and the largest result, 0xFFFF, fits the
  // return type.
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
[[nodiscard]] constexpr std::uint32_t load_le32(const std::uint8_t* p) {
  // Each byte is widened to unsigned first; as a plain int, a byte of 0x80 or more shifted by 24
  // would reach the sign bit. Bytes 78 56 34 12 give 0x12345678.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
[[nodiscard]] constexpr std::uint32_t load_be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}
[[nodiscard]] constexpr std::uint64_t load_be64(const std::uint8_t* p) {
  // The first word must be 64 bits wide before the shift, because shifting a 32-bit value by 32 is
  // undefined.
  return (static_cast<std::uint64_t>(load_be32(p)) << 32) | load_be32(p + 4);
}

constexpr void store_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void store_le32(std::uint8_t* p, std::uint32_t v) {
  // The cast keeps the low 8 bits of each shifted value, so the lowest byte goes first.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr void store_le64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
constexpr void store_be32(std::uint8_t* p, std::uint32_t v) {
  // Shifts run 24, 16, 8, 0, so 0x12345678 is stored as 12 34 56 78.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
constexpr void store_be64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
}

}  // namespace quillon::core

#endif  // QUILLON_CORE_BYTE_ORDER_H
