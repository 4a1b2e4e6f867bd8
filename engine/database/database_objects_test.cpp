// Reading stored objects: permission tests, share-list combinations, the signature check that
// refuses a damaged object, office data, unique ids.
#include "engine/database/database_objects_test_support.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using records_testing::object_access;

// The damage test expects the literal log text "object 41 refused", so this value and that text
// have to change together. kId + 1 serves as the absent id, except in ShareListCombinations, which
// stores a second object there.
constexpr uint64_t kId = 41;

// Each test starts with one object that alice created for alice, bob and carol, stored in the
// database as alice's copy under kId. Later changes in world_ reach the database only when
// store_alice_copy is called again.
class DatabaseObjectsTest : public object_database_fixture {
 protected:
  DatabaseObjectsTest() {
    world_.create("alice", office_list());
    store_alice_copy(world_, kId);
  }

  // Sets alice's word in the stored object (the permission tests read only the share list).
  void set_alice_word(uint32_t word) {
    // The edit is made on a clone and reaches the database only through write_object inside the
    // transaction.
    std::unique_ptr<vaulder_object> copy = database_.fetch_object_cached(kId)->clone();
    object_access::share_list(*copy).set_permissions("alice", word);
    database_.begin_transaction();
    database_.write_object(*copy);
    database_.commit_transaction();
  }

  shared_objects world_;
};

// Checks each permission test against alice's word alone, since alice is the current user, and
// then that each of them returns false for an object that is not stored.
TEST_F(DatabaseObjectsTest, PermissionTestsByRole) {
  using test = bool (vaulder_database::*)(uint64_t, bool*);
  // The order here is the column order of row::expected. The null entry keeps the place of the
  // override test, whose extra name argument does not fit the shared pointer type.
  const std::vector<test> tests = {
      &vaulder_database::current_user_may_lock_object,
      nullptr,  // override lock, called with its user name below
      &vaulder_database::current_user_has_share_bit_8,
      &vaulder_database::current_user_has_share_bits_16_32,
      &vaulder_database::current_user_has_share_bits_64_128_256,
      &vaulder_database::current_user_has_share_bit_512,
      &vaulder_database::current_user_may_delete_object,
      &vaulder_database::current_user_may_modify_share_list,
  };
  struct row {
    const char* role;
    uint32_t word;
    std::vector<bool> expected;  // lock, override, 8, 16|32, 64|128|256, 512, delete, share
  };
  // 0x1F3 holds 0x1, 0x2, 0x10, 0x20, 0x40, 0x80 and 0x100 but not 0x4, 0x8 or 0x200, so the
  // override, 8 and 512 columns are false. 0x80000FFF has the same low twelve bits as 0xFFF, yet
  // every answer is false: the top bit outweighs the rest.
  const std::vector<row> rows = {
      {"Reader", 0x1, {false, false, false, false, false, false, false, false}},
      {"Author", 0x1F3, {true, false, false, true, true, false, false, false}},
      {"Manager", 0xFFF, {true, true, true, true, true, true, true, true}},
      {"removed member", 0x80000FFF, {false, false, false, false, false, false, false, false}},
  };
  for (const row& r : rows) {
    set_alice_word(r.word);
    for (size_t i = 0; i < tests.size(); ++i) {
      // Starts as the opposite of the expected answer, so a method that returns true without
      // writing its result fails the comparison below.
      bool result = !r.expected[i];
      // The name passed is not alice's, so the answer follows the word: false for 0x1F3, true for
      // 0xFFF. OverrideLockHolder covers the case where the name is alice's.
      const bool stored = tests[i] == nullptr
                              ? database_.current_user_may_override_lock(kId, "bob", &result)
                              : (database_.*tests[i])(kId, &result);
      // The return value tells whether the object was found; the permission itself comes back
      // through result.
      EXPECT_TRUE(stored);
      EXPECT_EQ(result, r.expected[i]) << r.role << " test " << i;
    }
  }
  bool result = true;
  for (const test t : tests) {
    if (t != nullptr) EXPECT_FALSE((database_.*t)(kId + 1, &result));
  }
  EXPECT_FALSE(database_.current_user_may_override_lock(kId + 1, "alice", &result));
}

