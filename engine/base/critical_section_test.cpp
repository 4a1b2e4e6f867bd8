/*
 * Checks re-entry, exclusion, making a section again and the guard, asking from a second thread
 * whether the section is free.
 */
#include "engine/base/critical_section.h"

#include <gtest/gtest.h>

#include <thread>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

bool OtherThreadCanEnter(critical_section* section) {
  bool entered = false;
  // The holding thread could enter a recursive mutex again, so only another thread can see whether
  // it is held. join() completes the write to entered before it is read.
  std::thread([&] {
    entered = section->try_enter();
    if (entered) section->leave();
  }).join();
  return entered;
}

TEST(CriticalSectionTest, IsReentrantAndExcludesOtherThreadsUntilFullyLeft) {
  critical_section section;
  EXPECT_FALSE(section.is_initialized());
  InitializeCriticalSectionWithSpin(&section);
  ASSERT_TRUE(section.is_initialized());

  section.enter();
  {
    critical_section_guard again(&section);
    EXPECT_FALSE(OtherThreadCanEnter(&section));
  }
  // The guard gave back one of two entries, so the section is still held.
  EXPECT_FALSE(OtherThreadCanEnter(&section));
  section.leave();
  EXPECT_TRUE(OtherThreadCanEnter(&section));

  DeleteCriticalSection(&section);
  EXPECT_FALSE(section.is_initialized());
  InitializeCriticalSectionWithSpin(&section);
  EXPECT_TRUE(OtherThreadCanEnter(&section));
  DeleteCriticalSection(&section);
}

TEST(CriticalSectionTest, GuardLeavesOnceAndIgnoresNull) {
  critical_section section;
  InitializeCriticalSectionWithSpin(&section);
  {
    critical_section_guard guard(&section);
    EXPECT_FALSE(OtherThreadCanEnter(&section));
    guard.leave();
    EXPECT_TRUE(OtherThreadCanEnter(&section));
  }
  // After the early leave() the guard's pointer is null, so its destructor did not unlock a second
  // time.
  EXPECT_TRUE(OtherThreadCanEnter(&section));
  { critical_section_guard nothing(nullptr); }
  DeleteCriticalSection(&section);
}

TEST(CriticalSectionDeathTest, EnteringASectionNeverMadeIsFatal) {
  critical_section section;
  // The fatal stop's _exit(-1) reaches the parent as status 255, the low eight bits.
  EXPECT_EXIT(section.enter(), ::testing::ExitedWithCode(255), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
