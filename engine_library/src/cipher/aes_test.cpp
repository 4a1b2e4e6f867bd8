#include "cipher/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "testing/openssl_oracle.h"

namespace qn::cipher {
namespace {

using namespace qn::testing;

// Runs every test once on the portable code and once on AES-NI (when present).
class AesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam() && !aes_hardware_available()) GTEST_SKIP() << "no AES-NI";
    set_aes_hardware_allowed(GetParam());
  }
  void TearDown() override { set_aes_hardware_allowed(true); }
};

INSTANTIATE_TEST_SUITE_P(Paths, AesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AesNi" : "Portable"; });

struct KnownAnswer {
  const char* key;
  bool cbc;
  const char* iv;
  const char* plain;
  const char* cipher;
};

constexpr const char* kSp80038aPlain =
    "6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710";
constexpr const char* kSp80038aIv = "000102030405060708090a0b0c0d0e0f";

// FIPS 197 appendix C, SP 800-38A appendix F.1 and F.2, the AES variable-text KAT.
const KnownAnswer kKnownAnswers[] = {
    {"000102030405060708090a0b0c0d0e0f", false, "", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
    {"000102030405060708090a0b0c0d0e0f1011121314151617", false, "",
     "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
    {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", false, "",
     "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
    {"00000000000000000000000000000000", false, "", "80000000000000000000000000000000",
     "3ad78e726c1ec02b7ebfe92b23d9ec34"},
    {"2b7e151628aed2a6abf7158809cf4f3c", false, "", kSp80038aPlain,
     "3ad77bb40d7a3660a89ecaf32466ef97 f5d3d58503b9699de785895a96fdbaaf"
     "43b1cd7f598ece23881b00e3ed030688 7b0c785e27e8ad3f8223207104725dd4"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", false, "", kSp80038aPlain,
     "bd334f1d6e45f25ff712a214571fa5cc 974104846d0ad3ad7734ecb3ecee4eef"
     "ef7afd2270e2e60adce0ba2face6444e 9a4b41ba738d6c72fb16691603c18e0e"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", false, "", kSp80038aPlain,
     "f3eed1bdb5d2a03c064b5a7e3db181f8 591ccb10d410ed26dc5ba74a31362870"
     "b6ed21b99ca6f4f9f153e7b1beafed1d 23304b7a39f9f3ff067d8d8f9e24ecc7"},
    {"2b7e151628aed2a6abf7158809cf4f3c", true, kSp80038aIv, kSp80038aPlain,
     "7649abac8119b246cee98e9b12e9197d 5086cb9b507219ee95db113a917678b2"
     "73bed6b8e3c1743b7116e69e22229516 3ff1caa1681fac09120eca307586e1a7"},
    {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", true, kSp80038aIv, kSp80038aPlain,
     "4f021db243bc633d7178183a9fa071e8 b4d9ada9ad7dedf4e5e738763f69145a"
     "571b242012fb7ae07fa9baac3df102e0 08b0e27988598881d920a9e64f5615cd"},
    {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", true, kSp80038aIv,
     kSp80038aPlain,
     "f58c4c04d6e5f1ba779eabfb5f7bfbd6 9cfc4e967edb808d679f777bc6702c7d"
     "39f23369a9d9bacfa530e26304231461 b2eb05e2c39be9fcda6c19078c6a9d1b"},
};

TEST_P(AesTest, KnownAnswersBothDirections) {
  for (const auto& v : kKnownAnswers) {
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

}  // namespace
}  // namespace qn::cipher
