#include "agree/hash_counter_kdf.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/openssl_oracle.h"

namespace quillon::agree {
namespace {

using quillon::testing::Bytes;

// The counter block written out byte by byte: each byte of i, most significant first,
// followed by three zero bytes.
Bytes spelled_counter(std::uint32_t i) {
  return {static_cast<std::uint8_t>(i >> 24), 0, 0, 0, static_cast<std::uint8_t>(i >> 16), 0, 0, 0,
          static_cast<std::uint8_t>(i >> 8),  0, 0, 0, static_cast<std::uint8_t>(i),       0, 0, 0};
}

// T1 | T2 | ... with Ti = SHA-1(Z | counter(i) | other), cut to L bytes, from OpenSSL SHA-1.
Bytes oracle_kdf(const Bytes& z, const Bytes& other, std::size_t length) {
  Bytes out;
  for (std::uint32_t i = 1; out.size() < length; ++i) {
    Bytes input = z;
    const Bytes counter = spelled_counter(i);
    input.insert(input.end(), counter.begin(), counter.end());
    input.insert(input.end(), other.begin(), other.end());
    const Bytes t = quillon::testing::openssl_hash(2, input);
    out.insert(out.end(), t.begin(), t.end());
  }
  out.resize(length);
  return out;
}

TEST(HashCounterKdf, MatchesComposedSha1AtEveryBlockBoundary) {
  std::mt19937 rng(11);
  for (const std::size_t length : {0u, 1u, 16u, 19u, 20u, 21u, 24u, 32u, 36u, 40u, 41u, 100u}) {
    const Bytes z = quillon::testing::random_bytes(rng, 1 + length % 72);
    const Bytes other = length % 3 == 0 ? Bytes{} : quillon::testing::random_bytes(rng, 5);
    Bytes out(length + 1, 0xEE);
    hash_counter_kdf(z.data(), z.size(), other.data(), other.size(), out.data(), length);
    EXPECT_EQ(out[length], 0xEE) << "wrote past " << length;
    out.resize(length);
    EXPECT_EQ(out, oracle_kdf(z, other, length)) << length;
  }
}

TEST(HashCounterKdf, CounterBlocksAreWidenedBytes) {
  for (const std::uint32_t i : {1u, 2u, 0x01020304u, 0xFF0000FFu}) {
    std::uint8_t block[kCounterBlockSize];
    counter_block(i, block);
    EXPECT_EQ(Bytes(block, block + kCounterBlockSize), spelled_counter(i)) << i;
  }
  std::uint8_t one[kCounterBlockSize];
  std::uint8_t two[kCounterBlockSize];
  counter_block(1, one);
  counter_block(2, two);
  for (std::size_t k = 0; k < kCounterBlockSize; ++k) EXPECT_EQ(one[k] == two[k], k != 12) << k;
}

TEST(HashCounterKdf, KeyLengthsByType) {
  const std::pair<std::uint32_t, std::uint32_t> table[] = {{16, 24}, {32, 16}, {64, 24}, {128, 32},
                                                           {0, 0},   {48, 0},  {120, 0}, {256, 0}};
  for (const auto& [type, length] : table) EXPECT_EQ(derived_key_length(type), length) << type;
}

}  // namespace
}  // namespace quillon::agree
