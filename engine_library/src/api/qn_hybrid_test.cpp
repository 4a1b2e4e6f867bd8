// Hybrid encryption exports, ECC branch: the expected ciphertext composed from OpenSSL's ECDH
// primitive, the hash-counter KDF, AES-ECB and HMAC-SHA1; round trips at the chunk
// boundaries between two parties; tampering and malformed inputs.
#include <gtest/gtest.h>

#include <random>

#include "agree/ec_oracle_test.h"
#include "api/export_test_support.h"
#include "hybrid/labels.h"
#include "quillon.h"
#include "testing/openssl_oracle.h"

namespace qn::hybrid {
namespace {

using agree::testing::BigInt;
using agree::testing::Bytes;
using agree::testing::EcOracle;

constexpr std::uint32_t kMethod = 125;

Bytes sha1_counter(const Bytes& z, std::uint8_t i) {
  Bytes input = z;
  input.insert(input.end(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, i, 0, 0, 0});
  return qn::testing::openssl_hash(2, input);
}

class HybridTest : public qn::testing::UserSessionTest {
 protected:
  void SetUp() override {
    qn::testing::UserSessionTest::SetUp();
    sender_ = oracle_.random_scalar(rng_);
    recipient_ = oracle_.random_scalar(rng_);
    sender_blob_ = oracle_.blob(sender_);
    recipient_blob_ = oracle_.blob(recipient_);
    be(sender_);
  }
  void be(const BigInt& user) {
    agree::testing::give_user_key(session_, kMethod, user, oracle_.length());
  }

  // The whole stream ciphertext of `chunks` from the sender to the recipient.
  Bytes encrypt(const std::vector<Bytes>& chunks) {
    be(sender_);
    std::uint32_t h = 0;
    EXPECT_EQ(QN_Asymmetric_Encrypt_Init(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                         static_cast<std::uint32_t>(sender_blob_.size()), &h),
              QN_OK);
    const auto handle = static_cast<std::int32_t>(h);
    Bytes out;
    for (const Bytes& chunk : chunks) {
      Bytes buffer(sender_blob_.size() + chunk.size() + 20);
      auto n = static_cast<std::uint32_t>(buffer.size());
      EXPECT_EQ(
          QN_Asymmetric_Encrypt_Update(session_, handle, chunk.data(),
                                       static_cast<std::uint32_t>(chunk.size()), buffer.data(), &n),
          QN_OK);
      out.insert(out.end(), buffer.begin(), buffer.begin() + n);
    }
    std::uint8_t mac[20];
    std::uint32_t mac_length = 20;
    EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, mac, &mac_length), QN_OK);
    out.insert(out.end(), mac, mac + 20);
    return out;
  }

  std::mt19937_64 rng_{8};
  EcOracle oracle_{kMethod};
  BigInt sender_;
  BigInt recipient_;
  Bytes sender_blob_;
  Bytes recipient_blob_;
};

