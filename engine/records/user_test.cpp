// The user record without keys: its bytes against a composition from the format's rules,
// copies, section and officer rules, and the key-set rules that need only the public parts.
#include "engine/records/user.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/crypto/crypto_manager.h"
#include "engine/records/testing/user_test_support.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace user_test;

// The read starts from the composed bytes, not from the writer's output. A mistake made alike in
// writer and reader would cancel out in a round trip but fails here.
TEST(UserTest, ADefaultUserWritesTheComposedBytesAndReadsBackItsDefaults) {
  vaulder_user user;
  // The composed bytes contain this time, so it comes from the very user being written.
  const int64_t created = user.get_hashed_passphrase().get_creation_time();
  // The trailing {0} is the key-set array of a user without key sets: a count of 0 and nothing
  // after it.
  const bytes expected_members = user_members("", "", 0, created, {0});
  EXPECT_EQ(write_object(user), object_envelope(2, expected_members));

  const auto read = read_object<vaulder_user>(object_envelope(2, expected_members));
  EXPECT_TRUE(read->is_enabled());
  EXPECT_FALSE(read->is_security_officer());
  EXPECT_EQ(read->get_security_level(), -1);
  EXPECT_EQ(read->get_private_data_key_index(), -1);
  EXPECT_EQ(read->get_private_data_package().GetSize(), 0u);
  EXPECT_EQ(read->get_private_data_key().GetSize(), 0u);
  EXPECT_EQ(read->get_passphrase_history_package().GetSize(), 0u);
  EXPECT_TRUE(read->get_passphrase_history_dates().empty());
  EXPECT_TRUE(read->get_key_sets().empty());
  EXPECT_TRUE(read->get_section_path().empty());
  EXPECT_EQ(read->get_change_mark(), vaulder_user::kUnchanged);
  EXPECT_EQ(read->get_record_number(), vaulder_record::kNoRecordNumber);
}

TEST(UserTest, AKeySetArrayWithANullElementIsRefused) {
  // Two key sets, the second null: count 2, null list {1}, tag 25 version 2, one element.
  const bytes array = concat({{2}, {1}, {1}, {0x19, 0x02}, key_set_members(stamped("erin", 0, 5))});
  // Set up before the read, so that it is in place when the refusal is logged.
  vaulder::test_support::log_capture log;
  EXPECT_THROW(
      read_object<vaulder_user>(object_envelope(2, user_members("erin", "Office", 9, 0, array))),
      vaulder_serialization_exception);
  {
    const std::vector<std::string> lines = log.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "vaulder_user::bufferize: invalid key sets"),
              log.lines().end());
  }
}

// Builds the officers as well as the users they are asked about; the flag is separate from the
// path, so two users can share a section and differ in office alone.
std::unique_ptr<vaulder_user> with_section(std::vector<std::string> path, bool officer) {
  auto user = std::make_unique<vaulder_user>();
  user->set_section_path(path);
  user->set_security_officer(officer);
  return user;
}

// The depth counts the filled levels from the front and stops at the first empty one: {"A", "",
// "y"} has depth 1 despite three elements, and {"", "x"} has depth 0. The section and subsection
// getters ignore this and return their own element, so the latter path still yields "x".
TEST(UserTest, SectionDepthAndLevels) {
  const struct {
    std::vector<std::string> path;
    int32_t depth;
    const char* section;
    const char* subsection;
  } rows[] = {{{}, 0, "", ""},
              {{"A"}, 1, "A", ""},
              {{"A", "x"}, 2, "A", "x"},
              {{"", "x"}, 0, "", "x"},
              {{"A", "", "y"}, 1, "A", ""}};
  for (const auto& row : rows) {
    const auto user = with_section(row.path, false);
    EXPECT_EQ(user->get_section_depth(), row.depth);
    EXPECT_EQ(user->get_section(), row.section);
    EXPECT_EQ(user->get_subsection(), row.subsection);
    // Levels count from 1, so level 3 is path[2]. It is "y" in the last row although the depth
    // there is 1, and empty for a shorter path.
    EXPECT_EQ(user->get_level(3), row.path.size() >= 3 ? row.path[2] : "");
  }
}

