/*
 * Checks the Triple DES core against fixed ECB vectors, then against OpenSSL on random keys and
 * messages in ECB and CBC. A Tdes object works only in the direction given to init(), so each
 * direction gets its own schedule. The random test cuts a message into pieces and carries the
 * chaining value from call to call, so it also shows that the cuts don't change the result.
 */
#include "cipher/tdes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <random>

#include "testing/support/known_answers.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::cipher {
namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;

TEST(TdesTest, KnownAnswersEcb) {
  for (const auto& v : tdes_known_answers()) {
    SCOPED_TRACE(v.cipher);
    const Bytes key = from_hex(v.key), plain = from_hex(v.plain), cipher = from_hex(v.cipher);
    Tdes enc, dec;
    enc.init(key.data(), Tdes::Direction::kEncrypt);
    dec.init(key.data(), Tdes::Direction::kDecrypt);
    Bytes out(plain.size()), back(plain.size());
    enc.crypt_ecb(plain.data(), out.data(), plain.size() / 8);
    // Decrypts the computed ciphertext rather than the listed one, which makes the second check a
    // round trip.
    dec.crypt_ecb(out.data(), back.data(), out.size() / 8);
    EXPECT_EQ(to_hex(out), to_hex(cipher));
    EXPECT_EQ(to_hex(back), to_hex(plain));
  }
}

const EVP_CIPHER* openssl_cipher(bool cbc) { return cbc ? EVP_des_ede3_cbc() : EVP_des_ede3_ecb(); }

// Random keys (parity not adjusted), IVs and messages in random whole-block pieces, in place
// or into a separate buffer.
TEST(TdesTest, MatchesOpenSslOnRandomData) {
  std::mt19937 rng(4663);
  for (int round = 0; round < 40; ++round) {
    // The two low bits of round choose the case: 0 is ECB into a separate buffer, 1 CBC into a
    // separate buffer, 2 ECB in place, 3 CBC in place.
    const bool cbc = round % 2 == 1;
    const bool in_place = (round / 2) % 2 == 1;
    const Bytes key = random_bytes(rng, kTdesKeySize), iv = random_bytes(rng, 8);
    // 0 to 32 blocks; an empty message skips the loop below.
    const Bytes plain = random_bytes(rng, 8 * (rng() % 33));
    const Bytes expected = openssl_crypt(openssl_cipher(cbc), true, key, iv, plain);
    ASSERT_EQ(openssl_crypt(openssl_cipher(cbc), false, key, iv, expected), plain);

    for (const bool encrypt : {true, false}) {
      Tdes tdes;
      tdes.init(key.data(), encrypt ? Tdes::Direction::kEncrypt : Tdes::Direction::kDecrypt);
      const Bytes& input = encrypt ? plain : expected;
      Bytes buffer = input, out(input.size());
      std::uint8_t* dst = in_place ? buffer.data() : out.data();
      Bytes chain = iv;
      std::size_t done = 0;
      while (done < input.size()) {
        // One to five blocks, cut to what is left; both terms are multiples of 8, so pieces stay
        // whole blocks.
        const std::size_t piece = std::min<std::size_t>(8 * (1 + rng() % 5), input.size() - done);
        const std::uint8_t* src = buffer.data() + done;
        if (!cbc) {
          tdes.crypt_ecb(src, dst + done, piece / 8);
        } else if (encrypt) {
          tdes.encrypt_cbc(chain.data(), src, dst + done, piece / 8);
        } else {
          tdes.decrypt_cbc(chain.data(), src, dst + done, piece / 8);
        }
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
