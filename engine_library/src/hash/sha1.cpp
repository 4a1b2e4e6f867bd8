/*
 * Computes SHA-1 over 64-byte blocks, with a portable compression function and a dispatcher that
 * picks between it and the SHA-extension one on each call. The class keeps the chaining state and
 * lets the buffer call the dispatcher from update and finish. Both paths must produce identical
 * state, since one message may be split over several calls.
 */
#include "hash/sha1.h"

#include <bit>

#include "core/byte_order.h"
#include "hash/cpu_features.h"

namespace quillon::hash {

void sha1_compress_portable(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) {
  for (; count != 0; --count, blocks += 64) {
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = core::load_be32(blocks + 4 * t);
#pragma GCC unroll 64
    // Each word depends on earlier ones, the nearest being w[t - 3], so the schedule must be
    // filled in ascending order.
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
#pragma GCC unroll 80
    for (int t = 0; t < 80; ++t) {
      std::uint32_t f, k;
      if (t < 20) {
        // Bitwise choice: where b has a 1 the bit comes from c, otherwise from d.
        f = (b & c) | (~b & d);
        k = 0x5a827999u;
      } else if (t < 40) {
        f = b ^ c ^ d;
        k = 0x6ed9eba1u;
      } else if (t < 60) {
        // Bitwise majority: a bit is set when at least two of b, c and d have it.
        f = (b & c) | (b & d) | (c & d);
        k = 0x8f1bbcdcu;
      } else {
        f = b ^ c ^ d;
        k = 0xca62c1d6u;
      }
      // Computed before the shifts below, because it needs the old a and e; sums wrap modulo 2^32.
      const std::uint32_t temp = std::rotl(a, 5) + f + e + k + w[t];
      e = d;
      d = c;
      c = std::rotl(b, 30);
      b = a;
      a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

void sha1_compress(std::uint32_t state[5], const std::uint8_t* blocks, std::size_t count) {
  if (sha_extensions_enabled()) {
    sha1_compress_sha_ni(state, blocks, count);
  } else {
    sha1_compress_portable(state, blocks, count);
  }
}

void Sha1::init() {
  for (int i = 0; i < 5; ++i) state_[i] = kSha1InitialState[i];
  buffer_.reset();
}

void Sha1::update(const void* data, std::size_t length) {
  buffer_.absorb(static_cast<const std::uint8_t*>(data), length,
                 [this](const std::uint8_t* b, std::size_t n) { sha1_compress(state_, b, n); });
}

void Sha1::finish(std::uint8_t* digest) {
  buffer_.pad([this](const std::uint8_t* b, std::size_t n) { sha1_compress(state_, b, n); });
  // Big-endian output: a state word 0xa9993e36 is written as a9 99 3e 36.
  for (int i = 0; i < 5; ++i) core::store_be32(digest + 4 * i, state_[i]);
}

}  // namespace quillon::hash
