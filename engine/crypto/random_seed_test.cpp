/*
 * Checks the seed's leading bytes, its variation between calls, the stop on a filled buffer and
 * the lasting loss of a counter. The hooks change process-wide state, so the fixture restores the
 * source and the counter flags after each test.
 */
#include "engine/crypto/random_seed.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vaulder {

namespace {

class FixedRandom : public platform::RandomSource {
 public:
  explicit FixedRandom(bool works) : works_(works) {}
  bool Fill(uint8_t* buffer, size_t length) override {
    if (!works_) return false;
    std::memset(buffer, 0xC3, length);
    return true;
  }

 private:
  bool works_;
};

class RandomSeedTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The installed source is a local of the test body and is gone by now; clearing the pointer
    // keeps later tests from calling it.
    SetSeedRandomSourceForTesting(nullptr);
    ResetSeedCountersForTesting();
  }
};

TEST_F(RandomSeedTest, SystemRandomBytesComeFirstAndAFailingSourceIsSkipped) {
  FixedRandom works(true);
  SetSeedRandomSourceForTesting(&works);
  ClearBuffer with;
  GetRandomSeed(with);
  ASSERT_GT(with.GetSize(), 64u);
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(with[i], 0xC3);
  EXPECT_GE(with.GetCapacity(), 65536u);

  FixedRandom fails(false);
  SetSeedRandomSourceForTesting(&fails);
  ClearBuffer without;
  GetRandomSeed(without);
  EXPECT_GT(without.GetSize(), 0u);
  // With the first piece skipped, the buffer starts with a later piece instead of the 0xC3 run.
  EXPECT_NE(std::memcmp(without.GetData(), with.GetData(), 64), 0);
}

TEST_F(RandomSeedTest, TwoGatheringsDiffer) {
  ClearBuffer a;
  ClearBuffer b;
  GetRandomSeed(a);
  GetRandomSeed(b);
  EXPECT_NE(a, b);
  // The getrandom bytes alone differ.
  EXPECT_NE(std::memcmp(a.GetData(), b.GetData(), 64), 0);
}

TEST_F(RandomSeedTest, ABufferWithContentStops) {
  ClearBuffer full("x");
  EXPECT_EXIT(GetRandomSeed(full), ::testing::ExitedWithCode(255), "");
}

TEST_F(RandomSeedTest, ACounterThatFailedIsNotTriedAgain) {
  // Passing false stands in for a failed read and clears the process-wide flag; the later call
  // with true shows that the flag stays cleared.
  bool available = false;
  uint32_t value = 0;
  ReadTimeStampCounter(available, value);
  EXPECT_FALSE(available);
  EXPECT_FALSE(SeedTimeStampCounterAvailable());
  ClearBuffer seed;
  GetRandomSeed(seed);
  available = true;
  ReadTimeStampCounter(available, value);
  EXPECT_FALSE(available);
}

}  // namespace

}  // namespace vaulder
