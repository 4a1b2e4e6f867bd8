#include "mac/hmac.h"

#include <gtest/gtest.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <random>
#include <string>

#include "testing/support/known_answers.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::mac {
namespace {
namespace VAULDER_UNITY_ID {

using namespace vaulder::test_support;

Bytes mac_of(std::uint32_t hash_id, const Bytes& key, const Bytes& message) {
  Hmac hmac;
  EXPECT_TRUE(hmac.init(hash_id, key.data(), key.size()));
  hmac.update(message.data(), message.size());
  Bytes out(hmac.mac_size());
  hmac.finish(out.data());
  hmac.wipe();
  return out;
}

TEST(HmacTest, KnownAnswers) {
  for (const auto& v : hmac_known_answers()) {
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
        EXPECT_EQ(to_hex(mac), to_hex(openssl_hmac64(id, key, data)));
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

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::mac
