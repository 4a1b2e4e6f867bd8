// Users in the local database, on a fixture office made on the engine library: the current
// local user, the key and passphrase state tests, and the four merges (full records, private
// data, managed fields, key signatures) with their refusals.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/database/testing/database_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/serialization/engine_object_builder.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace database_test;
using records_testing::fixture_office;

// A day after the fixture's keys were made.
constexpr int64_t kNow = records_testing::kFixtureTime + 86400;

class DatabaseUsersTest : public ::testing::Test {
 protected:
  DatabaseUsersTest() : clock_(kNow), database_(fs_, clock_) {
    EXPECT_EQ(database_.create_database(kRoot, 1, kOffice, kUser), open_result::kOpened);
    std::vector<std::unique_ptr<vaulder_user>> users;
    for (const auto& user : office_.users()) users.push_back(user->clone());
    database_.merge_managed_users(users);
    database_.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
  }

  // `name`'s stored record as received again with `timestamp` and a description.
  std::unique_ptr<vaulder_user> received(const std::string& name, int64_t timestamp,
                                         const std::string& description) {
    auto user = office_.clone_user(name);
    user->set_timestamp(timestamp);
    user->set_description(description);
    return user;
  }

  // Merges one record; answers the out flag (and whether the answer was taken).
  bool merge(std::unique_ptr<vaulder_user> user, bool skip_old, bool* taken = nullptr) {
    std::vector<std::unique_ptr<vaulder_user>> users;
    users.push_back(std::move(user));
    bool keys_changed = true;
    const bool merged = database_.merge_local_users(
        manager_, skip_old, kUser, office_.passphrase(kUser), users, &keys_changed);
    if (taken != nullptr) *taken = merged;
    return keys_changed;
  }

  std::string stored_description(const std::string& name) {
    return database_.fetch_user_cached(name)->get_description();
  }

  records_testing::fast_hashing fast_;
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  // Lines the refused answers log, for `logged`.
  log_capture log_capture_;
  platform::testing::FakeFileSystem fs_;
  platform::FakeClock clock_;
  vaulder_database database_;
};

TEST_F(DatabaseUsersTest, TheCurrentUserIsAnOpenCopyAndLookupsAnswerForStoredUsers) {
  vaulder_user& current = database_.fetch_current_local_user();
  EXPECT_EQ(current.get_username(), kUser);
  EXPECT_TRUE(current.get_passphrase_key().is_open());
  EXPECT_EQ(database_.fetch_current_local_user_copy()->get_username(), kUser);

  const auto safe = database_.get_safe_user("bob");
  EXPECT_FALSE(safe->get_hashed_passphrase().is_set());
  EXPECT_FALSE(safe->get_master_keys().is_set());
  EXPECT_EQ(safe->get_key_set_count(), 1);

  bool exists = false;
  bool enabled = false;
  database_.user_exists("bob", &exists, &enabled);
  EXPECT_TRUE(exists && enabled);
  database_.user_exists("nobody", &exists, &enabled);
  EXPECT_FALSE(exists || enabled);
  std::string full_name = "x";
  EXPECT_FALSE(database_.get_user_full_name("nobody", &full_name));
  EXPECT_EQ(full_name, "");
  EXPECT_EQ(database_.fetch_user_private_data_revision("nobody"), 0);

  EXPECT_TRUE(database_.check_user_passphrase("bob", manager_, office_.passphrase("bob")));
  EXPECT_FALSE(database_.check_user_passphrase("bob", manager_, ObfuscatedString("guess")));
}

// The signature checks of a page of objects ask for the same few signers again and again: one
// secret-free copy serves them until the stored record changes.
TEST_F(DatabaseUsersTest, ASharedSafeCopyServesUntilTheUserIsWrittenAnew) {
  EXPECT_EQ(database_.find_safe_user("nobody"), nullptr);
  const std::shared_ptr<const vaulder_user> first = database_.find_safe_user("bob");
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->get_hashed_passphrase().is_set());
  EXPECT_FALSE(first->get_master_keys().is_set());
  const std::unique_ptr<vaulder_user> copied = database_.get_safe_user("bob");
  ASSERT_EQ(first->get_key_set_count(), copied->get_key_set_count());
  EXPECT_EQ(first->get_signing_public_key(0), copied->get_signing_public_key(0));
  EXPECT_EQ(first->get_description(), copied->get_description());
  EXPECT_EQ(database_.find_safe_user("bob"), first);
  EXPECT_NE(database_.find_safe_user(kUser), first);

  const std::string before = first->get_description();
  bool taken = false;
  merge(received("bob", database_.fetch_last_known_user_timestamp() + 1, "moved"), false, &taken);
  ASSERT_TRUE(taken);
  const std::shared_ptr<const vaulder_user> second = database_.find_safe_user("bob");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->get_description(), "moved");
  // A copy handed out before stays what it was.
  EXPECT_EQ(first->get_description(), before);
  EXPECT_EQ(database_.find_safe_user("bob"), second);
}

