// The summary the user interface reads: each part as its mask asks, and a part other members
// supplied that does not open refusing the summary instead of stopping the client.
#include <gtest/gtest.h>

#include "engine/records/object.h"
#include "engine/records/testing/fixture_objects.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using namespace records_testing;
using bits = vaulder_object_info;

// Each test starts from the same history: version 1 complete with 60 bytes, version 2 unfinished
// with 10, and a withdrawn lock of bob's between them. The audit counts and sizes expected below
// follow from these steps, so adding or changing one changes those numbers.
class ObjectSummaryTest : public ::testing::Test {
 protected:
  ObjectSummaryTest() {
    world_.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", 0x3FF}, {"carol", 0x1}}),
                  "first", true);
    world_.act("alice", [&](vaulder_object& o, vaulder_user& u) {
      // The `true` marks the last chunk and completes version 1, which makes it the last complete
      // version in the summaries.
      o.action_upload_version_chunk(m(), u, 1, ClearBuffer("m"), ClearBuffer("h"), 60, true, 1);
      o.action_unlock(m(), u, false);
    });
    // Bob's lock, withdrawn: its audit stays as code 4.
    world_.act("bob", [&](vaulder_object& o, vaulder_user& u) { o.action_lock(m(), u); });
    // Passing true withdraws the lock, whereas alice's unlock above passes false.
    world_.act("bob", [&](vaulder_object& o, vaulder_user& u) { o.action_unlock(m(), u, true); });
    world_.act("alice", [&](vaulder_object& o, vaulder_user& u) {
      ClearBuffer metadata("second");
      uint32_t id = 0;
      o.action_create_version(m(), u, 5, 1, &metadata, &id);
      // The `false` leaves version 2 unfinished, so the current version and the last complete one
      // differ.
      o.action_upload_version_chunk(m(), u, id, ClearBuffer(), ClearBuffer(), 10, false, 0.25);
    });
  }
  vaulder_crypto_manager& m() { return world_.manager(); }
  // Reads the copy stored for `name` as that same user, so permissions and synchronized sizes are
  // that member's own.
  [[nodiscard]] bool info_of(const std::string& name, uint32_t mask, vaulder_object_info& info) {
    return world_.stored(name).get_info(m(), world_.user(name), world_.database(), mask, info,
                                        kBuilder, buffer_class, buffer_class, buffer_version_class,
                                        buffer_class);
  }

  shared_objects world_;
};

TEST_F(ObjectSummaryTest, MaskZeroFillsTheIdentityOnlyWithoutAKey) {
  vaulder_object_info info;
  vaulder_object keyless;
  // A default record has no key to open, so success shows that mask 0 does not try to open one.
  ASSERT_TRUE(keyless.get_info(m(), world_.user("carol"), world_.database(), 0, info, kBuilder,
                               buffer_class, buffer_class, buffer_version_class, buffer_class));
  EXPECT_EQ(info.get_present_mask(), 0u);
  ASSERT_TRUE(info_of("bob", 0, info));
  EXPECT_EQ(info.get_type(), 1u);
  EXPECT_EQ(info.get_timestamp(), world_.stored("bob").get_timestamp());
}

