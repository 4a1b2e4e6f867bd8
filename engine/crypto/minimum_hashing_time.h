// The least time a calibrated passphrase hash runs.
//
// vaulder_crypto_manager::kMinimumHashingTime (500 ms) unless a test program has lowered it
// for the whole process: the tests make accounts, change passphrases and log in hundreds of
// times, and each calibration would otherwise cost half a second and set the round count
// every later login replays. Only test code calls the setter (testing/support's start-up and
// key_chain_test::minimum_hashing_time_scope); the minimum round count has no such setter.
#ifndef ENGINE_CRYPTO_MINIMUM_HASHING_TIME_H
#define ENGINE_CRYPTO_MINIMUM_HASHING_TIME_H

#include <cstdint>

namespace vaulder {

// Milliseconds. Any thread may call it.
uint32_t GetMinimumHashingTime();

void SetMinimumHashingTimeForTesting(uint32_t milliseconds);

}  // namespace vaulder

#endif  // ENGINE_CRYPTO_MINIMUM_HASHING_TIME_H
