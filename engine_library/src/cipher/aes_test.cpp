/*
 * Checks the Aes class in both directions against published known answers and against OpenSSL, and
 * checks that unsupported key lengths are refused. Each test takes a bool that picks the portable
 * or the AES-NI path. The fixture sets the library's global switch before the test body builds its
 * schedules, because a schedule fixes its path when it is built, and turns hardware back on
 * afterwards for whatever runs next in the process.
 */
#include "cipher/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "testing/support/known_answers.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::cipher {
namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;

// Runs every test once on the portable code and once on AES-NI (when present).
class AesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Without this skip the portable code would run under the AesNi name, since allowing the
    // hardware path does not make it available.
    if (GetParam() && !aes_hardware_available()) GTEST_SKIP() << "no AES-NI";
    set_aes_hardware_allowed(GetParam());
  }
  void TearDown() override { set_aes_hardware_allowed(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, AesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AesNi" : "Portable"; });

TEST_P(AesTest, KnownAnswersBothDirections) {
  for (const auto& v : aes_known_answers()) {
    SCOPED_TRACE(v.cipher);
    const Bytes key = from_hex(v.key), plain = from_hex(v.plain), cipher = from_hex(v.cipher);
    const std::size_t blocks = plain.size() / kAesBlockSize;
    Aes enc, dec;
    ASSERT_TRUE(enc.init_encrypt(key.data(), key.size()));
    ASSERT_TRUE(dec.init_decrypt(key.data(), key.size()));
    EXPECT_EQ(enc.uses_hardware(), GetParam());
    Bytes out(plain.size()), back(plain.size());
    if (v.cbc) {
      Bytes chain = from_hex(v.iv);
      enc.encrypt_cbc(chain.data(), plain.data(), out.data(), blocks);
      // encrypt_cbc has left the last ciphertext block in chain, so decryption has to start from
      // the IV again.
      chain = from_hex(v.iv);
      dec.decrypt_cbc(chain.data(), out.data(), back.data(), blocks);
    } else {
      enc.encrypt_ecb(plain.data(), out.data(), blocks);
      dec.decrypt_ecb(out.data(), back.data(), blocks);
    }
    EXPECT_EQ(to_hex(out), to_hex(cipher));
    EXPECT_EQ(to_hex(back), to_hex(plain));
  }
}

TEST_P(AesTest, RefusesOtherKeyLengths) {
  // The buffer covers even the longest length tried, so a refusal comes from the length check and
  // not from a short or null key.
  const Bytes key(33, 1);
  for (std::size_t len : {0u, 8u, 15u, 17u, 20u, 31u, 33u}) {
    Aes enc, dec;
    EXPECT_FALSE(enc.init_encrypt(key.data(), len)) << len;
    EXPECT_FALSE(dec.init_decrypt(key.data(), len)) << len;
  }
}

const EVP_CIPHER* openssl_cipher(std::size_t key_length, bool cbc) {
  switch (key_length) {
    case 16:
      return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24:
      return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    default:
      return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
  }
}

// Random keys, IVs and messages, fed in random whole-block pieces, in place or not.
TEST_P(AesTest, MatchesOpenSslOnRandomData) {
  std::mt19937 rng(1197);
  // Key length changes every round, mode every three and placement every six, so 60 rounds cover
  // the 12 combinations five times. Round 7, for example, has a 24-byte key, ECB and in-place
  // output.
  for (int round = 0; round < 60; ++round) {
    const std::size_t key_length = 16 + 8 * (round % 3);
    const bool cbc = (round / 3) % 2 == 1;
    const bool in_place = (round / 6) % 2 == 1;
    const Bytes key = random_bytes(rng, key_length), iv = random_bytes(rng, 16);
    const Bytes plain = random_bytes(rng, 16 * (rng() % 41));
    const Bytes expected = openssl_crypt(openssl_cipher(key_length, cbc), true, key, iv, plain);

    Aes enc, dec;
    ASSERT_TRUE(enc.init_encrypt(key.data(), key.size()));
    ASSERT_TRUE(dec.init_decrypt(key.data(), key.size()));
    for (const bool encrypt : {true, false}) {
      const Bytes& input = encrypt ? plain : expected;
      Bytes buffer = input, out(input.size());
      std::uint8_t* dst = in_place ? buffer.data() : out.data();
      Bytes chain = iv;
      std::size_t done = 0;
      while (done < input.size()) {
        // Pieces of 0 to 11 blocks fall on both sides of the eight-block group of the AES-NI code
        // and include empty calls. The chain carries over between them, so the pieces must add up
        // to the one-pass OpenSSL result.
        const std::size_t piece = std::min<std::size_t>(16 * (rng() % 12), input.size() - done);
        const std::size_t blocks = piece / 16;
        const std::uint8_t* src = buffer.data() + done;
        if (encrypt && cbc) enc.encrypt_cbc(chain.data(), src, dst + done, blocks);
        if (encrypt && !cbc) enc.encrypt_ecb(src, dst + done, blocks);
        if (!encrypt && cbc) dec.decrypt_cbc(chain.data(), src, dst + done, blocks);
        if (!encrypt && !cbc) dec.decrypt_ecb(src, dst + done, blocks);
        done += piece;
      }
      EXPECT_EQ(in_place ? buffer : out, encrypt ? expected : plain)
          << "round " << round << (encrypt ? " encrypt" : " decrypt");
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::cipher
