/*
 * Checks the event callback with a target that records messages and a fake clock that counts
 * sleeps.
 */
#include "engine/base/post_notification.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
namespace VAULDER_UNITY_ID {

struct Posted {
  uint32_t message;
  uintptr_t wparam;
  intptr_t lparam;
};

class RecordingTarget final : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    posted.push_back({message, wparam, lparam});
    // Accepts at the first try, so the posting code has no full queue to wait for.
    return true;
  }
  std::vector<Posted> posted;
};

TEST(PostNotificationCallbackTest, PostsTheEventMessageWithParameterAndResultId) {
  const struct {
    int32_t code, parameter, result_id;
    // The base 3025 plus the code, so 17 gives 3042.
    uint32_t message;
  } cases[] = {{17, 5, 9, 3042}, {0, 0, 0, 3025}, {51, -1, 123456, 3076}};
  for (const auto& c : cases) {
    RecordingTarget target;
    platform::FakeClock clock;
    vaulder::PostNotificationCallback(c.code, &target, c.parameter, c.result_id, clock);
    ASSERT_EQ(target.posted.size(), 1u);
    EXPECT_EQ(target.posted[0].message, c.message);
    // Cast back to signed, since -1 must arrive sign-extended; zero extension on a 64-bit system
    // would give 4294967295 here.
    EXPECT_EQ(static_cast<intptr_t>(target.posted[0].wparam), c.parameter);
    EXPECT_EQ(target.posted[0].lparam, c.result_id);
    EXPECT_EQ(clock.sleep_count(), 0);
  }
}

TEST(PostNotificationCallbackTest, WithoutATargetNothingIsPostedAndNothingWaits) {
  platform::FakeClock clock;
  vaulder::PostNotificationCallback(17, nullptr, 5, 9, clock);
  EXPECT_EQ(clock.sleep_count(), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