// Level 0 is a caller's error and stops the program, unlike a level past the end of the path,
// which reads as empty. googletest runs suites with names ending in DeathTest ahead of the others.
TEST(UserDeathTest, LevelZeroStops) {
  EXPECT_VAULDER_FATAL(static_cast<void>(vaulder_user().get_level(0)),
                       "Function: vaulder_user::get_level\n");
}

// An officer covers a user when the officer's path is a prefix of the user's. {"A"} covers {"A"}
// and {"A", "x"}, but not the shorter {}; {"A", "x"} does not cover its sibling {"A", "y"}. An
// empty path is a prefix of every path, so the top officer covers all rows. Names compare with
// case, so "A" does not cover "a", and without the officer flag even an equal path gives false.
TEST(UserTest, OfficerRules) {
  // These four own the users for the whole test, because the rows below keep raw pointers to them.
  const auto a_officer = with_section({"A"}, true);
  const auto ax_officer = with_section({"A", "x"}, true);
  const auto top_officer = with_section({}, true);
  const auto not_officer = with_section({"A"}, false);
  const struct {
    const vaulder_user* officer;
    std::vector<std::string> other;
    bool expected;
  } rows[] = {
      {a_officer.get(), {"A", "x"}, true},  {a_officer.get(), {"A"}, true},
      {a_officer.get(), {"B"}, false},      {a_officer.get(), {}, false},
      {a_officer.get(), {"a"}, false},      {ax_officer.get(), {"A"}, false},
      {ax_officer.get(), {"A", "x"}, true}, {ax_officer.get(), {"A", "y"}, false},
      {top_officer.get(), {}, true},        {top_officer.get(), {"B", "z"}, true},
      {not_officer.get(), {"A"}, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.officer->is_security_officer_for(*with_section(row.other, false)), row.expected)
        << row.officer->get_section() << "/" << row.officer->get_subsection() << " for "
        << (row.other.empty() ? "-" : row.other[0]);
  }
  // The kind of officer follows from the path: one level makes a section officer, two a subsection
  // officer. The two exclude each other, and the top officer is no section officer although the
  // rows above let it act for every section.
  EXPECT_TRUE(a_officer->is_section_security_officer());
  EXPECT_FALSE(a_officer->is_subsection_security_officer());
  EXPECT_FALSE(ax_officer->is_section_security_officer());
  EXPECT_TRUE(ax_officer->is_subsection_security_officer());
  EXPECT_FALSE(top_officer->is_section_security_officer());
  EXPECT_FALSE(not_officer->is_section_security_officer());
}

// Both records carry the same user name and office name, which copy_manage_data demands; the death
// test below shows it stopping otherwise.
TEST(UserTest, ManagedMembersCopyBetweenRecordsOfOneUser) {
  vaulder_user stored;
  stored.set_username("erin");
  stored.set_officename("Office");
  // A value already present shows that the copy overwrites and does not merely fill empty members.
  stored.set_full_name("old");
  vaulder_user managed;
  managed.set_username("erin");
  managed.set_officename("Office");
  managed.set_section_path({"A", "x"});
  managed.set_full_name("Erin E.");
  managed.set_description("desk");
  managed.set_email("erin@example.invalid");
  managed.set_phone("123");
  managed.set_enabled(false);
  managed.set_security_officer(true);
  // The timestamp is not a managed member: 77 must stay behind, and the stored record keeps its
  // default 0.
  managed.set_timestamp(77);
  stored.copy_manage_data(managed);
  EXPECT_EQ(stored.get_section_path(), managed.get_section_path());
  EXPECT_EQ(stored.get_full_name(), "Erin E.");
  EXPECT_EQ(stored.get_description(), "desk");
  EXPECT_EQ(stored.get_email(), "erin@example.invalid");
  EXPECT_EQ(stored.get_phone(), "123");
  EXPECT_FALSE(stored.is_enabled());
  EXPECT_TRUE(stored.is_security_officer());
  EXPECT_EQ(stored.get_timestamp(), 0);
}