TEST_F(DatabaseUsersTest, KeyStateTestsOfUsersWithAndWithoutKeys) {
  using namespace user_test;
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(plain_user("dave", 4));
  // A key set whose signing key was lost, as a password reset leaves it.
  bytes key_set = key_set_members(stamped("erin", 0, 5));
  key_set[1] = 1;
  const bytes array = concat({varint(1), {0}, {0x19, 0x02}, key_set});
  users.push_back(
      read_object<vaulder_user>(object_envelope(2, user_members("erin", kOffice, 5, 0, array))));
  database_.merge_managed_users(users);

  struct row {
    const char* name;
    bool null_key, recovered, expired;
  };
  for (const row& r : {row{"dave", true, false, false}, row{"erin", false, true, false},
                       row{"bob", false, false, false}}) {
    EXPECT_EQ(database_.user_has_null_key(r.name), r.null_key) << r.name;
    EXPECT_EQ(database_.user_has_recovered_key(r.name), r.recovered) << r.name;
    EXPECT_EQ(database_.user_has_expired_key(r.name, -1), r.expired) << r.name;
  }
  // A key set made at the fixture time is past a one-month limit two months later.
  clock_.Set(records_testing::kFixtureTime + 61 * 86400);
  EXPECT_TRUE(database_.user_has_expired_key("bob", 1));
  EXPECT_FALSE(database_.user_has_expired_key("bob", 3));
  EXPECT_FALSE(database_.user_has_expired_key("dave", 1));
}

TEST_F(DatabaseUsersTest, PassphraseStateTests) {
  // The fixture's passphrases never expire by themselves and carry policy snapshot 0.
  EXPECT_FALSE(database_.user_has_expired_passphrase("bob", -1));
  clock_.Set(records_testing::kFixtureTime + 40 * 86400);
  EXPECT_TRUE(database_.user_has_expired_passphrase("bob", 30));
  EXPECT_FALSE(database_.user_has_expired_passphrase("bob", 60));

  const ClearBuffer policy("policy A");
  auto bob = office_.clone_user("bob");
  bob->change_passphrase_policy_snapshot(manager_, policy);
  database_.begin_transaction();
  database_.write_user(*bob);
  database_.commit_transaction();
  EXPECT_FALSE(database_.user_has_obsolete_passphrase("bob", manager_, policy));
  EXPECT_TRUE(database_.user_has_obsolete_passphrase("bob", manager_, ClearBuffer("policy B")));
}

TEST_F(DatabaseUsersTest, PasswordResetEnrolmentMustMatchTheOfficeSetting) {
  using namespace user_test;
  // A user whose master keys say it is enrolled.
  bytes members = user_members("frank", kOffice, 6, 0, {0});
  const bytes keys = default_master_keys();
  auto at = std::search(members.begin(), members.end(), keys.begin(), keys.end());
  ASSERT_NE(at, members.end());
  at[12] = 1;  // after set, missing-signing-key and the two wrapped keys
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(read_object<vaulder_user>(object_envelope(2, members)));
  database_.merge_managed_users(users);
  ASSERT_TRUE(database_.fetch_user_cached("frank")->get_master_keys().is_password_reset_set());

  EXPECT_TRUE(database_.user_requires_password_reset_enrollment("bob", true));
  EXPECT_FALSE(database_.user_requires_password_reset_enrollment("bob", false));
  EXPECT_FALSE(database_.user_requires_password_reset_enrollment("frank", true));
  EXPECT_TRUE(database_.user_requires_password_reset_enrollment("frank", false));
  EXPECT_FALSE(database_.is_user_account_recovery_threshold_exceeded("bob"));
}

// ---- Merging full user records --------------------------------------------------------------

