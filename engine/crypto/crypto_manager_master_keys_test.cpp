// Passphrase keys, master keys and the passphrase history on the engine library; the derived
// symmetric keys checked against PBKDF2 composed with OpenSSL.
#include <gtest/gtest.h>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/crypto/testing/key_chain_test_util.h"
#include "engine/crypto/testing/library_manager_test.h"
#include "testing/support/engine_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using manager = vaulder_crypto_manager;
using passphrase_ref = manager::reference<manager::passphrase_key_data>;
using master_ref = manager::reference<manager::master_key_data>;
using sym_ref = manager::reference<manager::symmetric_key_data>;

// Calibration ends as soon as the minimum count is met.
using key_chain_test::FastTicks;
using key_chain_test::MasterBytes;

using test_support::Bytes;

// What QN_Generate_Key_Passphrase derives in a context of `level`: PBKDF2 with 1024 + 1
// rounds of the level's engine HMAC, the level's key length.
Bytes Derived(int32_t level, const Bytes& password, const Bytes& salt) {
  // The count passed is 1024; the helper adds the last round itself. Hash and key length both
  // follow `level`, so the expected bytes differ between levels even for the same password and
  // salt.
  return test_support::openssl_pbkdf2_plus_one(test_support::level_hash_id(level), password, salt,
                                               1024, test_support::level_key_length(level));
}

Bytes Of(const ClearBuffer& b) { return Bytes(b.GetData(), b.GetData() + b.GetSize()); }

// Each test starts with an open session in m_ and a passphrase key in key_, with salt_ and count_
// holding what a caller would have stored for it.
class CryptoManagerMasterKeysTest : public recording_quillon::library_manager_test {
 protected:
  void SetUp() override {
    // Must precede make_passphrase_key, which calibrates its count against this clock. With real
    // ticks the count would vary with the speed of the machine.
    SetMillisecondTickSourceForTesting(FastTicks);
    library_manager_test::SetUp();
    // Needs the session that the base class has opened by now.
    m_.make_passphrase_key(passphrase_, salt_, count_, key_);
  }
  void TearDown() override {
    // The tick source outlives the fixture, so it is put back before other tests run in the same
    // process.
    SetMillisecondTickSourceForTesting(nullptr);
    library_manager_test::TearDown();
  }

  const ObfuscatedString passphrase_{"first passphrase"};
  ClearBuffer salt_;
  int32_t count_ = 0;
  passphrase_ref key_;
};

TEST_F(CryptoManagerMasterKeysTest, PassphraseKeyRecordHoldsTheHashSaltAndCount) {
  // The minimum count, reached because the fast ticks end calibration at once.
  EXPECT_EQ(count_, 16384);
  const manager::passphrase_key_data* data = key_.get_data();
  EXPECT_EQ(data->salt, salt_);
  EXPECT_EQ(data->iteration_count, 16384u);
  ClearBuffer hashed;
  data->key.GetClearBuffer(hashed);
  ClearBuffer expected;
  // Repeating the hash with the stored salt and count has to reproduce the protected key byte for
  // byte.
  m_.make_fixed_hashed_passphrase(passphrase_, salt_, count_, expected);
  EXPECT_EQ(hashed, expected);
}

TEST_F(CryptoManagerMasterKeysTest, StoredSaltAndCountReopenTheMasterKeys) {
  ClearBuffer wrapped[3];
  master_ref masters[3];
  for (int32_t level = 0; level < 3; ++level) {
    m_.make_master_key(key_, level, wrapped[level], masters[level]);
    EXPECT_EQ(masters[level].get_data()->level, static_cast<uint32_t>(level));
    EXPECT_EQ(MasterBytes(masters[level]).GetSize(), 32u);
    // 4 + 1 + 16 + 64 + 1 + 11 + 4 + 32: the passphrase symmetric key is of level 2.
    ASSERT_EQ(wrapped[level].GetSize(), 133u);
    // The format byte carries the level of the sealing key, so it is 2 for all three master keys
    // and says nothing of their own level.
    EXPECT_EQ(wrapped[level][4], 2);
  }
  // Two calls with the same passphrase key must still draw different master keys.
  EXPECT_NE(MasterBytes(masters[0]), MasterBytes(masters[1]));

  passphrase_ref reopened;
  // Built only from the passphrase and the stored values, as a later run would have to do it.
  m_.set_passphrase_key(passphrase_, salt_, count_, reopened);
  for (int32_t level = 0; level < 3; ++level) {
    master_ref again;
    m_.set_master_key(reopened, level, wrapped[level], again);
    EXPECT_EQ(MasterBytes(again), MasterBytes(masters[level]));
    EXPECT_EQ(again.get_data()->level, static_cast<uint32_t>(level));
  }
  ClearBuffer rewrapped;
  m_.wrap_master_key(masters[1], reopened, rewrapped);
  EXPECT_NE(rewrapped, wrapped[1]);  // a fresh IV
  master_ref from_rewrapped;
  // Sealed under `reopened` but opened under key_: two records made from the same passphrase, salt
  // and count are interchangeable.
  m_.set_master_key(key_, 1, rewrapped, from_rewrapped);
  EXPECT_EQ(MasterBytes(from_rewrapped), MasterBytes(masters[1]));
}

