// The key derivation on an injected tick, its keys against OpenSSL's SHA-1 iterated here.
#include "archive_format/passphrase_keys.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <memory>
#include <vector>

#include "archive_format/testing/reference_archive.h"

namespace vaulder::archive {
namespace {
namespace VAULDER_UNITY_ID {

using archive_testing::bytes;

struct tick_case {
  const char* name;
  // The tick's value at its n-th reading (from 0); the derivation reads it once before the
  // first round and after every round from the 10,000th on.
  std::function<uint64_t(uint64_t)> tick;
  uint32_t rounds;
};

TEST(PassphraseKeysTest, RoundsFollowTheTickAndKeysMatchOpenSsl) {
  const tick_case cases[] = {
      // The second passes at once: the minimum still holds.
      {"a second per reading", [](uint64_t n) { return 5000 + 1000 * n; }, kMinimumRounds},
      // 999 ms after the minimum, then the second: one round more per reading.
      {"the second after 2,500 more rounds",
       [](uint64_t n) { return n < 2      ? uint64_t{0}
                               : n < 2501 ? uint64_t{999}
                                          : uint64_t{1000}; },
       kMinimumRounds + 2500},
      // A processor that makes more than a million rounds within the second: the cap.
      {"a clock that never moves", [](uint64_t) { return uint64_t{77}; }, kMaximumRounds},
  };
  const std::string phrase = "correct horse battery staple";
  for (const tick_case& c : cases) {
    SCOPED_TRACE(c.name);
    auto readings = std::make_shared<uint64_t>(0);
    tick_callback tick = [readings, f = c.tick] { return f((*readings)++); };
    passphrase_key key{};
    ASSERT_TRUE(derive_passphrase_key_for_writing(plain_phrase(phrase),
                                                  archive_testing::fill_random, tick, &key));
    EXPECT_EQ(key.rounds, c.rounds);
    const bytes salt(key.salt, key.salt + kSaltSize);
    EXPECT_EQ(bytes(key.key, key.key + kArchiveKeySize),
              archive_testing::openssl_passphrase_key(phrase, salt, key.rounds));

    uint8_t read_key[kArchiveKeySize];
    derive_passphrase_key_for_reading(plain_phrase(phrase), key.salt, key.rounds, read_key);
    EXPECT_EQ(bytes(read_key, read_key + kArchiveKeySize), bytes(key.key, key.key + 16));
  }
}

TEST(PassphraseKeysTest, EmptyPhraseIsSha1OfTheSaltWithoutRounds) {
  bool ticked = false;
  passphrase_key key{};
  ASSERT_TRUE(derive_passphrase_key_for_writing(
      plain_phrase(""), archive_testing::fill_random,
      [&ticked] {
        ticked = true;
        return uint64_t{0};
      },
      &key));
  EXPECT_EQ(key.rounds, 0u);
  EXPECT_FALSE(ticked);
  const bytes salt(key.salt, key.salt + kSaltSize);
  bytes expected = archive_testing::openssl_sha1(salt);
  expected.resize(kArchiveKeySize);
  EXPECT_EQ(bytes(key.key, key.key + kArchiveKeySize), expected);
}

TEST(PassphraseKeysTest, FailedRandomBytesFailTheDerivationAndLeaveNoKey) {
  passphrase_key key;
  std::memset(&key, 0xa5, sizeof key);
  EXPECT_FALSE(derive_passphrase_key_for_writing(
      plain_phrase("x"), [](uint8_t*, std::size_t) { return false; }, {}, &key));
  const passphrase_key zero{};
  EXPECT_EQ(0, std::memcmp(&key, &zero, sizeof key));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::archive
