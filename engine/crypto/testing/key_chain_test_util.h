// Helpers shared by the key-chain tests of the crypto manager.
#ifndef ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H
#define ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H

#include <openssl/sha.h>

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

// The passphrase hash computed with OpenSSL: H_count with H_0 = SHA-512(passphrase || salt)
// and H_i = SHA-512(H_{i-1}).
inline std::vector<uint8_t> ReferenceHash(const std::string& passphrase,
                                          const std::vector<uint8_t>& salt, int32_t count) {
  std::vector<uint8_t> input(passphrase.begin(), passphrase.end());
  input.insert(input.end(), salt.begin(), salt.end());
  std::vector<uint8_t> h(SHA512_DIGEST_LENGTH);
  SHA512(input.data(), input.size(), h.data());
  for (int32_t i = 0; i < count; ++i) SHA512(h.data(), h.size(), h.data());
  return h;
}

}  // namespace key_chain_test

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_TESTING_KEY_CHAIN_TEST_UTIL_H
