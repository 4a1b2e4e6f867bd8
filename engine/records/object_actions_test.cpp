// The actions and the change extraction: the audits each action leaves, the in-place rewrites,
// the key entries of a creation, and what a change carries.
#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/object.h"
#include "engine/records/testing/fixture_objects.h"

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

using namespace records_testing;

// Lists the action codes in trail order, so a test can compare a whole trail at once, for example
// {1, 2} for Create followed by Lock.
std::vector<int32_t> actions_of(const vaulder_object& object) {
  std::vector<int32_t> out;
  for (const auto& audit : object.get_audits()) out.push_back(audit->get_action());
  return out;
}

// A record that alice created locally and holds with its key localized.
class ObjectActionsTest : public ::testing::Test {
 protected:
  // record_ is a clone of alice's stored copy, so actions on it leave the copies in world_
  // untouched. Tests that need the server or bob go through world_.act instead.
  ObjectActionsTest() {
    world_.create("alice", share_list_of({{"alice", 0xFFF}, {"bob", 0x1}}));
    record_ = world_.stored("alice").clone();
  }
  vaulder_crypto_manager& m() { return world_.manager(); }
  vaulder_user& alice() { return world_.user("alice"); }

  shared_objects world_;
  std::unique_ptr<vaulder_object> record_;
};

// The third row does not ask for a lock but passes a first version, and so expects the Lock audit
// (2) between Create (1) and Create Version (9).
TEST_F(ObjectActionsTest, CreationAuditsAndKeyEntriesPerReader) {
  const struct {
    bool lock;
    const char* version;
    std::vector<int32_t> audits;
  } rows[] = {
      {false, nullptr, {1}},
      {true, nullptr, {1, 2}},
      {false, "first", {1, 2, 9}},
  };
  for (const auto& row : rows) {
    // Each row needs a fresh object, because action_create is fatal on a record that already has
    // audits, keys or versions.
    vaulder_object created;
    ClearBuffer header("h");
    ClearBuffer metadata("m");
    ClearBuffer version(row.version);
    ASSERT_TRUE(created.action_create(
        m(), alice(), share_list_of({{"alice", 0xFFF}, {"bob", 0x800}, {"carol", 0x3}}),
        shared_objects::kShareTime, world_.database(), 2, &header, &metadata,
        unique_id_of(m(), "u"), 4, row.version ? &version : nullptr, row.lock));
    EXPECT_EQ(actions_of(created), row.audits);
    // Bob holds no Reader bit: two entries in share-list order, wrapped by alice's key set 0.
    ASSERT_EQ(created.get_object_keys().size(), 2u);
    EXPECT_EQ(created.get_object_keys()[0]->get_recipient_user_name(), "alice");
    EXPECT_EQ(created.get_object_keys()[1]->get_recipient_user_name(), "carol");
    for (const auto& entry : created.get_object_keys()) {
      EXPECT_EQ(entry->get_sharer_user_name(), "alice");
      EXPECT_EQ(entry->get_sharer_key_index(), 0);
    }
    // The local wrapping made during the creation is not kept: readers, alice included, are served
    // by the key entries checked above.
    EXPECT_EQ(created.get_local_object_key().GetSize(), 0u);
    EXPECT_EQ(created.get_local_key_index(), -1);
    EXPECT_EQ(created.get_share_list().get_list_version(), 1u);
  }
}

// The unlock leaves the token until the server's copy of its audit comes back.
TEST_F(ObjectActionsTest, LockWithdrawnAndRetakenKeepsOneAuditWithTheLatestNumber) {
  const auto lock = [&](vaulder_object& o, vaulder_user& u) { o.action_lock(m(), u); };
  world_.act("alice", lock);
  world_.act("alice", [&](vaulder_object& o, vaulder_user& u) { o.action_unlock(m(), u, true); });
  const vaulder_object& stored = world_.stored("alice");
  // The withdrawal rewrote the Lock audit (2) as a withdrawn lock (4) in place, so two audits
  // remain, not three.
  EXPECT_EQ(actions_of(stored), (std::vector<int32_t>{1, 4}));
  EXPECT_EQ(stored.get_lock_token(), 0u);
  EXPECT_FALSE(stored.get_lock_info(nullptr, nullptr, nullptr));
  world_.act("alice", lock);
  for (const vaulder_object* copy :
       std::vector<const vaulder_object*>{&stored, &world_.stored("bob"), &world_.server()}) {
    EXPECT_EQ(actions_of(*copy), (std::vector<int32_t>{1, 2}));
    // Create took number 1, the lock 2, the withdrawal 3 and the second lock 4. The rewritten
    // audit keeps the last of these, and 5 is next.
    EXPECT_EQ(copy->get_audits().back()->get_audit_number(), 4);
    EXPECT_EQ(copy->get_next_audit_number(), 5u);
    std::string holder;
    EXPECT_TRUE(copy->get_lock_info(&holder, nullptr, nullptr));
    EXPECT_EQ(holder, "alice");
  }
  // All copies name alice as holder, but only her own has the token. Bob's copy keeps 0 because
  // tokens do not travel with audits.
  EXPECT_NE(stored.get_lock_token(), 0u);
  EXPECT_EQ(world_.stored("bob").get_lock_token(), 0u);
}

