// DES (FIPS 46-3) round function with combined S-box/permutation tables, composed into
// three-key Triple DES.
//
// Representation: a block is loaded little-endian and its 8x8 bit matrix transposed; after
// that, the even and odd bytes are R0 and L0 of the initial permutation IP (IP is that
// transpose followed by a row order). The 48-bit expansion E of R is read from two rotations
// of R: rotr(R, 3) holds the 6-bit groups 0, 2, 4, 6 and rotl(R, 1) the groups 1, 3, 5, 7,
// one group in the low six bits of each byte, which is how the round keys are stored. Each
// entry of kSp[s] is P applied to S-box s's output in its nibble, rotated left by one bit:
// the rounds keep both halves rotated that way, so each round needs a single rotation.
#include "cipher/tdes.h"

#include <array>
#include <cstring>
#include <utility>

#include "cipher/block_bytes.h"

namespace quillon::cipher {
namespace {

// FIPS 46-3 tables, bit numbers 1-based from the most significant bit.
constexpr std::uint8_t kSBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
};

constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr SpTables make_sp() {
  SpTables sp{};
  for (int s = 0; s < 8; ++s) {
    for (int v = 0; v < 64; ++v) {
      // Row from the outer bits of the group, column from the middle four.
      const int row = ((v >> 4) & 2) | (v & 1);
      const int col = (v >> 1) & 15;
      const std::uint32_t nibble = std::uint32_t{kSBoxes[s][row * 16 + col]} << (28 - 4 * s);
      std::uint32_t permuted = 0;
      for (int i = 0; i < 32; ++i) {
        const std::uint32_t bit = (nibble >> (32 - kP[i])) & 1;
        permuted |= bit << (31 - i);
      }
      sp[s][v] = (permuted << 1) | (permuted >> 31);
    }
  }
  return sp;
}

constexpr SpTables kSp = make_sp();

inline std::uint32_t rotl32(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline std::uint32_t rotr32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// r and the result are rotated left by one bit (see kSp).
inline std::uint32_t feistel(std::uint32_t r, std::uint32_t k_even, std::uint32_t k_odd) {
  std::uint32_t t = rotr32(r, 4) ^ k_even;
  std::uint32_t f =
      kSp[0][(t >> 24) & 63] ^ kSp[2][(t >> 16) & 63] ^ kSp[4][(t >> 8) & 63] ^ kSp[6][t & 63];
  t = r ^ k_odd;
  f ^= kSp[1][(t >> 24) & 63] ^ kSp[3][(t >> 16) & 63] ^ kSp[5][(t >> 8) & 63] ^ kSp[7][t & 63];
  return f;
}

// Transposes the 8x8 bit matrix held in x (Hacker's Delight, section 7-3).
inline std::uint64_t transpose8(std::uint64_t x) {
  std::uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
  x ^= t ^ (t << 7);
  t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
  x ^= t ^ (t << 14);
  t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
  x ^= t ^ (t << 28);
  return x;
}

// The bytes 6, 4, 2, 0 of v (most significant first) as one word, and back.
inline std::uint32_t gather_alternate_bytes(std::uint64_t v) {
  v &= 0x00FF00FF00FF00FFull;
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  return static_cast<std::uint32_t>(v | (v >> 16));
}

inline std::uint64_t spread_alternate_bytes(std::uint32_t w) {
  std::uint64_t v = w;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  return (v | (v << 8)) & 0x00FF00FF00FF00FFull;
}

// FIPS 46-3 key schedule of one DES key; groups[2i], groups[2i+1] for round i.
void des_round_keys(const std::uint8_t* key, std::uint32_t* groups) {
  std::uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = (k << 8) | key[i];
  std::uint64_t cd = 0;
  for (int i = 0; i < 56; ++i) cd = (cd << 1) | ((k >> (64 - kPc1[i])) & 1);
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28);
  std::uint32_t d = static_cast<std::uint32_t>(cd & 0x0FFFFFFF);
  for (int round = 0; round < 16; ++round) {
    const int n = kShifts[round];
    c = ((c << n) | (c >> (28 - n))) & 0x0FFFFFFF;
    d = ((d << n) | (d >> (28 - n))) & 0x0FFFFFFF;
    const std::uint64_t joined = (std::uint64_t{c} << 28) | d;
    std::uint64_t sub = 0;
    for (int i = 0; i < 48; ++i) sub = (sub << 1) | ((joined >> (56 - kPc2[i])) & 1);
    std::uint32_t even = 0, odd = 0;
    for (int g = 0; g < 8; ++g) {
      const std::uint32_t group = static_cast<std::uint32_t>(sub >> (42 - 6 * g)) & 63;
      const int shift = 24 - 8 * (g / 2);
      if (g % 2 == 0) {
        even |= group << shift;
      } else {
        odd |= group << shift;
      }
    }
    groups[2 * round] = even;
    groups[2 * round + 1] = odd;
  }
  explicit_bzero(&k, sizeof k);
  explicit_bzero(&cd, sizeof cd);
}

}  // namespace

