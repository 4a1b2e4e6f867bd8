// Object summaries: every getter against the mask bits that open it, as a table; one fatal
// stop per group of getters when its part was not asked for; a reset that empties every
// member and deletes the decrypted objects; the audit and version infos.
#include "engine/records/object_info.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using info = vaulder_object_info;
using serialization_test::counted_element;

// Drives most of the checks from one table that pairs each getter with the mask bits opening it
// and a call that uses it. The same rows serve to open getters one bit at a time, to provoke the
// fatal stops and to fill a summary before a reset, so a new getter needs a row here and a
// default-value check in the reset test. Rows with equal bits must stay next to each other,
// because the stop test compares each row with the one before. The last two tests build audit and
// version infos directly.
struct getter_row {
  const char* name;
  uint32_t bits;  // any of them opens the getter
  std::function<void(info&)> call;
};

// The list is built on the first call and shared afterwards. Bits are written as numbers and not
// as the class constants, so changing a constant makes these tests fail.
const std::vector<getter_row>& getters() {
  static const std::vector<getter_row> rows = {
      {"get_create_username", 0x1, [](info& i) { i.get_create_username() = "a"; }},
      {"get_create_time", 0x1, [](info& i) { i.get_create_time() = 1; }},
      {"get_modify_username", 0x2, [](info& i) { i.get_modify_username() = "a"; }},
      {"get_modify_time", 0x2, [](info& i) { i.get_modify_time() = 1; }},
      {"get_is_locked", 0x4, [](info& i) { i.get_is_locked() = true; }},
      {"get_is_locked_locally", 0x4, [](info& i) { i.get_is_locked_locally() = true; }},
      {"get_is_locked_remotely", 0x4, [](info& i) { i.get_is_locked_remotely() = true; }},
      {"get_lock_username", 0x4, [](info& i) { i.get_lock_username() = "a"; }},
      {"get_lock_time", 0x4, [](info& i) { i.get_lock_time() = 1; }},
      {"get_current_user_permissions", 0x8,
       [](info& i) { i.get_current_user_permissions() = 0xFFF; }},
      {"get_share_list", 0x10, [](info& i) { i.get_share_list().set_manager("a"); }},
      {"get_share_list_timestamp", 0x30, [](info& i) { i.get_share_list_timestamp() = 2; }},
      {"get_share_list_modify_username", 0x30,
       [](info& i) { i.get_share_list_modify_username() = "a"; }},
      {"get_share_list_modify_time", 0x30, [](info& i) { i.get_share_list_modify_time() = 1; }},
      {"get_share_list_signature", 0x40,
       [](info& i) { static_cast<void>(i.get_share_list_signature()); }},
      {"get_unique_id", 0x80, [](info& i) { i.get_unique_id().set_null(); }},
      {"get_header_object", 0x100,
       [](info& i) { i.get_header_object() = std::make_unique<counted_element>(1); }},
      {"get_metadata_object", 0x200,
       [](info& i) { i.get_metadata_object() = std::make_unique<counted_element>(2); }},
      {"get_header_metadata_size", 0x300, [](info& i) { i.get_header_metadata_size() = 64; }},
      {"get_header_metadata_unique_id_signature", 0x400,
       [](info& i) { static_cast<void>(i.get_header_metadata_unique_id_signature()); }},
      {"get_audits", 0x800, [](info& i) { i.get_audits().Add(new vaulder_object_audit_info()); }},
      {"get_versions", 0x2000,
       [](info& i) {
         // The array takes over the raw pointer; the reset test proves this when the element count
         // falls back after the infos are deleted.
         auto* v = new vaulder_object_version_info();
         v->metadata_object = std::make_unique<counted_element>(3);
         i.get_versions().Add(v);
       }},
      {"get_version_metadata_object", 0x2000,
       [](info& i) {
         // On a fresh summary this row must supply its own version, or index 0 would be out of
         // bounds. When all rows run on one summary, the row above has already added one, and a
         // second would break the count of four live objects.
         if (i.get_versions().IsEmpty()) {
           auto* v = new vaulder_object_version_info();
           v->metadata_object = std::make_unique<counted_element>(3);
           i.get_versions().Add(v);
         }
         static_cast<void>(i.get_version_metadata_object(0));
       }},
      {"get_last_complete_version_id", 0x4000,
       [](info& i) { i.get_last_complete_version_id() = 4; }},
      {"get_last_complete_version_create_username", 0x4000,
       [](info& i) { i.get_last_complete_version_create_username() = "a"; }},
      {"get_last_complete_version_create_time", 0x4000,
       [](info& i) { i.get_last_complete_version_create_time() = 1; }},
      {"get_current_version_id", 0x4000, [](info& i) { i.get_current_version_id() = 5; }},
      {"get_has_incomplete_version", 0x4000,
       [](info& i) { i.get_has_incomplete_version() = true; }},
      {"get_current_version_upload_value", 0x4000,
       [](info& i) { i.get_current_version_upload_value() = 0.5; }},
      {"get_is_uploading", 0x4000, [](info& i) { i.get_is_uploading() = true; }},
      {"get_last_synchronized_version_id", 0x4000,
       [](info& i) { i.get_last_synchronized_version_id() = 3; }},
      {"get_is_unsynchronized", 0x4000, [](info& i) { i.get_is_unsynchronized() = true; }},
      {"get_is_synchronizing", 0x4000, [](info& i) { i.get_is_synchronizing() = true; }},
      {"get_synchronize_progress", 0x4000, [](info& i) { i.get_synchronize_progress() = 0.25; }},
      {"get_versions_size", 0x4000, [](info& i) { i.get_versions_size() = 100; }},
      {"get_unsynchronized_versions_size", 0x4000,
       [](info& i) { i.get_unsynchronized_versions_size() = 75; }},
      {"get_private_data_object", 0x8000,
       [](info& i) { i.get_private_data_object() = std::make_unique<counted_element>(4); }},
  };
  return rows;
}

