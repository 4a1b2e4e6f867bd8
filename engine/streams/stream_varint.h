// Stream varints: unsigned integers of up to 64 bits as big-endian base-128 numbers.
//
//   varint = *( 1xxxxxxx ) 0xxxxxxx      most significant 7-bit group first, 1 to 10 bytes
//
// The value is cut into 7-bit groups, written from the most significant non-zero group down
// to the least significant one, bit 7 set on every byte but the last; zero is the single byte
// 0x00. The stream metadata blocks and the delta windows use these (RFC 3284 section 2 uses
// the same form); they are not the serializer's little-endian varints.
#ifndef ENGINE_STREAMS_STREAM_VARINT_H
#define ENGINE_STREAMS_STREAM_VARINT_H

#include <cstdint>

namespace vaulder {

inline constexpr uint32_t kMaximumVarintSize = 10;

// The width of `value` in bytes: 1 below 2^7, 2 below 2^14, ..., 9 below 2^63, else 10.
uint32_t GetVarintSize(uint64_t value);

// Writes `value` at `destination` (GetVarintSize(value) bytes) and returns the width.
uint32_t WriteVarint(uint64_t value, uint8_t* destination);

// Reads one varint from [source, end). Returns the number of bytes read, or 0 (value left 0)
// when the varint runs past `end`, is longer than 10 bytes or its value does not fit in 64
// bits. The bytes come from
// other members' streams, so callers treat 0 as malformed input, never as a broken invariant.
[[nodiscard]] uint32_t ReadVarint(const uint8_t* source, const uint8_t* end, uint64_t& value);

// The same, keeping only the low 32 bits of the value.
[[nodiscard]] uint32_t ReadVarint32(const uint8_t* source, const uint8_t* end, uint32_t& value);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_STREAM_VARINT_H
