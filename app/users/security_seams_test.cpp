// The question lists' order drawn from the engine's random bytes: known draws give the order
// worked out by hand, a draw the rejection sampling refuses is drawn again, every order is
// reachable, and a random source that fails leaves the output untouched.
#include "app/users/security_seams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "app/testing/recording_engine_port.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The engine's random source handing out the given 32-bit draws, little-endian, then failing.
class ScriptedRandomPort final : public testing::RecordingEnginePort {
 public:
  explicit ScriptedRandomPort(std::vector<uint32_t> draws) : draws_(std::move(draws)) {}
  bool make_pseudorandom_bytes(uint32_t length, uint8_t* buffer) override {
    ++calls;
    if (next_ == draws_.size() || length != 4) return false;
    const uint32_t draw = draws_[next_++];
    for (uint32_t i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(draw >> (8 * i));
    return true;
  }
  int calls = 0;

 private:
  std::vector<uint32_t> draws_;
  size_t next_ = 0;
};

struct PermutationCase {
  const char* name;
  int32_t count;
  std::vector<uint32_t> draws;
  std::vector<int> expected;
  int calls;
};

TEST(PseudorandomPermutationTest, DrawsGiveTheOrderWorkedOutByHand) {
  const std::vector<PermutationCase> cases = {
      {"nothing to order", 0, {}, {}, 0},
      {"one item needs no draw", 1, {}, {0}, 0},
      // [0,1,2,3]: swap 3<->0, 2<->0, 1<->0.
      {"draws of zero", 4, {0, 0, 0}, {1, 2, 3, 0}, 3},
      // Draws above the range wrap: 7 % 4 = 3, 5 % 3 = 2, 3 % 2 = 1 leave the order as it was.
      {"each draw keeps its place", 4, {7, 5, 3}, {0, 1, 2, 3}, 3},
      // 2^32 % 3 = 1, so 0xFFFFFFFF is above the last whole multiple of 3 and drawn again;
      // 2^32 is a multiple of 2, so the range of 2 refuses nothing.
      {"a biased draw is drawn again", 3, {0xFFFFFFFFu, 1, 0xFFFFFFFFu}, {0, 2, 1}, 3},
  };
  for (const PermutationCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRandomPort port(c.draws);
    std::vector<int> out = {99};
    ASSERT_TRUE(MakePseudorandomPermutation(port, c.count, out));
    EXPECT_EQ(out, c.expected);
    EXPECT_EQ(port.calls, c.calls);
  }
}

TEST(PseudorandomPermutationTest, EveryOrderOfThreeIsReachable) {
  std::set<std::vector<int>> seen;
  for (uint32_t first = 0; first < 3; ++first) {
    for (uint32_t second = 0; second < 2; ++second) {
      ScriptedRandomPort port({first, second});
      std::vector<int> out;
      ASSERT_TRUE(MakePseudorandomPermutation(port, 3, out));
      seen.insert(out);
    }
  }
  EXPECT_EQ(seen.size(), 6u);
}

TEST(PseudorandomPermutationTest, NoOrderWithoutRandomBytesOrForANegativeCount) {
  for (const int32_t count : {-1, 3}) {
    SCOPED_TRACE(count);
    ScriptedRandomPort port({2});  // one draw, then the source fails
    std::vector<int> out = {7, 7};
    EXPECT_FALSE(MakePseudorandomPermutation(port, count, out));
    EXPECT_EQ(out, (std::vector<int>{7, 7}));
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
