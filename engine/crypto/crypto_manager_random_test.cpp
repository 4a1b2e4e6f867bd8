// Random values, symmetric keys and seeding of the crypto manager, against the recording
// engine stand-in.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/random_seed.h"
#include "engine/crypto/testing/fake_quillon.h"
#include "engine/crypto/testing/three_threads.h"

namespace vaulder {

namespace {

using manager = vaulder_crypto_manager;
using asym_ref = manager::reference<manager::asymmetric_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;

class CryptoManagerRandomTest : public ::testing::Test {
 protected:
  void SetUp() override { m_.initialize_session(); }
  std::vector<std::string> RandomCalls() {
    std::vector<std::string> out;
    for (const auto& c : fake_->calls) {
      if (c.rfind("generate_random", 0) == 0) out.push_back(c.substr(c.rfind(' ') + 1));
    }
    return out;
  }
  fake_quillon::scope fake_;
  manager m_{0};
};

TEST_F(CryptoManagerRandomTest, ShortRequestsDrawOneWordLongerOnesExactly) {
  const struct {
    uint32_t length;
    const char* bits;
  } kCases[] = {{1, "32"}, {2, "32"}, {3, "32"}, {4, "32"}, {5, "40"}, {100, "800"}};
  for (const auto& c : kCases) {
    fake_->calls.clear();
    ClearBuffer out;
    m_.make_pseudorandom_bytes(c.length, false, out);
    EXPECT_EQ(out.GetSize(), c.length);
    EXPECT_EQ(RandomCalls(), std::vector<std::string>{c.bits}) << c.length;
  }
  uint8_t untouched = 0x5A;
  m_.make_pseudorandom_bytes(0, true, &untouched);
  EXPECT_EQ(untouched, 0x5A);
}

TEST_F(CryptoManagerRandomTest, AllZeroDrawsAreRepeatedWhenNonZeroIsRequired) {
  ClearBuffer iv;
  m_.make_iv(iv);  // makes the common key first
  fake_->calls.clear();
  fake_->zero_draws = 2;
  m_.make_iv(iv);
  EXPECT_EQ(iv.GetSize(), 16u);
  EXPECT_FALSE(iv.IsZero());
  EXPECT_EQ(RandomCalls().size(), 3u);
  fake_->zero_draws = 1;
  ClearBuffer zeros;
  m_.make_pseudorandom_bytes(8, false, zeros);
  EXPECT_TRUE(zeros.IsZero());
}

// The engine reports fewer bytes when a drawn value has leading zero bytes: such a draw is
// drawn again, never padded.
TEST_F(CryptoManagerRandomTest, ADrawShorterThanRequestedIsDrawnAgain) {
  ClearBuffer out;
  m_.make_pseudorandom_bytes(8, false, out);  // makes the common key first
  for (uint32_t length : {8u, 2u}) {
    fake_->calls.clear();
    fake_->short_draws = 2;
    m_.make_pseudorandom_bytes(length, false, out);
    EXPECT_EQ(RandomCalls().size(), 3u) << length;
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

TEST_F(CryptoManagerRandomTest, WrappedKeysUnwrapToTheSameKey) {
  asym_ref holder;
  m_.get_common_asymmetric_key(1, holder);
  sym_ref wrapping;
  sym_ref key;
  sym_ref other;
  m_.make_symmetric_key(holder, wrapping);
  m_.make_symmetric_key(wrapping, key);
  m_.make_symmetric_key(key, other);
  const int32_t s = holder.get_data()->engine_session;
  auto bytes = [&](const sym_ref& r) { return fake_->sessions[s].slots[r.get_data()->key_slot]; };
  EXPECT_EQ(bytes(key).bytes.size(), 24u);  // level 1: AES-192
  EXPECT_EQ(bytes(key).type, 64u);

  ClearBuffer wrapped;
  m_.encrypt_symmetric_key_with_symmetric_key(wrapping, key, wrapped);
  sym_ref unwrapped;
  m_.decrypt_symmetric_key_with_symmetric_key(wrapped, wrapping, unwrapped);
  EXPECT_EQ(bytes(unwrapped).bytes, bytes(key).bytes);

  ClearBuffer rewrapped;
  m_.reencrypt_symmetric_key_with_symmetric_key(wrapping, wrapped, other, rewrapped);
  sym_ref again;
  m_.decrypt_symmetric_key_with_symmetric_key(rewrapped, other, again);
  EXPECT_EQ(bytes(again).bytes, bytes(key).bytes);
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
  fake_->calls.clear();
  ClearBuffer wrapped;
  EXPECT_EXIT(
      {
        m_.encrypt_symmetric_key_with_symmetric_key(ka, kb, wrapped);
        std::_Exit(fake_->calls.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_TRUE(fake_->calls.empty());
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
  const auto& calls = fake_->calls;
  int logins = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("login ", 0) != 0) continue;
    ++logins;
    ASSERT_LT(i + 1, calls.size());
    EXPECT_EQ(calls[i + 1], "seed_random " + calls[i].substr(6));
  }
  EXPECT_EQ(logins, 3);  // the embedded context and two key sessions
  ASSERT_EQ(fake_->seeds.size(), 3u);
  for (size_t i = 0; i < fake_->seeds.size(); ++i) {
    const auto& seed = fake_->seeds[i].bytes;
    ASSERT_GT(seed.size(), 64u + 100u);
    for (size_t j = 0; j < 64; ++j) EXPECT_EQ(seed[j], static_cast<uint8_t>(64 * i + j + 1));
  }
}

TEST(CryptoManagerSeedTest, TwoSessionsOfOneBlobDrawDifferentValuesOnceSeeded) {
  fake_quillon::scope fake;
  // Unseeded, two sessions of one blob draw the same values.
  uint32_t s0 = 0;
  uint32_t s1 = 0;
  const uint8_t blob[] = {'S', '0', 1, 2, 3, 4, 5, 6};
  std::array<uint8_t, 16> d0{};
  std::array<uint8_t, 16> d1{};
  {
    EnsureProcessWideLock();
    process_wide_lock_scope scope;
    fake_quillon::Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &s0);
    fake_quillon::Initialize(nullptr, 0, nullptr, nullptr, 0, 0, nullptr, 0, &s1);
  }
  const uint8_t pass[] = "BrindleFawn";
  for (uint32_t s : {s0, s1}) {
    ASSERT_EQ(fake_quillon::Login(s, reinterpret_cast<const uint8_t*>("K283"), 4, pass, 11, blob,
                                  sizeof(blob)),
              0);
  }
  uint32_t n = 16;
  fake_quillon::GenerateRandom(s0, 128, d0.data(), &n);
  fake_quillon::GenerateRandom(s1, 128, d1.data(), &n);
  ASSERT_EQ(d0, d1);

  // Through two managers, the same embedded blob gives each its own key pairs.
  ClearBuffer pub[2];
  for (ClearBuffer& p : pub) {
    manager m(0);
    m.initialize_session();
    ClearBuffer blob_out;
    asym_ref key;
    m.make_asymmetric_key(ClearBuffer("passphrase"), 0, p, blob_out, key);
  }
  EXPECT_EQ(fake->seeds[0].bytes.size() > 64, true);
  EXPECT_NE(pub[0], pub[1]);
}

// Three threads share one manager on the recording stand-in.
TEST(CryptoManagerThreadTest, ThreeThreadsShareOneManager) {
  fake_quillon::scope fake;
  manager m(0);
  crypto_manager_testing::RunThreeThreads(m, 20);
}

}  // namespace

}  // namespace vaulder
