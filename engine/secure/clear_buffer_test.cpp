/*
 * Checks ClearBuffer's size and capacity as it is changed, its comparisons and its serialized
 * bytes. The first test takes one buffer through a chain of calls, so each expectation there
 * depends on the steps before it. The serialization tests compare with fixed bytes or read input
 * framed by the envelope helper.
 */
#include "engine/secure/clear_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/secure_memory.h"
#include "engine/serialization/serializer.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using serialization_test::bytes;
using serialization_test::envelope;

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
  // SetSize reallocates to the exact size, so the spare room is given up.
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
  // The same pointer shows that Attach took the block over without copying; the buffer now frees
  // it, not the test.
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
  // SetSize leaves new bytes uninitialised, so they are filled before the zero test reads them.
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

TEST(ClearBuffer, EnvelopeExample) {
  const bytes expected = {0x01, 0x93, 0x02, 0xDD, 0x06, 0x59, 0x02, 0x03, 0x03, 0xAA, 0xBB, 0xCC};
  // Checks the helper against fixed bytes first. The last seven are the object: 0x59 is tag 89,
  // then version 2, the size 3 twice and the contents.
  ASSERT_EQ(envelope({0x59, 0x02, 0x03, 0x03, 0xAA, 0xBB, 0xCC}), expected);  // zlib agrees
  const uint8_t contents[] = {0xAA, 0xBB, 0xCC};
  ClearBuffer buffer;
  buffer.Set(contents, 3);
  vaulder_serialization_buffer out;
  vaulder_serializer writer(out);
  writer.serialize(buffer);
  EXPECT_EQ(bytes(out.data(), out.data() + out.used_size()), expected);
}

TEST(ClearBuffer, TrailingBytesAreCoveredByTheChecksumAndIgnored) {
  // Size 1 covers only 0x7E; the two 0xEE bytes lie after the object but inside the envelope.
  const bytes input = envelope({0x59, 0x02, 0x01, 0x01, 0x7E, 0xEE, 0xEE});
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(input.data(), input.size());
  vaulder_serializer reader(buffer);
  reader.deserialize();
  ClearBuffer read;
  reader.bufferize(read);
  ASSERT_EQ(read.GetSize(), 1u);
  EXPECT_EQ(read[0], 0x7E);
}

TEST(ClearBufferDeathTest, AccessOutsideTheSizeIsAFatalStop) {
  ClearBuffer b("ab");
  // Index 2 equals the size and is the first one refused.
  EXPECT_EXIT(b[2], ::testing::ExitedWithCode(255), "");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
