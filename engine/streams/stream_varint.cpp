/*
 * Codes integers most significant group first, so WriteVarint needs the width before its first
 * byte and gets it from GetVarintSize. ReadVarint shifts groups in until a byte without bit 7, and
 * ReadVarint32 narrows its result.
 */
#include "engine/streams/stream_varint.h"

namespace vaulder {

uint32_t GetVarintSize(uint64_t value) {
  // Starts at 1 so that zero still takes a byte. The bound of 10 keeps the shift at 63 or less, as
  // shifting by 64 or more is undefined.
  uint32_t width = 1;
  while (width < kMaximumVarintSize && (value >> (7 * width)) != 0) ++width;
  return width;
}

uint32_t WriteVarint(uint64_t value, uint8_t* destination) {
  const uint32_t width = GetVarintSize(value);
  for (uint32_t i = 0; i < width; ++i) {
    const uint32_t shift = 7 * (width - 1 - i);
    const uint8_t group = static_cast<uint8_t>((value >> shift) & 0x7F);
    destination[i] = i + 1 < width ? static_cast<uint8_t>(group | 0x80) : group;
  }
  return width;
}

uint32_t ReadVarint(const uint8_t* source, const uint8_t* end, uint64_t& value) {
  value = 0;
  uint64_t result = 0;
  for (uint32_t i = 0; i < kMaximumVarintSize && source + i < end; ++i) {
    // A further group would push set bits out of the top of 64 bits.
    if ((result >> 57) != 0) return 0;
    const uint8_t byte = source[i];
    result = (result << 7) | (byte & 0x7F);
    if ((byte & 0x80) == 0) {
      value = result;
      return i + 1;
    }
  }
  // The bytes or the ten-byte limit ran out before a final byte.
  return 0;
}

uint32_t ReadVarint32(const uint8_t* source, const uint8_t* end, uint32_t& value) {
  uint64_t wide = 0;
  const uint32_t read = ReadVarint(source, end, wide);
  value = static_cast<uint32_t>(wide);
  return read;
}

}  // namespace vaulder