// With alice holding the lock and no 0x4 in the word, passing alice's name still gives true, while
// bob's name gives false.
TEST_F(DatabaseObjectsTest, OverrideLockHolder) {
  act(world_, "alice", [this](vaulder_object& o, vaulder_user& u) { o.action_lock(manager_, u); });
  // The lock was taken in world_ only, so the copy is stored again. This has to come before
  // set_alice_word, because storing the copy afterwards would put back the word from world_.
  store_alice_copy(world_, kId);
  set_alice_word(0x1F3);  // no 0x4
  bool result = false;
  ASSERT_TRUE(database_.current_user_may_override_lock(kId, "alice", &result));
  EXPECT_TRUE(result);
  ASSERT_TRUE(database_.current_user_may_override_lock(kId, "bob", &result));
  EXPECT_FALSE(result);
}

// Folds two share lists that differ in two ways: bob has 0x3FF in one and 0x1F3 in the other, and
// carol is only in the first.
TEST_F(DatabaseObjectsTest, ShareListCombinations) {
  shared_objects second;
  second.create("alice", records_testing::share_list_of({{"alice", 0xFFF}, {"bob", 0x1F3}}));
  store_alice_copy(second, kId + 1);

  vaulder_object_share_list common;
  ASSERT_TRUE(database_.get_common_share_list(manager_, -1, {kId, kId + 1}, common));
  uint32_t word = 0;
  EXPECT_TRUE(common.get_permissions("alice", &word));
  // Both lists give alice the same word, so it comes back without a mark.
  EXPECT_EQ(word, 0xFFFu);
  EXPECT_TRUE(common.get_permissions("bob", &word));
  // Every bit of 0x1F3 is also in 0x3FF, so 0x1F3 is what both lists grant bob; the mark records
  // that one of them grants more.
  EXPECT_EQ(word, 0x1F3u | vaulder_object_share_list::kOrBetterMark);
  EXPECT_TRUE(common.get_permissions("carol", &word));
  // The second list lacks carol, so the word from the first is kept and marked as partial.
  EXPECT_EQ(word, 0x1u | vaulder_object_share_list::kPartialMark);

  vaulder_object_share_list united;
  ASSERT_TRUE(database_.get_union_share_list(manager_, -1, {kId, kId + 1}, united));
  EXPECT_TRUE(united.equals(office_list())) << "bob keeps 0x3FF, carol 0x1";

  // An absent id: false, the transaction closed, what was folded so far kept.
  for (const auto fold :
       {&vaulder_database::get_common_share_list, &vaulder_database::get_union_share_list}) {
    vaulder_object_share_list partial;
    // The absent id stands between two stored ones. carol is only in the list of kId, so finding
    // carol afterwards shows that the first object was folded before the failure.
    EXPECT_FALSE((database_.*fold)(manager_, -1, {kId, 999, kId + 1}, partial));
    EXPECT_FALSE(database_.get_store().in_transaction());
    EXPECT_TRUE(partial.get_permissions("carol", &word));
  }
}

TEST_F(DatabaseObjectsTest, SignatureCheckRefusesDamage) {
  EXPECT_TRUE(database_.check_local_object_signatures(manager_, -1, kId));
  // Taken after one successful check, so that the second check is compared with a state that a
  // check has already brought up to date.
  const std::vector<uint8_t> cached = stored_bytes(kId);
  EXPECT_TRUE(database_.check_local_object_signatures(manager_, -1, kId));
  EXPECT_EQ(stored_bytes(kId), cached) << "a check with the cache in step writes nothing";

  // A member's header signature that does not verify: refused with a log line, no fatal stop.
  std::unique_ptr<vaulder_object> damaged = database_.fetch_object_cached(kId)->clone();
  // One extra byte changes the encrypted metadata while the signature stays as it was, so the two
  // no longer match.
  object_access::encrypted_metadata(*damaged).Append(reinterpret_cast<const uint8_t*>("x"), 1);
  database_.begin_transaction();
  database_.write_object(*damaged);
  database_.commit_transaction();
  log_capture capture;
  EXPECT_FALSE(database_.check_local_object_signatures(manager_, -1, kId));
  EXPECT_TRUE(logged("object 41 refused"));
  vaulder_object_info info;
  // This call and the next differ only in the fifth argument: with false the damaged object is
  // refused, with true its info is still delivered.
  EXPECT_FALSE(database_.get_local_object_info(manager_, -1, kId, info, false,
                                               vaulder_object_info::kLock, {}));
  EXPECT_TRUE(database_.get_local_object_info(manager_, -1, kId, info, true,
                                              vaulder_object_info::kLock, {}));
  EXPECT_FALSE(database_.check_local_object_signatures(manager_, -1, kId + 1));
}

