/*
 * Checks the RSA signature code against OpenSSL for the five supported digest lengths, then its
 * refusals. The parameterised test shares one 1024-bit OpenSSL key, converts it to the library's
 * form, and requires both sides to produce identical signatures. Altered inputs must then give the
 * mismatch status. The last test uses a 512-bit key, small enough for the longest encoding not to
 * fit.
 */
#include "sig/rsa_pkcs1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <vector>

#include "math/montgomery_kernels_test.h"
#include "quillon.h"
#include "random/seeded_draw_source.h"
#include "rsa/rsa_openssl_test_util.h"

namespace quillon::sig {
namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using rsa::testing::CtxPtr;

// The default stands for 64 bytes, the one remaining length in the suite's list; a length added
// there needs a case here.
const EVP_MD* md_for_length(size_t length) {
  switch (length) {
    case 16:
      return EVP_md5();
    case 20:
      return EVP_sha1();
    case 32:
      return EVP_sha256();
    case 48:
      return EVP_sha384();
    default:
      return EVP_sha512();
  }
}

CtxPtr openssl_ctx(EVP_PKEY* pkey, size_t digest_length, bool sign) {
  CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr));
  if (sign) {
    EVP_PKEY_sign_init(ctx.get());
  } else {
    EVP_PKEY_verify_init(ctx.get());
  }
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
  // The digest name makes OpenSSL put the matching DigestInfo prefix before the digest; without it
  // the bare digest would be padded and the signatures would differ from ours.
  EVP_PKEY_CTX_set_signature_md(ctx.get(), md_for_length(digest_length));
  return ctx;
}

class RsaPkcs1Test : public ::testing::TestWithParam<size_t> {
 protected:
  // Generated once for the suite, since key generation is slow. release() gives up the smart
  // pointer's ownership, so TearDownTestSuite has to free the key.
  static void SetUpTestSuite() { pkey_ = rsa::testing::openssl_generate(1024, 65537).release(); }
  static void TearDownTestSuite() { EVP_PKEY_free(pkey_); }
  static EVP_PKEY* pkey_;
};
EVP_PKEY* RsaPkcs1Test::pkey_ = nullptr;

TEST_P(RsaPkcs1Test, SignaturesCrossVerifyWithOpenSsl) {
  const size_t length = GetParam();
  rsa::PrivateKey key = rsa::testing::from_openssl(pkey_);
  const rsa::PublicKey pub = key.public_key();
  random::SeededDrawSource rng(length);
  Bytes digest(length);
  for (size_t i = 0; i < length; ++i) digest[i] = static_cast<uint8_t>(i * 37 + 11);

  math::on_each_montgomery_kernel([&] {
    // 1024 bits make a modulus, and so a signature, of 128 bytes.
    Bytes ours(128);
    size_t written = 0;
    ASSERT_EQ(rsa_sign(key, rng, digest, ours, &written), QN_OK);
    ASSERT_EQ(written, 128u);
    CtxPtr verify = openssl_ctx(pkey_, length, false);
    EXPECT_EQ(EVP_PKEY_verify(verify.get(), ours.data(), ours.size(), digest.data(), length), 1);

    CtxPtr sign = openssl_ctx(pkey_, length, true);
    Bytes theirs(128);
    size_t theirs_length = theirs.size();
    ASSERT_EQ(EVP_PKEY_sign(sign.get(), theirs.data(), &theirs_length, digest.data(), length), 1);
    EXPECT_EQ(theirs, ours);  // the encoding is deterministic
    EXPECT_EQ(rsa_verify(pub, digest, theirs), QN_OK);

    Bytes tampered_digest = digest;
    tampered_digest[length / 2] ^= 0x04;
    EXPECT_EQ(rsa_verify(pub, tampered_digest, theirs), QN_RSA_SIGNATURE_MISMATCH);
    Bytes tampered_signature = theirs;
    // Byte 5 rather than byte 0 keeps the altered number below n unless its first five bytes equal
    // those of n. A value of n or more would give QN_CHECK_FAILED instead of the mismatch expected
    // here.
    tampered_signature[5] ^= 0x80;
    EXPECT_EQ(rsa_verify(pub, digest, tampered_signature), QN_RSA_SIGNATURE_MISMATCH);
  });
}

INSTANTIATE_TEST_SUITE_P(DigestLengths, RsaPkcs1Test, ::testing::Values(16, 20, 32, 48, 64));

TEST(RsaPkcs1, RefusesUnknownDigestLengthsTooSmallKeysAndLargeSignatures) {
  rsa::testing::PkeyPtr pkey = rsa::testing::openssl_generate(512, 65537);
  rsa::PrivateKey key = rsa::testing::from_openssl(pkey.get());
  random::SeededDrawSource rng(1);
  Bytes out(64);
  size_t written = 0;
  // No prefix exists for 21 bytes. Both calls stop at the digest length, so the contents of out
  // play no part.
  EXPECT_EQ(rsa_sign(key, rng, Bytes(21), out, &written), QN_BAD_ARGUMENT);
  EXPECT_EQ(rsa_verify(key.public_key(), Bytes(21), out), QN_BAD_ARGUMENT);
  // 19 + 64 + 11 bytes do not fit a 64-byte modulus.
  EXPECT_EQ(rsa_sign(key, rng, Bytes(64), out, &written), QN_BAD_ARGUMENT);

  Bytes n(64);
  ASSERT_TRUE(key.n.to_bytes_padded(n));
  // n itself is the smallest value not below n. The 20-byte digest needs only 15 + 20 + 11 = 46 of
  // the 64 bytes, so the encoding succeeds and the refusal comes from the signature's range.
  EXPECT_EQ(rsa_verify(key.public_key(), Bytes(20), n), QN_CHECK_FAILED);
  // Zero is in range, but its power modulo n is zero, which cannot equal a block beginning 00 01.
  EXPECT_EQ(rsa_verify(key.public_key(), Bytes(20), Bytes(64, 0)), QN_RSA_SIGNATURE_MISMATCH);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::sig
