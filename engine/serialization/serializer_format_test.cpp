// Byte fixtures of the serialization format: every value is written to exactly the listed
// bytes and read back from them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace serialization_test;

// Pins the byte layout by running the same bufferize call in both directions: a value goes through
// write_members, whose bytes must match the listed ones exactly, and those bytes go through
// read_members, which must give the value back. The fixtures hold the member's own bytes, with no
// envelope around them. Tables of simple values share one checking function, while object arrays,
// reader leniencies and version handling have loops or checks of their own. The buffer tests at
// the end work below the serializer, on growth, reservation, read position and who owns the block.
template <class V>
struct member_row {
  const char* name;
  V value;
  bytes encoding;
};

// Writes each row's value alone and requires its bytes; reads them back and requires the
// value.
template <class V, class Fn>
void check_rows(const std::vector<member_row<V>>& rows, Fn bufferize_one) {
  for (const member_row<V>& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy is needed because bufferize takes a non-const reference: the same call that writes
    // here overwrites its argument when reading.
    V value = row.value;
    EXPECT_EQ(write_members([&](vaulder_serializer& s) { bufferize_one(s, value); }), row.encoding);
    V read{};
    read_members(row.encoding, [&](vaulder_serializer& s) { bufferize_one(s, read); });
    EXPECT_EQ(read, row.value);
  }
}