TEST_F(CryptoManagerMasterKeysTest, RewrapMovesAMasterKeyToANewPassphrase) {
  ClearBuffer wrapped;
  master_ref master;
  m_.make_master_key(key_, 2, wrapped, master);
  ClearBuffer new_salt;
  int32_t new_count = 0;
  passphrase_ref new_key;
  // Brings its own salt and count, so the two passphrase keys differ in more than the passphrase.
  m_.make_passphrase_key(ObfuscatedString("second passphrase"), new_salt, new_count, new_key);
  ClearBuffer moved;
  m_.rewrap_master_key(key_, new_key, wrapped, moved);
  EXPECT_EQ(moved.GetSize(), 133u);
  master_ref reopened;
  m_.set_master_key(new_key, 2, moved, reopened);
  // Only the wrapping has changed; the master key inside is the same.
  EXPECT_EQ(MasterBytes(reopened), MasterBytes(master));
  // Under the old passphrase the moved key no longer opens: a broken invariant.
  EXPECT_EXIT(m_.set_master_key(key_, 2, moved, reopened), ::testing::ExitedWithCode(255), "");
}

TEST_F(CryptoManagerMasterKeysTest, MasterSymmetricKeyDependsOnlyOnTheMasterKey) {
  ClearBuffer wrapped;
  master_ref master;
  m_.make_master_key(key_, 1, wrapped, master);
  sym_ref first;
  m_.make_master_symmetric_key(master, first);
  // The same 32 zero bytes that the manager uses as salt for master keys.
  const Bytes zeros(32, 0);
  EXPECT_TRUE(HoldsBytes(first, Derived(1, Of(MasterBytes(master)), zeros)));

  // Another manager with its own engine sessions rebuilds the same key.
  recording_quillon::watched_manager watched_other(0);
  manager& other = *watched_other;
  // The second manager shares no records with the first. It gets only the passphrase, the salt,
  // the count and the wrapped key.
  other.initialize_session();
  passphrase_ref other_key;
  other.set_passphrase_key(passphrase_, salt_, count_, other_key);
  master_ref other_master;
  other.set_master_key(other_key, 1, wrapped, other_master);
  sym_ref second;
  other.make_master_symmetric_key(other_master, second);
  // Different engine sessions show that the second key was derived anew and is not the first one
  // seen again.
  EXPECT_NE(first.get_data()->holder.get_data()->engine_session,
            second.get_data()->holder.get_data()->engine_session);
  EXPECT_TRUE(HoldsBytes(other, second, Derived(1, Of(MasterBytes(master)), zeros)));

  // In another context the key takes that context's level.
  manager::reference<manager::asymmetric_key_data> level2;
  // The master key is of level 1, so a level 2 result below can only come from the context.
  m_.get_common_asymmetric_key(2, level2);
  sym_ref in_level2;
  m_.make_master_symmetric_key(master, level2, in_level2);
  EXPECT_TRUE(HoldsBytes(in_level2, Derived(2, Of(MasterBytes(master)), zeros)));
  sym_ref beside;
  // Here a symmetric key serves as the context: the new key joins that key's holder, which the
  // pointer comparison below confirms.
  m_.make_master_symmetric_key(master, in_level2, beside);
  EXPECT_TRUE(HoldsBytes(beside, Derived(2, Of(MasterBytes(master)), zeros)));
  EXPECT_EQ(beside.get_data()->holder.get_data(), level2.get_data());
}

