// Digest cores against the published examples (RFC 1321 appendix A.5, FIPS 180-2 appendices
// A to D) and against OpenSSL on random messages fed in random pieces; every case runs with
// the CPU-specific paths (SHA extensions, BMI2) allowed and switched off.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "core/method_tables.h"
#include "hash/any_hash.h"
#include "hash/cpu_features.h"
#include "testing/support/hex.h"
#include "testing/support/known_answers.h"
#include "testing/support/openssl_oracle.h"

namespace quillon::hash {
namespace {

using vaulder::test_support::to_hex;

using vaulder::test_support::hash_known_answers;
using vaulder::test_support::HashKnownAnswer;

// Runs every test of the fixture once with the CPU-specific paths allowed, once without.
class DigestTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { allow_cpu_extensions(GetParam()); }
  void TearDown() override { allow_cpu_extensions(true); }
};

TEST_P(DigestTest, PublishedExamples) {
  for (const HashKnownAnswer& k : hash_known_answers()) {
    AnyHash h;
    ASSERT_TRUE(h.init(k.hash_id));
    for (std::size_t i = 0; i < k.repeat; ++i) h.update(k.message.data(), k.message.size());
    std::uint8_t out[kMaxDigestSize];
    h.finish(out);
    EXPECT_EQ(to_hex(out, h.digest_size()), k.digest)
        << "hash " << k.hash_id << " of \"" << k.message << "\" x" << k.repeat;
  }
}

TEST_P(DigestTest, MatchesOpenSslOnRandomPieces) {
  std::mt19937 rng(20261214);
  for (std::uint32_t id : {1u, 2u, 3u, 4u, 8u}) {
    for (int round = 0; round < 40; ++round) {
      std::vector<std::uint8_t> msg(rng() % 700);
      for (auto& b : msg) b = static_cast<std::uint8_t>(rng());
      AnyHash h;
      ASSERT_TRUE(h.init(id));
      for (std::size_t at = 0; at < msg.size();) {
        const std::size_t piece = std::min<std::size_t>(rng() % 200, msg.size() - at);
        h.update(msg.data() + at, piece);
        at += piece;
      }
      std::uint8_t ours[kMaxDigestSize];
      h.finish(ours);
      std::uint8_t theirs[EVP_MAX_MD_SIZE];
      unsigned int n = 0;
      ASSERT_EQ(EVP_Digest(msg.data(), msg.size(), theirs, &n,
                           vaulder::test_support::openssl_digest(id), nullptr),
                1);
      ASSERT_EQ(n, h.digest_size());
      EXPECT_EQ(to_hex(ours, n), to_hex(theirs, n)) << "hash " << id << " length " << msg.size();
    }
  }
}

// The raw SHA-1 compression on a chaining state other than the standard one: one block of
// "abc" padding from the standard state gives the FIPS 180-2 answer, and the fast and
// portable paths agree on arbitrary states.
TEST_P(DigestTest, Sha1CompressionOnRawBlocks) {
  std::uint8_t block[64] = {'a', 'b', 'c', 0x80};
  block[63] = 24;
  std::uint32_t state[5];
  for (int i = 0; i < 5; ++i) state[i] = kSha1InitialState[i];
  sha1_compress(state, block, 1);
  EXPECT_EQ(state[0], 0xa9993e36u);
  EXPECT_EQ(state[4], 0x9cd0d89du);

  std::mt19937 rng(7);
  std::uint8_t blocks[3 * 64];
  for (auto& b : blocks) b = static_cast<std::uint8_t>(rng());
  std::uint32_t a[5], b[5];
  for (int i = 0; i < 5; ++i) a[i] = b[i] = rng();
  sha1_compress(a, blocks, 3);
  sha1_compress_portable(b, blocks, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a[i], b[i]);
}

TEST_P(DigestTest, UnknownIdIsRefused) {
  AnyHash h;
  for (std::uint32_t id : {0u, 5u, 6u, 7u, 9u}) EXPECT_FALSE(h.init(id));
}

INSTANTIATE_TEST_SUITE_P(CpuExtensions, DigestTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Allowed" : "Portable"; });

}  // namespace
}  // namespace quillon::hash
