/*
 * Exercises the serialized_class base through two small classes: the constants and getters it
 * supplies, the header a write puts out, and the version window a read accepts. The window test
 * builds each envelope by hand with a valid checksum, so a refusal comes from the version and not
 * from the envelope. It decodes the same bytes by a typed read and through a builder, since the
 * two must apply the same window.
 */
#include "engine/serialization/serialized_class.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace serialization_test;

// Reads versions 3 to 5; `added` came with version 4. Tag 300 is the varint AC 02.
class windowed : public serialized_class<windowed, 300, 3, 5> {
 public:
  void bufferize(vaulder_serializer& s) override {
    s.bufferize(first);
    // Version 3 data holds no second value, so reading one would take bytes that belong to
    // whatever follows or run out of input. A fresh object has version 0 but is written in the
    // current layout, which is why storing is tested separately.
    if (s.is_storing() || get_version() > 3) s.bufferize(added);
  }
  uint32_t first = 0;
  uint32_t added = 0;
};

// One version only.
class single : public serialized_class<single, 7, 2, 2> {
 public:
  void bufferize(vaulder_serializer& s) override { s.bufferize(first); }
  uint32_t first = 0;
};

std::unique_ptr<vaulder_serialized_object> build_windowed(uint32_t tag) {
  // Throwing here and returning null both end as a refused read in dynamic_debufferize.
  if (tag != windowed::kClassTag) throw_serialization_failure("test builder: unknown class tag");
  return windowed::build();
}

TEST(SerializedClass, StatesTagVersionsAndBuilderEntryOnce) {
  struct row {
    const char* name;
    std::unique_ptr<vaulder_serialized_object> built;
    uint32_t tag, minimum, current;
  };
  const row rows[] = {
      {"windowed", windowed::build(), 300, 3, 5},
      {"single", single::build(), 7, 2, 2},
      {"member_holder", member_holder::build(), 1, 1, 1},
  };
  static_assert(windowed::kClassTag == 300 && windowed::kMinimumVersion == 3 &&
                windowed::kVersion == 5);
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NE(r.built, nullptr);
    EXPECT_EQ(r.built->get_class_tag(), r.tag);
    EXPECT_EQ(r.built->get_minimum_version(), r.minimum);
    EXPECT_EQ(r.built->get_current_version(), r.current);
    EXPECT_EQ(r.built->get_version(), 0u);
  }
  // build() returns the base type, so the casts show that the derived class was really made.
  EXPECT_NE(dynamic_cast<windowed*>(rows[0].built.get()), nullptr);
  EXPECT_NE(dynamic_cast<single*>(rows[1].built.get()), nullptr);
}

TEST(SerializedClass, WritesItsTagAndCurrentVersion) {
  windowed object;
  object.first = 1;
  object.added = 2;
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  const bytes written(buffer.data(), buffer.data() + buffer.used_size());
  // 300 is 2 * 128 + 44, so its varint is 44 with the continuation bit set (AC), then 02. The 05
  // is the current version, although the object's own version is still 0.
  EXPECT_EQ(written, envelope({0xAC, 0x02, 0x05, 0x01, 0x02}));
}

// Every version inside the window is read, typed and through a builder; one outside it is
// refused both ways, before any member is read.
TEST(SerializedClass, ReadsOnlyVersionsInsideItsWindow) {
  struct row {
    uint32_t version;
    bytes members;
    bool accepted;
    uint32_t added;  // when accepted
  };
  // Covers the whole window 3 to 5, the versions just outside it, and 0. Version 3 carries one
  // member byte, so `added` keeps its default 0.
  const row rows[] = {
      {0, {0x01, 0x02}, false, 0}, {2, {0x01, 0x02}, false, 0}, {3, {0x01}, true, 0},
      {4, {0x01, 0x02}, true, 2},  {5, {0x01, 0x02}, true, 2},  {6, {0x01, 0x02}, false, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.version);
    const bytes input =
        envelope(concat({{0xAC, 0x02, static_cast<uint8_t>(r.version)}, r.members}));
    for (const bool typed : {true, false}) {
      SCOPED_TRACE(typed ? "typed" : "builder");
      // A new capture on each pass empties the shared line list, so the checks below see the lines
      // of this read alone.
      log_capture log;
      vaulder_serialization_buffer buffer;
      buffer.assign_for_reading(input.data(), input.size());
      vaulder_serializer serializer(buffer, &build_windowed);
      std::unique_ptr<windowed> read;
      bool failed = false;
      try {
        serializer.deserialize();
        if (typed) {
          serializer.bufferize(read);
        } else {
          std::unique_ptr<vaulder_serialized_object> any;
          serializer.dynamic_debufferize(any);
          read.reset(dynamic_cast<windowed*>(any.release()));
          ASSERT_NE(read, nullptr);
        }
      } catch (const vaulder_serialization_exception&) {
        failed = true;
      }
      if (!r.accepted) {
        EXPECT_TRUE(failed);
        EXPECT_EQ(read, nullptr);
        ASSERT_FALSE(log_capture::lines().empty());
        // For versions 2 and 6 the builder read logs a further "invalid object" line as the
        // exception passes through, so the cause is looked for in the first line.
        EXPECT_NE(log_capture::lines().front().find("invalid class version"), std::string::npos)
            << log_capture::lines().front();
        continue;
      }
      ASSERT_FALSE(failed);
      ASSERT_NE(read, nullptr);
      EXPECT_EQ(read->get_version(), r.version);
      EXPECT_EQ(read->first, 1u);
      EXPECT_EQ(read->added, r.added);
      EXPECT_TRUE(log_capture::lines().empty());
    }
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
