// Random values, symmetric keys and seeding of the crypto manager on the engine library,
// with draws made short or zero by the recording shim.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/random_seed.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using vaulder::test_support::log_capture;
using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;

class CryptoManagerRandomTest : public recording_quillon::library_manager_test {
 protected:
  // The bits asked for by each draw, in order.
  std::vector<std::string> RandomCalls() {
    std::vector<std::string> out;
    for (const auto& c : record_->calls) {
      if (c.rfind("generate_random", 0) == 0) out.push_back(c.substr(c.rfind(' ') + 1));
    }
    return out;
  }
};

TEST_F(CryptoManagerRandomTest, ShortRequestsDrawOneWordLongerOnesExactly) {
  const struct {
    uint32_t length;
    const char* bits;
  } kCases[] = {{1, "32"}, {2, "32"}, {3, "32"}, {4, "32"}, {5, "40"}, {100, "800"}};
  for (const auto& c : kCases) {
    record_->calls.clear();
    ClearBuffer out;
    m_.make_pseudorandom_bytes(c.length, false, out);
    EXPECT_EQ(out.GetSize(), c.length);
    // A draw the engine reports shorter (its value had a zero top byte, one in 256) is drawn
    // again with the same width, so more than one call is possible.
    const std::vector<std::string> calls = RandomCalls();
    ASSERT_FALSE(calls.empty()) << c.length;
    for (const std::string& bits : calls) EXPECT_EQ(bits, c.bits) << c.length;
  }
  uint8_t untouched = 0x5A;
  m_.make_pseudorandom_bytes(0, true, &untouched);
  EXPECT_EQ(untouched, 0x5A);
}

TEST_F(CryptoManagerRandomTest, AllZeroDrawsAreRepeatedWhenNonZeroIsRequired) {
  ClearBuffer iv;
  m_.make_iv(iv);  // makes the common key first
  record_->calls.clear();
  record_->zero_draws = 2;
  m_.make_iv(iv);
  EXPECT_EQ(iv.GetSize(), 16u);
  EXPECT_FALSE(iv.IsZero());
  // Two zero draws, then the real one; that one is drawn again when its value has a zero top
  // byte (1 in 256), so three calls or more.
  EXPECT_GE(RandomCalls().size(), 3u);
  record_->zero_draws = 1;
  ClearBuffer zeros;
  m_.make_pseudorandom_bytes(8, false, zeros);
  EXPECT_TRUE(zeros.IsZero());
}

// The engine reports fewer bytes when a drawn value has leading zero bytes: such a draw is
// drawn again, never padded. A real draw may itself start with a zero byte (1 in 256), so
// the two injected short draws are followed by at least one more.
TEST_F(CryptoManagerRandomTest, ADrawShorterThanRequestedIsDrawnAgain) {
  ClearBuffer out;
  m_.make_pseudorandom_bytes(8, false, out);  // makes the common key first
  for (uint32_t length : {8u, 2u}) {
    record_->calls.clear();
    record_->short_draws = 2;
    m_.make_pseudorandom_bytes(length, false, out);
    EXPECT_GE(RandomCalls().size(), 3u) << length;
    EXPECT_EQ(out.GetSize(), length);
  }
}

TEST_F(CryptoManagerRandomTest, PermutationsHoldEveryIndexOnce) {
  std::vector<int> p{7};
  m_.make_pseudorandom_permutation(0, p);
  EXPECT_TRUE(p.empty());
  m_.make_pseudorandom_permutation(1, p);
  EXPECT_EQ(p, std::vector<int>{0});
  bool moved = false;
  for (int round = 0; round < 8; ++round) {
    m_.make_pseudorandom_permutation(5, p);
    std::vector<int> sorted = p;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4}));
    moved |= p != sorted;
  }
  EXPECT_TRUE(moved);
  EXPECT_EXIT(m_.make_pseudorandom_permutation(-1, p), ::testing::ExitedWithCode(255), "");
}