TEST(SerializationFormat, Unsigned32BitVarintsAtEveryWidth) {
  // A varint holds seven bits per byte, lowest group first, with the high bit set on each byte but
  // the last. So 0x80 becomes 0x80 (low seven bits zero, more to come) and 0x01. Bit 31 falls in
  // the fifth byte at place 31 - 28 = 3, which gives 0x08 for 0x80000000 and 0x0F for the maximum.
  check_rows<uint32_t>(
      {
          {"zero", 0, {0x00}},
          {"one byte max", 0x7F, {0x7F}},
          {"two bytes min", 0x80, {0x80, 0x01}},
          {"two bytes max", 0x3FFF, {0xFF, 0x7F}},
          {"three bytes", 0x4000, {0x80, 0x80, 0x01}},
          {"four bytes", 0x200000, {0x80, 0x80, 0x80, 0x01}},
          {"five bytes", 0x10000000, {0x80, 0x80, 0x80, 0x80, 0x01}},
          {"0x7FFFFFFF", 0x7FFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
          {"0x80000000", 0x80000000, {0x80, 0x80, 0x80, 0x80, 0x08}},
          {"max", 0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      },
      [](vaulder_serializer& s, uint32_t& v) { s.bufferize(v); });
}

TEST(SerializationFormat, Signed32BitValuesAreWrittenAsTheirBitPattern) {
  // The sign gets no special coding: -1 is written as 0xFFFFFFFF, so a negative number takes five
  // bytes however small it is. 300 is 2 * 128 + 44, giving 0x2C with the high bit set (0xAC) and
  // then 0x02.
  check_rows<int32_t>(
      {
          {"minus one is five bytes", -1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
          {"min", std::numeric_limits<int32_t>::min(), {0x80, 0x80, 0x80, 0x80, 0x08}},
          {"300", 300, {0xAC, 0x02}},
      },
      [](vaulder_serializer& s, int32_t& v) { s.bufferize(v); });
}

TEST(SerializationFormat, SixtyFourBitVarintsAtEveryWidth) {
  // Each row sets a bit at a multiple of seven, or a value beside it, to force one more byte: 1 <<
  // 35 needs five empty groups before its 0x01. 2^63 needs nine, which makes ten bytes the longest
  // form.
  check_rows<uint64_t>(
      {
          {"zero", 0, {0x00}},
          {"five bytes", 0xFFFFFFFFull, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
          {"six bytes", 1ull << 35, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
          {"seven bytes", 1ull << 42, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
          {"eight bytes", 1ull << 49, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
          {"nine bytes", 1ull << 56, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
          {"2^63 is ten bytes",
           1ull << 63,
           {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
      },
      [](vaulder_serializer& s, uint64_t& v) { s.bufferize(v); });
  // The 64 ones of -1 fill nine groups of seven and leave one bit for a tenth byte, 0x01. The
  // maximum has 63 ones and ends at the ninth byte, 0x7F.
  check_rows<int64_t>(
      {
          {"minus one", -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
          {"max",
           std::numeric_limits<int64_t>::max(),
           {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}},
      },
      [](vaulder_serializer& s, int64_t& v) { s.bufferize(v); });
}

TEST(SerializationFormat, FixedWidthMembers) {
  check_rows<bool>({{"true", true, {0x01}}, {"false", false, {0x00}}},
                   [](vaulder_serializer& s, bool& v) { s.bufferize(v); });
  // 0xAB has its high bit set, so the row tells a raw byte from a varint, which would be 0xAB
  // 0x01.
  check_rows<uint8_t>({{"byte", 0xAB, {0xAB}}},
                      [](vaulder_serializer& s, uint8_t& v) { s.bufferize(v); });
  // IEEE 754 binary64 little-endian.
  check_rows<double>({{"1.0", 1.0, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
                      {"-2.5", -2.5, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}}},
                     [](vaulder_serializer& s, double& v) { s.bufferize(v); });
  // Times share int64_t with ordinary numbers, so the method called decides the layout, not the
  // type. A time has eight bytes, lowest first: -1 is eight 0xFF bytes here but ten bytes as a
  // varint.
  check_rows<int64_t>(
      {{"time", 0x0102030405060708, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},
       {"time before 1970", -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}},
      [](vaulder_serializer& s, int64_t& v) { s.bufferize_time(v); });
}

TEST(SerializationFormat, StringsByteArraysAndValueArrays) {
  // A string starts with a tag byte, 0x01, then its length in bytes, not characters: the accented
  // letter counts as two, so the length is 3. An empty string still takes two bytes.
  check_rows<std::string>({{"empty string", "", {0x01, 0x00}},
                           {"utf-8 bytes", "a\xC3\xA9", {0x01, 0x03, 0x61, 0xC3, 0xA9}}},
                          [](vaulder_serializer& s, std::string& v) { s.bufferize(v); });
  // Unlike a string, a byte array has no leading tag: the size comes first and the raw bytes
  // follow.
  check_rows<bytes>({{"empty byte array", {}, {0x00}}, {"bytes", {0xAA, 0xBB}, {0x02, 0xAA, 0xBB}}},
                    [](vaulder_serializer& s, bytes& v) { s.bufferize(v); });
  // The count is of elements, not bytes. Two ints take six bytes after it, because -1 needs five.
  check_rows<std::vector<int32_t>>(
      {{"empty value array", {}, {0x00}},
       {"ints", {1, -1}, {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}},
      [](vaulder_serializer& s, std::vector<int32_t>& v) { s.bufferize(v); });
  // Bools take one byte each and are not packed into bits.
  check_rows<std::vector<bool>>(
      {{"bools", {true, false}, {0x02, 0x01, 0x00}}},
      [](vaulder_serializer& s, std::vector<bool>& v) { s.bufferize(v); });
  check_rows<std::vector<uint64_t>>(
      {{"u64s", {0x80}, {0x01, 0x80, 0x01}}},
      [](vaulder_serializer& s, std::vector<uint64_t>& v) { s.bufferize(v); });
  // Time arrays keep the fixed eight bytes for each element, after a varint count.
  check_rows<std::vector<int64_t>>(
      {{"times", {1}, {0x01, 0x01, 0, 0, 0, 0, 0, 0, 0}}},
      [](vaulder_serializer& s, std::vector<int64_t>& v) { s.bufferize_time_array(v); });
  // Each element keeps its own string tag and length, so the empty first string is 0x01 0x00
  // inside the array too.
  check_rows<std::vector<std::string>>(
      {{"strings", {"", "x"}, {0x02, 0x01, 0x00, 0x01, 0x01, 0x78}}},
      [](vaulder_serializer& s, std::vector<std::string>& v) { s.bufferize(v); });
}

// Arrays of owned objects, with the element class of tag 11, version 2.
std::vector<uint32_t> values_of(const std::vector<std::unique_ptr<counted_element>>& array) {
  // 0xDEAD marks a null, so that null positions and values can be compared in one vector. It works
  // as long as no element in these tests holds that value.
  std::vector<uint32_t> out;
  for (const auto& element : array) out.push_back(element ? element->value : 0xDEAD);
  return out;
}

TEST(SerializationFormat, ObjectArrayLayouts) {
  struct row {
    const char* name;
    std::vector<int64_t> values;  // -1 for a null element
    bytes encoding;
  };
  // The order is count, null positions as a value array, one tag and version for the whole array,
  // then the members of the non-null elements. In "middle null", 0x03 is the count, 0x01 0x01
  // lists one null at position 1, 0x0B 0x02 is the shared header, and 5 and 7 follow. With all
  // elements null there is no object to take a header from, so none is written.
  const row rows[] = {
      {"empty array: no null list follows", {}, {0x00}},
      {"all null: count and full null list only", {-1, -1}, {0x02, 0x02, 0x00, 0x01}},
      {"middle null", {5, -1, 7}, {0x03, 0x01, 0x01, 0x0B, 0x02, 0x05, 0x07}},
      {"no null", {0x80}, {0x01, 0x00, 0x0B, 0x02, 0x80, 0x01}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<std::unique_ptr<counted_element>> array;
    std::vector<uint32_t> expected;
    for (int64_t v : r.values) {
      array.push_back(v < 0 ? nullptr : std::make_unique<counted_element>(uint32_t(v)));
      expected.push_back(v < 0 ? 0xDEAD : uint32_t(v));
    }
    EXPECT_EQ(write_members([&](vaulder_serializer& s) { s.bufferize(array); }), r.encoding);
    std::vector<std::unique_ptr<counted_element>> read;
    read_members(r.encoding, [&](vaulder_serializer& s) { s.bufferize(read); });
    EXPECT_EQ(values_of(read), expected);
    // Just the first non-null element reads the header; the version is copied to the later ones.
    // The 7 in "middle null" checks that copy.
    for (const auto& element : read) {
      if (element) {
        EXPECT_EQ(element->get_version(), 2u);
      }
    }
  }
}

TEST(SerializationFormat, OwnedPointerAndEmbeddedObjectUseTheObjectForm) {
  // An owned pointer and an embedded object give the same form: tag, version, members. Nothing in
  // the bytes tells them apart.
  auto owned = std::make_unique<counted_element>(3);
  EXPECT_EQ(write_members([&](vaulder_serializer& s) { s.bufferize(owned); }),
            (bytes{0x0B, 0x02, 0x03}));
  counted_element embedded(4);
  EXPECT_EQ(write_members([&](vaulder_serializer& s) { s.bufferize(embedded); }),
            (bytes{0x0B, 0x02, 0x04}));
  std::unique_ptr<counted_element> read;
  // Version 1 is below the current 2 but still accepted, and the object keeps the stored number,
  // so its class can tell which layout it is reading.
  read_members({0x0B, 0x01, 0x09}, [&](vaulder_serializer& s) { s.bufferize(read); });
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->value, 9u);
  EXPECT_EQ(read->get_version(), 1u);  // an older layout the class still reads
}

TEST(SerializationFormat, ReaderLeniencies) {
  struct row {
    const char* name;
    bytes encoding;
    uint32_t value;
  };
  // In the first row four empty groups follow the 1 and add nothing. In the second, the fifth byte
  // carries bits 28 to 34, of which 32 to 34 are lost. A sixth byte, by contrast, fails the read.
  const row varints[] = {
      {"non-minimal five-byte one", {0x81, 0x80, 0x80, 0x80, 0x00}, 1},
      {"bits beyond 32 dropped", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF},
  };
  for (const row& r : varints) {
    SCOPED_TRACE(r.name);
    uint32_t v = 0;
    read_members(r.encoding, [&](vaulder_serializer& s) { s.bufferize(v); });
    EXPECT_EQ(v, r.value);
  }
  // Just the byte 1 reads as true; other nonzero bytes read as false.
  const std::pair<uint8_t, bool> bools[] = {{0, false}, {1, true}, {2, false}, {0xFF, false}};
  for (const auto& [byte, expected] : bools) {
    // Starting from the opposite value makes a read that stores nothing fail the check.
    bool v = !expected;
    read_members({byte}, [&](vaulder_serializer& s) { s.bufferize(v); });
    EXPECT_EQ(v, expected) << int(byte);
  }
  // A null position listed twice counts once.
  std::vector<std::unique_ptr<counted_element>> array;
  // The list holds position 0 twice, yet the second element is still read, as 6. The array reader
  // steps through the list one entry per null it meets, so it relies on distinct, ascending
  // positions: a leftover 0 would hide any null listed after it.
  read_members({0x02, 0x02, 0x00, 0x00, 0x0B, 0x02, 0x06},
               [&](vaulder_serializer& s) { s.bufferize(array); });
  EXPECT_EQ(values_of(array), (std::vector<uint32_t>{0xDEAD, 6}));
}

TEST(SerializationFormat, SameObjectThroughTwoSerializersGivesIdenticalBytes) {
  std::vector<std::unique_ptr<counted_element>> array;
  array.push_back(std::make_unique<counted_element>(1));
  array.push_back(nullptr);
  // Writing goes through non-const references, so a write that changed the elements would show up
  // as a difference between the two results.
  EXPECT_EQ(write_members([&](vaulder_serializer& s) { s.bufferize(array); }),
            write_members([&](vaulder_serializer& s) { s.bufferize(array); }));
}

TEST(SerializationFormat, VersionMemberRecordsTheLayoutRead) {
  counted_element fresh;
  // Zero means that no layout has been read. It cannot clash with stored data, because a stored
  // version of 0 is rejected.
  EXPECT_EQ(fresh.get_version(), 0u);
  counted_element read;
  read_members({0x0B, 0x02, 0x01}, [&](vaulder_serializer& s) { s.bufferize(read); });
  EXPECT_EQ(read.get_version(), 2u);
}

TEST(SerializationBuffer, GrowsByNPlusTwiceUsedAndChecksReads) {
  vaulder_serialization_buffer buffer;
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  // New capacity is the size being added plus twice the bytes in use. The first append gives 1 + 0
  // = 1, the second 4 + 2 * 1 = 6, and the third fills the last free byte without growing.
  buffer.append(five, 1);
  EXPECT_EQ(buffer.capacity(), 1u);
  buffer.append(five, 4);
  EXPECT_EQ(buffer.capacity(), 6u);
  buffer.append(five, 1);
  EXPECT_EQ(buffer.capacity(), 6u);
  EXPECT_EQ(buffer.used_size(), 6u);

  vaulder_serialization_buffer reader;
  reader.assign_for_reading(five, 5);
  ASSERT_NE(reader.advance_position(5), nullptr);
  // Asking for zero bytes at the end answers null and is no failure, so a null result alone does
  // not mean an underflow.
  EXPECT_EQ(reader.advance_position(0), nullptr);
  log_capture log;
  EXPECT_THROW(reader.advance_position(1), vaulder_serialization_exception);
  EXPECT_EQ(
      log_capture::lines(),
      std::vector<std::string>{"vaulder_serialization_buffer::advance_position: buffer underflow"});
}

// A reserved block takes the writes that fit without growing, keeps what was written and where
// reading stands, and a reservation below the capacity changes nothing.
TEST(SerializationBuffer, AReservationKeepsTheBytesAndSparesTheGrowth) {
  const uint8_t five[5] = {1, 2, 3, 4, 5};
  vaulder_serialization_buffer buffer;
  buffer.reserve(0);
  EXPECT_EQ(buffer.data(), nullptr);
  buffer.append(five, 2);
  // A reservation gives the exact capacity asked for, not the growth formula's.
  buffer.reserve(20);
  EXPECT_EQ(buffer.capacity(), 20u);
  EXPECT_EQ(buffer.used_size(), 2u);
  const uint8_t* const block = buffer.data();
  // 2 + 3 * 5 = 17 bytes fit in 20, so the block's address must stay the same throughout.
  for (int i = 0; i < 3; ++i) buffer.append(five, 5);
  buffer.reserve(4);
  EXPECT_EQ(buffer.data(), block);
  EXPECT_EQ(buffer.capacity(), 20u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size()),
            (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));

  vaulder_serialization_buffer reader;
  reader.assign_for_reading(five, 5);
  ASSERT_NE(reader.advance_position(2), nullptr);
  // Reserving in the middle of a read must not rewind it: two bytes are consumed, so the next one
  // is 3.
  reader.reserve(64);
  EXPECT_EQ(reader.position(), 2u);
  EXPECT_EQ(*reader.advance_position(1), 3);
}

// A buffer that reads the caller's bytes in place reads them where they are, and leaves them
// as they were: the caller's block is neither wiped nor freed when the buffer goes.
TEST(SerializationBuffer, ReadingInPlaceLeavesTheCallersBytesAlone) {
  const std::vector<uint8_t> five = {1, 2, 3, 4, 5};
  std::vector<uint8_t> block = five;
  {
    // The inner scope destroys the reader before the block is compared, so the effect of its
    // destructor is checked too.
    vaulder_serialization_buffer reader;
    reader.read_in_place(block.data(), block.size());
    EXPECT_EQ(reader.data(), block.data());
    EXPECT_EQ(reader.used_size(), 5u);
    EXPECT_EQ(*reader.advance_position(2), 1);
    EXPECT_EQ(*reader.advance_position(3), 3);
    log_capture log;
    EXPECT_THROW(reader.advance_position(1), vaulder_serialization_exception);
    // After this call the buffer no longer refers to the caller's block, and the append that
    // follows must land in its own copy.
    reader.assign_for_reading(five.data(), 2);  // a copy of its own from now on
    EXPECT_NE(reader.data(), five.data());
    reader.append(five.data(), 1);
  }
  EXPECT_EQ(block, five);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
