/*
 * Checks the key derivation against an OpenSSL-based composition of the same formula, and the
 * counter block against spelled-out bytes. Both matter, since one wrong counter byte changes the
 * derived output.
 */
#include "agree/hash_counter_kdf.h"

#include <gtest/gtest.h>

#include <random>

#include "testing/support/hex.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::agree {
namespace {

using vaulder::test_support::Bytes;

TEST(HashCounterKdf, MatchesComposedSha1AtEveryBlockBoundary) {
  std::mt19937 rng(11);
  // The lengths sit on and beside multiples of the 20-byte digest, so whole, cut and missing last
  // blocks all occur. Lengths divisible by 3 (0, 21, 24, 36) run without other information.
  for (const std::size_t length : {0u, 1u, 16u, 19u, 20u, 21u, 24u, 32u, 36u, 40u, 41u, 100u}) {
    const Bytes z = vaulder::test_support::random_bytes(rng, 1 + length % 72);
    const Bytes other = length % 3 == 0 ? Bytes{} : vaulder::test_support::random_bytes(rng, 5);
    // The extra byte is a guard: it must still be 0xEE after the call, and is cut off before the
    // comparison.
    Bytes out(length + 1, 0xEE);
    hash_counter_kdf(z.data(), z.size(), other.data(), other.size(), out.data(), length);
    EXPECT_EQ(out[length], 0xEE) << "wrote past " << length;
    out.resize(length);
    EXPECT_EQ(out, vaulder::test_support::openssl_hash_counter_kdf(z, other, length)) << length;
  }
}

TEST(HashCounterKdf, CounterBlocksAreWidenedBytes) {
  // Each byte of i, most significant first, followed by three zero bytes.
  const std::pair<std::uint32_t, const char*> table[] = {
      {1, "00000000 00000000 00000000 01000000"},
      {2, "00000000 00000000 00000000 02000000"},
      {0x01020304, "01000000 02000000 03000000 04000000"},
      {0xFF0000FF, "ff000000 00000000 00000000 ff000000"}};
  for (const auto& [i, spelled] : table) {
    std::uint8_t block[kCounterBlockSize];
    counter_block(i, block);
    EXPECT_EQ(Bytes(block, block + kCounterBlockSize), vaulder::test_support::from_hex(spelled))
        << i;
  }
  std::uint8_t one[kCounterBlockSize];
  std::uint8_t two[kCounterBlockSize];
  counter_block(1, one);
  counter_block(2, two);
  // Counters 1 and 2 differ only in their lowest byte, which lands at index 4 * 3 = 12.
  for (std::size_t k = 0; k < kCounterBlockSize; ++k) EXPECT_EQ(one[k] == two[k], k != 12) << k;
}

}  // namespace
}  // namespace quillon::agree