TEST(ObjectInfoTest, EachGetterOpensForItsBitsAlone) {
  for (const getter_row& row : getters()) {
    // Tries the 18 mask bits from 0x1 to 0x20000 singly. A row with 0x30 therefore runs twice,
    // once with mask 0x10 and once with 0x20, which shows that either bit suffices.
    for (uint32_t bit = 1; bit <= 0x20000; bit <<= 1) {
      if ((row.bits & bit) == 0) continue;
      info summary;
      summary.begin(bit, 1, 2, 3);
      // A getter that wrongly needed another bit would stop the process here, so returning at all
      // is the main check.
      row.call(summary);
      // Writing through the returned reference must not disturb the mask.
      EXPECT_EQ(summary.get_present_mask(), bit) << row.name;
    }
  }
  // The refining bits open nothing of their own.
  for (const getter_row& row : getters()) {
    // The three refining bits together are 0x31000, and no row may share a bit with them.
    EXPECT_EQ(
        row.bits & (info::kAuditSignatures | info::kVersionMetadata | info::kVersionSignatures), 0u)
        << row.name;
  }
}

TEST(ObjectInfoDeathTest, EachGetterStopsWithoutItsPart) {
  // One stop per group of getters sharing their bits: the first getter of each group, with
  // every other bit of the mask asked for. (The version metadata object needs the versions,
  // whose getter stops first.)
  uint32_t previous_bits = 0;
  for (const getter_row& row : getters()) {
    // Only the first row of a run is tested: for 0x10, 0x30, 0x30, 0x30, 0x40 that gives one stop
    // each for 0x10, 0x30 and 0x40. The starting value 0 matches no row, so the first one is
    // always tested.
    if (row.bits == previous_bits) continue;
    previous_bits = row.bits;
    info summary;
    // All bits except the row's own are set; for 0x30 the mask is 0x3FFCF. The stop can then only
    // come from the missing bits, not from an empty mask.
    summary.begin(0x3FFFF & ~row.bits, 1, 2, 3);
    // The text must name the getter that was called, so a name copied from a neighbouring getter
    // is caught as well.
    EXPECT_VAULDER_FATAL(row.call(summary),
                         "Function: vaulder_object_info::" + std::string(row.name) + "\n");
  }
}

