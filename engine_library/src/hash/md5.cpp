/*
 * Computes MD5 by running 64-byte blocks through a compression function that updates four chaining
 * words. The buffer decides when a block is complete and calls back into compress, from update for
 * whole blocks and from finish for the padded end. Words are read and written little-endian,
 * unlike in the SHA digests.
 */
#include "hash/md5.h"

#include <bit>

#include "core/byte_order.h"

namespace quillon::hash {
namespace {

// RFC 1321 section 3.4: T[i] = floor(2^32 * |sin(i + 1)|).
constexpr std::uint32_t kT[64] = {
    0xd76aa478u, 0xe8c7b756u, 0x242070dbu, 0xc1bdceeeu, 0xf57c0fafu, 0x4787c62au, 0xa8304613u,
    0xfd469501u, 0x698098d8u, 0x8b44f7afu, 0xffff5bb1u, 0x895cd7beu, 0x6b901122u, 0xfd987193u,
    0xa679438eu, 0x49b40821u, 0xf61e2562u, 0xc040b340u, 0x265e5a51u, 0xe9b6c7aau, 0xd62f105du,
    0x02441453u, 0xd8a1e681u, 0xe7d3fbc8u, 0x21e1cde6u, 0xc33707d6u, 0xf4d50d87u, 0x455a14edu,
    0xa9e3e905u, 0xfcefa3f8u, 0x676f02d9u, 0x8d2a4c8au, 0xfffa3942u, 0x8771f681u, 0x6d9d6122u,
    0xfde5380cu, 0xa4beea44u, 0x4bdecfa9u, 0xf6bb4b60u, 0xbebfbc70u, 0x289b7ec6u, 0xeaa127fau,
    0xd4ef3085u, 0x04881d05u, 0xd9d4d039u, 0xe6db99e5u, 0x1fa27cf8u, 0xc4ac5665u, 0xf4292244u,
    0x432aff97u, 0xab9423a7u, 0xfc93a039u, 0x655b59c3u, 0x8f0ccc92u, 0xffeff47du, 0x85845dd1u,
    0x6fa87e4fu, 0xfe2ce6e0u, 0xa3014314u, 0x4e0811a1u, 0xf7537e82u, 0xbd3af235u, 0x2ad7d2bbu,
    0xeb86d391u};

// Left-rotation amounts, one row per round of 16 steps; the four entries of a row repeat through
// the round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void compress(std::uint32_t state[4], const std::uint8_t* blocks, std::size_t count) {
  for (; count != 0; --count, blocks += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = core::load_le32(blocks + 4 * i);
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
#pragma GCC unroll 64
    // With the loop fully unrolled, i is a constant in each copy, so the compiler can resolve the
    // switch, the word index and the rotation in advance.
    for (int i = 0; i < 64; ++i) {
      const int round = i / 16;
      std::uint32_t f;
      int k;
      switch (round) {
        case 0:
          f = (b & c) | (~b & d);
          k = i;
          break;
        case 1:
          f = (b & d) | (c & ~d);
          // Each round visits all 16 words once in its own order: here i = 16, 17, 18 reads words
          // 1, 6, 11, while round 2 starts 5, 8, 11 and round 3 starts 0, 7, 14.
          k = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          k = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          k = (7 * i) % 16;
          break;
      }
      // Saves d before the shift overwrites it; it becomes the next a.
      const std::uint32_t t = d;
      d = c;
      c = b;
      b = b + std::rotl(a + f + kT[i] + x[k], kShift[round][i % 4]);
      a = t;
    }
    // Adding the block's starting state makes the result depend on every earlier block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
}

}  // namespace

void Md5::init() {
  state_[0] = 0x67452301u;
  state_[1] = 0xefcdab89u;
  state_[2] = 0x98badcfeu;
  state_[3] = 0x10325476u;
  buffer_.reset();
}

void Md5::update(const void* data, std::size_t length) {
  buffer_.absorb(static_cast<const std::uint8_t*>(data), length,
                 [this](const std::uint8_t* b, std::size_t n) { compress(state_, b, n); });
}

void Md5::finish(std::uint8_t* digest) {
  // Padding may compress one or two blocks, so state_ is final only after this call.
  buffer_.pad([this](const std::uint8_t* b, std::size_t n) { compress(state_, b, n); });
  for (int i = 0; i < 4; ++i) core::store_le32(digest + 4 * i, state_[i]);
}

}  // namespace quillon::hash
