// The calls records make of the local database, on every database of the factory list: safe
// copies without secrets, the existence and enabled answers, and the user list in byte-wise
// name order with or without trust.
#include "engine/records/record_database.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/database_factories.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using records_testing::fixture_office;

// Runs each test once per factory in the list, so an expectation here binds every database
// implementation in it.
template <class Factory>
class RecordDatabaseTest : public ::testing::Test {
 protected:
  // Every test starts with the office's users, alice, bob and carol among them, already stored.
  void SetUp() override { records_testing::store_office(*database_, office_); }

  // Must stay declared before database_, whose initializer uses it. It is a reference to the
  // fixture's office, so a test that alters a user works on a clone.
  fixture_office& office_ = fixture_office::at_level(0);
  std::unique_ptr<records_testing::database_under_test> database_ =
      Factory::make(office_.manager(), office_.user("alice"));
  vaulder_record_database& records() { return database_->database(); }
};
TYPED_TEST_SUITE(RecordDatabaseTest, records_testing::database_factories);

TYPED_TEST(RecordDatabaseTest, ASafeUserHasThePublicKeySetsAndNoSecrets) {
  const std::unique_ptr<vaulder_user> bob = this->records().get_safe_user("bob");
  const vaulder_user& stored = this->office_.user("bob");
  EXPECT_EQ(bob->get_username(), "bob");
  EXPECT_EQ(bob->get_section_path(), stored.get_section_path());
  // An assertion, because key set 0 is read next.
  ASSERT_EQ(bob->get_key_set_count(), 1);
  EXPECT_TRUE(bob->get_key_set(0).is_same_public_key(stored.get_key_set(0)));
  EXPECT_EQ(bob->get_key_set(0).get_signatures().size(), 2u);
  EXPECT_FALSE(bob->get_master_keys().is_set());
  EXPECT_FALSE(bob->get_hashed_passphrase().is_set());
  EXPECT_FALSE(bob->get_passphrase_key().is_set());
  // The copy is a new record, so it carries no record number even if the stored one has it.
  EXPECT_EQ(bob->get_record_number(), vaulder_record::kNoRecordNumber);
}

TYPED_TEST(RecordDatabaseTest, ExistenceAndEnabledFollowTheStoredUsers) {
  // Carol is already stored as enabled; storing the changed clone replaces that record.
  auto carol = this->office_.clone_user("carol");
  carol->set_enabled(false);
  this->database_->store_user(*carol);
  // Names match byte for byte, so "Bob" does not find "bob", and the empty name is simply unknown.
  // An absent user reports enabled as false.
  const struct {
    const char* name;
    bool exists;
    bool enabled;
  } rows[] = {{"bob", true, true},
              {"carol", true, false},
              {"nobody", false, false},
              {"Bob", false, false},
              {"", false, false}};
  for (const auto& row : rows) {
    // Both outputs start as the opposite of the expected answer, so a call that leaves one
    // unwritten fails the row.
    bool exists = !row.exists;
    bool enabled = !row.enabled;
    this->records().fetch_user_cached(row.name, &exists, &enabled);
    EXPECT_EQ(exists, row.exists) << row.name;
    EXPECT_EQ(enabled, row.enabled) << row.name;
  }
}

TYPED_TEST(RecordDatabaseTest, TheUserListIsInByteWiseNameOrderWithOrWithoutTrust) {
  // Stored out of order on purpose of the sort check: 'Z' is 0x5A and sorts before 'a' at 0x61,
  // "bob2" follows its prefix "bob", and the lead byte 0xC3 puts the last name after all ASCII
  // ones. A locale-aware or case-blind sort would give another list.
  for (const auto& [name, level] :
       std::vector<std::pair<std::string, int32_t>>{{"\xC3\xA9mile", 2}, {"Zed", 3}, {"bob2", 1}}) {
    vaulder_user user;
    user.set_username(name);
    user.set_officename(records_testing::kOfficeName);
    user.get_trust_path().level = level;
    this->database_->store_user(user);
  }
  for (const bool with_trust : {true, false}) {
    // A database that does not keep stored trust paths can only be held to the pass without trust.
    if (with_trust && !this->database_->keeps_stored_trust_paths()) continue;
    vaulder_user_info users;
    // If it survived the call, its empty name would appear as an extra entry in names.
    users.add(std::make_unique<vaulder_user>());  // emptied first
    this->records().get_local_user_info(users, with_trust);
    std::vector<std::string> names;
    for (const auto& user : users.get_users()) names.push_back(user->get_username());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Zed", "alice", "bob", "bob2", "carol", "\xC3\xA9mile"}));
    // A fresh trust path has level 1. The stored levels 3 and 2 differ from it, so these two users
    // show whether the stored path was carried over; bob2, stored at level 1, could not.
    EXPECT_EQ(users.lookup("Zed", true)->get_trust_path().level, with_trust ? 3 : 1);
    EXPECT_EQ(users.lookup("\xC3\xA9mile", true)->get_trust_path().level, with_trust ? 2 : 1);
    // The master keys' non-secret part only: no wrapped key, no passphrase material.
    const vaulder_user& alice = *users.lookup("alice", true);
    EXPECT_TRUE(alice.get_master_keys().is_set());
    EXPECT_EQ(alice.get_master_keys().get_wrapped_signing_master_key().GetSize(), 0u);
    EXPECT_EQ(alice.get_master_keys().get_wrapped_encryption_master_key().GetSize(), 0u);
    EXPECT_FALSE(alice.get_passphrase_key().is_set());
    EXPECT_FALSE(alice.get_hashed_passphrase().is_set());
  }
}

// The alias gives the same fixture a suite name ending in DeathTest, which GoogleTest runs ahead
// of the other suites.
template <class Factory>
using RecordDatabaseDeathTest = RecordDatabaseTest<Factory>;
TYPED_TEST_SUITE(RecordDatabaseDeathTest, records_testing::database_factories);

TYPED_TEST(RecordDatabaseDeathTest, ASafeCopyOfAnUnknownUserStops) {
  // The middle of the pattern, (.|\n)*, spans the lines between the function name and the error
  // text.
  EXPECT_VAULDER_FATAL(static_cast<void>(this->records().get_safe_user("nobody")),
                       "Function: vaulder_database::get_safe_user\n(.|\n)*user not found");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
