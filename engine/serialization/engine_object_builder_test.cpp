#include "engine/serialization/engine_object_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/serialization_test_support.h"
#include "engine/serialization/serialization_wrappers.h"

namespace vaulder {

namespace {

using namespace serialization_test;

TEST(EngineObjectBuilder, RegistryRowsCarryTheClassVersions) {
  struct row {
    uint32_t tag;
    const char* name;
    uint32_t minimum, current;
  };
  const row rows[] = {
      {1, "vaulder_global_values", 5, 5},
      {4, "vaulder_user_activity", 4, 4},
      {5, "vaulder_object_share_list_entry", 1, 2},
      {6, "vaulder_object_share_list", 1, 2},
      {18, "vaulder_persistent_state", 3, 3},
      {19, "ObfuscatedString", 2, 2},
      {27, "wire message", 2, 2},
      {69, "wire message", 2, 2},
      {71, "vaulder_chat_session", 2, 2},
      {89, "ClearBuffer", 2, 2},
      {96, "wire message", 2, 2},
      {98, "vaulder_database::index", 2, 2},
  };
  for (const row& r : rows) {
    const auto* entry = vaulder_engine_serializer::find_class(r.tag);
    ASSERT_NE(entry, nullptr) << r.tag;
    EXPECT_STREQ(entry->name, r.name);
    EXPECT_EQ(entry->minimum_version, r.minimum);
    EXPECT_EQ(entry->current_version, r.current);
  }
  for (uint32_t tag : {0u, 70u, 99u, 0xFFFFu, 0x10000u}) {
    EXPECT_EQ(vaulder_engine_serializer::find_class(tag), nullptr) << tag;
  }
}

TEST(EngineObjectBuilder, MakesRegisteredClassesAndFailsEveryOtherTag) {
  const std::vector<uint32_t> tags = vaulder_engine_serializer::registered_tags();
  for (uint32_t tag : {19u, 89u}) {
    EXPECT_NE(std::find(tags.begin(), tags.end(), tag), tags.end()) << tag;
  }
  for (uint32_t tag : tags) {
    auto object = vaulder_engine_serializer::object_builder(tag);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->get_class_tag(), tag);
    const auto* entry = vaulder_engine_serializer::find_class(tag);
    EXPECT_EQ(object->get_minimum_version(), entry->minimum_version);
    EXPECT_EQ(object->get_current_version(), entry->current_version);
    EXPECT_EQ(object->get_version(), 0u);
  }
  for (uint32_t tag : {0u, 70u, 99u, 0x10000u}) {
    log_capture log;
    EXPECT_THROW(vaulder_engine_serializer::object_builder(tag), vaulder_serialization_exception);
    EXPECT_EQ(
        log_capture::lines(),
        std::vector<std::string>{"vaulder_engine_serializer::object_builder: unknown class tag"});
  }
}

TEST(SerializationWrappers, RoundTripThroughAClearBuffer) {
  ObfuscatedString secret("correct horse");
  ClearBuffer envelope_bytes;
  serialize_object_to_array(secret, envelope_bytes);
  EXPECT_EQ(envelope_bytes[0], 1);

  std::unique_ptr<vaulder_serialized_object> any;
  serialize_object_from_array(envelope_bytes.GetData(), envelope_bytes.GetSize(), any);
  ASSERT_NE(any, nullptr);
  ASSERT_EQ(any->get_class_tag(), ObfuscatedString::kClassTag);
  EXPECT_EQ(ObfuscatedString::Compare(*static_cast<ObfuscatedString*>(any.get()), secret), 0);
  EXPECT_EQ(any->get_version(), 2u);

  std::unique_ptr<ObfuscatedString> typed;
  serialize_object_from_array(envelope_bytes, typed);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(ObfuscatedString::Compare(*typed, secret), 0);

  serialize_object_from_array(envelope_bytes, &vaulder_engine_serializer::object_builder,
                              ObfuscatedString::kClassTag, any);
  EXPECT_NE(any, nullptr);
}

TEST(SerializationWrappersDeathTest, WrongExpectedClassIsAFatalStop) {
  ObfuscatedString secret("x");
  ClearBuffer envelope_bytes;
  serialize_object_to_array(secret, envelope_bytes);
  std::unique_ptr<vaulder_serialized_object> out;
  EXPECT_EXIT(
      {
        SetLogSink([](const char* line) { fprintf(stderr, "%s\n", line); });
        serialize_object_from_array(envelope_bytes, &vaulder_engine_serializer::object_builder,
                                    ClearBuffer::kClassTag, out);
      },
      ::testing::ExitedWithCode(255),
      "Function: serialize_object_from_array\n(.|\n)*Error: invalid object");
}

}  // namespace

}  // namespace vaulder
