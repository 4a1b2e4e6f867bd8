// A test fixture: one crypto manager with an open session on the engine library, behind the
// recording shim, which checks that every engine call is made under the manager's lock.
#ifndef ENGINE_CRYPTO_TESTING_LIBRARY_MANAGER_TEST_H
#define ENGINE_CRYPTO_TESTING_LIBRARY_MANAGER_TEST_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/quillon_calls.h"
#include "engine/crypto/testing/recording_quillon.h"
#include "quillon.h"
#include "testing/support/engine_oracle.h"
#include "testing/support/openssl_oracle.h"

namespace vaulder {

namespace recording_quillon {

class library_manager_test : public ::testing::Test {
 protected:
  using manager = vaulder_crypto_manager;
  using asym_ref = manager::reference<manager::asymmetric_key_data>;
  using sym_ref = manager::reference<manager::symmetric_key_data>;
  using master_ref = manager::reference<manager::master_key_data>;
  using Bytes = std::vector<uint8_t>;

  void SetUp() override { m_.initialize_session(); }
  void TearDown() override {
    EXPECT_EQ(record_->lock_violations, 0) << testing::PrintToString(record_->violations);
  }

  // A new random symmetric key held by the common key of `level`.
  sym_ref Key(int32_t level) {
    asym_ref holder;
    m_.get_common_asymmetric_key(level, holder);
    sym_ref key;
    m_.make_symmetric_key(holder, key);
    return key;
  }

  // A key of the level held by its common key, with bytes known to the test: the engine
  // derives it from a passphrase with PBKDF2 (HMAC-SHA256, 1024 + 1 rounds), and OpenSSL
  // derives the same bytes.
  sym_ref KnownKey(int32_t level, Bytes& key_bytes) {
    asym_ref common;
    m_.get_common_asymmetric_key(level, common);
    static const char kPassphrase[] = "known key passphrase";
    static const uint8_t kSalt[] = "known key salt";
    const int32_t type = level == 0   ? QN_KEY_TYPE_AES128
                         : level == 1 ? QN_KEY_TYPE_AES192
                                      : QN_KEY_TYPE_AES256;
    key_bytes.assign(test_support::level_key_length(level), 0);
    PKCS5_PBKDF2_HMAC(kPassphrase, sizeof(kPassphrase) - 1, kSalt, sizeof(kSalt) - 1, 1025,
                      EVP_sha256(), static_cast<int>(key_bytes.size()), key_bytes.data());
    uint32_t slot = 0;
    {
      unchecked outside_the_managers_operations;
      EXPECT_EQ(QuillonCalls().generate_key_passphrase(
                    common.get_data()->engine_session, kPassphrase, sizeof(kPassphrase) - 1, kSalt,
                    sizeof(kSalt) - 1, type, QN_HASH_SHA256, &slot),
                0);
    }
    sym_ref key;
    m_.hand_out(m_.new_symmetric_key_data(common, static_cast<int32_t>(slot)), key);
    return key;
  }

  // True when `key` holds exactly `key_bytes`: the engine's HMAC of its level under the key
  // equals the oracle's under those bytes (one key slot serves both AES and the HMAC).
  bool HoldsBytes(const sym_ref& key, const Bytes& key_bytes) {
    return HoldsBytes(m_, key, key_bytes);
  }
  // The same for a key of another manager `m`.
  static bool HoldsBytes(manager& m, const sym_ref& key, const Bytes& key_bytes) {
    const Bytes probe = {'k', 'e', 'y', ' ', 'p', 'r', 'o', 'b', 'e'};
    manager::reference<manager::hmac_context_data> mac;
    m.initialize_hmac(key, mac);
    m.hmac_chunk(mac, probe.data(), static_cast<uint32_t>(probe.size()));
    ClearBuffer result;
    m.finalize_hmac(mac, result);
    const int32_t level = static_cast<int32_t>(key.get_data()->holder.get_data()->level);
    return Bytes(result.GetData(), result.GetData() + result.GetSize()) ==
           test_support::openssl_hmac64(test_support::level_hash_id(level), key_bytes, probe);
  }

  // The number of recorded engine calls whose entry name starts with `prefix`.
  int Calls(const std::string& prefix) { return CountCalls(*record_, prefix); }

  scope record_;
  watch watch_{&m_};
  manager m_{0};
};

}  // namespace recording_quillon

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_LIBRARY_MANAGER_TEST_H