TEST(ObjectInfoTest, AResetEmptiesEveryMemberAndDeletesTheObjects) {
  // Counting from a baseline keeps elements that are alive elsewhere out of the result.
  const int live_before = counted_element::live();
  info summary;
  summary.begin(0x3FFFF, 1, 99, 1234);
  // Running every row under the full mask gives nearly all members a value other than their
  // default, so the later comparisons with defaults mean something.
  for (const getter_row& row : getters()) row.call(summary);
  summary.get_audits()[0]->action_text = "Create";
  // The four are the header, the metadata, one version's metadata and the private data. The
  // version metadata row adds none because it finds the version already there.
  EXPECT_EQ(counted_element::live(), live_before + 4);

  // Filled again for another object with every part asked for: nothing of the first remains.
  summary.begin(0x3FFFF, 2, 100, 0);
  // Begin alone must have deleted the objects; this is checked before a getter is used again.
  EXPECT_EQ(counted_element::live(), live_before);
  EXPECT_EQ(summary.get_type(), 2u);
  EXPECT_EQ(summary.get_object_id(), 100u);
  EXPECT_EQ(summary.get_timestamp(), 0u);
  // The full mask was asked for again so that these getters open and their defaults can be read.
  EXPECT_EQ(summary.get_create_username(), "");
  EXPECT_EQ(summary.get_create_time(), 0);
  EXPECT_EQ(summary.get_modify_username(), "");
  EXPECT_EQ(summary.get_modify_time(), 0);
  EXPECT_FALSE(summary.get_is_locked() || summary.get_is_locked_locally() ||
               summary.get_is_locked_remotely());
  EXPECT_EQ(summary.get_lock_username(), "");
  EXPECT_EQ(summary.get_lock_time(), 0);
  EXPECT_EQ(summary.get_current_user_permissions(), 0u);
  EXPECT_TRUE(summary.get_share_list().get_entries().empty());
  EXPECT_EQ(summary.get_share_list_timestamp(), 0u);
  EXPECT_EQ(summary.get_share_list_modify_username(), "");
  EXPECT_EQ(summary.get_share_list_modify_time(), 0);
  EXPECT_FALSE(summary.get_share_list_signature().is_set());
  // The table called set_null on the old id, so a null id here would be left over from the first
  // object.
  EXPECT_FALSE(summary.get_unique_id().is_null());
  EXPECT_EQ(summary.get_header_object(), nullptr);
  EXPECT_EQ(summary.get_metadata_object(), nullptr);
  EXPECT_EQ(summary.get_header_metadata_size(), 0u);
  EXPECT_TRUE(summary.get_audits().IsEmpty());
  EXPECT_TRUE(summary.get_versions().IsEmpty());
  EXPECT_EQ(summary.get_last_complete_version_id(), 0u);
  EXPECT_EQ(summary.get_last_complete_version_create_username(), "");
  EXPECT_EQ(summary.get_last_complete_version_create_time(), 0);
  EXPECT_EQ(summary.get_current_version_id(), 0u);
  EXPECT_FALSE(summary.get_has_incomplete_version() || summary.get_is_uploading() ||
               summary.get_is_unsynchronized() || summary.get_is_synchronizing());
  EXPECT_EQ(summary.get_current_version_upload_value(), 0.0);
  EXPECT_EQ(summary.get_last_synchronized_version_id(), 0u);
  EXPECT_EQ(summary.get_synchronize_progress(), 0.0);
  EXPECT_EQ(summary.get_versions_size(), 0u);
  EXPECT_EQ(summary.get_unsynchronized_versions_size(), 0u);
  EXPECT_EQ(summary.get_private_data_object(), nullptr);

  // A smaller mask leaves no stale object behind either.
  for (const getter_row& row : getters()) row.call(summary);
  // The narrow mask covers none of the four objects. They still have to go, because the reset
  // clears all parts whatever the new mask holds.
  summary.begin(info::kCreation, 1, 1, 1);
  EXPECT_EQ(counted_element::live(), live_before);
  summary.reset();
  // With a zero mask every guarded getter would stop, so a reset summary needs begin before it is
  // used again.
  EXPECT_EQ(summary.get_present_mask(), 0u);
}

