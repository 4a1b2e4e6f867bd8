// Malformed inputs: each fails the read with vaulder_serialization_exception after writing
// exactly the listed log lines.
#include <gtest/gtest.h>

#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace serialization_test;
using lines = std::vector<std::string>;

// Feeds broken bytes to the reader and requires both the exception and the exact log, innermost
// failure first and then one line for each enclosing object whose members were being read. Whole
// envelopes go through deserialize and dynamic_debufferize with the engine's builder, while single
// members go through read_members inside a typed object. The remaining tests check nested logging,
// the length limit, cleanup after a failed array read and the checksum's coverage. The expected
// texts are compared as whole strings, so changing a message in the serializer means changing it
// here.
const char kUnderflow[] = "vaulder_serialization_buffer::advance_position: buffer underflow";
const char kMalformed[] = "vaulder_serializer::bufferize: malformed number";
const char kSanity[] = "vaulder_serializer::bufferize: failed sanity check";
const char kInvalidObject[] = "vaulder_serializer::bufferize: invalid object";
const char kDynamicInvalidObject[] = "vaulder_serializer::dynamic_debufferize: invalid object";
const char kClassVersion[] = "vaulder_serializer::bufferize: invalid class version";

// Envelopes read polymorphically with the engine object builder.
TEST(SerializationMalformed, EnvelopesReadWithTheEngineBuilder) {
  // Byte 0 of an envelope is its tag, bytes 1 to 4 are the checksum and the object follows.
  // Flipping a bit in byte 2 therefore spoils the checksum and leaves tag and object intact.
  bytes bad_checksum = envelope({0x59, 0x02, 0x00, 0x00});
  bad_checksum[2] ^= 0x01;
  bytes bad_tag = envelope({0x59, 0x02, 0x00, 0x00});
  bad_tag[0] = 2;
  bad_tag[4] ^= 0xFF;  // the tag is checked before the checksum
  struct row {
    const char* name;
    bytes input;
    lines log;
  };
  // Failures before an object's members are reached, such as class tag 0, version 0 or an unknown
  // class, log one line; later ones add the "invalid object" line. A version outside the class's
  // own range belongs to the second group, unlike version 0. Class tags are varints: 0x80 0x80
  // 0x04 is 4 << 14 = 0x10000. In "huge declared buffer" both sizes are 0xFFFFFFFF, so they agree
  // and the read fails on the bytes that are not there.
  const row rows[] = {
      {"first byte 2", bad_tag, {"vaulder_serializer::deserialize: invalid serialization tag"}},
      {"checksum differs", bad_checksum, {"vaulder_serializer::deserialize: invalid checksum"}},
      {"empty block", {}, {kUnderflow}},
      {"shorter than 5 bytes", {0x01, 0x01, 0x00}, {kUnderflow}},
      {"tag and checksum only", {0x01, 0x01, 0x00, 0x00, 0x00}, {kUnderflow}},
      {"class tag as a six-byte varint",
       envelope({0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),
       {kMalformed}},
      {"class tag 0",
       envelope({0x00, 0x02}),
       {"vaulder_serializer::dynamic_debufferize: invalid class tag"}},
      {"version 0",
       envelope({0x59, 0x00}),
       {"vaulder_serializer::dynamic_debufferize: invalid class version"}},
      {"unassigned tag 70",
       envelope({0x46, 0x02}),
       {"vaulder_engine_serializer::object_builder: unknown class tag"}},
      {"tag 99",
       envelope({0x63, 0x02}),
       {"vaulder_engine_serializer::object_builder: unknown class tag"}},
      {"user interface tag 0x10000",
       envelope({0x80, 0x80, 0x04, 0x01}),
       {"vaulder_engine_serializer::object_builder: unknown class tag"}},
      {"version above current",
       envelope({0x59, 0x03, 0x00, 0x00}),
       {"vaulder_serializer::dynamic_debufferize: invalid class version", kDynamicInvalidObject}},
      {"version below minimum",
       envelope({0x59, 0x01, 0x00, 0x00}),
       {"vaulder_serializer::dynamic_debufferize: invalid class version", kDynamicInvalidObject}},
      {"fixed size differs",
       envelope({0x59, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC}),
       {"vaulder_serializer::bufferize: invalid size", kDynamicInvalidObject}},
      {"bytes cut short",
       envelope({0x59, 0x02, 0x03, 0x03, 0xAA}),
       {kUnderflow, kDynamicInvalidObject}},
      {"huge declared buffer",
       envelope({0x59, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}),
       {kUnderflow, kDynamicInvalidObject}},
      {"obfuscated string cut short",
       envelope({0x13, 0x02, 0x55, 0x03, 0x01}),
       {kUnderflow, kDynamicInvalidObject}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    log_capture log;
    vaulder_serialization_buffer buffer;
    buffer.assign_for_reading(r.input.data(), r.input.size());
    vaulder_serializer serializer(buffer, &vaulder_engine_serializer::object_builder);
    std::unique_ptr<vaulder_serialized_object> out;
    // Both calls share one block because a row may fail in either: a bad tag or checksum stops
    // deserialize, while a bad class tag or member gets as far as dynamic_debufferize.
    EXPECT_THROW(
        {
          serializer.deserialize();
          serializer.dynamic_debufferize(out);
        },
        vaulder_serialization_exception);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(log_capture::lines(), r.log);
  }
}

// Members read inside a typed object: the member's own line, then "invalid object".
TEST(SerializationMalformed, MembersOfATypedObject) {
  // The row functions capture these targets by reference, so they must outlive the table. All rows
  // share them, which lets the loop check the owned pointer and the array after each failure.
  std::string text;
  bytes blob;
  std::vector<int32_t> ints;
  uint32_t u32 = 0;
  uint64_t u64 = 0;
  uint8_t fixed[2];
  std::unique_ptr<counted_element> owned;
  std::vector<std::unique_ptr<counted_element>> array;
  counted_element embedded;
  using fn = std::function<void(vaulder_serializer&)>;
  const fn read_string = [&](vaulder_serializer& s) { s.bufferize(text); };
  const fn read_bytes = [&](vaulder_serializer& s) { s.bufferize(blob); };
  const fn read_ints = [&](vaulder_serializer& s) { s.bufferize(ints); };
  const fn read_array = [&](vaulder_serializer& s) { s.bufferize(array); };
  // The failure text is just the first line expected; the second is the same for all rows and is
  // added in the loop. The last letter of a class tag message tells the kind of read: x for an
  // embedded object, y for an owned pointer, z for an array element.
  struct row {
    const char* name;
    fn members;
    bytes encoding;
    std::string failure;
  };
  // 0x81 0x80 0x80 0x04 is (4 << 21) + 1 = 0x800001, one over the length limit, and 0x81 0x80 0x40
  // is (0x40 << 14) + 1 = 0x100001, one over the object limit. "Value array cut short" declares
  // exactly 0x800000, which is allowed, so it fails on missing bytes instead. A string's length is
  // read before its tag is judged, so a malformed length hides a wrong tag. A varint fails as soon
  // as its last permitted byte, the fifth or tenth, asks for another.
  const row rows[] = {
      {"32-bit varint of six bytes",
       [&](vaulder_serializer& s) { s.bufferize(u32); },
       {0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
       kMalformed},
      {"64-bit varint of eleven bytes", [&](vaulder_serializer& s) { s.bufferize(u64); },
       bytes(10, 0x80), kMalformed},
      {"varint cut short", [&](vaulder_serializer& s) { s.bufferize(u32); }, {0x80}, kUnderflow},
      {"string tag 2",
       read_string,
       {0x02, 0x00},
       "vaulder_serializer::bufferize: unexpected string tag"},
      {"string tag 2 and malformed length",
       read_string,
       {0x02, 0x80, 0x80, 0x80, 0x80, 0x80},
       kMalformed},
      {"string one byte over the limit", read_string, {0x01, 0x81, 0x80, 0x80, 0x04}, kSanity},
      {"string cut short", read_string, {0x01, 0x02, 0x61}, kUnderflow},
      {"byte array over the limit", read_bytes, {0x81, 0x80, 0x80, 0x04}, kSanity},
      {"value array over the limit", read_ints, {0x81, 0x80, 0x80, 0x04}, kSanity},
      {"value array cut short", read_ints, {0x80, 0x80, 0x80, 0x04, 0x01}, kUnderflow},
      {"fixed size differs",
       [&](vaulder_serializer& s) { s.bufferize_fixed(fixed, 2); },
       {0x03, 0x01, 0x02, 0x03},
       "vaulder_serializer::bufferize: invalid size"},
      {"object array over the limit", read_array, {0x81, 0x80, 0x40}, kSanity},
      {"null position outside the array", read_array, {0x02, 0x01, 0x02}, kSanity},
      {"negative null position", read_array, {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, kSanity},
      {"array element of another class",
       read_array,
       {0x01, 0x00, 0x0C, 0x02, 0x00},
       "vaulder_serializer::bufferize: invalid class tag z"},
      {"array element tag 0",
       read_array,
       {0x01, 0x00, 0x00, 0x02, 0x00},
       "vaulder_serializer::bufferize: invalid class tag z"},
      {"array element version 3", read_array, {0x01, 0x00, 0x0B, 0x03, 0x00}, kClassVersion},
      {"owned pointer of another class",
       [&](vaulder_serializer& s) { s.bufferize(owned); },
       {0x0C, 0x02, 0x00},
       "vaulder_serializer::bufferize: invalid class tag y"},
      {"owned pointer version 0",
       [&](vaulder_serializer& s) { s.bufferize(owned); },
       {0x0B, 0x00, 0x00},
       kClassVersion},
      {"embedded object of another class",
       [&](vaulder_serializer& s) { s.bufferize(embedded); },
       {0x0C, 0x02, 0x00},
       "vaulder_serializer::bufferize: invalid class tag x"},
      {"embedded object version above current",
       [&](vaulder_serializer& s) { s.bufferize(embedded); },
       {0x0B, 0x03, 0x00},
       kClassVersion},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    log_capture log;
    EXPECT_THROW(read_members(r.encoding, r.members), vaulder_serialization_exception);
    // A wrong tag or version in an owned, embedded or array object adds no line for that object,
    // because headers are checked before its members are read. The one "invalid object" line comes
    // from the enclosing object.
    EXPECT_EQ(log_capture::lines(), (lines{r.failure, kInvalidObject}));
    // The pointer is filled before its header is read, so it is null here just because the failure
    // path resets it.
    EXPECT_EQ(owned, nullptr);
    // Elements are collected in a local vector and moved into the caller's array at the end, so a
    // failure leaves the array as cleared at the start.
    EXPECT_TRUE(array.empty());
  }
}

TEST(SerializationMalformed, FailuresInsideNestedObjectsLogEachLevel) {
  std::unique_ptr<counted_element> owned;
  log_capture log;
  // The header 0x0B 0x02 is good, and the member 0x80 promises a byte that never comes. The
  // failure then passes through two objects, the owned element and the one around it, and each
  // adds its line.
  EXPECT_THROW(read_members({0x0B, 0x02, 0x80}, [&](vaulder_serializer& s) { s.bufferize(owned); }),
               vaulder_serialization_exception);
  EXPECT_EQ(log_capture::lines(), (lines{kUnderflow, kInvalidObject, kInvalidObject}));
  EXPECT_EQ(owned, nullptr);
}

TEST(SerializationMalformed, StringAtTheLimitIsAccepted) {
  // After the string tag, 0x80 0x80 0x80 0x04 is 4 << 21 = 0x800000, the limit itself. The resize
  // adds exactly that many bytes, so neither the limit check nor an underflow can stop the read.
  bytes encoding = {0x01, 0x80, 0x80, 0x80, 0x04};
  encoding.resize(encoding.size() + 0x800000, 'z');
  std::string text;
  read_members(encoding, [&](vaulder_serializer& s) { s.bufferize(text); });
  EXPECT_EQ(text.size(), 0x800000u);
}

TEST(SerializationMalformed, FailedArrayReadsDestroyEveryElementMade) {
  // The counter is shared by all objects of the class, so it is set to zero before this test makes
  // any.
  counted_element::live() = 0;
  std::vector<std::unique_ptr<counted_element>> array;
  // Five elements; the third's member is a malformed varint.
  const bytes third_fails = {0x05, 0x00, 0x0B, 0x02, 0x01, 0x02,
                             0x80, 0x80, 0x80, 0x80, 0x80, 0x00};
  log_capture log;
  EXPECT_THROW(read_members(third_fails, [&](vaulder_serializer& s) { s.bufferize(array); }),
               vaulder_serialization_exception);
  EXPECT_TRUE(array.empty());
  // When the third element fails, the first two sit in the reader's local vector and the third in
  // a pointer of its own. Unwinding must destroy all three; the last two were never made.
  EXPECT_EQ(counted_element::live(), 0);
  EXPECT_EQ(log_capture::lines(), (lines{kMalformed, kInvalidObject, kInvalidObject}));
}

TEST(SerializationMalformed, ChangingAnyByteFailsTheChecksum) {
  const bytes good = envelope({0x59, 0x02, 0x03, 0x03, 0xAA, 0xBB, 0xCC});
  // Starts at 1 because a changed byte 0 fails as a wrong tag, with another message. The loop
  // covers the four checksum bytes as well as the object.
  for (size_t i = 1; i < good.size(); ++i) {
    SCOPED_TRACE(i);
    bytes input = good;
    // Flipping a bit, rather than storing a fixed value, guarantees that the byte really differs.
    input[i] ^= 0x10;
    log_capture log;
    vaulder_serialization_buffer buffer;
    buffer.assign_for_reading(input.data(), input.size());
    // No builder is given, since deserialize fails before an object would be made.
    vaulder_serializer serializer(buffer);
    EXPECT_THROW(serializer.deserialize(), vaulder_serialization_exception);
    EXPECT_EQ(log_capture::lines(), lines{"vaulder_serializer::deserialize: invalid checksum"});
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
