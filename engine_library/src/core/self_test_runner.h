// The known-answer self test that session index 0 runs before QN_Initialize hands it out.
#ifndef QUILLON_CORE_SELF_TEST_RUNNER_H
#define QUILLON_CORE_SELF_TEST_RUNNER_H

#include <cstdint>

namespace qn::core {

// Runs every known-answer step in order on the open, active session `index` (its role is
// 'U' while the test runs). Returns 0, the status of the first step that failed, or the
// result (1 or -1) of the first comparison that failed.
[[nodiscard]] std::int32_t run_self_test(std::int32_t index);

// Test seam: a non-zero status makes the next self tests fail with it; 0 restores them.
void inject_self_test_failure_for_testing(std::int32_t status);

// Test seam: the named known answer is taken with one bit flipped, so its comparison fails,
// until kNone is given.
enum class KnownAnswer { kNone, kAes, kTdes, kHash, kHmac };
void corrupt_known_answer_for_testing(KnownAnswer which);

}  // namespace qn::core

#endif  // QUILLON_CORE_SELF_TEST_RUNNER_H
