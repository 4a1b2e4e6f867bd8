/*
 * Computes SHA-256 over 64-byte blocks. The class holds eight chaining words and a buffer; update
 * and finish hand complete blocks to a dispatcher, which chooses the SHA-extension or the portable
 * compression function on each call. Both work on the same state layout, so they are
 * interchangeable between calls.
 */
#include "hash/sha256.h"

#include <bit>

#include "core/byte_order.h"
#include "hash/cpu_features.h"

namespace quillon::hash {

// Defined outside the unnamed namespace, unlike kInitialState, which only init reads. The 64-byte
// alignment permits aligned vector loads from the table.
alignas(64) const std::uint32_t kSha256RoundConstants[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};

namespace {

constexpr std::uint32_t kInitialState[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                                            0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};

}  // namespace

void sha256_compress_portable(std::uint32_t state[8], const std::uint8_t* blocks,
                              std::size_t count) {
  using std::rotr;
  // A count of zero leaves the state untouched; otherwise each block starts from the state the
  // previous one left.
  for (; count != 0; --count, blocks += 64) {
    std::uint32_t w[64];
    // Big-endian load: the bytes 61 62 63 80 become 0x61626380 on any host.
    for (int t = 0; t < 16; ++t) w[t] = core::load_be32(blocks + 4 * t);
#pragma GCC unroll 48
    for (int t = 16; t < 64; ++t) {
      // The last term is a plain shift, not a rotation, so its low bits are dropped on purpose.
      const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      // The first derived word, w[16], combines w[0], w[1], w[9] and w[14], so words must be built
      // in ascending order.
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
#pragma GCC unroll 64
    for (int t = 0; t < 64; ++t) {
      const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      // Takes f where e has a 1 and g where it has a 0: e = 1100, f = 1010, g = 0110 gives 1010.
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = h + s1 + ch + kSha256RoundConstants[t] + w[t];
      const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      // Majority of the three bits: a = 1100, b = 1010, c = 0110 gives 1110.
      const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
      const std::uint32_t t2 = s0 + maj;
      // The shift runs from h down to a so that each variable is copied before it is overwritten;
      // e must take d + t1 before d receives c.
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Adds the working variables to the block's starting state instead of replacing it, which
    // chains the blocks together.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

void sha256_compress(std::uint32_t state[8], const std::uint8_t* blocks, std::size_t count) {
  if (sha_extensions_enabled()) {
    sha256_compress_sha_ni(state, blocks, count);
  } else {
    sha256_compress_portable(state, blocks, count);
  }
}

void Sha256::init() {
  for (int i = 0; i < 8; ++i) state_[i] = kInitialState[i];
  buffer_.reset();
}

void Sha256::update(const void* data, std::size_t length) {
  buffer_.absorb(static_cast<const std::uint8_t*>(data), length,
                 [this](const std::uint8_t* b, std::size_t n) { sha256_compress(state_, b, n); });
}

void Sha256::finish(std::uint8_t* digest) {
  buffer_.pad([this](const std::uint8_t* b, std::size_t n) { sha256_compress(state_, b, n); });
  // Valid only after pad has compressed the final block or blocks; the eight words give 32 bytes.
  for (int i = 0; i < 8; ++i) core::store_be32(digest + 4 * i, state_[i]);
}

}  // namespace quillon::hash