TEST_F(HybridTest, OneShotCiphertextMatchesOpenSslComposition) {
  const Bytes key = qn::testing::from_hex("00112233445566778899aabbccddeeff0011223344556677");
  const std::int32_t slot = put(key);
  std::uint32_t length = 0;
  std::uint32_t type = 0;
  const auto header_length = static_cast<std::uint32_t>(sender_blob_.size());
  ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                         header_length, slot, nullptr, &length, &type),
            QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, key.size() + header_length + 40);
  Bytes out(length);
  ASSERT_EQ(QN_Asymmetric_Encrypt_Secret(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                         header_length, slot, out.data(), &length, &type),
            QN_OK);
  out.resize(length);

  // K1 = KDF(x(d_s * Q_r), 16), K2 = KDF(K1, 36); chunk = AES-ECB(pad(key)); MAC over the first
  // 24 ciphertext bytes and the one-shot label.
  const Bytes z = agree::testing::minimal_bytes(oracle_.shared_x(sender_, recipient_blob_));
  Bytes k1 = sha1_counter(z, 1);
  k1.resize(16);
  Bytes k2 = sha1_counter(k1, 1);
  const Bytes t2 = sha1_counter(k1, 2);
  k2.insert(k2.end(), t2.begin(), t2.end());
  const Bytes aes_key(k2.begin(), k2.begin() + 16);
  const Bytes mac_key(k2.begin() + 16, k2.begin() + 32);
  Bytes padded = key;
  padded.push_back(0x80);  // the last key byte (0x77) is odd
  padded.resize(32, 0);
  const Bytes chunk = qn::testing::openssl_crypt(EVP_aes_128_ecb(), true, aes_key, {}, padded);
  Bytes covered(chunk.begin(), chunk.begin() + 24);
  const auto label = label_text(Label::kEccSecret);
  covered.insert(covered.end(), label.begin(), label.end());
  const Bytes mac = qn::testing::composed_hmac64(2, mac_key, covered);

  Bytes expected = {static_cast<std::uint8_t>(header_length), 0, 0, 0};
  expected.insert(expected.end(), sender_blob_.begin(), sender_blob_.end());
  expected.insert(expected.end(), chunk.begin(), chunk.end());
  expected.insert(expected.end(), mac.begin(), mac.end());
  EXPECT_EQ(out, expected);
  EXPECT_EQ(out.size(), 4 + header_length + 32 + 20);

  // The recipient decrypts it into a new slot; every flipped byte is refused.
  be(recipient_);
  std::uint32_t recovered = 0;
  ASSERT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, out.data(),
                                         static_cast<std::uint32_t>(out.size()), 64, &recovered),
            QN_OK);
  QN_Session* s = core::find_session(session_);
  const auto r = static_cast<std::int32_t>(recovered);
  EXPECT_EQ(Bytes(s->keys.bytes(r), s->keys.bytes(r) + s->keys.length(r)), key);
  EXPECT_EQ(s->keys.type(r), 64u);
  for (std::size_t at = 0; at < out.size(); ++at) {
    Bytes bad = out;
    bad[at] ^= 0x10;
    EXPECT_NE(QN_Asymmetric_Decrypt_Secret(session_, -1, bad.data(),
                                           static_cast<std::uint32_t>(bad.size()), 64, &recovered),
              QN_OK)
        << at;
  }
}

TEST_F(HybridTest, StreamRoundTripsAtEveryChunkBoundary) {
  std::mt19937 rng(2);
  for (const std::size_t length : {0u, 1u, 5u, 7u, 15u, 16u, 17u, 31u, 32u, 112u, 127u}) {
    const std::vector<Bytes> chunks = {qn::testing::random_bytes(rng, length),
                                       qn::testing::random_bytes(rng, 7)};
    const Bytes ct = encrypt(chunks);
    be(recipient_);
    std::uint32_t h = 0;
    ASSERT_EQ(QN_Asymmetric_Decrypt_Init(session_, &h), QN_OK);
    const auto handle = static_cast<std::int32_t>(h);
    const std::size_t first = 4 + sender_blob_.size() + (length / 16 + 1) * 16;
    Bytes out(128);
    auto n = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, handle, ct.data(),
                                           static_cast<std::uint32_t>(first), out.data(), &n),
              QN_OK)
        << length;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), chunks[0]);
    n = 16;
    ASSERT_EQ(QN_Asymmetric_Decrypt_Update(session_, handle, ct.data() + first, 16, out.data(), &n),
              QN_OK);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + n), chunks[1]);
    EXPECT_EQ(QN_Asymmetric_Decrypt_Finalize(session_, handle, ct.data() + first + 16, 20), QN_OK);
  }
}