struct merge_row {
  const char* name;
  // The record received; the stored last known user timestamp is 1003.
  std::unique_ptr<vaulder_user> (*make)(fixture_office& office, vaulder_crypto_manager& manager);
  bool skip_old;
  const char* description_after;  // bob's or alice's stored description afterwards
  bool keys_changed;
  int64_t last_known_after;
};

std::unique_ptr<vaulder_user> again(fixture_office& office, const char* name, int64_t timestamp) {
  auto user = office.clone_user(name);
  user->set_timestamp(timestamp);
  user->set_description("received");
  return user;
}

std::unique_ptr<vaulder_user> with_new_key_set(fixture_office& office,
                                               vaulder_crypto_manager& manager, const char* name) {
  auto user = again(office, name, 2000);
  platform::FakeClock clock(records_testing::kFixtureTime + 100);
  user->make_key_set(manager, -1, clock);
  user->set_timestamp(2000);  // stamps the new key set
  return user;
}

class DatabaseUserMergeTest : public DatabaseUsersTest,
                              public ::testing::WithParamInterface<merge_row> {};

TEST_P(DatabaseUserMergeTest, MergesAsTheRowSays) {
  log_capture log;
  const merge_row& row = GetParam();
  auto user = row.make(office_, manager_);
  const std::string name = user->get_username();
  const auto before = database_.fetch_user_cached(name);
  EXPECT_EQ(merge(std::move(user), row.skip_old), row.keys_changed);
  EXPECT_EQ(stored_description(name), row.description_after);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), row.last_known_after);
  const auto after = database_.fetch_user_cached(name);
  if (std::string(row.description_after).empty()) {
    // Refused or skipped: the stored record stays as it was, keys included.
    EXPECT_FALSE(after->key_sets_changed(*before));
    EXPECT_EQ(after->get_timestamp(), before->get_timestamp());
  }
}

const merge_row kMergeRows[] = {
    {"OldRecordSkipped",
     [](fixture_office& o, vaulder_crypto_manager&) { return again(o, "bob", 1002); }, true, "",
     false, 1003},
    {"OwnOldRecordAccepted",
     [](fixture_office& o, vaulder_crypto_manager&) { return again(o, "alice", 1001); }, false,
     "received", false, 1003},
    {"NewerRecordWithTheSameKeys",
     [](fixture_office& o, vaulder_crypto_manager&) { return again(o, "bob", 2000); }, false,
     "received", false, 2000},
    {"KeySetsExtended",
     [](fixture_office& o, vaulder_crypto_manager& m) { return with_new_key_set(o, m, "bob"); },
     false, "received", false, 2000},
    {"OwnKeySetsExtended",
     [](fixture_office& o, vaulder_crypto_manager& m) { return with_new_key_set(o, m, "alice"); },
     false, "received", true, 2000},
    {"KeySetsAlteredAreRefused",
     [](fixture_office& o, vaulder_crypto_manager& m) {
       // bob with keys made anew: the stored key set is not at its front.
       auto user = records_testing::make_user(m, "bob", o.level(), "bob's passphrase");
       user->set_timestamp(2000);
       user->set_description("received");
       return user;
     },
     false, "", false, 1003},
};

