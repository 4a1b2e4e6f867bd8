/*
 * Checks the ECC scheme against the same construction composed from OpenSSL primitives. The
 * fixture derives one key set from a fixed-seed 36-byte x-coordinate, and the tests run encrypting
 * and decrypting schemes with it. The first test compares keys, ciphertext and MAC with the
 * oracle, the second decrypts what was encrypted and flips bits, and the third covers the refused
 * MAC and chunk lengths.
 */
#include "hybrid/ecc_scheme.h"

#include <gtest/gtest.h>

#include <random>

#include "quillon.h"
#include "testing/support/key_wrap_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::hybrid {
namespace {
namespace VAULDER_UNITY_ID {

using quillon::math::BigInt;
using vaulder::test_support::Bytes;
using vaulder::test_support::compose_pad;
using vaulder::test_support::openssl_hmac64;

// The number sits at byte 12, so counter(2) is twelve zero bytes, then 2, 0, 0, 0. Only the low
// byte of i is kept, which is enough for the values 1 and 2 used here.
Bytes counter(std::uint32_t i) {
  return {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::uint8_t(i), 0, 0, 0};
}

Bytes sha1_of(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return vaulder::test_support::openssl_hash(2, a);
}

// K1 = SHA-1(Z | counter 1)[0..16); K2 = SHA-1(K1 | counter 1) | SHA-1(K1 | counter 2).
void oracle_keys(const Bytes& z, Bytes& aes_key, Bytes& mac_key) {
  Bytes k1 = sha1_of(z, counter(1));
  // The 20-byte digest is cut to 16 before it is hashed again; K2 would differ if the full digest
  // were used.
  k1.resize(16);
  Bytes k2 = sha1_of(k1, counter(1));
  const Bytes t2 = sha1_of(k1, counter(2));
  k2.insert(k2.end(), t2.begin(), t2.end());
  aes_key.assign(k2.begin(), k2.begin() + 16);
  // The MAC key straddles both digests: 4 bytes from the end of the first and 12 from the start of
  // the second.
  mac_key.assign(k2.begin() + 16, k2.begin() + 32);
}

class EccSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 rng(3);
    z_ = vaulder::test_support::random_bytes(rng, 36);
    z_[0] |= 1;  // minimal bytes: no leading zero
    ASSERT_TRUE(x_.set_bytes(z_));
    derive_ecc_keys(x_, keys_);
  }
  Bytes z_;
  BigInt x_;
  EccKeys keys_{};
};

TEST_F(EccSchemeTest, CiphertextAndMacMatchOpenSslComposition) {
  Bytes aes_key;
  Bytes mac_key;
  oracle_keys(z_, aes_key, mac_key);
  ASSERT_EQ(Bytes(keys_.aes, keys_.aes + 16), aes_key);
  ASSERT_EQ(Bytes(keys_.mac, keys_.mac + 16), mac_key);

  std::mt19937 rng(4);
  const Bytes label = {'L', 'A', 'B', 'E', 'L'};
  EccScheme scheme;
  scheme.init_encrypt(keys_);
  Bytes covered;
  // One scheme takes all seven chunks, so the MAC state must carry over between calls even when a
  // chunk adds 0, 5 or 7 bytes.
  for (const std::size_t length : {0u, 5u, 7u, 15u, 16u, 17u, 32u}) {
    const Bytes chunk = vaulder::test_support::random_bytes(rng, length);
    Bytes out(chunk_ciphertext_length(length));
    scheme.encrypt_chunk(chunk, out.data());
    const Bytes expected = vaulder::test_support::openssl_crypt(EVP_aes_128_ecb(), true, aes_key,
                                                                {}, compose_pad(chunk, 16));
    EXPECT_EQ(out, expected) << length;
    // Only as many ciphertext bytes as there was plaintext count: 5 of 16 for length 5, 17 of 32
    // for length 17, none for length 0.
    covered.insert(covered.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
  }
  std::uint8_t mac[kMacSize];
  scheme.finish(label, mac);
  covered.insert(covered.end(), label.begin(), label.end());
  EXPECT_EQ(Bytes(mac, mac + kMacSize), openssl_hmac64(2, mac_key, covered));
}

TEST_F(EccSchemeTest, RoundTripsAtEveryChunkBoundaryAndRefusesTampering) {
  std::mt19937 rng(9);
  const Bytes label = {'l'};
  // Lengths 112 and 127 both give 128 ciphertext bytes, the largest chunk decrypt_chunk accepts.
  for (const std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 111u, 112u, 127u}) {
    const Bytes plain = vaulder::test_support::random_bytes(rng, length);
    EccScheme enc;
    enc.init_encrypt(keys_);
    Bytes ct(chunk_ciphertext_length(length));
    enc.encrypt_chunk(plain, ct.data());
    std::uint8_t mac[kMacSize];
    enc.finish(label, mac);

    EccScheme dec;
    dec.init_decrypt(keys_);
    Bytes out(ct.size());
    std::size_t n = 0;
    ASSERT_EQ(dec.decrypt_chunk(ct, out.data(), &n), QN_OK) << length;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)), plain);
    EXPECT_EQ(dec.verify(label, std::span(mac, kMacSize)), QN_OK);

    // A flipped bit in a covered byte, or in the MAC, is refused.
    for (const std::size_t at : {std::size_t{0}, length == 0 ? 0 : length - 1}) {
      // An empty chunk has no byte under the MAC, so there is nothing to flip.
      if (length == 0) break;
      Bytes bad = ct;
      bad[at] ^= 1;
      EccScheme d2;
      d2.init_decrypt(keys_);
      // A flip scrambles its whole block. If that block holds the padding, decrypt_chunk may
      // already refuse it; otherwise the MAC has to catch it.
      if (d2.decrypt_chunk(bad, out.data(), &n) == QN_OK) {
        EXPECT_EQ(d2.verify(label, std::span(mac, kMacSize)), QN_HYBRID_MAC_MISMATCH) << at;
      }
    }
  }
}

TEST_F(EccSchemeTest, ShortEmptyOrWrongMacsFailAndOddChunksAreRefused) {
  EccScheme enc;
  enc.init_encrypt(keys_);
  const Bytes plain = {1, 2, 3};
  Bytes ct(16);
  enc.encrypt_chunk(plain, ct.data());
  std::uint8_t mac[kMacSize];
  enc.finish({}, mac);
  Bytes out(160);
  std::size_t n = 0;
  for (const std::size_t given : {0u, 1u, 19u}) {
    EccScheme dec;
    dec.init_decrypt(keys_);
    ASSERT_EQ(dec.decrypt_chunk(ct, out.data(), &n), QN_OK);
    EXPECT_EQ(dec.verify({}, std::span(mac, given)), QN_HYBRID_MAC_MISMATCH) << given;
  }
  EccScheme dec;
  dec.init_decrypt(keys_);
  // 144 is a multiple of 16 but exceeds the limit of 128.
  for (const std::size_t bad : {0u, 15u, 17u, 144u}) {
    const Bytes chunk(bad, 0);
    EXPECT_EQ(dec.decrypt_chunk(chunk, out.data(), &n), QN_BAD_ARGUMENT) << bad;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::hybrid