TEST_F(ObjectSummaryTest, PartsAsTheRecordHoldsThem) {
  vaulder_object_info info;
  ASSERT_TRUE(info_of("bob",
                      bits::kCreation | bits::kModification | bits::kLock | bits::kPermissions |
                          bits::kShareListSummary | bits::kHeader | bits::kMetadata |
                          bits::kAudits | bits::kVersions | bits::kVersionMetadata |
                          bits::kVersionSummary,
                      info));
  EXPECT_EQ(info.get_create_username(), "alice");
  EXPECT_EQ(info.get_modify_username(), "alice");
  // The lock was withdrawn: not locked, and the withdrawn audit is not listed.
  EXPECT_FALSE(info.get_is_locked());
  // The stored count is pinned beside the listed one to show that exactly one audit, the withdrawn
  // lock, is left out.
  ASSERT_EQ(world_.stored("bob").get_audits().size(), 8u);
  EXPECT_EQ(info.get_audits().GetSize(), 7);
  EXPECT_EQ(info.get_current_user_permissions(), 0x3FFu);
  EXPECT_EQ(info.get_share_list_timestamp(), 1u);
  EXPECT_EQ(*dynamic_cast<ClearBuffer*>(info.get_header_object().get()),
            ClearBuffer("header of the object"));
  EXPECT_EQ(info.get_header_metadata_size(),
            world_.stored("bob").get_encrypted_header().GetSize() +
                world_.stored("bob").get_encrypted_metadata().GetSize());
  ASSERT_EQ(info.get_versions().GetSize(), 2);
  // Versions are listed by rising id, so index 1 is version 2, made with version 1 as its parent.
  EXPECT_EQ(info.get_versions()[1]->delta_parent_version_id, 1u);
  EXPECT_EQ(info.get_versions()[1]->create_username, "alice");
  EXPECT_EQ(dynamic_cast<ClearBuffer&>(info.get_version_metadata_object(1)), ClearBuffer("second"));
  // Bob holds neither version's bytes; the newer is unfinished.
  EXPECT_EQ(info.get_current_version_id(), 2u);
  EXPECT_TRUE(info.get_has_incomplete_version());
  EXPECT_EQ(info.get_last_complete_version_id(), 1u);
  // No version is synchronized for bob, so the id stays 0.
  EXPECT_EQ(info.get_last_synchronized_version_id(), 0u);
  EXPECT_TRUE(info.get_is_unsynchronized());
  // 60 bytes of version 1 and 10 of version 2; bob holds none of them, so the unsynchronized size
  // is the same 70.
  EXPECT_EQ(info.get_versions_size(), 70u);
  EXPECT_EQ(info.get_unsynchronized_versions_size(), 70u);

  // Alice uploaded both and holds every byte.
  ASSERT_TRUE(info_of("alice", bits::kVersionSummary | bits::kPermissions, info));
  // Version 2 counts although it is unfinished, because alice holds all of its 10 bytes.
  EXPECT_EQ(info.get_last_synchronized_version_id(), 2u);
  // `info` still held true from bob's summary. get_info itself only ever sets this flag to true,
  // so false here also shows that begin clears a reused object.
  EXPECT_FALSE(info.get_is_unsynchronized());
  EXPECT_EQ(info.get_synchronize_progress(), 1.0);
  EXPECT_EQ(info.get_current_user_permissions(), 0xFFFu);
}

TEST_F(ObjectSummaryTest, ALeftMemberHasNoPermissions) {
  world_.act("carol", [&](vaulder_object& o, vaulder_user& u) { o.action_unshare(m(), u); });
  vaulder_object_info info;
  ASSERT_TRUE(info_of("carol", bits::kPermissions | bits::kModification, info));
  EXPECT_EQ(info.get_current_user_permissions(), 0u);
  // Leaving is itself a modification, so carol is named although she no longer has permissions.
  EXPECT_EQ(info.get_modify_username(), "carol");
}

TEST_F(ObjectSummaryTest, AHeaderThatDoesNotOpenRefusesTheSummary) {
  ClearBuffer& metadata = object_access::encrypted_metadata(world_.stored("bob"));
  // Flipping one bit keeps the size and spoils only the metadata.
  metadata[metadata.GetSize() - 1] ^= 1;
  vaulder_object_info info;
  vaulder::test_support::log_capture log;
  // The header still opens, because a part is opened only when its mask bit asks for it.
  EXPECT_TRUE(info_of("bob", bits::kHeader, info));
  EXPECT_FALSE(info_of("bob", bits::kMetadata, info));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back(), "vaulder_object::get_info: invalid data");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
