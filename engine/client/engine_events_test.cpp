/*
 * Feeds fixed event sequences to the held queue and the throttle and compares the exact results.
 * Time is passed in as plain numbers, so no test sleeps or depends on a clock.
 */
#include "engine/client/engine_events.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/base/log.h"
#include "testing/support/log_capture.h"

namespace vaulder {
namespace {

TEST(HeldEventQueueTest, FigureEventsReplaceTheirHeldOneOthersQueueInOrder) {
  held_event_queue queue;
  // Nine events go in and three replace an earlier one, leaving six. Progress 900 takes the first
  // place from 100, while the two request successes both stay although code and parameter match.
  const std::vector<engine_event> raised = {
      {kEventProgress, 100, 0},      {kEventRequestSucceeded, 7, 3}, {kEventUploadProgress, 1, 10},
      {kEventUploadProgress, 2, 11}, {kEventProgress, 900, 0},       {kEventUploadProgress, 1, 12},
      {kEventBytesSent, 5, 2048},    {kEventRequestSucceeded, 7, 4}, {kEventBytesSent, 9, 4096},
  };
  std::vector<engine_event> replaced;
  for (const engine_event& e : raised) {
    if (auto old = queue.hold(e)) replaced.push_back(*old);
  }
  // Each figure keeps the place of its first arrival with its latest value; upload progress
  // per request id.
  const std::vector<engine_event> expected = {
      {kEventProgress, 900, 0},      {kEventRequestSucceeded, 7, 3}, {kEventUploadProgress, 1, 12},
      {kEventUploadProgress, 2, 11}, {kEventBytesSent, 9, 4096},     {kEventRequestSucceeded, 7, 4},
  };
  EXPECT_EQ(queue.take_all(), expected);
  EXPECT_EQ(replaced, (std::vector<engine_event>{{kEventProgress, 100, 0},
                                                 {kEventUploadProgress, 1, 10},
                                                 {kEventBytesSent, 5, 2048}}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(HeldEventQueueTest, TenThousandFigureEventsHoldOneEntry) {
  held_event_queue queue;
  // Twice the capacity is offered; without replacement the queue would reach its fatal stop
  // halfway.
  for (int32_t i = 0; i < 20000; ++i) (void)queue.hold({kEventProgress, i % 1001, 0});
  EXPECT_EQ(queue.size(), 1u);
}

TEST(HeldEventQueueDeathTest, TheEventPastTheBoundIsFatal) {
  held_event_queue queue;
  // Request successes are never merged, so this fills the queue to exactly its capacity and the
  // next event is one too many.
  for (size_t i = 0; i < held_event_queue::kCapacity; ++i) {
    (void)queue.hold({kEventRequestSucceeded, static_cast<int32_t>(i), -1});
  }
  EXPECT_EXIT(
      {
        SetLogSink(&test_support::log_to_stderr);
        (void)queue.hold({kEventRequestSucceeded, 0, -1});
      },
      ::testing::ExitedWithCode(255), "blocked message queue overflow");
}

TEST(FigureEventThrottleTest, EachFigureCodeAtMostEveryHundredMilliseconds) {
  figure_event_throttle throttle;
  struct step {
    int32_t code;
    int64_t now;
    bool admitted;
  };
  // Each code is timed on its own, so upload progress at 1050 may follow other codes at 1099.
  // Progress passes at 1100 because the spacing counts from 1000, the last time it was admitted,
  // not from the refused 1099.
  const step steps[] = {
      {kEventProgress, 1000, true},         {kEventProgress, 1099, false},
      {kEventBytesSent, 1099, true},        {kEventBytesReceived, 1099, true},
      {kEventUploadProgress, 1050, true},   {kEventProgress, 1100, true},
      {kEventProgress, 1150, false},        {kEventRequestSucceeded, 1150, true},
      {kEventRequestSucceeded, 1151, true}, {kEventBytesSent, 1198, false},
      {kEventBytesSent, 1199, true},
  };
  for (const step& s : steps) {
    EXPECT_EQ(throttle.admit(s.code, s.now), s.admitted) << s.code << " at " << s.now;
  }
  // Progress last passed at 1100, so 1101 would be refused if the reset had not emptied its slot.
  throttle.reset();
  EXPECT_TRUE(throttle.admit(kEventProgress, 1101));
}

}  // namespace
}  // namespace vaulder
