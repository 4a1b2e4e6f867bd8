#include "sig/signed_public_key.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <memory>
#include <vector>

#include "quillon.h"
#include "random/seeded_draw_source.h"
#include "rsa/rsa_openssl_test_util.h"
#include "sig/ecdsa.h"
#include "sig/ecdsa_openssl_test_util.h"
#include "sig/test_curves.h"

namespace quillon::sig {
namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<uint8_t>;
using math::BigInt;

// One party of the chain: its key in our form, its public key blob, and the same key in
// OpenSSL for checking the signatures it made.
struct Party {
  BigInt ecc_private;
  rsa::PrivateKey rsa_private;
  Bytes blob;
  rsa::testing::PkeyPtr openssl;
};

class ChainTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  void SetUp() override {
    method_ = GetParam();
    rsa_ = method_ >= 200;
    if (!rsa_) {
      context_ = make_test_method(method_);
      ASSERT_NE(context_, nullptr) << "curve set-up failed";
      curve_ = context_->curve;
    }
    for (Party* p : {&certifier_, &signer_, &subject_}) make_party(*p);
  }

  void make_party(Party& p) {
    p.blob = {static_cast<uint8_t>(method_)};
    if (rsa_) {
      p.openssl = rsa::testing::openssl_generate(512, 65537);
      p.rsa_private = rsa::testing::from_openssl(p.openssl.get());
      Bytes part(rsa::public_form_length(p.rsa_private.public_key()));
      ASSERT_TRUE(rsa::write_public_form(p.rsa_private.public_key(), part));
      p.blob.insert(p.blob.end(), part.begin(), part.end());
      return;
    }
    ASSERT_EQ(rng_.draw(curve_->order(), p.ecc_private), QN_OK);
    ec::Point q;
    curve_->multiply_base(q, p.ecc_private);
    Bytes part(2 * curve_->coordinate_length());
    ASSERT_TRUE(write_public_point(*curve_, q, part));
    p.blob.insert(p.blob.end(), part.begin(), part.end());
    p.openssl = testing::openssl_ec_key(*curve_, p.ecc_private, part);
  }

  SigningKey key_of(Party& p) {
    SigningKey k;
    k.method_id = method_;
    k.curve = curve_;
    k.ecc_private = &p.ecc_private;
    k.rsa_private = &p.rsa_private;
    return k;
  }

  Bytes sign(Party& by, const Bytes& blob, const Bytes& extra) {
    const SigningKey k = key_of(by);
    Bytes out(signed_public_key_length(k, extra.size()));
    size_t written = 0;
    EXPECT_EQ(sign_public_key(k, rng_, blob, extra, out, &written), QN_OK);
    EXPECT_EQ(written, out.size());
    return out;
  }

  // OpenSSL's check of a signature over SHA-1(key part).
  bool openssl_accepts(Party& by, const Bytes& key_part, const Bytes& signature) {
    Bytes digest(SHA_DIGEST_LENGTH);
    SHA1(key_part.data(), key_part.size(), digest.data());
    if (!rsa_) return testing::openssl_verify(by.openssl.get(), digest, signature);
    rsa::testing::CtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, by.openssl.get(), nullptr));
    EVP_PKEY_verify_init(ctx.get());
    EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
    EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1());
    return EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(),
                           digest.size()) == 1;
  }

  uint32_t method_ = 0;
  bool rsa_ = false;
  TestMethod context_;
  const ec::Curve* curve_ = nullptr;
  random::SeededDrawSource rng_{42};
  Party certifier_;
  Party signer_;
  Party subject_;
};

TEST_P(ChainTest, ChainVerifiesAndEachSignatureIsCheckedByOpenSsl) {
  const size_t part = subject_.blob.size() - 1;
  const size_t sig = rsa_ ? 64 : 2 * curve_->coordinate_length();

  // The certifier signs the signer's key; with no extra data that is 1 + P + S bytes.
  const Bytes signer_certificate = sign(certifier_, signer_.blob, {});
  ASSERT_EQ(signer_certificate.size(), 1 + part + sig);
  const Bytes second_signature(signer_certificate.begin() + 1 + part, signer_certificate.end());
  Bytes extra = signer_.blob;
  extra.insert(extra.end(), second_signature.begin(), second_signature.end());

  const Bytes chain = sign(signer_, subject_.blob, extra);
  ASSERT_EQ(chain.size(), 1 + part + sig + extra.size());
  EXPECT_EQ(Bytes(chain.begin(), chain.begin() + 1 + part), subject_.blob);
  const Bytes first_signature(chain.begin() + 1 + part, chain.begin() + 1 + part + sig);
  EXPECT_TRUE(openssl_accepts(signer_, Bytes(subject_.blob.begin() + 1, subject_.blob.end()),
                              first_signature));
  EXPECT_TRUE(openssl_accepts(certifier_, Bytes(signer_.blob.begin() + 1, signer_.blob.end()),
                              second_signature));

  const std::span<const uint8_t> own(certifier_.blob.data() + 1, part);
  EXPECT_EQ(verify_signed_public_key(method_, curve_, chain, own), QN_OK);

  // Another checking user, a changed certified key, a changed second signature. Under another
  // user's RSA key the signature value is refused as not below that modulus when it is not
  // (the keys come from OpenSSL at random), and as a mismatch otherwise.
  const std::span<const uint8_t> other(subject_.blob.data() + 1, part);
  const int32_t mismatch = rsa_ ? QN_RSA_SIGNATURE_MISMATCH : QN_CHECK_FAILED;
  EXPECT_THAT(verify_signed_public_key(method_, curve_, chain, other),
              ::testing::AnyOf(mismatch, QN_CHECK_FAILED));
  Bytes tampered = chain;
  tampered[part] ^= 0x01;
  EXPECT_EQ(verify_signed_public_key(method_, curve_, tampered, own), mismatch);
  tampered = chain;
  tampered.back() ^= 0x01;
  EXPECT_EQ(verify_signed_public_key(method_, curve_, tampered, own), mismatch);

  // Every cut short of the whole chain, and another method byte, are refused before reading.
  for (size_t cut = 0; cut < chain.size(); ++cut) {
    ASSERT_EQ(verify_signed_public_key(method_, curve_, std::span(chain).first(cut), own),
              QN_BAD_ARGUMENT)
        << cut;
  }
  tampered = chain;
  tampered[0] ^= 0x01;
  EXPECT_EQ(verify_signed_public_key(method_, curve_, tampered, own), QN_BAD_ARGUMENT);

  // Signing refuses a blob of another method and a blob cut short.
  Bytes wrong_method = subject_.blob;
  wrong_method[0] ^= 0x01;
  const SigningKey k = key_of(signer_);
  Bytes out(signed_public_key_length(k, 0));
  size_t written = 0;
  EXPECT_EQ(sign_public_key(k, rng_, wrong_method, {}, out, &written), QN_BAD_ARGUMENT);
  EXPECT_EQ(sign_public_key(k, rng_, std::span(subject_.blob).first(part), {}, out, &written),
            QN_BAD_ARGUMENT);
}

// RSA-512, P-256 and K-283.
INSTANTIATE_TEST_SUITE_P(Methods, ChainTest, ::testing::Values(200u, 125u, 120u));

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::sig
