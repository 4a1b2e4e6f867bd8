// The user steps of the known-answer self test: a complete user cycle from a built-in user
// blob, and signatures with the ECC and RSA pairs that the cycle made.
#ifndef QUILLON_SELFTEST_SELF_TEST_USER_CYCLE_H
#define QUILLON_SELFTEST_SELF_TEST_USER_CYCLE_H

#include <cstddef>
#include <cstdint>

#include "selftest/self_test_runner.h"

namespace quillon::selftest {

// What the cycle hands to the signature steps: the second user's blobs for the ECC and the
// RSA pair (both wrapped under the second user's passphrase) and the two public key blobs.
struct SelfTestUsers {
  static constexpr std::size_t kBlobRoom = 1024;
  std::uint8_t ecc_blob[kBlobRoom];
  std::uint32_t ecc_blob_length;
  std::uint8_t rsa_blob[kBlobRoom];
  std::uint32_t rsa_blob_length;
  std::uint8_t ecc_public[1 + 2 * 21];
  std::uint8_t rsa_public[1 + 6 + 128];
};

// True while the test seam corrupts `which` (self_test_runner.h).
[[nodiscard]] bool known_answer_corrupted(KnownAnswer which);

// Steps 1 to 6: logs in the built-in first user (role 'D', K-163), makes an ECC pair and a
// 1024-bit RSA pair with key material for the second user (role 'U'), logs out and logs the
// second user in with the ECC blob. The session is active and has no user on entry.
[[nodiscard]] std::int32_t run_user_cycle(std::int32_t session, SelfTestUsers& users);

// Steps 12 and 13: signs the test value with the logged-in second user's ECC key and
// verifies it with the ECC public key blob, logs out, logs in with the RSA blob and does the
// same with the RSA key; ends without a user.
[[nodiscard]] std::int32_t check_signatures(std::int32_t session, const SelfTestUsers& users);

}  // namespace quillon::selftest

#endif  // QUILLON_SELFTEST_SELF_TEST_USER_CYCLE_H
