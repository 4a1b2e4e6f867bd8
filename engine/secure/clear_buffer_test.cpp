#include "engine/secure/clear_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/secure/secure_memory.h"

namespace vaulder {

namespace {

TEST(ClearBuffer, SizesAndGrowth) {
  ClearBuffer b("abc");
  EXPECT_EQ(b.GetSize(), 3u);
  EXPECT_EQ(b.GetCapacity(), 3u);
  const uint8_t more[2] = {'d', 'e'};
  b.Append(more, 2);
  EXPECT_EQ(b.GetSize(), 5u);
  EXPECT_EQ(b.GetCapacity(), 3u + 2 + 256);
  EXPECT_EQ(std::memcmp(b.GetData(), "abcde", 5), 0);
  b.Append(more, 1);  // fits in place
  EXPECT_EQ(b.GetCapacity(), 261u);

  b.Preallocate(100);  // below capacity: nothing
  EXPECT_EQ(b.GetCapacity(), 261u);
  b.SetSize(2);
  EXPECT_EQ(b.GetSize(), 2u);
  EXPECT_EQ(b.GetCapacity(), 2u);
  EXPECT_EQ(b[1], 'b');
  b.Preallocate(10);
  EXPECT_EQ(b.GetSize(), 2u);
  EXPECT_EQ(b.GetCapacity(), 10u);

  uint8_t* storage = secure_allocate(4);
  std::memset(storage, 9, 4);
  b.Attach(storage, 4);
  EXPECT_EQ(b.GetData(), storage);
  EXPECT_EQ(b.GetSize(), 4u);
  b.Clear();
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize() + b.GetCapacity(), 0u);
  EXPECT_EQ(ClearBuffer(nullptr).GetSize(), 0u);
}

TEST(ClearBuffer, ComparisonsAndZeroTest) {
  EXPECT_TRUE(ClearBuffer().IsZero());
  ClearBuffer zeros;
  zeros.SetSize(3);
  std::memset(zeros.GetData(), 0, 3);
  EXPECT_TRUE(zeros.IsZero());
  zeros[2] = 1;
  EXPECT_FALSE(zeros.IsZero());

  EXPECT_FALSE(ClearBuffer("abc") != ClearBuffer("abc"));
  EXPECT_TRUE(ClearBuffer("abc") != ClearBuffer("abd"));
  EXPECT_TRUE(ClearBuffer("abc") != ClearBuffer("ab"));
  ClearBuffer copy(ClearBuffer("xyz"));
  ClearBuffer assigned;
  assigned = copy;
  assigned = assigned;
  EXPECT_TRUE(assigned == ClearBuffer("xyz"));
}

TEST(ClearBufferDeathTest, AccessOutsideTheSizeIsAFatalStop) {
  ClearBuffer b("ab");
  EXPECT_EXIT(b[2], ::testing::ExitedWithCode(255), "");
}

}  // namespace

}  // namespace vaulder
