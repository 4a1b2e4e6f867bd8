// The hash exports on a session: digests through Init / Update / Finalize against OpenSSL,
// pieces, the short-buffer answer, handle capacity.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <vector>

#include "api/hash_families_test.h"
#include "core/session_testing.h"
#include "quillon.h"
#include "testing/support/hex.h"
#include "testing/support/openssl_oracle.h"

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::to_hex;

using Family = quillon::testing::HashFamily;
using quillon::testing::kHashFamilies;

// Compares the digests of the hash exports with OpenSSL's for the same bytes, family by family
// over kHashFamilies. A test goes through the fixture: SetUp opens a user session, open takes a
// handle, the family's update feeds it, and finish reads the digest while checking status and
// length. The OpenSSL side turns a message straight into hex, so the two meet as strings. Some
// tests leave handles open, and the next test starts from a session of its own.
std::string oracle_hex(const Family& f, const std::vector<std::uint8_t>& msg) {
  std::uint8_t out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EXPECT_EQ(EVP_Digest(msg.data(), msg.size(), out, &n,
                       vaulder::test_support::openssl_digest(f.hash_id), nullptr),
            1);
  return to_hex(out, n);
}

class HashExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::uint32_t s = 0;
    ASSERT_EQ(quillon::core::testing::open_user_session(&s), QN_OK);
    session_ = static_cast<std::int32_t>(s);
  }
  void TearDown() override { static_cast<void>(QN_Zeroize()); }

  std::int32_t open(const Family& f) {
    // Starts at 99, outside the 0 to 9 seen in the capacity test, so an init that reports success
    // without writing the handle shows up in later calls.
    std::uint32_t h = 99;
    EXPECT_EQ(f.init(session_, &h), QN_OK);
    return static_cast<std::int32_t>(h);
  }

  std::string finish(const Family& f, std::int32_t h) {
    std::uint8_t digest[64];
    std::uint32_t length = sizeof(digest);
    EXPECT_EQ(f.finalize(session_, h, digest, &length), QN_OK);
    EXPECT_EQ(length, f.digest_length);
    return to_hex(digest, length);
  }

  std::int32_t session_ = 0;
};

TEST_F(HashExportTest, PiecesGiveTheSameDigestAsOneUpdate) {
  std::vector<std::uint8_t> msg(1 + 63 + 64 + 65 + 129);
  for (std::size_t i = 0; i < msg.size(); ++i) msg[i] = static_cast<std::uint8_t>(i * 7 + 3);
  for (const Family& f : kHashFamilies) {
    const std::int32_t whole = open(f);
    ASSERT_EQ(f.update(session_, whole, msg.data(), static_cast<std::uint32_t>(msg.size())), QN_OK);
    const std::int32_t pieces = open(f);
    std::size_t at = 0;
    // The pieces end at 1, 64, 64, 128, 193 and 322: they fill 64 and 128 bytes exactly, then run
    // across the next boundaries. The zero-length piece passes a real pointer, because null is
    // refused even with length 0.
    for (std::uint32_t piece : {1u, 63u, 0u, 64u, 65u, 129u}) {
      ASSERT_EQ(f.update(session_, pieces, msg.data() + at, piece), QN_OK);
      at += piece;
    }
    EXPECT_EQ(finish(f, whole), oracle_hex(f, msg)) << f.name;
    EXPECT_EQ(finish(f, pieces), oracle_hex(f, msg)) << f.name;
    const std::int32_t empty = open(f);
    EXPECT_EQ(finish(f, empty), oracle_hex(f, {})) << f.name;
  }
}

TEST_F(HashExportTest, ShortBufferKeepsTheHandle) {
  for (const Family& f : kHashFamilies) {
    const std::int32_t h = open(f);
    ASSERT_EQ(f.update(session_, h, "abc", 3), QN_OK);
    std::uint8_t digest[64] = {};
    std::uint32_t length = f.digest_length - 1;
    EXPECT_EQ(f.finalize(session_, h, digest, &length), QN_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, f.digest_length);
    EXPECT_EQ(digest[0], 0);  // nothing written
    length = 0;
    // Room is judged before the pointer: with length 0 a null buffer still gets the size answer,
    // and the length stored by it lets the second call reach the null check.
    EXPECT_EQ(f.finalize(session_, h, nullptr, &length), QN_BUFFER_TOO_SMALL);
    EXPECT_EQ(f.finalize(session_, h, nullptr, &length), QN_NULL_POINTER);
    EXPECT_EQ(finish(f, h), oracle_hex(f, {'a', 'b', 'c'})) << f.name;
    // Finalize closed the handle.
    EXPECT_EQ(f.update(session_, h, "x", 1), QN_NOT_IN_USE);
  }
}

TEST_F(HashExportTest, NullDataIsRefusedWhateverTheLength) {
  for (const Family& f : kHashFamilies) {
    const std::int32_t h = open(f);
    EXPECT_EQ(f.update(session_, h, nullptr, 0), QN_NULL_POINTER);
    EXPECT_EQ(f.update(session_, h, nullptr, 5), QN_NULL_POINTER);
  }
}

TEST_F(HashExportTest, EleventhHandleOfOneTableIsRefused) {
  for (const Family& f : kHashFamilies) {
    // Numbering starts at 0 again although the previous family is still full, so each family has
    // its own ten handles.
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(open(f), i);
    std::uint32_t h = 0;
    EXPECT_EQ(f.init(session_, &h), QN_NO_RESOURCE);
    // Finalizing handle 4 leaves one gap in a full table, and the next open has to reuse that
    // number.
    static_cast<void>(finish(f, 4));
    EXPECT_EQ(open(f), 4);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