TEST_F(ObjectActionsTest, UnlockRollsBackTheNewestIncompleteOfSeveralVersions) {
  record_->action_lock(m(), alice());
  uint32_t id = 0;
  add_version(m(), *record_, alice(), 0, 3, 10, &id);
  // Three chunks of 10 add up to 30, which is also the offset expected for the next version.
  EXPECT_EQ(record_->get_versions()[0]->get_size(), 30);
  EXPECT_TRUE(record_->get_versions()[0]->is_complete());
  ClearBuffer metadata("second");
  // `id` is passed by value as the delta parent before the call overwrites it with the new
  // version's id.
  record_->action_create_version(m(), alice(), 1, id, &metadata, &id);
  EXPECT_EQ(record_->get_versions()[1]->get_offset(), 30);
  // The second version never received a chunk and is not the only one, so the unlock rolls it back
  // first. That adds audit 12 ahead of the Unlock audit 3.
  record_->action_unlock(m(), alice(), false);
  // Three chunks left one Upload Version audit.
  EXPECT_EQ(actions_of(*record_), (std::vector<int32_t>{1, 2, 9, 10, 9, 12, 3}));
  EXPECT_EQ(record_->get_versions().size(), 1u);
  // Starting after audit 1 leaves out the creation. Lock, Unlock, Create Version, Upload Version
  // and Rollback Version give five flags; the two Create Version audits share one.
  EXPECT_EQ(record_->get_change("alice", 1, true)->get_modify_flags(),
            0x1u | 0x2u | 0x40u | 0x80u | 0x200u);
}

TEST_F(ObjectActionsTest, RollingBackTheSecondOfFourVersionsLeavesOne) {
  for (int i = 0; i < 4; ++i) {
    uint32_t id = 0;
    add_version(m(), *record_, alice(), 0, 1, 5, &id);
  }
  // Versions 2, 3 and 4 go together, while the next id stays 5, so the removed ids are not handed
  // out again.
  record_->action_rollback_version(m(), alice(), 2);
  ASSERT_EQ(record_->get_versions().size(), 1u);
  EXPECT_EQ(record_->get_versions()[0]->get_version_id(), 1u);
  EXPECT_EQ(record_->get_next_version_id(), 5u);
}

TEST_F(ObjectActionsTest, AChangeCarriesOnlyWhatItsAuditsVouchFor) {
  const int32_t last = record_->get_audits().back()->get_audit_number();
  // Audits numbered at or below `last` are left out, so a receiver that is up to date gets an
  // empty change.
  EXPECT_TRUE(record_->get_change("alice", last, true)->get_audits().empty());
  record_->action_lock(m(), alice());
  uint32_t id = 0;
  add_version(m(), *record_, alice(), 0, 2, 8, &id);
  std::unique_ptr<vaulder_object> change = record_->get_change("alice", last, false);
  EXPECT_EQ(actions_of(*change), (std::vector<int32_t>{2, 9, 10}));
  // The record does hold a token at this point, but a change that is not full leaves it out.
  EXPECT_EQ(change->get_lock_token(), 0u);
  EXPECT_EQ(change->get_encrypted_header().GetSize(), 0u);
  ASSERT_EQ(change->get_versions().size(), 1u);
  // Two chunks of 8 give 16: the change carries the version's current size, not a size per chunk.
  EXPECT_EQ(change->get_versions()[0]->get_size(), 16);
  EXPECT_EQ(change->get_modify_flags(), 0x1u | 0x40u | 0x80u);
  EXPECT_TRUE(change->get_object_keys().empty());
  EXPECT_FALSE(change->has_header_change());
  EXPECT_FALSE(change->has_share_list_change());

  change->set_audit_timestamps(1234);
  // Raises every audit number by one: the first audit of the change had last + 1 and now has last
  // + 2. The numbers are part of the signed digest, so the signatures no longer fit until the
  // audits are signed again.
  change->increment_audit_numbers();
  EXPECT_EQ(change->get_audits()[0]->get_time(), 1234);
  EXPECT_EQ(change->get_audits()[0]->get_audit_number(), last + 2);
  EXPECT_EQ(change->get_next_audit_number(), record_->get_next_audit_number() + 1);

  // A held-back change moves behind one more audit of the server's: renumbered and signed
  // again, its audits verify under their new numbers.
  change->advance_change_counters(m(), alice());
  EXPECT_EQ(change->get_audits()[0]->get_audit_number(), last + 3);
  for (const auto& audit : change->get_audits()) {
    EXPECT_TRUE(audit->verify_signature(m(), alice()));
  }
}