// A user is identified by name and office together. Each call gets a record that differs in just
// one of them: the office for copy_manage_data, the name for copy_private_data.
TEST(UserDeathTest, CopiesBetweenDifferentUsersStop) {
  vaulder_user first;
  first.set_username("erin");
  first.set_officename("Office");
  vaulder_user other_office;
  other_office.set_username("erin");
  other_office.set_officename("Elsewhere");
  vaulder_user other_name;
  other_name.set_username("finn");
  other_name.set_officename("Office");
  EXPECT_VAULDER_FATAL(first.copy_manage_data(other_office),
                       "Function: vaulder_user::copy_manage_data\n");
  EXPECT_VAULDER_FATAL(first.copy_private_data(other_name),
                       "Function: vaulder_user::copy_private_data\n");
}

TEST(UserTest, APendingPassphraseIsTakenOnce) {
  vaulder_user user;
  ObfuscatedString out("untouched");
  EXPECT_FALSE(user.take_pending_passphrase(out));
  user.set_pending_passphrase(ObfuscatedString("new passphrase"));
  // Cloned while the passphrase is still pending. The copy holds its own, so taking it from the
  // original below does not use up the copy's.
  const auto copy = user.clone();
  ASSERT_TRUE(user.take_pending_passphrase(out));
  EXPECT_EQ(ObfuscatedString::Compare("new passphrase", out), 0);
  EXPECT_FALSE(user.take_pending_passphrase(out));
  ObfuscatedString from_copy;
  EXPECT_TRUE(copy->take_pending_passphrase(from_copy));
  EXPECT_EQ(ObfuscatedString::Compare("new passphrase", from_copy), 0);
}

TEST(UserTest, BothCopiesCarryTheLocalValues) {
  vaulder_user user;
  user.set_change_mark(vaulder_user::kChanged);
  user.get_trust_path().level = vaulder_user_trust_path::kFullyTrusted;
  user.get_trust_path().add_entry("erin", 1, 0, 5);
  user.set_status_text("away");
  user.set_online(true);
  // Three different numbers, so that a mix-up of activity, login and logout would show.
  user.set_activity_times(1, 2, 3);
  user.set_officer_view(true);
  // Both kinds of copy go through the same checks, so a local member carried by one and forgotten
  // in the other fails here.
  for (const auto& copy : {user.clone(), user.clone_safe()}) {
    EXPECT_EQ(copy->get_change_mark(), vaulder_user::kChanged);
    EXPECT_EQ(copy->get_trust_path().level, vaulder_user_trust_path::kFullyTrusted);
    ASSERT_EQ(copy->get_trust_path().entries.size(), 1u);
    EXPECT_EQ(copy->get_status_text(), "away");
    EXPECT_TRUE(copy->is_online());
    EXPECT_EQ(copy->get_last_activity(), 1);
    EXPECT_EQ(copy->get_last_login(), 2);
    EXPECT_EQ(copy->get_last_logout(), 3);
    EXPECT_TRUE(copy->get_officer_view());
  }
}

// The secret-free copy loses the hashed passphrase and gets creation time 0, not the current time.
// Its bytes therefore equal the source's with 1234 replaced by 0, and two such copies of one
// record can be compared byte by byte.
TEST(UserTest, ASecretFreeCopyDependsOnTheRecordAloneNotOnTheClock) {
  const auto user = read_object<vaulder_user>(
      object_envelope(2, user_members("erin", "Harbour Office", 7, 1234, {0})));
  // Proves that the source holds a time other than 0; otherwise the 0 in the copy would show
  // nothing.
  ASSERT_EQ(user->get_hashed_passphrase().get_creation_time(), 1234);
  const auto copy = user->clone_safe();
  EXPECT_FALSE(copy->get_hashed_passphrase().is_set());
  EXPECT_EQ(copy->get_hashed_passphrase().get_creation_time(), 0);
  EXPECT_EQ(write_object(*copy),
            object_envelope(2, user_members("erin", "Harbour Office", 7, 0, {0})));
}

// A key-set timestamp of 0 means not yet accepted. Stamping the user with 20 turns that 0 into 20,
// while the key set accepted at 10 keeps its stamp.
TEST(UserTest, SetTimestampStampsOnlyKeySetsNotYetAccepted) {
  auto user = user_with_key_sets("erin", 10, {stamped("erin", 0, 10), stamped("erin", 1, 0)});
  user->set_timestamp(20);
  EXPECT_EQ(user->get_timestamp(), 20);
  EXPECT_EQ(user->get_key_set(0).get_timestamp(), 10);
  EXPECT_EQ(user->get_key_set(1).get_timestamp(), 20);
}