INSTANTIATE_TEST_SUITE_P(Rows, DatabaseUserMergeTest, ::testing::ValuesIn(kMergeRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatabaseUsersTest, ARefusedRecordIsLogged) {
  log_capture log;
  auto user = records_testing::make_user(manager_, "bob", office_.level(), "other");
  user->set_timestamp(2000);
  merge(std::move(user), false);
  EXPECT_TRUE(
      logged("vaulder_database::merge_local_users: invalid key timestamp, the record of "
             "bob is refused"));
}

TEST_F(DatabaseUsersTest, NewOwnRecordWithAKeySetChangesTheKeysAndServesAsCurrentUserOpen) {
  // A database that holds nobody yet, merging its user's first record.
  platform::testing::FakeFileSystem fs;
  vaulder_database database(fs, clock_);
  ASSERT_EQ(database.create_database(kRoot, 1, kOffice, "bob"), open_result::kOpened);
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(received("bob", 1002, "first"));
  bool keys_changed = false;
  ASSERT_TRUE(database.merge_local_users(manager_, true, "bob", office_.passphrase("bob"), users,
                                         &keys_changed));
  EXPECT_TRUE(keys_changed);
  // The own record was opened under the passphrase and stored; it validates.
  EXPECT_TRUE(database.check_user_passphrase("bob", manager_, office_.passphrase("bob")));

  // Made current, the record takes the key the merge opened, even after more than a cache's
  // worth of other users pushed it out of memory, where it would otherwise derive the same key
  // from the passphrase again.
  const auto* opened = database.fetch_user_cached("bob")->get_passphrase_key().get_key().get_data();
  std::vector<std::unique_ptr<vaulder_user>> others;
  for (size_t i = 0; i <= record_cache<vaulder_user>::kCapacity; ++i) {
    others.push_back(plain_user("other" + std::to_string(i), 1003));
  }
  database.merge_managed_users(others);
  ASSERT_FALSE(database.fetch_user_cached("bob")->get_passphrase_key().is_open());
  database.set_current_local_user("bob", manager_, office_.passphrase("bob"));
  EXPECT_EQ(database.fetch_current_local_user().get_passphrase_key().get_key().get_data(), opened);
}

// bob's hashed passphrase as received, its verifier made `rounds` rounds deep with its own salt:
// every other member, the policy MAC included, is the server's.
vaulder_hashed_passphrase verifier_of_depth(vaulder_crypto_manager& manager,
                                            const vaulder_hashed_passphrase& server,
                                            const ObfuscatedString& passphrase, int32_t rounds) {
  using namespace crypto_objects_test;
  ClearBuffer verifier;
  manager.do_fixed_hashed_passphrase(passphrase, 0, 1, server.get_salt(), rounds, verifier);
  int32_t expiry_days = 0;
  uint32_t snapshot = 0;
  server.get_passphrase_policy_snapshot(&expiry_days, &snapshot);
  return *read_object<vaulder_hashed_passphrase>(object_envelope(
      20, concat({boolean(true), time8(server.get_creation_time()), int32(expiry_days),
                  varint(snapshot), clear_buffer(bytes_of(server.get_policy_mac())),
                  clear_buffer(bytes_of(verifier)), int32(rounds),
                  clear_buffer(bytes_of(server.get_salt()))})));
}

struct own_record_row {
  const char* name;
  // Alters bob's record as the server sends it.
  void (*alter)(vaulder_user& bob, fixture_office& office, vaulder_crypto_manager& manager);
  bool rehashed;  // whether the merge applies the passphrase anew (fresh salts)
};

const own_record_row kOwnRecordRows[] = {
    // The server's material validates at the minimum count: kept as it is.
    {"CurrentMaterialIsKept", [](vaulder_user&, fixture_office&, vaulder_crypto_manager&) {},
     false},
    {"AVerifierBelowTheMinimumCountIsReHashed",
     [](vaulder_user& bob, fixture_office& office, vaulder_crypto_manager& manager) {
       const int32_t rounds =
           static_cast<int32_t>(vaulder_crypto_manager::kMinimumIterationCount) - 1;
       bob.get_hashed_passphrase() = verifier_of_depth(manager, bob.get_hashed_passphrase(),
                                                       office.passphrase("bob"), rounds);
     },
     true},
    // A verifier that this passphrase does not match: an offline login would fail on it.
    {"AVerifierOfAnotherPassphraseIsReHashed",
     [](vaulder_user& bob, fixture_office& office, vaulder_crypto_manager&) {
       bob.get_hashed_passphrase() = office.clone_user("alice")->get_hashed_passphrase();
     },
     true},
};

class DatabaseOwnRecordTest : public DatabaseUsersTest,
                              public ::testing::WithParamInterface<own_record_row> {};

// The first merge of one's own record into a new local database, then the record again at
// the next login and a newer one. Material that is not current is applied anew with fresh
// salts; the copy received again keeps what is stored. Either way the passphrase validates
// offline afterwards, and its age, expiry and history are the server's: a login restarts no
// expiry (a day old, it is expired under a limit of 0 days, not under 30) and adds no entry.
TEST_P(DatabaseOwnRecordTest, KeepsCurrentPassphraseMaterialAndReHashesTheRest) {
  const own_record_row& row = GetParam();
  platform::testing::FakeFileSystem fs;
  vaulder_database database(fs, clock_);
  ASSERT_EQ(database.create_database(kRoot, 1, kOffice, "bob"), open_result::kOpened);
  const auto server = office_.clone_user("bob");
  row.alter(*server, office_, manager_);
  const auto merge_bob = [&](int64_t timestamp) {
    std::vector<std::unique_ptr<vaulder_user>> users;
    users.push_back(server->clone());
    users.back()->set_timestamp(timestamp);
    bool keys_changed = false;
    EXPECT_TRUE(database.merge_local_users(manager_, false, "bob", office_.passphrase("bob"), users,
                                           &keys_changed));
    const auto stored = database.fetch_user_cached("bob");
    EXPECT_EQ(stored->get_timestamp(), timestamp);
    EXPECT_TRUE(database.check_user_passphrase("bob", manager_, office_.passphrase("bob")));
    EXPECT_GE(stored->get_hashed_passphrase().get_iteration_count(),
              static_cast<int32_t>(vaulder_crypto_manager::kMinimumIterationCount));
    return std::make_pair(stored->get_passphrase_key().get_salt(),
                          stored->get_hashed_passphrase().get_salt());
  };
  const std::pair<ClearBuffer, ClearBuffer> received(server->get_passphrase_key().get_salt(),
                                                     server->get_hashed_passphrase().get_salt());
  const auto first = merge_bob(1002);
  EXPECT_EQ(first.first != received.first, row.rehashed);
  EXPECT_EQ(first.second != received.second, row.rehashed);
  EXPECT_TRUE(merge_bob(1002) == first);
  const auto newer = merge_bob(2000);
  EXPECT_EQ(newer.first != first.first, row.rehashed);
  EXPECT_EQ(newer.second != first.second, row.rehashed);

  const auto stored = database.fetch_user_cached("bob");
  EXPECT_EQ(stored->get_hashed_passphrase().get_creation_time(),
            server->get_hashed_passphrase().get_creation_time());
  EXPECT_TRUE(database.user_has_expired_passphrase("bob", 0));
  EXPECT_FALSE(database.user_has_expired_passphrase("bob", 30));
  database.set_current_local_user("bob", manager_, office_.passphrase("bob"));
  std::vector<ObfuscatedString> passphrases;
  std::vector<int64_t> dates;
  database.fetch_current_local_user().get_passphrase_history(manager_, passphrases, dates);
  const std::vector<int64_t> server_dates = server->get_passphrase_history_dates();
  EXPECT_EQ(dates, server_dates);
  ASSERT_EQ(passphrases.size(), 1u);
  EXPECT_EQ(ObfuscatedString::Compare(passphrases[0], office_.passphrase("bob")), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, DatabaseOwnRecordTest, ::testing::ValuesIn(kOwnRecordRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The server's answer, not this client's invariant: refused whole, nothing stored.
TEST_F(DatabaseUsersTest, AnOldRecordOfAnotherUserWithoutSkipRefusesTheAnswer) {
  const std::string before = stored_description("bob");
  const int64_t last = database_.fetch_last_known_user_timestamp();
  bool taken = true;
  merge(received("bob", 1002, "x"), false, &taken);
  EXPECT_FALSE(taken);
  EXPECT_TRUE(
      logged("vaulder_database::merge_local_users: answer refused: invalid user "
             "timestamp of bob"));
  EXPECT_EQ(stored_description("bob"), before);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), last);
  EXPECT_FALSE(database_.in_transaction());
}

// Changed elsewhere under another passphrase (an officer's recovery, a change on another
// machine), the own record cannot be opened with the session's passphrase: the answer is
// refused whole and logged, where opening it stopped the program.
TEST_F(DatabaseUsersTest, TheOwnRecordUnderAnotherPassphraseRefusesTheAnswer) {
  const std::string before = stored_description(kUser);
  const int64_t last = database_.fetch_last_known_user_timestamp();
  auto own = received(kUser, 5000, "changed elsewhere");
  own->open_master_keys(manager_, office_.passphrase(kUser));
  own->change_passphrase(manager_, -1, 0, ObfuscatedString("a passphrase set elsewhere"));
  // As the server's notice brings it: read from its bytes, no key open.
  auto sent = user_test::read_object<vaulder_user>(user_test::write_object(*own));
  bool taken = true;
  merge(std::move(sent), true, &taken);
  EXPECT_FALSE(taken);
  EXPECT_TRUE(
      logged("vaulder_database::merge_local_users: answer refused: the user's own record does "
             "not open with the session's passphrase"));
  EXPECT_EQ(stored_description(kUser), before);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), last);
  EXPECT_FALSE(database_.in_transaction());
  EXPECT_TRUE(database_.check_user_passphrase(kUser, manager_, office_.passphrase(kUser)));
}