// The header length against the input, chunks beyond the working buffer, and MACs of length
// 0 or shorter than 20.
TEST_F(HybridTest, MalformedInputsAndShortMacsAreRefused) {
  const Bytes ct = encrypt({Bytes(20, 1)});
  be(recipient_);
  const std::size_t first = ct.size() - 20;
  auto decrypt = [&](Bytes input, const std::uint8_t* mac, std::uint32_t mac_length,
                     std::int32_t* update_status) {
    std::uint32_t h = 0;
    EXPECT_EQ(QN_Asymmetric_Decrypt_Init(session_, &h), QN_OK);
    Bytes out(4096);
    auto n = static_cast<std::uint32_t>(out.size());
    *update_status =
        QN_Asymmetric_Decrypt_Update(session_, static_cast<std::int32_t>(h), input.data(),
                                     static_cast<std::uint32_t>(input.size()), out.data(), &n);
    return QN_Asymmetric_Decrypt_Finalize(session_, static_cast<std::int32_t>(h), mac, mac_length);
  };
  std::int32_t update = 0;
  EXPECT_EQ(decrypt(Bytes(ct.begin(), ct.begin() + first), ct.data() + first, 20, &update), QN_OK);
  EXPECT_EQ(update, QN_OK);
  for (const std::uint32_t short_mac : {0u, 1u, 19u}) {
    EXPECT_EQ(decrypt(Bytes(ct.begin(), ct.begin() + first), ct.data() + first, short_mac, &update),
              QN_HYBRID_MAC_MISMATCH)
        << short_mac;
  }
  EXPECT_EQ(decrypt(Bytes(ct.begin(), ct.begin() + first), nullptr, 20, &update),
            QN_HYBRID_MAC_MISMATCH);

  struct Bad {
    std::uint32_t header_length;
    std::size_t input_length;
  };
  const auto blob_length = static_cast<std::uint32_t>(sender_blob_.size());
  const Bad cases[] = {{0xFFFFFFFFu, first},       {static_cast<std::uint32_t>(first), first},
                       {blob_length + 32, first},  {blob_length - 1, first},
                       {blob_length, first + 144}, {blob_length, 3}};
  for (const Bad& c : cases) {
    Bytes input(ct.begin(),
                ct.begin() + static_cast<std::ptrdiff_t>(std::min(first, c.input_length)));
    input.resize(c.input_length, 0);
    if (input.size() >= 4) {
      for (int i = 0; i < 4; ++i) input[i] = static_cast<std::uint8_t>(c.header_length >> (8 * i));
    }
    EXPECT_EQ(decrypt(input, ct.data() + first, 20, &update), QN_HYBRID_MAC_MISMATCH);
    EXPECT_EQ(update, QN_BAD_ARGUMENT) << c.header_length << " " << c.input_length;
  }
  std::uint32_t slot = 0;
  EXPECT_EQ(QN_Asymmetric_Decrypt_Secret(session_, -1, ct.data(), 19, 32, &slot), QN_BAD_ARGUMENT);
}

TEST_F(HybridTest, ChecksAndSizeQueries) {
  std::uint32_t h = 0;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, 0, nullptr, 0, nullptr, nullptr), QN_NOT_IN_USE);
  ASSERT_EQ(QN_Asymmetric_Encrypt_Init(session_, recipient_blob_.data(), 0, sender_blob_.data(),
                                       static_cast<std::uint32_t>(sender_blob_.size()), &h),
            QN_OK);
  const auto handle = static_cast<std::int32_t>(h);
  const std::uint8_t in[5] = {1, 2, 3, 4, 5};
  std::uint32_t n = 0;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in, 5, nullptr, nullptr),
            QN_NULL_POINTER);
  EXPECT_EQ(QN_Asymmetric_Encrypt_Update(session_, handle, in, 5, nullptr, &n),
            QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, sender_blob_.size() + 5 + 20);
  n = 19;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, nullptr, &n), QN_BUFFER_TOO_SMALL);
  EXPECT_EQ(n, 20u);
  ASSERT_TRUE(core::testing::set_role(session_, 'S'));
  EXPECT_EQ(QN_Asymmetric_Encrypt_Finalize(session_, handle, nullptr, &n), QN_WRONG_ROLE);
  ASSERT_TRUE(core::testing::set_role(session_, 'U'));
  Bytes off_curve = recipient_blob_;
  off_curve.back() ^= 1;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Init(session_, off_curve.data(), 0, nullptr, 0, &h),
            QN_POINT_NOT_ON_CURVE);
  off_curve[0] = 135;
  EXPECT_EQ(QN_Asymmetric_Encrypt_Init(session_, off_curve.data(), 0, nullptr, 0, &h),
            QN_BAD_ARGUMENT);
}

}  // namespace
}  // namespace qn::hybrid
