/*
 * Checks RSA key generation, the exported key forms and the raw RSA operations, with OpenSSL as
 * the independent judge. Keys travel both ways: generated keys are handed to OpenSSL for its own
 * checks, and keys made by OpenSSL are read in and run through the operations, whose results must
 * equal OpenSSL's unpadded RSA byte for byte. Random input comes from seeded sources, so the draws
 * on this side repeat from run to run, and a source can be told to fail to show that its status
 * reaches the caller.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <random>
#include <vector>

#include "math/montgomery_kernels_test.h"
#include "quillon.h"
#include "random/seeded_draw_source.h"
#include "rsa/rsa_key.h"
#include "rsa/rsa_keygen.h"
#include "rsa/rsa_openssl_test_util.h"
#include "rsa/rsa_ops.h"

namespace quillon::rsa {
namespace {

using math::BigInt;
using random::SeededDrawSource;
using testing::CtxPtr;
using testing::from_openssl;
using testing::openssl_generate;
using testing::to_openssl;
using Bytes = std::vector<uint8_t>;

// OpenSSL's raw RSA (no padding) as the oracle: decrypt is c^d mod n, encrypt m^e mod n.
Bytes openssl_raw(EVP_PKEY* pkey, const Bytes& in, bool private_op) {
  CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  size_t len = 0;
  if (private_op) {
    EVP_PKEY_decrypt_init(ctx.get());
  } else {
    EVP_PKEY_encrypt_init(ctx.get());
  }
  // The padding belongs to the operation chosen by the init call above, so it has to be set after
  // it. Without padding OpenSSL takes the input as one number of full modulus length and returns a
  // block of that length, leading zeros included.
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING);
  Bytes out(EVP_PKEY_get_size(pkey));
  len = out.size();
  const int ok = private_op ? EVP_PKEY_decrypt(ctx.get(), out.data(), &len, in.data(), in.size())
                            : EVP_PKEY_encrypt(ctx.get(), out.data(), &len, in.data(), in.size());
  EXPECT_EQ(ok, 1);
  out.resize(len);
  return out;
}

// Writes v big-endian into exactly k bytes with zeros on the left, the shape in which the
// operations and the public form give n; a value that needs more than k bytes fails the
// expectation.
Bytes padded(const BigInt& v, size_t k) {
  Bytes out(k);
  EXPECT_TRUE(v.to_bytes_padded(out));
  return out;
}

class RsaKeygenTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RsaKeygenTest, KeysPassOpenSslCheckAndSerialise) {
  const unsigned bits = GetParam();
  SeededDrawSource rng(bits);
  PrivateKey key;
  ASSERT_EQ(generate_key(bits, rng, key), QN_OK);
  // The exact length matters: a product of two primes can come out one bit short, and n must have
  // its top bit set to fill bits / 8 bytes.
  EXPECT_EQ(key.n.bit_length(), bits);
  EXPECT_EQ(key.e, 65537u);

  testing::PkeyPtr pkey = to_openssl(key);
  ASSERT_TRUE(pkey);
  CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey.get(), nullptr));
  EXPECT_EQ(EVP_PKEY_private_check(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_pairwise_check(ctx.get()), 1);

  // Public form: e = 01 00 01 00, N = bits / 8 little-endian, then n.
  Bytes pub(public_form_length(key.public_key()));
  // The 6 bytes are four for e and two for the length of n. For 1024 bits n takes 128 bytes, so
  // the length field reads 80 00 and the whole form is 134 bytes.
  ASSERT_EQ(pub.size(), 6 + bits / 8);
  ASSERT_TRUE(write_public_form(key.public_key(), pub));
  const Bytes head = {0x01,
                      0x00,
                      0x01,
                      0x00,
                      static_cast<uint8_t>((bits / 8) & 0xFF),
                      static_cast<uint8_t>((bits / 8) >> 8)};
  EXPECT_EQ(Bytes(pub.begin(), pub.begin() + 6), head);
  EXPECT_EQ(Bytes(pub.begin() + 6, pub.end()), padded(key.n, bits / 8));
}

INSTANTIATE_TEST_SUITE_P(Sizes, RsaKeygenTest, ::testing::Values(512u, 1024u));

TEST(RsaKeygen, GeneratorFailureEndsGenerationWithItsStatus) {
  SeededDrawSource rng(1);
  rng.fail_from_now();
  PrivateKey key;
  EXPECT_EQ(generate_key(512, rng, key), QN_RNG_TEST_FAILED);
  EXPECT_TRUE(key.n.is_zero());
  // The source is still failing here, yet the answer is the argument status: the unsupported size
  // takes precedence over the failed draw.
  EXPECT_EQ(generate_key(256, rng, key), QN_BAD_ARGUMENT);
}

TEST(RsaForms, PrivateFormRoundTripsAndRefusesEveryTruncation) {
  testing::PkeyPtr pkey = openssl_generate(512, 65537);
  const PrivateKey key = from_openssl(pkey.get());
  Bytes form(private_form_length(key));
  ASSERT_TRUE(write_private_form(key, form));

  PrivateKey back;
  ASSERT_EQ(read_private_form(form, back), QN_OK);
  for (auto [a, b] : {std::pair{&key.n, &back.n},
                      {&key.d, &back.d},
                      {&key.p, &back.p},
                      {&key.q, &back.q},
                      {&key.dp, &back.dp},
                      {&key.dq, &back.dq},
                      {&key.qinv, &back.qinv}}) {
    EXPECT_EQ(*a, *b);
  }
  EXPECT_EQ(back.e, key.e);
  // Tries each proper prefix, from the empty one to one byte short. The reads go into the same
  // object as the good one, so the field comparisons have to come before this loop.
  for (size_t cut = 0; cut < form.size(); ++cut) {
    EXPECT_EQ(read_private_form(std::span(form).first(cut), back), QN_BAD_ARGUMENT) << cut;
  }

  Bytes pub(public_form_length(key.public_key()));
  ASSERT_TRUE(write_public_form(key.public_key(), pub));
  PublicKey pub_back;
  ASSERT_EQ(read_public_form(pub, pub_back), QN_OK);
  EXPECT_EQ(pub_back.n, key.n);
  for (size_t cut = 0; cut < pub.size(); ++cut) {
    EXPECT_EQ(read_public_form(std::span(pub).first(cut), pub_back), QN_BAD_ARGUMENT) << cut;
  }
}

// Keys from OpenSSL with two public exponents: the public operation must use the key's own.
class RsaOpsTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RsaOpsTest, PrivateAndPublicOperationsMatchOpenSsl) {
  testing::PkeyPtr pkey = openssl_generate(1024, GetParam());
  ASSERT_TRUE(pkey);
  // Both Montgomery kernels, each with a fresh key cache.
  math::on_each_montgomery_kernel([&] {
    PrivateKey key = from_openssl(pkey.get());
    const size_t k = key.n.byte_length();
    SeededDrawSource rng(GetParam());
    std::mt19937_64 inputs(7);
    // More operations than one blinding pair serves, so the pair is drawn again.
    for (unsigned i = 0; i < PrivateKeyCache::kBlindingUses + 8; ++i) {
      Bytes in(k);
      for (uint8_t& b : in) b = static_cast<uint8_t>(inputs());
      // Clearing the top bit keeps the input below 2^1023, and a 1024-bit n is at least 2^1023, so
      // no random input is refused as too large.
      in[0] &= 0x7F;
      // The value is then at most 255 in a full-length block. With e = 3 its cube is at most
      // 16581375, which fits 3 bytes, so the public result must carry at least 125 zero bytes on
      // the left.
      if (i == 0) std::fill(in.begin(), in.end() - 1, 0);  // a short value

      Bytes out(k);
      size_t written = 0;
      ASSERT_EQ(private_crt(key, rng, in, out, &written), QN_OK);
      ASSERT_EQ(written, k);
      ASSERT_EQ(out, openssl_raw(pkey.get(), in, true)) << i;

      Bytes plain(k);
      // Runs on the same key and so on the same blinding pair as private_crt, which makes two
      // private operations in each round.
      ASSERT_EQ(private_plain(key, rng, in, plain, &written), QN_OK);
      size_t zeros = 0;
      while (zeros < k && out[zeros] == 0) ++zeros;
      EXPECT_EQ(Bytes(plain.begin(), plain.begin() + written),
                Bytes(out.begin() + zeros, out.end()));

      // Overwrites out, so the comparisons that need the private result have to stand above.
      ASSERT_EQ(public_op(key.public_key(), in, out, &written), QN_OK);
      ASSERT_EQ(out, openssl_raw(pkey.get(), in, false)) << i;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Exponents, RsaOpsTest, ::testing::Values(65537u, 3u));

TEST(RsaOps, InputNotBelowModulusAndFailingSourceAreRefused) {
  testing::PkeyPtr pkey = openssl_generate(512, 65537);
  PrivateKey key = from_openssl(pkey.get());
  // The modulus itself is the smallest value that must be refused.
  const Bytes n = padded(key.n, 64);
  Bytes out(64);
  size_t written = 0;
  SeededDrawSource rng(3);
  EXPECT_EQ(private_crt(key, rng, n, out, &written), QN_RSA_INPUT_TOO_LARGE);
  EXPECT_EQ(private_plain(key, rng, n, out, &written), QN_RSA_INPUT_TOO_LARGE);
  EXPECT_EQ(public_op(key.public_key(), n, out, &written), QN_RSA_INPUT_TOO_LARGE);
  EXPECT_EQ(public_verify(key.public_key(), n, n), QN_CHECK_FAILED);
  // 2000 bytes make a number of about 16000 bits, too long for the arithmetic, so this fails
  // before the comparison with n could give the other status.
  EXPECT_EQ(private_crt(key, rng, Bytes(2000, 1), out, &written), QN_MATH_ERROR);

  rng.fail_from_now();
  // No private operation has succeeded on this key yet, so the blinding pair must still be drawn
  // and the failing source is noticed. The input 5 is itself valid.
  EXPECT_EQ(private_crt(key, rng, Bytes{5}, out, &written), QN_RNG_TEST_FAILED);
}

TEST(RsaOps, PublicVerifyComparesWithTheExpectedBlock) {
  testing::PkeyPtr pkey = openssl_generate(512, 65537);
  const PrivateKey key = from_openssl(pkey.get());
  Bytes block(64, 0x5A);
  // A first byte of 01 keeps the block below n, whose first byte is at least 0x80.
  block[0] = 0x01;
  const Bytes signature = openssl_raw(pkey.get(), block, true);
  EXPECT_EQ(public_verify(key.public_key(), signature, block), QN_OK);
  // Changes the expected block after signing, from 5A to 5B in one byte, so the signature still
  // recovers the old block.
  block[40] ^= 1;
  EXPECT_EQ(public_verify(key.public_key(), signature, block), QN_RSA_SIGNATURE_MISMATCH);
}

}  // namespace
}  // namespace quillon::rsa