// The user list says who is enrolled in password reset and account recovery, who holds a
// half, who is an agent and who disclosed to whom, and carries no key material of anybody.
TEST_F(DatabaseUsersTest, TheUserListCarriesTheEnrolmentsWithoutKeyMaterial) {
  auto bob = office_.clone_user("bob");
  bob->open_master_keys(manager_, office_.passphrase("bob"));
  vaulder_master_keys& keys = bob->get_master_keys();
  keys.split_encryption_master_key_for_password_reset(manager_, {ObfuscatedString("first pet")},
                                                      {ObfuscatedString("rex")});
  const vaulder_user& alice = office_.user(kUser);
  const vaulder_user& carol = office_.user("carol");
  keys.distribute_other_half_for_password_reset(manager_, alice.get_key_set(0));
  keys.split_encryption_master_key_for_account_recovery(
      manager_, 1, 2, {&alice.get_key_set(0), &carol.get_key_set(0)});
  auto carol_opened = office_.clone_user("carol");
  carol_opened->open_master_keys(manager_, office_.passphrase("carol"));
  keys.disclose_account_recovery_split(
      manager_, "carol",
      carol_opened->get_key_set(0).get_encryption_key(manager_, carol_opened->get_master_keys()),
      alice.get_key_set(0));
  bob->set_timestamp(2000);
  bool taken = false;
  merge(std::move(bob), true, &taken);
  ASSERT_TRUE(taken);

  vaulder_user_info list;
  database_.get_local_user_info(list, false);
  const vaulder_master_keys& listed = list.lookup("bob", true)->get_master_keys();
  int32_t key_index = -1;
  EXPECT_TRUE(listed.is_password_reset_set());
  EXPECT_TRUE(listed.is_password_reset_coordinator(kUser, &key_index));
  EXPECT_EQ(key_index, 0);
  EXPECT_FALSE(listed.is_password_reset_coordinator("carol", &key_index));
  EXPECT_TRUE(listed.is_account_recovery_set());
  EXPECT_EQ(listed.get_account_recovery_threshold(), 1);
  EXPECT_EQ(listed.get_account_recovery_agent_count(), 2);
  EXPECT_TRUE(listed.is_account_recovery_agent("carol", &key_index));
  EXPECT_TRUE(listed.get_disclosed_account_recovery_split(kUser, "carol", &key_index));
  EXPECT_FALSE(listed.get_disclosed_account_recovery_split("carol", kUser, &key_index));
  for (const auto& user : list.get_users()) {
    SCOPED_TRACE(user->get_username());
    const vaulder_master_keys& any = user->get_master_keys();
    EXPECT_EQ(any.get_wrapped_signing_master_key().GetSize(), 0u);
    EXPECT_EQ(any.get_wrapped_encryption_master_key().GetSize(), 0u);
    for (const auto& half : any.get_distributed_other_halves()) {
      EXPECT_EQ(half->encrypted_s.GetSize(), 0u);
    }
    for (const auto& split : any.get_splits()) {
      EXPECT_EQ(split->encrypted_share.GetSize(), 0u);
      for (const auto& disclosed : split->disclosed_splits) {
        EXPECT_EQ(disclosed->encrypted_share.GetSize(), 0u);
      }
    }
    EXPECT_FALSE(user->get_passphrase_key().is_set());
    EXPECT_EQ(user->get_passphrase_history_package().GetSize(), 0u);
  }
}

