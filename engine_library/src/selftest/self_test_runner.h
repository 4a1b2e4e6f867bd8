// The known-answer self test that session index 0 runs before QN_Initialize hands it out.
#ifndef QUILLON_SELFTEST_SELF_TEST_RUNNER_H
#define QUILLON_SELFTEST_SELF_TEST_RUNNER_H

#include <cstdint>

#include "core/fault_switches.h"

namespace quillon::selftest {

// Runs every known-answer step in order on the open, active session `index`, which has no
// user: a user cycle from a built-in blob with ECC and RSA key pairs, AES, TDES, the
// generator, five hashes, four HMACs and signatures with both pairs. Returns 0 with no user
// logged in and role 'Z', the status of the first step that failed, or the result (1 or -1)
// of the first comparison that failed.
[[nodiscard]] std::int32_t run_self_test(std::int32_t index);

// The known answers a test can have taken damaged (one bit flipped: for kLogin the built-in
// blob, for kKeyPair the validated public key, for the signatures the signature), so that
// their step fails.
enum class KnownAnswer {
  kNone,
  kLogin,
  kKeyPair,
  kAes,
  kTdes,
  kGenerator,
  kHash,
  kHmac,
  kEccSignature,
  kRsaSignature
};

// Test object set only (core/fault_switches.h): a non-zero status makes the next self tests
// fail with it, 0 restores them; the named known answer is taken damaged until kNone.
inline void inject_self_test_failure_for_testing(std::int32_t status) {
  core::set_fault_for_testing(core::FaultSwitch::kSelfTestStatus, status);
}
inline void corrupt_known_answer_for_testing(KnownAnswer which) {
  core::set_fault_for_testing(core::FaultSwitch::kKnownAnswer, static_cast<std::int32_t>(which));
}

}  // namespace quillon::selftest

#endif  // QUILLON_SELFTEST_SELF_TEST_RUNNER_H
