/*
 * Checks the static class registry through find_class alone: a sample of tags must give rows with
 * the expected name and version window, and tags outside the registry must give null. No object is
 * built here, so table rows are compared, not factories.
 */
#include "engine/serialization/engine_object_builder.h"

#include <gtest/gtest.h>

#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {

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
  // 0 and 99 border the tag range, 70 is a gap inside it, and 0xFFFF and 0x10000 lie on either
  // side of the 16-bit limit.
  for (uint32_t tag : {0u, 70u, 99u, 0xFFFFu, 0x10000u}) {
    EXPECT_EQ(vaulder_engine_serializer::find_class(tag), nullptr) << tag;
  }
}

}  // namespace

}  // namespace vaulder