// ---- Private data, managed fields and key signatures ----------------------------------------

TEST_F(DatabaseUsersTest, MergedPrivateDataReachesTheCurrentUserAndItsRecord) {
  ClearBuffer options("the user's options");
  const auto record = database_.make_current_user_private_data_record(manager_, &options);
  EXPECT_EQ(record->get_key_set_count(), 0);
  record->set_private_data_timestamp(77);
  database_.merge_local_user_private_data(*record);
  std::unique_ptr<vaulder_serialized_object> read;
  ASSERT_TRUE(database_.get_current_user_private_data(
      manager_, &vaulder_engine_serializer::object_builder, read));
  ASSERT_NE(dynamic_cast<ClearBuffer*>(read.get()), nullptr);
  EXPECT_EQ(*static_cast<ClearBuffer*>(read.get()), options);
  EXPECT_EQ(database_.fetch_user_private_data_revision(kUser), 77);
}

TEST_F(DatabaseUsersTest, ManagedFieldsChangeButKeysAndPrivateDataStay) {
  auto stored_bob = database_.fetch_user_cached("bob");
  auto managed = records_testing::make_user(manager_, "bob", office_.level(), "other");
  managed->set_timestamp(2100);
  managed->set_full_name("Robert");
  managed->set_enabled(false);
  auto newcomer = plain_user("gina", 2200);
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(std::move(managed));
  users.push_back(received(kUser, 2050, ""));
  users.back()->set_full_name("Alice A.");
  users.push_back(std::move(newcomer));
  database_.merge_managed_users(users);

  const auto bob = database_.fetch_user_cached("bob");
  EXPECT_EQ(bob->get_full_name(), "Robert");
  EXPECT_FALSE(bob->is_enabled());
  EXPECT_EQ(bob->get_timestamp(), 2100);
  EXPECT_FALSE(bob->key_sets_changed(*stored_bob));
  EXPECT_EQ(bob->get_hashed_passphrase().get_verifier(),
            stored_bob->get_hashed_passphrase().get_verifier());
  EXPECT_EQ(database_.fetch_current_local_user().get_full_name(), "Alice A.");
  EXPECT_EQ(database_.fetch_user_cached(kUser)->get_full_name(), "Alice A.");
  EXPECT_NE(database_.fetch_user_cached("gina"), nullptr);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), 2200);
}

