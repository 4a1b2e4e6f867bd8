// The delta window format: one window of new data (the target) encoded as instructions that
// rebuild it from old data (the source) and from the target's own earlier bytes.
//
// It is the instruction and address-cache model of RFC 3284 (VCDIFF) with three changes: a
// header of its own instead of the VCDIFF file and window headers, copy sizes of the code
// table counted from the window's minimum match m instead of from 4, and a same cache of 763
// entries instead of 768.
//
//   window       = length source-size target-size minimum-match
//                  data-length instruction-length address-length
//                  data-section instruction-section address-section
//   length       = u32 little-endian: bytes of the window after this field
//   source-size  = varint S        target-size = varint T
//   minimum-match = u8 m (at least 4)
//   *-length     = varint: bytes of the data, instruction and address sections
//   data-section = the bytes of every ADD and the one byte of every RUN, in instruction order
//   instruction-section = per instruction: code byte, then the varint size of a RUN or ADD
//                  (code 0 or 1) or of a COPY with an explicit size (code 19 + 16k)
//   address-section = per COPY in instruction order: a varint for modes 0 to 5, a single byte
//                  for modes 6 to 8
// Varints are the big-endian base-128 numbers of stream_varint.h (RFC 3284 section 2).
//
// Addresses: 0 .. S-1 name the source, S .. S+T-1 the target. A copy from the source lies
// wholly inside it; a copy from the target starts before the current position and may overlap
// the bytes it produces (RFC 3284 section 3).
//
// Instruction codes (RFC 3284 section 5.6, with m in place of 4 in the copy sizes):
//   0            RUN, size in the instruction section
//   1            ADD, size in the instruction section
//   2-18         ADD of code - 1 bytes
//   19 + 16k     COPY in address mode k (0..8), size in the instruction section
//   20+16k..34+16k  COPY in mode k of m + (code - 20 - 16k) bytes
//   163-234      ADD then COPY, mode k = 0..5, j = code - 163 - 12k:
//                ADD j/3 + 1 bytes, COPY m + j%3 bytes
//   235-246      ADD then COPY, mode k = 6..8, j = code - 235 - 4(k - 6): ADD j + 1, COPY m
//   247-255      COPY of m bytes in mode code - 247, then ADD of 1 byte
//
// Address modes (RFC 3284 section 5.3): 0 self (value), 1 here (here - value, here = S + the
// target bytes produced before the COPY), 2-5 near (near[mode - 2] + value), 6-8 same (one byte
// b: same[(mode - 6) * 256 + b]). After every COPY, encoder and decoder alike:
// near[next] = address, next = (next + 1) mod 4, same[address mod 763] = address.
#ifndef ENGINE_STREAMS_DELTA_DELTA_FORMAT_H
#define ENGINE_STREAMS_DELTA_DELTA_FORMAT_H

#include <cstdint>

namespace vaulder {

inline constexpr uint32_t kDeltaWindowLengthFieldSize = 4;
inline constexpr uint32_t kDeltaMinimumMatchFloor = 4;
inline constexpr uint32_t kDeltaNearCacheSize = 4;
inline constexpr uint32_t kDeltaSameCacheSize = 763;
inline constexpr uint32_t kDeltaModeCount = 9;
inline constexpr uint32_t kDeltaFirstSameMode = 6;

// Code ranges of the table above.
inline constexpr uint8_t kDeltaRunCode = 0;
inline constexpr uint8_t kDeltaAddCode = 1;
inline constexpr uint8_t kDeltaFirstCopyCode = 19;
inline constexpr uint8_t kDeltaFirstAddCopyCode = 163;
inline constexpr uint8_t kDeltaFirstSameAddCopyCode = 235;
inline constexpr uint8_t kDeltaFirstCopyAddCode = 247;
inline constexpr uint32_t kDeltaLargestImplicitAdd = 17;

// The near and same caches of copy addresses.
struct delta_address_cache {
  uint64_t near_addresses[kDeltaNearCacheSize];
  uint32_t next_near;
  uint64_t same_addresses[kDeltaSameCacheSize];

  void Reset();
  void Update(uint64_t address);
};

enum class delta_operation : uint8_t { kNone, kRun, kAdd, kCopy };

// One half of an instruction code; size 0 means "read the size from the instruction section".
struct delta_code_half {
  delta_operation operation = delta_operation::kNone;
  uint32_t size = 0;
};

// What a code byte stands for under minimum match m: one or two operations in order, and the
// address mode of its COPY.
struct delta_code {
  delta_code_half first;
  delta_code_half second;
  uint32_t mode = 0;
};

delta_code DecodeDeltaCode(uint8_t code, uint32_t minimum_match);

}  // namespace vaulder

#endif  // ENGINE_STREAMS_DELTA_DELTA_FORMAT_H
