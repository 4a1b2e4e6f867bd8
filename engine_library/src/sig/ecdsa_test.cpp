/*
 * Checks ECDSA signing and verification against OpenSSL on each curve in the parameter table, and
 * the digest truncation on its own. For a curve, one key pair is drawn and its public point
 * written out, read back and handed to OpenSSL; signatures then pass in both directions. Altered
 * digests, altered signatures, out-of-range values and a foreign key must be refused. The key pair
 * and the draw source are shared by all steps of a test, so the order of the draws decides which
 * nonces are used.
 */
#include "sig/ecdsa.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ec/curve_params.h"
#include "math/montgomery_kernels_test.h"
#include "quillon.h"
#include "random/seeded_draw_source.h"
#include "sig/ecdsa_openssl_test_util.h"
#include "sig/test_curves.h"

namespace quillon::sig {
namespace {
namespace VAULDER_UNITY_ID {

using math::BigInt;
using testing::Bytes;

// Repeatable filler bytes, stepping by 29 modulo 256: with seed 20, byte 0 is 20, byte 1 is 49 and
// byte 9 is 281 - 256 = 25.
Bytes pattern(size_t length, uint8_t seed) {
  Bytes out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(seed + 29 * i);
  return out;
}

// The parameter is a curve's method id, which also seeds the draw source.
class EcdsaTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(EcdsaTest, SignaturesCrossVerifyWithOpenSslAndTamperingIsRefused) {
  const TestMethod method = make_test_method(GetParam());
  ASSERT_NE(method, nullptr) << "curve set-up failed";
  const ec::Curve* curve = method->curve;
  const size_t len = curve->coordinate_length();
  const BigInt& n = curve->order();
  random::SeededDrawSource rng(GetParam());

  BigInt d;
  ASSERT_EQ(rng.draw(n, d), QN_OK);
  ec::Point q;
  curve->multiply_base(q, d);
  Bytes key_part(2 * len);
  ASSERT_TRUE(write_public_point(*curve, q, key_part));
  ec::Point q_back;
  ASSERT_TRUE(read_public_point(*curve, key_part, q_back));
  testing::PkeyPtr pkey = testing::openssl_ec_key(*curve, d, key_part);
  ASSERT_TRUE(pkey) << curve->params().sec_name;

  // 20 bytes is shorter than every order; 80 bytes (640 bits) longer than every order. The
  // scalar arithmetic runs on both Montgomery kernels.
  math::on_each_montgomery_kernel([&] {
    // 48 bytes (384 bits) falls in between: an order of 256 bits would keep the first 32 bytes,
    // while one of 521 bits would take the whole digest.
    for (size_t digest_length : {20u, 48u, 80u}) {
      SCOPED_TRACE(digest_length);
      const Bytes digest = pattern(digest_length, static_cast<uint8_t>(digest_length));
      Bytes ours(2 * len);
      size_t written = 0;
      ASSERT_EQ(ecdsa_sign(*curve, d, digest, rng, ours, &written), QN_OK);
      EXPECT_EQ(written, 2 * len);
      EXPECT_TRUE(testing::openssl_verify(pkey.get(), digest, ours));
      EXPECT_EQ(ecdsa_verify(*curve, q, digest, ours), QN_OK);

      // The two signatures are not compared byte for byte, since each signer picks its own nonce;
      // what must agree is the verdict on them.
      const Bytes theirs = testing::openssl_sign(pkey.get(), digest, len);
      EXPECT_EQ(ecdsa_verify(*curve, q, digest, theirs), QN_OK);

      Bytes tampered_digest = digest;
      // The flipped bit has to lie among the leftmost bits that enter e. Under a 256-bit order
      // only bytes 0 to 31 of the 80-byte digest count, so a change near its end would go
      // unnoticed.
      tampered_digest[3] ^= 0x10;
      EXPECT_EQ(ecdsa_verify(*curve, q, tampered_digest, theirs), QN_CHECK_FAILED);
      Bytes tampered = theirs;
      // This index is the middle of s, so r stays as signed: with len = 32 it is byte 48.
      tampered[len + len / 2] ^= 0x01;
      EXPECT_EQ(ecdsa_verify(*curve, q, digest, tampered), QN_CHECK_FAILED);
    }
  });

  // r = 0, s = n and a signature of the wrong key are refused.
  const Bytes digest = pattern(32, 1);
  Bytes sig(2 * len);
  size_t written = 0;
  ASSERT_EQ(ecdsa_sign(*curve, d, digest, rng, sig, &written), QN_OK);
  Bytes zero_r = sig;
  std::fill(zero_r.begin(), zero_r.begin() + len, 0);
  EXPECT_EQ(ecdsa_verify(*curve, q, digest, zero_r), QN_CHECK_FAILED);
  Bytes s_is_n = sig;
  // n is the smallest positive value that is too large for s, so this pins the strict bound v < n.
  ASSERT_TRUE(n.to_bytes_padded(std::span(s_is_n).subspan(len, len)));
  EXPECT_EQ(ecdsa_verify(*curve, q, digest, s_is_n), QN_CHECK_FAILED);
  ec::Point other;
  // (d + 1)G is Q + G, a proper multiple of the base point but not the signer's key.
  curve->multiply_base(other, d + BigInt::from_u64(1));
  EXPECT_EQ(ecdsa_verify(*curve, other, digest, sig), QN_CHECK_FAILED);

  // A point off the curve does not read.
  key_part[2 * len - 1] ^= 0x01;
  EXPECT_FALSE(read_public_point(*curve, key_part, q_back));
  // One byte short of 2L: refused by the length check, before a coordinate is read.
  EXPECT_FALSE(read_public_point(*curve, std::span(key_part).first(2 * len - 1), q_back));
}

// Taking the ids from the table means that a curve added there is tested without a change here.
std::vector<uint32_t> all_method_ids() {
  std::vector<uint32_t> ids;
  for (const ec::CurveParams& p : ec::all_curve_params()) ids.push_back(p.method_id);
  return ids;
}

INSTANTIATE_TEST_SUITE_P(AllCurves, EcdsaTest, ::testing::ValuesIn(all_method_ids()));

TEST(EcdsaDigest, LongDigestsKeepTheirLeftmostBits) {
  const Bytes digest = {0xAB, 0xCD, 0xEF};
  EXPECT_EQ(digest_to_integer(digest, 24), BigInt::from_u64(0xABCDEF));
  EXPECT_EQ(digest_to_integer(digest, 30), BigInt::from_u64(0xABCDEF));
  // 24 digest bits against 12 order bits: shifted right by 12, 0xABCDEF leaves 0xABC. The two
  // cases above have at least 24 order bits and shift nothing.
  EXPECT_EQ(digest_to_integer(digest, 12), BigInt::from_u64(0xABC));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::sig