TEST_F(DatabaseUsersTest, KeySignaturesAndFullRecordsMergeInOrder) {
  auto carol = office_.clone_user("carol");
  const auto on_carol = database_.make_user_key_signature(*carol, manager_, true);
  EXPECT_EQ(on_carol->user_name, "carol");
  EXPECT_EQ(on_carol->key_index, 0);
  auto bob = office_.clone_user("bob");
  const auto on_bob = database_.make_user_key_signature(*bob, manager_, false);

  std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
  signatures.push_back(on_bob->clone());
  signatures.push_back(on_carol->clone());
  signatures.push_back(on_bob->clone());
  const std::vector<int64_t> timestamps = {0, 1500, 0};
  std::vector<std::unique_ptr<vaulder_user>> full;
  full.push_back(received("bob", 1600, "first full record"));
  full.push_back(plain_user("hank", 1700, "second full record"));
  ASSERT_TRUE(database_.merge_local_user_key_signatures(signatures, timestamps, full));

  const auto stored_carol = database_.fetch_user_cached("carol");
  EXPECT_EQ(stored_carol->get_timestamp(), 1500);
  EXPECT_EQ(stored_carol->get_key_set(0).get_signature(kUser)->get_kind(), 2);
  EXPECT_EQ(stored_description("bob"), "first full record");
  EXPECT_EQ(stored_description("hank"), "second full record");
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), 1700);
}

TEST_F(DatabaseUsersTest, KeySignatureListsThatDisagreeAreAnInvalidResponse) {
  auto bob = office_.clone_user("bob");
  const auto on_bob = database_.make_user_key_signature(*bob, manager_, true);
  std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
  signatures.push_back(on_bob->clone());
  std::vector<std::unique_ptr<vaulder_user>> none;
  const int64_t last = database_.fetch_last_known_user_timestamp();
  const bool signed_before =
      database_.fetch_user_cached("bob")->get_key_set(0).get_signature(kUser) != nullptr;
  // A zero timestamp without a full record to take.
  EXPECT_FALSE(database_.merge_local_user_key_signatures(signatures, {0}, none));
  // More signatures than timestamps.
  EXPECT_FALSE(database_.merge_local_user_key_signatures(signatures, {}, none));
  EXPECT_TRUE(
      logged("vaulder_database::merge_local_user_key_signatures: invalid response from "
             "server"));
  // A signature on the current user's own keys, after one that would be stored: neither is.
  auto self = std::make_unique<vaulder_user_key_signature>();
  self->user_name = kUser;
  signatures.push_back(std::move(self));
  EXPECT_FALSE(database_.merge_local_user_key_signatures(signatures, {5, 6}, none));
  EXPECT_TRUE(logged("answer refused: invalid user"));
  EXPECT_EQ(database_.fetch_user_cached("bob")->get_key_set(0).get_signature(kUser) != nullptr,
            signed_before);
  EXPECT_EQ(database_.fetch_last_known_user_timestamp(), last);
  EXPECT_FALSE(database_.in_transaction());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
