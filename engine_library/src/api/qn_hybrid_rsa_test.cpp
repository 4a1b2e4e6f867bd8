// Hybrid encryption exports, RSA branch: blocks opened with OpenSSL's raw RSA and the
// library's mask composed in the test, and blocks composed that way decrypted by the export.
#include <gtest/gtest.h>
#include <openssl/rsa.h>

#include <vector>

#include "api/export_test_support.h"
#include "core/module.h"
#include "hybrid/labels.h"
#include "hybrid/oaep_oracle_test.h"
#include "pk/method_context.h"
#include "quillon.h"
#include "rsa/rsa_openssl_test_util.h"
#include "sig/session_keys.h"

namespace quillon::hybrid {
namespace {
namespace VAULDER_UNITY_ID {

using testing::Bytes;
namespace rsa_t = quillon::rsa::testing;

// Checks the RSA branch from both ends: what the export encrypts is opened with OpenSSL's unpadded
// RSA and unmasked by hand, and blocks encoded and encrypted in the test are given to the export.
// One OpenSSL key serves the whole suite; SetUp loads its private half into the session and builds
// blob_ from its public half, so the session encrypts to itself and can decrypt the result. The
// raw RSA helper works on 128-byte blocks, with the OAEP encoding in the last 127.
constexpr std::uint32_t kMethod = 210;  // RSA-1024
constexpr std::size_t kBlock = 128;

// With RSA_NO_PADDING the input has to be exactly as long as the modulus, 128 bytes, and
// numerically below it; callers get there by putting a zero byte before a 127-byte encoding. The
// output keeps its leading zeros, so it can be indexed by position.
Bytes raw_rsa(EVP_PKEY* key, bool encrypt, const Bytes& in) {
  rsa_t::CtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
  EXPECT_EQ(encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING), 1);
  Bytes out(kBlock);
  std::size_t n = out.size();
  const int ok = encrypt ? EVP_PKEY_encrypt(ctx.get(), out.data(), &n, in.data(), in.size())
                         : EVP_PKEY_decrypt(ctx.get(), out.data(), &n, in.data(), in.size());
  EXPECT_EQ(ok, 1);
  out.resize(n);
  return out;
}

class HybridRsaTest : public quillon::testing::UserSessionTest {
 protected:
  // release() hands the key over to the raw static pointer, which TearDownTestSuite frees.
  static void SetUpTestSuite() { key_ = rsa_t::openssl_generate(1024, 65537).release(); }
  static void TearDownTestSuite() { EVP_PKEY_free(key_); }

  void SetUp() override {
    // The base class has to run first, because session_ is looked up on the next line.
    quillon::testing::UserSessionTest::SetUp();
    QN_Session* s = core::find_session(session_);
    ASSERT_EQ(quillon::pk::set_up_method(*s, kMethod), QN_OK);
    quillon::rsa::PrivateKey key = rsa_t::from_openssl(key_);
    const std::size_t length = quillon::rsa::private_form_length(key);
    Bytes form(length);
    ASSERT_TRUE(quillon::rsa::write_private_form(key, form));
    ASSERT_EQ(quillon::sig::set_user_rsa_private_key(*s, form), QN_OK);
    // 135 bytes: the method number in byte 0, then 134 bytes for the public form.
    blob_.assign(1 + 6 + kBlock, 0);
    blob_[0] = kMethod;
    ASSERT_TRUE(quillon::rsa::write_public_form(key.public_key(), std::span(blob_).subspan(1)));
  }

  static EVP_PKEY* key_;
  Bytes blob_;
};
EVP_PKEY* HybridRsaTest::key_ = nullptr;

TEST_F(HybridRsaTest, OneShotBlockOpensWithOpenSslAndTheLibraryMask) {
  const Bytes secret = vaulder::test_support::from_hex("0156d6dfddd44cb66065d89a7e246919");
  const std::int32_t slot = put(secret);
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  // A null output with length 0 is the size query: it fails, but stores the 128 bytes needed.
  ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, blob_.data(), 0, nullptr, 0, slot, nullptr,
                                         &length, &type),
            QN_BUFFER_TOO_SMALL);
  ASSERT_EQ(length, kBlock);
  Bytes out(length);
  ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, blob_.data(), 0, nullptr, 0, slot, out.data(),
                                         &length, &type),
            QN_OK);
  ASSERT_EQ(length, kBlock);

  // EM is the last 127 bytes of c^d; seed = maskedSeed ^ MGF(maskedDB), DB = maskedDB ^ MGF(seed).
  const Bytes m = raw_rsa(key_, false, out);
  ASSERT_EQ(m.size(), kBlock);
  EXPECT_EQ(m[0], 0);
  Bytes seed(m.begin() + 1, m.begin() + 21);
  Bytes db(m.begin() + 21, m.end());
  // The seed is unmasked first, with the still masked DB of 107 bytes; the DB's own mask needs the
  // clear seed, so the two loops cannot be swapped.
  const Bytes seed_mask = testing::oracle_mask(db, 20);
  for (std::size_t i = 0; i < 20; ++i) seed[i] ^= seed_mask[i];
  const Bytes db_mask = testing::oracle_mask(seed, db.size());
  for (std::size_t i = 0; i < db.size(); ++i) db[i] ^= db_mask[i];
  const auto label = label_text(Label::kRsaSecret);
  Bytes expected_db = vaulder::test_support::openssl_hash(2, Bytes(label.begin(), label.end()));
  // The 20-byte label hash is extended with zeros to 107 - 16 - 1 = 90 bytes; the byte 1 and the
  // 16 secret bytes then complete the 107.
  expected_db.resize(db.size() - secret.size() - 1, 0);
  expected_db.push_back(1);
  expected_db.insert(expected_db.end(), secret.begin(), secret.end());
  EXPECT_EQ(db, expected_db);

  std::uint32_t recovered = 0;
  ASSERT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, out.data(), length, 32, &recovered), QN_OK);
  QN_Session* s = core::find_session(session_);
  const auto r = static_cast<std::int32_t>(recovered);
  EXPECT_EQ(Bytes(s->keys.bytes(r), s->keys.bytes(r) + s->keys.length(r)), secret);
}