// A key wrapped under another and unwrapped again is the same key: what one seals, the other
// opens.
TEST_F(CryptoManagerRandomTest, WrappedKeysUnwrapToTheSameKey) {
  asym_ref holder;
  m_.get_common_asymmetric_key(1, holder);
  sym_ref wrapping;
  sym_ref key;
  sym_ref other;
  m_.make_symmetric_key(holder, wrapping);
  m_.make_symmetric_key(wrapping, key);
  m_.make_symmetric_key(key, other);
  const auto same_key = [&](const sym_ref& a, const sym_ref& b) {
    ClearBuffer package;
    m_.encrypt_buffer_with_symmetric_key(a, ClearBuffer("sealed by one, opened by the other"),
                                         package);
    ClearBuffer opened;
    log_capture quiet;
    return m_.unwrap_package(b, 0, package.GetData(), package.GetSize(), opened);
  };

  ClearBuffer wrapped;
  m_.encrypt_symmetric_key_with_symmetric_key(wrapping, key, wrapped);
  // Level 1: the 24-byte AES-192 key, padded to 32 bytes, wrapped with 8 more (RFC 3394).
  EXPECT_EQ(wrapped.GetSize(), 40u);
  sym_ref unwrapped;
  m_.decrypt_symmetric_key_with_symmetric_key(wrapped, wrapping, unwrapped);
  EXPECT_TRUE(same_key(key, unwrapped));
  EXPECT_FALSE(same_key(other, unwrapped));

  ClearBuffer rewrapped;
  m_.reencrypt_symmetric_key_with_symmetric_key(wrapping, wrapped, other, rewrapped);
  sym_ref again;
  m_.decrypt_symmetric_key_with_symmetric_key(rewrapped, other, again);
  EXPECT_TRUE(same_key(again, key));
  // The temporary key of the rewrap was deleted at once.
  EXPECT_EQ(m_.table_sizes()[3], 5);
}

TEST_F(CryptoManagerRandomTest, KeysOfTwoEngineSessionsAreNotWrappedTogether) {
  asym_ref a;
  asym_ref b;
  m_.get_common_asymmetric_key(0, a);
  m_.get_common_asymmetric_key(2, b);
  sym_ref ka;
  sym_ref kb;
  m_.make_symmetric_key(a, ka);
  m_.make_symmetric_key(b, kb);
  record_->calls.clear();
  ClearBuffer wrapped;
  EXPECT_EXIT(
      {
        m_.encrypt_symmetric_key_with_symmetric_key(ka, kb, wrapped);
        std::_Exit(record_->calls.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(record_->calls.empty());
}

// Seeding: every engine session the manager logs in is seeded right after its login, with
// fresh material that starts with the system random bytes.
class RecordingRandom : public platform::RandomSource {
 public:
  bool Fill(uint8_t* buffer, size_t length) override {
    for (size_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(next_++);
    return true;
  }

 private:
  uint32_t next_ = 1;
};

TEST_F(CryptoManagerRandomTest, EveryLoginIsFollowedBySeeding) {
  RecordingRandom random;
  SetSeedRandomSourceForTesting(&random);
  ClearBuffer passphrase("passphrase");
  ClearBuffer pub;
  ClearBuffer blob;
  asym_ref key;
  m_.make_asymmetric_key(passphrase, 0, pub, blob, key);
  m_.make_asymmetric_key(passphrase, 0, pub, blob, key);
  SetSeedRandomSourceForTesting(nullptr);
  const auto& calls = record_->calls;
  int logins = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("login ", 0) != 0) continue;
    ++logins;
    ASSERT_LT(i + 1, calls.size());
    EXPECT_EQ(calls[i + 1], "seed_random " + calls[i].substr(6));
  }
  EXPECT_EQ(logins, 3);  // the embedded context and two key sessions
  ASSERT_EQ(record_->seeds.size(), 3u);
  for (size_t i = 0; i < record_->seeds.size(); ++i) {
    const auto& seed = record_->seeds[i].bytes;
    ASSERT_GT(seed.size(), 64u + 100u);
    for (size_t j = 0; j < 64; ++j) EXPECT_EQ(seed[j], static_cast<uint8_t>(64 * i + j + 1));
  }
}

// Two managers log the same embedded blob in and seed it differently: their key pairs differ.
// (Two sessions of one blob, unseeded, draw alike: crypto_manager_engine_test.cpp.)
TEST(CryptoManagerSeedTest, TwoManagersOnOneEmbeddedBlobMakeDifferentKeyPairs) {
  ClearBuffer pub[2];
  for (ClearBuffer& p : pub) {
    manager m(0);
    m.initialize_session();
    ClearBuffer blob_out;
    asym_ref key;
    m.make_asymmetric_key(ClearBuffer("passphrase"), 0, p, blob_out, key);
  }
  EXPECT_NE(pub[0], pub[1]);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