TEST(ObjectInfoTest, AuditInfosTakeTheAuditsFieldsAndItsSignatureOnlyWhenAsked) {
  vaulder_object_audit audit;
  audit.reset(vaulder_object_audit::kRollbackVersion, "carol", 7, 9);
  audit.set_time(555);
  audit.get_share_list_change().remove(0x1, "bob");
  // The audit needs a signature that counts as set; otherwise the result without one would look
  // the same for both values of the flag below. It is read from serialized bytes put together
  // here.
  audit.get_signature() = *crypto_objects_test::read_object<vaulder_digital_signature>(
      crypto_objects_test::object_envelope(
          26, crypto_objects_test::concat({{1},
                                           crypto_objects_test::text("carol"),
                                           crypto_objects_test::text("o"),
                                           {0},
                                           {0},
                                           crypto_objects_test::time8(5),
                                           crypto_objects_test::clear_buffer({1, 2}),
                                           {0x7F},
                                           crypto_objects_test::clear_buffer({})})));
  // The same audit serves both runs, so the flag is the only difference between the two infos.
  for (const bool with_signature : {false, true}) {
    const vaulder_object_audit_info audit_info(audit, with_signature);
    EXPECT_EQ(audit_info.action, 12);
    // The readable text comes from the action code, while the code itself is kept beside it.
    EXPECT_EQ(audit_info.action_text, "Rollback Version");
    EXPECT_EQ(audit_info.user_name, "carol");
    EXPECT_EQ(audit_info.time, 555);
    // The version id 7 is held as text, not as a number.
    EXPECT_EQ(audit_info.version_text, "7");
    // The share list change is taken in both runs; only the signature depends on the flag.
    EXPECT_EQ(audit_info.share_list_change.get_removals().size(), 1u);
    EXPECT_EQ(audit_info.signature.is_set(), with_signature);
  }
}

TEST(ObjectInfoDeathTest, AVersionInfoWithoutItsPartsStops) {
  // A default version info holds no metadata object and neither signature, and each of the three
  // getters must stop under its own name.
  vaulder_object_version_info version;
  EXPECT_VAULDER_FATAL(static_cast<void>(version.get_metadata_object()),
                       "Function: vaulder_object_version_info::get_metadata_object\n");
  EXPECT_VAULDER_FATAL(static_cast<void>(version.get_metadata_signature()),
                       "Function: vaulder_object_version_info::get_metadata_signature\n");
  EXPECT_VAULDER_FATAL(static_cast<void>(version.get_datastream_signature()),
                       "Function: vaulder_object_version_info::get_datastream_signature\n");
  info summary;
  summary.begin(info::kVersions, 1, 1, 1);
  // The versions are asked for and index 0 exists, so neither the mask nor the bounds check can
  // stop the call. What remains is the null metadata object, reported under the summary's own
  // method name.
  summary.get_versions().Add(new vaulder_object_version_info());
  EXPECT_VAULDER_FATAL(static_cast<void>(summary.get_version_metadata_object(0)),
                       "Function: vaulder_object_info::get_version_metadata_object\n");
  // An unfilled size is the largest 64-bit value, which keeps it apart from a real size of 0.
  EXPECT_EQ(version.size, UINT64_MAX);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
