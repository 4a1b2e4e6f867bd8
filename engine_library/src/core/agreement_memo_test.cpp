// The agreement memo: values found only for their owner and peer, a change of owner or a
// full memo dropping everything, sizes beyond the bounds refused.
#include "core/agreement_memo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon::core {
namespace {
namespace VAULDER_UNITY_ID {

using Bytes = std::vector<std::uint8_t>;

// Byte i is seed + 7 * i modulo 256, so bytes_of(3, 250) gives 250, 1, 8. Two different seeds give
// arrays that differ in every position.
Bytes bytes_of(std::uint32_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::uint32_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + 7 * i);
  return b;
}

class AgreementMemoTest : public ::testing::Test {
 protected:
  // The memo has no destructor, so its block has to be freed by hand after each test.
  void TearDown() override { memo_.wipe(); }

  // The value found for (owner, peer); empty when none.
  Bytes found(const Bytes& owner, const Bytes& peer) const {
    Bytes value(AgreementMemo::kMaxValue);
    // find() returns the number of bytes it wrote, and its 0 for a miss shrinks the buffer to an
    // empty one.
    value.resize(memo_.find(owner, peer, value.data()));
    return value;
  }

  // The braces zero the members, which is the memo's empty state; without them the pointer and
  // counts would be indeterminate.
  AgreementMemo memo_{};
  const Bytes owner_ = bytes_of(40, 1);
  const Bytes other_owner_ = bytes_of(40, 2);
};

TEST_F(AgreementMemoTest, FindsOnlyTheSameOwnerAndPeer) {
  // Peer and value have the largest sizes allowed, so the copies fill both entry arrays
  // completely.
  const Bytes peer = bytes_of(144, 3);
  const Bytes value = bytes_of(72, 4);
  EXPECT_TRUE(found(owner_, peer).empty());
  ASSERT_TRUE(memo_.remember(owner_, peer, value));
  EXPECT_EQ(found(owner_, peer), value);
  // The near misses differ as little as possible: one bit in the last byte, or one byte less at
  // the end, so a comparison of prefixes alone would fail here.
  Bytes near_peer = peer;
  near_peer.back() ^= 1;
  const Bytes short_peer(peer.begin(), peer.end() - 1);
  const Bytes short_owner(owner_.begin(), owner_.end() - 1);
  EXPECT_TRUE(found(owner_, near_peer).empty());
  EXPECT_TRUE(found(owner_, short_peer).empty());
  EXPECT_TRUE(found(other_owner_, peer).empty());
  EXPECT_TRUE(found(short_owner, peer).empty());
}

TEST_F(AgreementMemoTest, AnotherOwnerDropsEveryEntry) {
  const Bytes peer = bytes_of(64, 5);
  ASSERT_TRUE(memo_.remember(owner_, peer, bytes_of(32, 6)));
  ASSERT_TRUE(memo_.remember(owner_, bytes_of(64, 7), bytes_of(32, 8)));
  ASSERT_TRUE(memo_.remember(other_owner_, bytes_of(64, 9), bytes_of(32, 10)));
  EXPECT_EQ(memo_.size(), 1u);
  EXPECT_TRUE(found(owner_, peer).empty());
  // The first owner's peer must not turn up under the new owner either.
  EXPECT_TRUE(found(other_owner_, peer).empty());
  EXPECT_EQ(found(other_owner_, bytes_of(64, 9)), bytes_of(32, 10));
}

TEST_F(AgreementMemoTest, AFullMemoIsDroppedWholeAndGrowsNoFurther) {
  auto peer = [](std::uint32_t i) {
    Bytes p = bytes_of(64, 11);
    // The index goes into the first two bytes, since one byte would repeat after 256 peers. Index
    // 1024 gives 0 and 4, which no earlier index does.
    p[0] = static_cast<std::uint8_t>(i);
    p[1] = static_cast<std::uint8_t>(i >> 8);
    return p;
  };
  for (std::uint32_t i = 0; i < AgreementMemo::kCapacity; ++i) {
    ASSERT_TRUE(memo_.remember(owner_, peer(i), bytes_of(32, static_cast<std::uint8_t>(i))));
  }
  EXPECT_EQ(memo_.size(), AgreementMemo::kCapacity);
  EXPECT_EQ(found(owner_, peer(AgreementMemo::kCapacity - 1)),
            bytes_of(32, static_cast<std::uint8_t>(AgreementMemo::kCapacity - 1)));
  // Entry 1025 finds the memo full, so the 1024 before it go and it is the only one left.
  ASSERT_TRUE(memo_.remember(owner_, peer(AgreementMemo::kCapacity), bytes_of(32, 12)));
  EXPECT_EQ(memo_.size(), 1u);
  EXPECT_TRUE(found(owner_, peer(0)).empty());
  EXPECT_EQ(found(owner_, peer(AgreementMemo::kCapacity)), bytes_of(32, 12));
}

TEST_F(AgreementMemoTest, SizesBeyondTheBoundsAreNotRemembered) {
  struct Case {
    std::uint32_t owner, peer, value;
  };
  // Each case breaks one rule and keeps the other two sizes valid: an 81-byte owner, an empty
  // owner, a 145-byte peer and a 73-byte value.
  const Case cases[] = {{AgreementMemo::kMaxOwner + 1, 64, 32},
                        {0, 64, 32},
                        {40, AgreementMemo::kMaxPeer + 1, 32},
                        {40, 64, AgreementMemo::kMaxValue + 1}};
  for (const Case& c : cases) {
    EXPECT_FALSE(memo_.remember(bytes_of(c.owner, 1), bytes_of(c.peer, 2), bytes_of(c.value, 3)))
        << c.owner << " " << c.peer << " " << c.value;
  }
  EXPECT_EQ(memo_.size(), 0u);
}

TEST_F(AgreementMemoTest, WipeForgetsEverything) {
  const Bytes peer = bytes_of(64, 13);
  ASSERT_TRUE(memo_.remember(owner_, peer, bytes_of(32, 14)));
  memo_.wipe();
  EXPECT_EQ(memo_.size(), 0u);
  EXPECT_TRUE(found(owner_, peer).empty());
  const AgreementMemo zero{};
  // Compares the raw object, so a leftover block pointer, capacity or owner byte would show, which
  // size() can't reveal.
  EXPECT_EQ(std::memcmp(&memo_, &zero, sizeof zero), 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace quillon::core