TEST_F(ObjectActionsTest, AShareListChangeRekeysAndRecordsTheDifference) {
  ClearBuffer metadata("v");
  uint32_t id = 0;
  // Gives the record a version, so that the share-list change has a data-stream key to re-wrap and
  // not only the header key.
  record_->action_create_version(m(), alice(), 1, 0, &metadata, &id);
  const ClearBuffer old_header_key = record_->get_header_key();
  vaulder_object_share_list edited = share_list_of({{"alice", 0xFFF}, {"carol", 0x1}});
  edited.set_list_version(record_->get_share_list().get_list_version());
  // With merge false the edited list replaces the old one, so bob, who is missing from it, counts
  // as removed and carol as added.
  ASSERT_TRUE(record_->action_modify_share_list(m(), alice(), edited, shared_objects::kShareTime,
                                                world_.database(), false));
  // The header key is now wrapped by a new object key, so its bytes differ although the header
  // itself was not edited.
  EXPECT_NE(record_->get_header_key(), old_header_key);
  EXPECT_EQ(record_->get_share_list().get_list_version(), 2u);
  const auto& change = record_->get_audits().back()->get_share_list_change();
  ASSERT_EQ(change.get_additions().size(), 1u);
  EXPECT_EQ(change.get_additions()[0]->get_user_name(), "carol");
  ASSERT_EQ(change.get_removals().size(), 1u);
  EXPECT_EQ(change.get_removals()[0]->get_user_name(), "bob");
  std::unique_ptr<vaulder_object> sent = record_->get_change("alice", 1, false);
  // A share-list change carries the named member's entry (every entry when full) and the
  // re-wrapped version keys.
  ASSERT_EQ(sent->get_object_keys().size(), 1u);
  EXPECT_EQ(sent->get_object_keys()[0]->get_recipient_user_name(), "alice");
  // A full change carries the entries of both remaining readers, alice and carol.
  EXPECT_EQ(record_->get_change("alice", 1, true)->get_object_keys().size(), 2u);
  ASSERT_EQ(sent->get_versions().size(), 1u);
  EXPECT_EQ(sent->get_versions()[0]->get_wrapped_datastream_key(),
            record_->get_versions()[0]->get_wrapped_datastream_key());
}

TEST_F(ObjectActionsTest, BrokenPreconditionsOfTheClientsOwnActionsStopTheProcess) {
  // The first lock succeeds and sets the token; the second call then meets the check for a token
  // of 0.
  record_->action_lock(m(), alice());
  EXPECT_VAULDER_FATAL(record_->action_lock(m(), alice()),
                       "Function: vaulder_object::action_lock\n(.|\n)*invalid lock token");
  EXPECT_VAULDER_FATAL(record_->action_rollback_version(m(), alice(), 3), "invalid version id");
  // No member's key set was accepted by time 0.
  EXPECT_VAULDER_FATAL(
      {
        vaulder_object created;
        ClearBuffer header("h");
        static_cast<void>(created.action_create(m(), alice(), share_list_of({{"alice", 0xFFF}}), 0,
                                                world_.database(), 1, &header, &header,
                                                unique_id_of(m(), "u"), 0, nullptr, false));
      },
      "vaulder_user::get_encryption_public_key_by_timestamp");
}

// A member who gains an object (added to its share list) is sent the record whole, its Create
// audit first: that audit names no modification.
TEST_F(ObjectActionsTest, AWholeRecordHasTheFlagsOfTheAuditsAfterItsCreation) {
  record_->action_lock(m(), alice());
  // Number 0 lies below every audit, so the trail starts with the Create audit. The lock's flag
  // 0x1 is then the only one set.
  const std::unique_ptr<vaulder_object> whole = record_->get_change("alice", 0, true);
  ASSERT_EQ(actions_of(*whole), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(whole->get_modify_flags(), 0x1u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