// The choice is the highest stamp not after the given time, the bound included: time 20 takes the
// key set stamped 20, and 25 still does. Key set 3 is unstamped and is passed over, so time 1000
// yields index 2 although 3 is the last.
TEST(UserTest, EncryptionKeyByTimestampTakesTheNewestAcceptedBeforeTheTime) {
  const auto user = user_with_key_sets("erin", 50,
                                       {stamped("erin", 0, 10), stamped("erin", 1, 20),
                                        stamped("erin", 2, 30), stamped("erin", 3, 0)});
  const struct {
    int64_t time;
    int32_t key_index;
  } rows[] = {{10, 0}, {15, 0}, {20, 1}, {25, 1}, {30, 2}, {1000, 2}};
  for (const auto& row : rows) {
    // Reset for each row, so that an index left over from the row before cannot pass.
    int32_t key_index = -1;
    const ClearBuffer& key = user->get_encryption_public_key_by_timestamp(row.time, &key_index);
    EXPECT_EQ(key_index, row.key_index) << row.time;
    // Ties the returned key to the reported index, which could otherwise be right while the key is
    // wrong.
    EXPECT_EQ(bytes_of(key), bytes_of(user->get_encryption_public_key(row.key_index)));
  }
  // Time 9 lies before the first stamp, 10. The unstamped key set is no fallback, so the call
  // stops.
  EXPECT_VAULDER_FATAL(
      {
        int32_t key_index = -1;
        static_cast<void>(user->get_encryption_public_key_by_timestamp(9, &key_index));
      },
      "Function: vaulder_user::get_encryption_public_key_by_timestamp\n");
}

// The older copy's key sets must come first and unchanged in the newer copy. Further ones may
// follow if stamped from the older user stamp to the newer one, both included: with 100 and 150,
// the stamps 100, 120 and 150 pass, while 99 and 151 differ. An unstamped addition differs too,
// unless only_untimestamped is set; then it is the stamped addition that differs.
TEST(UserTest, KeySetsDifferFrom) {
  // The older copy: user stamp 100, key sets stamped 40 and 90.
  const std::vector<key_set_fields> older_sets = {stamped("erin", 0, 40), stamped("erin", 1, 90)};
  const auto older = user_with_key_sets("erin", 100, older_sets);
  // Without older key sets there is nothing to continue from: an unstamped key set then passes
  // even with only_untimestamped false, which the longer history refuses.
  const auto empty = user_with_key_sets("erin", 100, {});
  // Keeps index and stamp and changes the signing key alone, so that row fails if just the stamps
  // are compared.
  key_set_fields replaced = older_sets[1];
  replaced.signing_public_key = pattern(0xEE, 8);
  const struct {
    const char* name;
    const vaulder_user* older;
    int64_t timestamp;
    std::vector<key_set_fields> sets;
    bool only_untimestamped;
    bool differ;
  } rows[] = {
      {"same key sets", older.get(), 100, older_sets, false, false},
      {"one fewer", older.get(), 100, {older_sets[0]}, false, true},
      {"one replaced", older.get(), 100, {older_sets[0], replaced}, false, true},
      {"older without key sets", empty.get(), 100, {stamped("erin", 0, 0)}, false, false},
      {"added between",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 120)},
       false,
       false},
      {"added at the older stamps",
       older.get(),
       100,
       {older_sets[0], older_sets[1], stamped("erin", 2, 100)},
       false,
       false},
      {"added at this stamp",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 150)},
       false,
       false},
      {"added unstamped",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 0)},
       false,
       true},
      {"added unstamped, only unstamped",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 0)},
       true,
       false},
      {"added stamped, only unstamped",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 120)},
       true,
       true},
      {"added before the older user stamp",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 99)},
       false,
       true},
      {"added after this stamp",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 151)},
       false,
       true},
      {"second added unstamped",
       older.get(),
       150,
       {older_sets[0], older_sets[1], stamped("erin", 2, 120), stamped("erin", 3, 0)},
       false,
       true},
  };
  for (const auto& row : rows) {
    // The newer copy is the receiver and the older one the argument; the rule is not symmetric.
    const auto copy = user_with_key_sets("erin", row.timestamp, row.sets);
    EXPECT_EQ(copy->key_sets_differ_from(*row.older, row.only_untimestamped), row.differ)
        << row.name;
  }
  // The older copy's last key set is stamped after its user stamp: added key sets must follow.
  const auto late = user_with_key_sets("erin", 100, {stamped("erin", 0, 130)});
  // 120 lies between the user stamps 100 and 150, so that range alone would accept it. It is
  // refused because it precedes 130, the stamp of the key set before it.
  EXPECT_TRUE(user_with_key_sets("erin", 150, {stamped("erin", 0, 130), stamped("erin", 1, 120)})
                  ->key_sets_differ_from(*late, false));
}

