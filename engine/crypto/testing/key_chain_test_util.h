// Helpers shared by the key-chain tests of the crypto manager.
#ifndef ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H
#define ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/crypto/crypto_manager.h"

namespace vaulder {

namespace key_chain_test {

// A tick source under which every calibrated hash stops at the minimum count.
inline uint64_t FastTicks() {
  static uint64_t now = 0;
  return now += 1000;
}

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
