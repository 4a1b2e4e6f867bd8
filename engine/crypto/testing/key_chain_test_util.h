// Helpers shared by the key-chain tests of the crypto manager.
#ifndef ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H
#define ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"
#include "engine/crypto/minimum_hashing_time.h"

namespace vaulder {

namespace key_chain_test {

// A tick source under which every calibrated hash stops at the minimum count.
inline uint64_t FastTicks() {
  static uint64_t now = 0;
  return now += 1000;
}

// Sets the process-wide minimum hashing time for its life and then puts the previous one
// back. Test programs start with it lowered (testing/support/engine_test_start.cpp); a test
// of the calibration itself holds the deliverable's time with a default-made scope.
class minimum_hashing_time_scope {
 public:
  explicit minimum_hashing_time_scope(
      uint32_t milliseconds = vaulder_crypto_manager::kMinimumHashingTime)
      : previous_(vaulder::GetMinimumHashingTime()) {
    vaulder::SetMinimumHashingTimeForTesting(milliseconds);
  }
  ~minimum_hashing_time_scope() { vaulder::SetMinimumHashingTimeForTesting(previous_); }
  minimum_hashing_time_scope(const minimum_hashing_time_scope&) = delete;
  minimum_hashing_time_scope& operator=(const minimum_hashing_time_scope&) = delete;

 private:
  uint32_t previous_;
};

// The clear bytes of a master key record.
inline ClearBuffer MasterBytes(
    const vaulder_crypto_manager::reference<vaulder_crypto_manager::master_key_data>& key) {
  ClearBuffer out;
  key.get_data()->key.GetClearBuffer(out);
  return out;
}

}  // namespace key_chain_test

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H