// A plain comparison, stricter than key_sets_differ_from: an added key set counts as a change
// whatever its stamp, and so does a stamp of 7 in place of 6 at the same position.
TEST(UserTest, KeySetsChangedComparesCountAndEveryPosition) {
  const auto user = user_with_key_sets("erin", 9, {stamped("erin", 0, 5), stamped("erin", 1, 6)});
  EXPECT_FALSE(user->key_sets_changed(*user->clone()));
  EXPECT_TRUE(user->key_sets_changed(*user_with_key_sets("erin", 9, {stamped("erin", 0, 5)})));
  EXPECT_TRUE(user->key_sets_changed(
      *user_with_key_sets("erin", 9, {stamped("erin", 0, 5), stamped("erin", 1, 7)})));
}

// The first argument is a maximum age in months, and -1 sets no limit. At 400 days the key is past
// 12 months, so the limit of 12 turns it from usable to expired.
TEST(UserTest, TheCurrentKeySetDecidesUsableAndExpired) {
  platform::FakeClock clock(1700000000 + 400 * 86400);  // about 13 months after creation
  const auto user = user_with_key_sets("erin", 9, {stamped("erin", 0, 5)});
  EXPECT_TRUE(user->has_usable_key(-1, clock));
  EXPECT_FALSE(user->has_expired_key(-1, clock));
  EXPECT_FALSE(user->has_usable_key(12, clock));
  EXPECT_TRUE(user->has_expired_key(12, clock));
  // Without a key set both answers are false, so neither can stand in for the negation of the
  // other.
  const auto keyless = user_with_key_sets("finn", 9, {});
  EXPECT_FALSE(keyless->has_usable_key(-1, clock));
  EXPECT_FALSE(keyless->has_expired_key(12, clock));
}

// A fresh user has no level yet, so 3 stops for its range alone. The second block stops because a
// level, once set, cannot be replaced, not even when it was 0.
TEST(UserDeathTest, SecurityLevelIsSetOnceWithinItsRange) {
  EXPECT_VAULDER_FATAL(vaulder_user().set_security_level(3),
                       "Function: vaulder_user::set_security_level\n");
  EXPECT_VAULDER_FATAL(
      {
        vaulder_user user;
        user.set_security_level(0);
        user.set_security_level(1);
      },
      "Function: vaulder_user::set_security_level\n");
}

// Covers a user without key sets, an index one past the sole key set, and signing for a user who
// has none.
TEST(UserDeathTest, KeyAccessorsNeedAKeySet) {
  const auto user = user_with_key_sets("erin", 9, {stamped("erin", 0, 5)});
  EXPECT_VAULDER_FATAL(static_cast<void>(vaulder_user().get_key_index()),
                       "Function: vaulder_user::get_key_index\n");
  EXPECT_VAULDER_FATAL(static_cast<void>(user->get_signing_public_key(1)),
                       "Function: vaulder_user::get_signing_public_key\n");
  EXPECT_VAULDER_FATAL(
      {
        vaulder_crypto_manager manager(0);
        vaulder_user keyless;
        static_cast<void>(user->sign_user_key_set(keyless, manager, true));
      },
      "Function: vaulder_user::sign_user_key_set\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
