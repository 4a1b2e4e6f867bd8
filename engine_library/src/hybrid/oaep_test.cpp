/*
 * Compares the encoder with an encoding composed from OpenSSL SHA-1, decodes the result again, and
 * checks that oversized messages and altered encodings are refused with the right status.
 */
#include "hybrid/oaep.h"

#include <gtest/gtest.h>

#include <random>

#include "hybrid/oaep_oracle_test.h"
#include "quillon.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::hybrid {
namespace {
namespace VAULDER_UNITY_ID {

using quillon::hybrid::testing::oracle_encode;
using vaulder::test_support::Bytes;

TEST(Oaep, EncodingMatchesComposedOracleAndDecodesBack) {
  std::mt19937 rng(5);
  const Bytes label = {'l', 'a', 'b', 'e', 'l', '-', 'o', 'n', 'e'};
  // These are (bits - 1) / 8 for moduli of 512, 1024 and 2048 bits.
  for (const std::size_t em_length : {63u, 127u, 255u}) {
    // The last length is the largest that fits, leaving no zero bytes between label hash and
    // separator.
    for (const std::size_t message_length : {std::size_t{0}, std::size_t{1}, em_length - 41}) {
      const Bytes message = vaulder::test_support::random_bytes(rng, message_length);
      const Bytes seed = vaulder::test_support::random_bytes(rng, kOaepSeedSize);
      Bytes em(em_length);
      ASSERT_EQ(oaep_encode(message, label, seed.data(), em), QN_OK);
      EXPECT_EQ(em, oracle_encode(message, label, seed, em_length));

      // The RSA result comes back as minimal bytes: drop the leading zero bytes.
      std::size_t skip = 0;
      while (skip < em.size() && em[skip] == 0) ++skip;
      Bytes out(em_length);
      std::size_t out_length = 0;
      ASSERT_EQ(oaep_decode(std::span(em).subspan(skip), em_length, label, out.data(), &out_length),
                QN_OK);
      EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out_length)), message);
    }
  }
}

TEST(Oaep, RefusesLongMessagesAndBadEncodings) {
  const Bytes label = {'x'};
  const Bytes seed(kOaepSeedSize, 7);
  Bytes em(127);
  // 87 bytes, one more than the 86 that fit in 127.
  const Bytes too_long(127 - 40, 1);
  EXPECT_EQ(oaep_encode(too_long, label, seed.data(), em), QN_BAD_ARGUMENT);
  const Bytes message = {1, 2, 3};
  ASSERT_EQ(oaep_encode(message, label, seed.data(), em), QN_OK);
  Bytes out(127);
  std::size_t n = 0;
  const Bytes other_label = {'y'};
  EXPECT_EQ(oaep_decode(em, 127, other_label, out.data(), &n), QN_OAEP_DECODING_ERROR);
  // Byte 0 lies in the masked seed, so the flip changes the mask of the whole data block. Byte 25
  // is byte 5 of that block, inside the label hash.
  for (const std::size_t at : {0u, 25u}) {
    Bytes bad = em;
    bad[at] ^= 0x40;
    EXPECT_EQ(oaep_decode(bad, 127, label, out.data(), &n), QN_OAEP_DECODING_ERROR) << at;
  }
  EXPECT_EQ(oaep_decode(em, 40, label, out.data(), &n), QN_BAD_ARGUMENT);
  Bytes longer = em;
  // The extra leading byte makes 128 bytes, longer than the stated encoding length, so decoding
  // stops before any unmasking.
  longer.insert(longer.begin(), 1);
  EXPECT_EQ(oaep_decode(longer, 127, label, out.data(), &n), QN_OAEP_DECODING_ERROR);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::hybrid