void Tdes::init(const std::uint8_t* key, Direction direction) {
  const bool decrypt = direction == Direction::kDecrypt;
  for (int stage = 0; stage < 3; ++stage) {
    // E K1, D K2, E K3 to encrypt; D K3, E K2, D K1 to decrypt.
    const int key_index = decrypt ? 2 - stage : stage;
    const bool reverse = (stage == 1) != decrypt;
    std::uint32_t groups[32];
    des_round_keys(key + 8 * key_index, groups);
    std::uint32_t* dst = round_keys_ + 32 * stage;
    for (int round = 0; round < 16; ++round) {
      const int src = reverse ? 15 - round : round;
      dst[2 * round] = groups[2 * src];
      dst[2 * round + 1] = groups[2 * src + 1];
    }
    explicit_bzero(groups, sizeof groups);
  }
}

void Tdes::crypt_block(const std::uint8_t* in, std::uint8_t* out) const {
  const std::uint64_t x = transpose8(load_le64(in));
  std::uint32_t l = rotl32(gather_alternate_bytes(x), 1);
  std::uint32_t r = rotl32(gather_alternate_bytes(x >> 8), 1);
  const std::uint32_t* k = round_keys_;
  for (int stage = 0; stage < 3; ++stage) {
    for (int round = 0; round < 16; round += 2, k += 4) {
      l ^= feistel(r, k[0], k[1]);
      r ^= feistel(l, k[2], k[3]);
    }
    std::swap(l, r);
  }
  l = rotr32(l, 1);
  r = rotr32(r, 1);
  store_le64(out, transpose8(spread_alternate_bytes(l) | (spread_alternate_bytes(r) << 8)));
}

void Tdes::crypt_ecb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  for (std::size_t i = 0; i < blocks; ++i) crypt_block(in + 8 * i, out + 8 * i);
}

void Tdes::encrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks) const {
  for (std::size_t i = 0; i < blocks; ++i) {
    xor_bytes(chain, chain, in + 8 * i, kTdesBlockSize);
    crypt_block(chain, chain);
    std::memcpy(out + 8 * i, chain, kTdesBlockSize);
  }
}

void Tdes::decrypt_cbc(std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t blocks) const {
  std::uint8_t cipher_block[kTdesBlockSize];
  for (std::size_t i = 0; i < blocks; ++i) {
    std::memcpy(cipher_block, in + 8 * i, kTdesBlockSize);
    crypt_block(cipher_block, out + 8 * i);
    xor_bytes(out + 8 * i, out + 8 * i, chain, kTdesBlockSize);
    std::memcpy(chain, cipher_block, kTdesBlockSize);
  }
}

void Tdes::wipe() { explicit_bzero(round_keys_, sizeof round_keys_); }

}  // namespace quillon::cipher
