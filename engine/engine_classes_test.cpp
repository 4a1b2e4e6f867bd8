// The registration of every engine folder's serializable classes with the object builder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serialization_exception.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {

using vaulder::test_support::log_capture;

TEST(EngineObjectBuilder, MakesRegisteredClassesAndFailsEveryOtherTag) {
  // Among them the secure buffers, the key records and the shared key; every folder's
  // classes are made below with their registry row's versions.
  const std::vector<uint32_t> tags = vaulder_engine_serializer::registered_tags();
  for (uint32_t tag : {19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 89u, 90u}) {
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

}  // namespace

}  // namespace vaulder