TEST_F(CryptoManagerMasterKeysTest, PassphraseSymmetricKeyDefaultsToLevelTwo) {
  sym_ref key;
  m_.make_passphrase_symmetric_key(key_, key);
  EXPECT_EQ(key.get_data()->holder.get_data()->level, 2u);
  ClearBuffer hashed;
  key_.get_data()->key.GetClearBuffer(hashed);
  // The password of this derivation is the iterated hash, not the passphrase, and the salt is the
  // one the hash was made with.
  EXPECT_TRUE(HoldsBytes(key, Derived(2, Of(hashed), Of(salt_))));
  manager::reference<manager::asymmetric_key_data> level0;
  m_.get_common_asymmetric_key(0, level0);
  sym_ref low;
  // The same passphrase key in a level 0 context gives a level 0 key, so level 2 is a default and
  // not a limit.
  m_.make_passphrase_symmetric_key(key_, level0, low);
  EXPECT_TRUE(HoldsBytes(low, Derived(0, Of(hashed), Of(salt_))));
}

TEST_F(CryptoManagerMasterKeysTest, HistoryPackagesReadBackInEveryForm) {
  // The short array takes 4 + 2 * (4 + 1 + 3) = 20 bytes. The long one holds ten equal strings of
  // 34 characters, 4 + 10 * (4 + 1 + 34) = 394 bytes. Both are sealed with the same flags, yet
  // only the long one is expected with the 0x80 bit.
  std::vector<ObfuscatedString> short_history = {ObfuscatedString("one"), ObfuscatedString("two")};
  std::vector<ObfuscatedString> long_history;
  for (int i = 0; i < 10; ++i) long_history.emplace_back("an older passphrase of some length");
  const struct {
    const std::vector<ObfuscatedString>* history;
    uint8_t format;
  } kCases[] = {{&short_history, 0x42}, {&long_history, 0xC2}};

  ClearBuffer new_salt;
  int32_t new_count = 0;
  passphrase_ref new_key;
  m_.make_passphrase_key(ObfuscatedString("second passphrase"), new_salt, new_count, new_key);
  for (const auto& c : kCases) {
    ClearBuffer package;
    m_.set_passphrase_history(key_, *c.history, package);
    EXPECT_EQ(package[4], c.format);
    ClearBuffer moved;
    m_.rewrap_passphrase_history(key_, new_key, package, moved);
    // Only the level is left in the format byte, since rewrapping sets neither flag.
    EXPECT_EQ(moved[4], 0x02);
    // The original is read with the old key and the moved package with the new one, and both must
    // give the same strings.
    for (const auto& [key, sealed] :
         {std::pair<const passphrase_ref*, const ClearBuffer*>{&key_, &package},
          {&new_key, &moved}}) {
      // The entry already present must be gone after the call, so the size check also proves that
      // the vector is replaced and not appended to.
      std::vector<ObfuscatedString> read{ObfuscatedString("stale")};
      m_.get_passphrase_history(*key, *sealed, read);
      ASSERT_EQ(read.size(), c.history->size());
      for (size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(ObfuscatedString::Compare(read[i], (*c.history)[i]), 0);
      }
    }
  }
}

TEST_F(CryptoManagerMasterKeysTest, BrokenInvariantsStop) {
  ClearBuffer out;
  master_ref master;
  // Valid levels are 0 to 2, so these two calls try the nearest values on either side. EXPECT_EXIT
  // runs each statement in a child process, which leaves m_ usable for the next one.
  EXPECT_EXIT(m_.make_master_key(key_, 3, out, master), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m_.make_master_key(key_, -1, out, master), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(m_.set_passphrase_history(key_, {}, out), ::testing::ExitedWithCode(255), "");
  std::vector<ObfuscatedString> history;
  EXPECT_EXIT(m_.get_passphrase_history(key_, ClearBuffer("not a package"), history),
              ::testing::ExitedWithCode(255), "");
  // A reference that was never filled has no record and must be refused like any other unusable
  // key.
  passphrase_ref empty;
  EXPECT_EXIT(m_.make_master_key(empty, 0, out, master), ::testing::ExitedWithCode(255), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
