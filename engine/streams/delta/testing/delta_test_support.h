// Test support for the delta codec: windows composed byte by byte from the format rules, and
// buffers with the kinds of edits versions see.
#ifndef ENGINE_STREAMS_DELTA_TESTING_DELTA_TEST_SUPPORT_H
#define ENGINE_STREAMS_DELTA_TESTING_DELTA_TEST_SUPPORT_H

#include <cstdint>
#include <vector>

#include "engine/streams/testing/test_bytes.h"

namespace vaulder {

namespace delta_testing {

using stream_testing::Bytes;

// Big-endian base-128, most significant group first (RFC 3284 section 2).
inline void PutVarint(Bytes& out, uint64_t value) {
  uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

// A window: u32 little-endian length of the rest, S, T, m, the three section lengths and the
// sections.
inline Bytes Window(uint64_t source_size, uint64_t target_size, uint8_t minimum_match,
                    const Bytes& data, const Bytes& code, const Bytes& address) {
  Bytes rest;
  PutVarint(rest, source_size);
  PutVarint(rest, target_size);
  rest.push_back(minimum_match);
  PutVarint(rest, data.size());
  PutVarint(rest, code.size());
  PutVarint(rest, address.size());
  rest.insert(rest.end(), data.begin(), data.end());
  rest.insert(rest.end(), code.begin(), code.end());
  rest.insert(rest.end(), address.begin(), address.end());
  Bytes window(4);
  const uint32_t length = static_cast<uint32_t>(rest.size());
  for (int i = 0; i < 4; ++i) window[i] = static_cast<uint8_t>(length >> (8 * i));
  window.insert(window.end(), rest.begin(), rest.end());
  return window;
}

// The header of the window at `at` in a delta stream, read by the format rules.
struct window_header {
  uint64_t length = 0;  // of the whole window
  uint64_t source_size = 0;
  uint64_t target_size = 0;
  uint64_t data_length = 0;
  uint64_t code_length = 0;
  uint64_t address_length = 0;
};

inline window_header ReadWindowHeader(const Bytes& stream, size_t at) {
  window_header h;
  for (int i = 3; i >= 0; --i) h.length = (h.length << 8) | stream[at + i];
  h.length += 4;
  size_t p = at + 4;
  auto varint = [&] {
    uint64_t v = 0;
    while (stream[p] & 0x80) v = (v << 7) | (stream[p++] & 0x7F);
    return (v << 7) | stream[p++];
  };
  h.source_size = varint();
  h.target_size = varint();
  ++p;  // minimum match
  h.data_length = varint();
  h.code_length = varint();
  h.address_length = varint();
  return h;
}

// The new version of `base` under one kind of edit.
enum class edit { kNone, kInsert, kDelete, kMove, kSubstitute, kAppend, kUnrelated };

inline Bytes Edited(const Bytes& base, edit kind, uint64_t seed) {
  const size_t n = base.size();
  const Bytes fresh = stream_testing::RandomBytes(n / 8 + 100, seed + 7);
  Bytes out;
  switch (kind) {
    case edit::kNone:
      return base;
    case edit::kInsert:
      out.assign(base.begin(), base.begin() + n / 3);
      out.insert(out.end(), fresh.begin(), fresh.end());
      out.insert(out.end(), base.begin() + n / 3, base.end());
      return out;
    case edit::kDelete:
      out.assign(base.begin(), base.begin() + n / 3);
      out.insert(out.end(), base.begin() + n / 2, base.end());
      return out;
    case edit::kMove:
      out.assign(base.begin() + n / 2, base.end());
      out.insert(out.end(), base.begin(), base.begin() + n / 2);
      return out;
    case edit::kSubstitute:
      out = base;
      for (size_t i = 17; i < n; i += 997) out[i] = static_cast<uint8_t>(out[i] ^ 0x5A);
      return out;
    case edit::kAppend:
      out = base;
      out.insert(out.end(), fresh.begin(), fresh.end());
      return out;
    case edit::kUnrelated:
      return stream_testing::RandomBytes(n, seed + 99);
  }
  return out;
}

// Bytes of a small alphabet (a power of two letters): long chains in any hash table.
inline Bytes LowEntropy(size_t n, uint64_t seed, uint8_t letters = 4) {
  Bytes out = stream_testing::RandomBytes(n, seed);
  for (auto& b : out) b = static_cast<uint8_t>('a' + (b & (letters - 1)));
  return out;
}

}  // namespace delta_testing

}  // namespace vaulder

#endif  // ENGINE_STREAMS_DELTA_TESTING_DELTA_TEST_SUPPORT_H