TEST_F(DatabaseObjectsTest, UniqueIdSearchAndObjectIds) {
  // A nonzero start value shows that a failed search sets the result to 0 instead of leaving it
  // alone.
  uint64_t found = 7;
  vaulder_object_unique_id null_id;
  null_id.set_null();
  EXPECT_FALSE(database_.find_object_by_unique_id(null_id, &found));
  EXPECT_EQ(found, 0u);
  EXPECT_TRUE(database_.find_object_by_unique_id(records_testing::unique_id_of(manager_, "object"),
                                                 &found));
  EXPECT_EQ(found, kId);
  EXPECT_FALSE(
      database_.find_object_by_unique_id(records_testing::unique_id_of(manager_, "other"), &found));
  std::vector<int64_t> ids;
  database_.fetch_object_ids(1, ids);
  EXPECT_EQ(ids, std::vector<int64_t>{kId});
  // Emptied here so that the check below does not depend on whether the call clears the vector
  // itself.
  ids.clear();
  database_.fetch_object_ids(2, ids);
  EXPECT_TRUE(ids.empty());
}

TEST_F(DatabaseObjectsTest, OfficeDataNeverSetThenSignedThenDamaged) {
  int32_t key_index = 5;
  std::unique_ptr<vaulder_serialized_object> options;
  vaulder_digital_signature signature;
  // Office data that was never set counts as success: the key index goes from 5 to -1 and the
  // options stay null.
  ASSERT_TRUE(database_.get_local_office_data(manager_, records_testing::kBuilder, &key_index,
                                              options, signature));
  EXPECT_EQ(key_index, -1);
  EXPECT_EQ(options, nullptr);

  ClearBuffer options_object("office options");
  ClearBuffer envelope;
  serialize_object_to_array(options_object, envelope);
  vaulder_office_data data;
  data.set_set(true);
  data.set_security_level(0);
  data.set_data(envelope);
  std::unique_ptr<vaulder_user> alice = office_.clone_user("alice");
  // Signing comes after all the setters, because the signature covers the values as they stand at
  // this point.
  data.sign(manager_, *alice, clock_);
  ASSERT_TRUE(database_.set_local_office_data(manager_, data));
  ASSERT_TRUE(database_.get_local_office_data(manager_, records_testing::kBuilder, &key_index,
                                              options, signature));
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(static_cast<ClearBuffer&>(*options), ClearBuffer("office options"));
  EXPECT_EQ(key_index, data.get_signature().get_key_index());

  // Held across a reopen; a damaged copy is refused and leaves the stored one.
  ClearBuffer digest_before;
  database_.get_local_office_data_digest(manager_, digest_before);
  // The signature was made for level 0, so changing the level without signing again makes
  // verification fail.
  data.set_security_level(1);
  log_capture capture;
  EXPECT_FALSE(database_.set_local_office_data(manager_, data));
  EXPECT_TRUE(logged("vaulder_database::set_local_office_data: invalid signature"));
  database_.close_database();
  // No current user is set after this reopen; reading the digest does not need one.
  ASSERT_EQ(database_.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
  ClearBuffer digest_after;
  database_.get_local_office_data_digest(manager_, digest_after);
  EXPECT_EQ(digest_after, digest_before);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