// A multi-block secret composed in the test (86 + 14 bytes) decrypts through the export;
// a block with a wrong label hash gives the decoding error.
TEST_F(HybridRsaTest, ComposedBlocksDecrypt) {
  std::mt19937 rng(4);
  const Bytes secret = vaulder::test_support::random_bytes(rng, 100);
  const auto label = label_text(Label::kRsaSecret);
  const Bytes label_bytes(label.begin(), label.end());
  Bytes data;
  // A block takes 127 - 2 * 20 - 1 = 86 bytes of secret, so 100 bytes are cut at 0 and 86 and give
  // 256 bytes of data.
  for (std::size_t at = 0; at < secret.size(); at += 86) {
    const Bytes piece(
        secret.begin() + static_cast<std::ptrdiff_t>(at),
        secret.begin() + static_cast<std::ptrdiff_t>(std::min(at + 86, secret.size())));
    Bytes em = testing::oracle_encode(piece, label_bytes,
                                      vaulder::test_support::random_bytes(rng, 20), 127);
    em.insert(em.begin(), 0);
    const Bytes c = raw_rsa(key_, true, em);
    data.insert(data.end(), c.begin(), c.end());
  }
  std::uint32_t slot = 0;
  ASSERT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, data.data(),
                                         static_cast<std::uint32_t>(data.size()), 7, &slot),
            QN_OK);
  QN_Session* s = core::find_session(session_);
  const auto r = static_cast<std::int32_t>(slot);
  EXPECT_EQ(Bytes(s->keys.bytes(r), s->keys.bytes(r) + s->keys.length(r)), secret);

  // Well formed apart from its label, so the label hash is what fails. The call after it passes
  // 127 bytes, not a whole block, and gets the argument error instead of the decoding error.
  Bytes em = testing::oracle_encode({1, 2}, {'x'}, Bytes(20, 3), 127);
  em.insert(em.begin(), 0);
  const Bytes wrong_label = raw_rsa(key_, true, em);
  EXPECT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, wrong_label.data(), kBlock, 7, &slot),
            QN_OAEP_DECODING_ERROR);
  EXPECT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, data.data(), kBlock - 1, 7, &slot),
            QN_BAD_ARGUMENT);
}

TEST_F(HybridRsaTest, StreamBlockSizes) {
  std::uint32_t h = 0;
  ASSERT_EQ(QN_Asymmetric_Encrypt_Init(session_, blob_.data(), 0, nullptr, 0, &h), QN_OK);
  const auto handle = static_cast<std::int32_t>(h);
  const Bytes in(87, 0x5A);
  Bytes out(2 * kBlock);
  std::uint32_t n = 0;
  // 87 bytes need a second block, so the size answer is 256. With that room granted the call is
  // still refused, because one stream update takes at most a single block's 86 bytes; room is thus
  // judged before the input length.
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in.data(), 87, out.data(), &n),
            QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 2 * kBlock);
  n = static_cast<std::uint32_t>(out.size());
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in.data(), 87, out.data(), &n),
            QN_BAD_ARGUMENT);
  n = static_cast<std::uint32_t>(out.size());
  // The two refused calls must have left the context usable.
  ASSERT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in.data(), 86, out.data(), &n), QN_OK);
  EXPECT_EQ(n, kBlock);
  // The RSA branch carries no MAC, so Finalize accepts null for both arguments.
  EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, nullptr, nullptr), QN_OK);

  ASSERT_EQ(QN_Asymmetric_Decrypt_Init(session_, &h), QN_OK);
  Bytes plain(kBlock);
  std::uint32_t m = kBlock;
  ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, static_cast<std::int32_t>(h), out.data(), kBlock,
                                         plain.data(), &m),
            QN_OK);
  EXPECT_EQ(Bytes(plain.begin(), plain.begin() + m), Bytes(in.begin(), in.begin() + 86));
  EXPECT_EQ(QN_Asymmetric_Decrypt_Finalize(session_, static_cast<std::int32_t>(h), nullptr, 0),
            QN_OK);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::hybrid
