#include "mac/hmac.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <random>
#include <string>

#include "testing/openssl_oracle.h"

namespace qn::mac {
namespace {

using namespace qn::testing;

Bytes mac_of(std::uint32_t hash_id, const Bytes& key, const Bytes& message) {
  Hmac hmac;
  EXPECT_TRUE(hmac.init(hash_id, key.data(), key.size()));
  hmac.update(message.data(), message.size());
  Bytes out(hmac.mac_size());
  hmac.finish(out.data());
  hmac.wipe();
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct KnownAnswer {
  std::uint32_t hash_id;
  Bytes key;
  Bytes message;
  const char* mac;
};

const std::string kLongKeyText = "Test Using Larger Than Block-Size Key - Hash Key First";
const Bytes kKey4 = from_hex("0102030405060708090a0b0c0d0e0f10111213141516171819");

// RFC 2202 (MD5, SHA-1) and RFC 4231 (SHA-256) test cases 1, 2, 3, 4 and 6, and case 3
// with 64-byte pad blocks for SHA-384 and SHA-512.
const KnownAnswer kKnownAnswers[] = {
    {1, Bytes(16, 0x0b), text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
    {1, text("Jefe"), text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
    {1, Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
    {1, kKey4, Bytes(50, 0xcd), "697eaf0aca3a3aea3a75164746ffaa79"},
    {1, Bytes(80, 0xaa), text(kLongKeyText), "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {2, Bytes(20, 0x0b), text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
    {2, text("Jefe"), text("what do ya want for nothing?"),
     "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {2, Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
    {2, kKey4, Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
    {2, Bytes(80, 0xaa), text(kLongKeyText), "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {4, Bytes(20, 0x0b), text("Hi There"),
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {4, text("Jefe"), text("what do ya want for nothing?"),
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {4, Bytes(20, 0xaa), Bytes(50, 0xdd),
     "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
    {4, kKey4, Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
    {4, Bytes(131, 0xaa), text(kLongKeyText),
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {8, Bytes(20, 0xaa), Bytes(50, 0xdd),
     "43aa396901abf6fa3a5e85074ea65d6191ed86206ee040239748e135d5c6c1909f1a3968cd44a0b048fe7c6865"
     "441898"},
    {3, Bytes(20, 0xaa), Bytes(50, 0xdd),
     "57d1e0b11ee08df89e3cdcd4b7d3a92c42307524db89d0c31acabd4158f519aac22e0ca5bf0537f10bd83bde43"
     "07d64de191a2cf12018f49951cf599ff8ad168"},
};

TEST(HmacTest, KnownAnswers) {
  for (const auto& v : kKnownAnswers) {
    SCOPED_TRACE(v.mac);
    EXPECT_EQ(to_hex(mac_of(v.hash_id, v.key, v.message)), v.mac);
  }
}

TEST(HmacTest, RefusesUnknownHashIds) {
  const Bytes key(16, 1);
  for (std::uint32_t id : {0u, 5u, 6u, 7u, 9u, 16u}) {
    Hmac hmac;
    EXPECT_FALSE(hmac.init(id, key.data(), key.size())) << id;
  }
}

// Random keys (64 and 65 bytes among them: the edge of hashing the key) and messages fed in
// random pieces; the MAC is composed from OpenSSL digests, and for the 64-byte-block hashes
// it is also OpenSSL's own HMAC.
TEST(HmacTest, MatchesComposedOpenSslMacs) {
  std::mt19937 rng(2104);
  const std::size_t key_lengths[] = {0, 1, 20, 63, 64, 65, 128, 129, 200};
  for (const std::uint32_t id : {1u, 2u, 3u, 4u, 8u}) {
    for (const std::size_t key_length : key_lengths) {
      const Bytes key = random_bytes(rng, key_length);
      Hmac hmac;
      ASSERT_TRUE(hmac.init(id, key.data(), key.size()));
      // Two messages in a row: finish() starts the next message under the same key.
      for (int message = 0; message < 2; ++message) {
        const Bytes data = random_bytes(rng, rng() % 300);
        std::size_t done = 0;
        while (done < data.size()) {
          const std::size_t piece = std::min<std::size_t>(rng() % 70, data.size() - done);
          hmac.update(data.data() + done, piece);
          done += piece;
        }
        Bytes mac(hmac.mac_size());
        hmac.finish(mac.data());
        SCOPED_TRACE(::testing::Message() << "id " << id << " key " << key_length);
        EXPECT_EQ(to_hex(mac), to_hex(composed_hmac64(id, key, data)));
        if (id == 1 || id == 2 || id == 4) {
          Bytes expected(EVP_MAX_MD_SIZE);
          unsigned int len = 0;
          HMAC(openssl_digest(id), key.data(), static_cast<int>(key.size()), data.data(),
               data.size(), expected.data(), &len);
          expected.resize(len);
          EXPECT_EQ(to_hex(mac), to_hex(expected));
        }
      }
    }
  }
}

}  // namespace
}  // namespace qn::mac
