// A key-chain fixture for the key-record tests: accounts (a crypto manager session, a
// passphrase key, master keys and a key set) on the engine library, with calibrated hashes
// that stop at the minimum count.
#ifndef ENGINE_OBJECTS_KEY_RECORDS_TEST_SUPPORT_H
#define ENGINE_OBJECTS_KEY_RECORDS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/millisecond_ticks.h"
#include "engine/crypto/testing/key_chain_test_util.h"
#include "engine/crypto/testing/recording_quillon.h"
#include "engine/objects/key_set.h"
#include "engine/objects/master_keys.h"
#include "engine/objects/passphrase_key.h"
#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/secure/obfuscated_string.h"
#include "platform/clock.h"

namespace vaulder {

namespace key_records_test {

using crypto_objects_test::bytes;
using crypto_objects_test::read_object;
using crypto_objects_test::write_object;

inline constexpr int32_t kLevel = 2;
inline constexpr int64_t kCreated = 1700000000;

// The record read back from its own serialized form; the second write gives the same bytes.
template <class T>
std::unique_ptr<T> round_trip(T& record) {
  const bytes written = write_object(record);
  std::unique_ptr<T> copy = read_object<T>(written);
  EXPECT_EQ(write_object(*copy), written);
  return copy;
}

inline std::vector<ObfuscatedString> strings(std::initializer_list<const char*> texts) {
  std::vector<ObfuscatedString> out;
  for (const char* text : texts) out.emplace_back(text);
  return out;
}

// One user: a manager with an open session, the passphrase key, master keys of kLevel and a
// first key set, all open. The manager is declared first so that it outlives the records'
// handles.
struct account {
  explicit account(const std::string& user_name, const char* passphrase = "passphrase")
      : name(user_name), typed(passphrase) {
    manager.initialize_session();
    passphrase_key.make_key(manager, typed);
    master_keys.generate(manager, passphrase_key, kLevel);
    platform::FakeClock clock(kCreated);
    key_set.generate(manager, master_keys, name, "Office", 0, -1, clock);
  }
  // Closes and reopens the manager's session: every handle the records hold goes stale.
  void new_session() {
    manager.close_session();
    manager.initialize_session();
  }

  recording_quillon::watch watch{&manager};
  vaulder_crypto_manager manager{0};
  std::string name;
  ObfuscatedString typed;
  vaulder_passphrase_key passphrase_key;
  vaulder_master_keys master_keys;
  vaulder_key_set key_set;
};

// Installs the recording shim over the engine library and the fast tick source for one test;
// every engine call must hold the lock of one of the accounts' managers.
class KeyRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMillisecondTickSourceForTesting(key_chain_test::FastTicks); }
  void TearDown() override {
    SetMillisecondTickSourceForTesting(nullptr);
    EXPECT_EQ(record_->lock_violations, 0) << testing::PrintToString(record_->violations);
  }

  recording_quillon::scope record_;
};

}  // namespace key_records_test

}  // namespace vaulder

#endif  // ENGINE_OBJECTS_KEY_RECORDS_TEST_SUPPORT_H
