// Password reset and account recovery on the engine library and every database of the factory
// list: a key shared to the target before it forgot its passphrase opens again after the
// recovery, under the new passphrase only, in a new session; the key sets are then
// signing-key-lost. Account recovery with k - 1, k and n disclosures, withdrawal, and when an
// enrolment is due.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/database_factories.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/user.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;
using vaulder::test_support::log_capture;

// After every fixture key set was accepted.
constexpr int64_t kStamp = 5000;
// Shared by the tests that recover and by expect_recovered, which must log in with the same text.
constexpr char kNewPassphrase[] = "a passphrase after recovery";

std::vector<ObfuscatedString> strings(std::initializer_list<const char*> texts) {
  std::vector<ObfuscatedString> out;
  for (const char* text : texts) out.emplace_back(text);
  return out;
}

// A key that alice shared to the target's first key set while the target still had its
// passphrase, and a buffer sealed under it.
struct shared_secret {
  // The data key as wrapped for the target; the plain key is not kept, so the target's private
  // encryption key is needed to get back to it.
  vaulder_crypto_manager::shared_key shared;
  ClearBuffer sealed;
};

shared_secret share_to(vaulder_user& sharer, const vaulder_user& target,
                       vaulder_crypto_manager& manager) {
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> key;
  // Made under the sharer's own key set 0, then shared to the target's public key 0.
  // expect_recovered uses the same two indexes when it receives the key.
  manager.make_symmetric_key(sharer.get_encryption_key(manager, 0), key);
  std::vector<vaulder_crypto_manager::shared_key> shared;
  manager.share_symmetric_key(key, {target.get_encryption_public_key(0)}, shared);
  // One recipient was given, so exactly the first entry is wanted; at() throws if there is none.
  shared_secret out{shared.at(0), ClearBuffer()};
  // The text is repeated in expect_recovered, where the decrypted buffer is compared with it.
  manager.encrypt_buffer_with_symmetric_key(key, ClearBuffer("kept across the recovery"),
                                            out.sealed);
  return out;
}

// `recovered` as stored and read back in a new session: only the new passphrase validates,
// its key opens the secret alice shared before, and every key set is signing-key-lost.
void expect_recovered(vaulder_user& recovered, vaulder_user& alice, const shared_secret& secret,
                      const char* old_passphrase) {
  // The value the tests give their FakeClock, which shows that the creation time comes from the
  // recovery and not from the old passphrase.
  EXPECT_EQ(recovered.get_hashed_passphrase().get_creation_time(), 1800000000);
  EXPECT_TRUE(recovered.get_passphrase_history_dates().empty());
  EXPECT_EQ(recovered.get_passphrase_history_package().GetSize(), 0u);
  // Both variables start at values other than the expected -1 and 0, so the checks fail if the
  // snapshot does not write them.
  int32_t expiry_days = 0;
  uint32_t policy = 1;
  recovered.get_hashed_passphrase().get_passphrase_policy_snapshot(&expiry_days, &policy);
  EXPECT_EQ(expiry_days, -1);
  EXPECT_EQ(policy, 0u);

  // A second manager with its own session stands for the next login, so keys opened in the
  // recovering manager cannot help the checks below.
  vaulder_crypto_manager next_login(0);
  next_login.initialize_session();
  // The write and read back make the checks cover what is stored, not just what the recovered
  // object still holds in memory.
  auto stored = read_object<vaulder_user>(write_object(recovered));
  vaulder_passphrase_key passphrase_key = stored->get_passphrase_key();
  // The old passphrase is tried first, on the same passphrase_key that the next validation fills.
  EXPECT_FALSE(stored->get_hashed_passphrase().validate(
      next_login, ObfuscatedString(old_passphrase), passphrase_key));
  // Asserted rather than expected, because opening the master keys below has no point without a
  // validated passphrase.
  ASSERT_TRUE(stored->get_hashed_passphrase().validate(next_login, ObfuscatedString(kNewPassphrase),
                                                       passphrase_key));
  // Has to come before get_encryption_key, which needs the opened private keys to receive the
  // shared key.
  stored->open_master_keys(next_login, ObfuscatedString(kNewPassphrase));
  for (int32_t i = 0; i < stored->get_key_set_count(); ++i) {
    EXPECT_TRUE(stored->get_key_set(i).is_signing_key_lost()) << i;
  }
  vaulder_crypto_manager::reference<vaulder_crypto_manager::symmetric_key_data> key;
  // The actual proof of recovery: the target's old private key 0, with alice's public key 0, still
  // opens what she shared before the passphrase was lost.
  ASSERT_TRUE(next_login.check_receive_shared_symmetric_key(
      stored->get_encryption_key(next_login, 0), alice.get_encryption_public_key(0), secret.shared,
      key));
  ClearBuffer plain;
  ASSERT_TRUE(next_login.check_decrypt_buffer_with_symmetric_key(key, secret.sealed, plain));
  EXPECT_EQ(plain, ClearBuffer("kept across the recovery"));
}

// Runs each test once for every database factory. The users come from the level 0 office, and
// tests change clones of them so that the shared office stays as it was.
template <class Factory>
class UserRecoveryTest : public ::testing::Test {
 protected:
  records_testing::fast_hashing fast_;
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();

  // The office's database with `extra` users stored as well.
  std::unique_ptr<records_testing::database_under_test> database(
      const std::vector<const vaulder_user*>& extra = {}) {
    auto database = records_testing::office_database<Factory>(0);
    for (const vaulder_user* user : extra) database->store_user(*user);
    return database;
  }
};
// Every TYPED_TEST below is instantiated for each type of this list, which is why members are
// reached through this->.
TYPED_TEST_SUITE(UserRecoveryTest, records_testing::database_factories);

// Walks the whole reset in its required order: bob splits his key with questions and answers, the
// half goes to alice, alice reads the questions, and the recovery uses her key with the answers.
TYPED_TEST(UserRecoveryTest, PasswordResetThroughTheCoordinatorsHalf) {
  auto bob = this->office_.clone_user("bob");
  auto alice = this->office_.clone_user("alice");
  // Shared before the reset starts, so that only bob's original encryption key can open it.
  const shared_secret secret = share_to(*alice, *bob, this->manager_);
  const auto questions = strings({"first pet", "street of birth"});
  const auto answers = strings({"Rex", "Elm"});
  // Sets the state that distribute_password_reset_data demands; without it the next call is fatal,
  // as the following test shows.
  bob->get_master_keys().split_encryption_master_key_for_password_reset(this->manager_, questions,
                                                                        answers);
  auto db = this->database();
  bob->distribute_password_reset_data(this->manager_, db->database(), "alice", kStamp);

  std::vector<ObfuscatedString> asked;
  // The questions come back out of the distributed data through alice's key, so matching texts
  // show that her half can be read.
  bob->get_password_reset_questions(*alice, this->manager_, asked);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(ObfuscatedString::Compare("first pet", asked[0]), 0);
  EXPECT_EQ(ObfuscatedString::Compare("street of birth", asked[1]), 0);

  // Carol never received a half.
  auto carol = this->office_.clone_user("carol");
  EXPECT_VAULDER_FATAL(bob->get_password_reset_questions(*carol, this->manager_, asked),
                       "vaulder_user::get_password_reset_questions");

  platform::FakeClock clock(1800000000);
  // Passes the questions as alice read them, not the original list, so the test follows the path a
  // real coordinator would take.
  bob->recover_encryption_master_key_by_password_reset(this->manager_, *alice, asked, answers,
                                                       ObfuscatedString(kNewPassphrase), clock);
  expect_recovered(*bob, *alice, secret, "bob's passphrase");
}

TYPED_TEST(UserRecoveryTest, PasswordResetNeedsTheTargetToHaveSetItUp) {
  auto bob = this->office_.clone_user("bob");
  auto db = this->database();
  // No split was made on this clone, so the call must stop before it looks up alice.
  EXPECT_VAULDER_FATAL(
      bob->distribute_password_reset_data(this->manager_, db->database(), "alice", kStamp),
      "vaulder_user::distribute_password_reset_data");
}

TYPED_TEST(UserRecoveryTest, AccountRecoveryWithKMinusOneKAndNDisclosures) {
  // Agents carol, dave and erin, two of whom rebuild bob's key for alice, who is no agent
  // (an agent's own share would count for it without a disclosure).
  auto dave = records_testing::make_user(this->manager_, "dave", 0, "dave's passphrase");
  dave->set_timestamp(1004);
  auto erin = records_testing::make_user(this->manager_, "erin", 0, "erin's passphrase");
  erin->set_timestamp(1005);
  // The fixture office does not bring dave and erin along here, so they are stored as well for
  // enrolment to find them by name.
  auto db = this->database({dave.get(), erin.get()});
  auto bob = this->office_.clone_user("bob");
  auto alice = this->office_.clone_user("alice");
  auto carol = this->office_.clone_user("carol");
  const shared_secret secret = share_to(*alice, *bob, this->manager_);

  // The names go in unsorted, and the expected list below is in alphabetical order. The disclosed
  // flags later follow that order: carol, dave, erin.
  bob->enroll_in_account_recovery(this->manager_, db->database(), 2, 3, {"erin", "carol", "dave"},
                                  kStamp);
  std::vector<std::string> agents;
  bob->get_account_recovery_agents(agents);
  EXPECT_EQ(agents, (std::vector<std::string>{"carol", "dave", "erin"}));

  // Carol discloses to alice and bob, withdraws, then discloses to alice again.
  std::vector<bool> disclosed;
  // One call discloses to two coordinators, and each must then see carol's flag alone set.
  bob->disclose_account_recovery_splits(this->manager_, db->database(), *carol, {"alice", "bob"},
                                        kStamp);
  for (const char* coordinator : {"alice", "bob"}) {
    bob->get_account_recovery_disclosures(coordinator, agents, disclosed);
    EXPECT_EQ(disclosed, (std::vector<bool>{true, false, false})) << coordinator;
  }
  // The empty list removes carol's earlier disclosures and adds none, so both coordinators lose
  // her split.
  bob->disclose_account_recovery_splits(this->manager_, db->database(), *carol, {}, kStamp);
  for (const char* coordinator : {"alice", "bob"}) {
    bob->get_account_recovery_disclosures(coordinator, agents, disclosed);
    EXPECT_EQ(disclosed, (std::vector<bool>{false, false, false})) << coordinator;
  }
  // Disclosing again after a withdrawal must work; it leaves alice with one split for the next
  // step.
  bob->disclose_account_recovery_splits(this->manager_, db->database(), *carol, {"alice"}, kStamp);

  // k - 1 = 1 disclosure: refused.
  platform::FakeClock clock(1800000000);
  // Tried on a clone, which keeps bob himself out of the refused attempt and ready for the further
  // disclosures.
  EXPECT_VAULDER_FATAL(bob->clone()->recover_encryption_master_key_by_account_recovery(
                           this->manager_, *alice, ObfuscatedString(kNewPassphrase), clock),
                       "vaulder_user::recover_encryption_master_key_by_account_recovery");

  // k = 2, then n = 3.
  bob->disclose_account_recovery_splits(this->manager_, db->database(), *dave, {"alice"}, kStamp);
  // Carol's and dave's flags are set, erin's is not, so the count equals the threshold of 2.
  bob->get_account_recovery_disclosures("alice", agents, disclosed);
  EXPECT_EQ(disclosed, (std::vector<bool>{true, true, false}));
  // The clone is recovered with two splits while bob keeps his state, so that he can take the
  // third disclosure and be recovered separately.
  auto with_k = bob->clone();
  with_k->recover_encryption_master_key_by_account_recovery(
      this->manager_, *alice, ObfuscatedString(kNewPassphrase), clock);
  expect_recovered(*with_k, *alice, secret, "bob's passphrase");

  bob->disclose_account_recovery_splits(this->manager_, db->database(), *erin, {"alice"}, kStamp);
  // All three splits are now present, the largest count the recovery accepts, and more than the
  // threshold must give the same key.
  bob->recover_encryption_master_key_by_account_recovery(this->manager_, *alice,
                                                         ObfuscatedString(kNewPassphrase), clock);
  expect_recovered(*bob, *alice, secret, "bob's passphrase");
}

TYPED_TEST(UserRecoveryTest, OnlyAnAgentDiscloses) {
  auto db = this->database();
  auto bob = this->office_.clone_user("bob");
  // Carol is the only agent, so alice's attempt below fails on her role and not on a missing
  // enrolment.
  bob->enroll_in_account_recovery(this->manager_, db->database(), 1, 1, {"carol"}, kStamp);
  auto alice = this->office_.clone_user("alice");
  EXPECT_VAULDER_FATAL(bob->disclose_account_recovery_splits(this->manager_, db->database(), *alice,
                                                             {"alice"}, kStamp),
                       "vaulder_user::disclose_account_recovery_splits");
}

TYPED_TEST(UserRecoveryTest, EnrolmentNeedsAThresholdWithinTheAgentsAndOneNameEach) {
  auto db = this->database();
  auto bob = this->office_.clone_user("bob");
  // In order: a zero threshold, a threshold above the agent count, fewer names than agents, and a
  // negative threshold. Each row is refused before any agent is loaded.
  const struct {
    int32_t threshold;
    int32_t agent_count;
    std::vector<std::string> names;
  } refused[] = {
      {0, 2, {"alice", "carol"}},
      {3, 2, {"alice", "carol"}},
      {1, 2, {"alice"}},
      {-1, 1, {"alice"}},
  };
  for (const auto& row : refused) {
    EXPECT_VAULDER_FATAL(
        bob->enroll_in_account_recovery(this->manager_, db->database(), row.threshold,
                                        row.agent_count, row.names, kStamp),
        "vaulder_user::enroll_in_account_recovery")
        << row.threshold << " of " << row.agent_count;
  }
  // The smallest enrolment allowed, 1 of 1, on the same bob, which shows that the refusals left
  // him able to enrol.
  bob->enroll_in_account_recovery(this->manager_, db->database(), 1, 1, {"carol"}, kStamp);
  std::vector<std::string> agents;
  bob->get_account_recovery_agents(agents);
  EXPECT_EQ(agents, std::vector<std::string>{"carol"});
  // A user who is not enrolled has no agents to list.
  EXPECT_VAULDER_FATAL(this->office_.clone_user("carol")->get_account_recovery_agents(agents),
                       "vaulder_user::get_account_recovery_agents");
}

TYPED_TEST(UserRecoveryTest, WhenAnEnrolmentIsDue) {
  auto dave = records_testing::make_user(this->manager_, "dave", 0, "dave's passphrase");
  dave->set_timestamp(1004);
  auto enrolled = this->office_.clone_user("bob");
  {
    // Dave must be stored for the enrolment to find his key set. The database can go afterwards,
    // since the rows bring their own.
    auto db = this->database({dave.get()});
    enrolled->enroll_in_account_recovery(this->manager_, db->database(), 2, 2, {"alice", "dave"},
                                         kStamp);
  }
  const auto not_enrolled = this->office_.clone_user("carol");
  // A separate clone, so that rows using the enabled dave are not affected.
  auto disabled_dave = dave->clone();
  disabled_dave->set_enabled(false);

  // Each row names the user asked about, the state of dave in the database, the office's settings
  // and the expected answer. The enrolment is 2 of 2 with alice and dave, so in the matching row
  // nothing is due and the later rows each depart from it in one respect.
  const struct {
    const char* what;
    const vaulder_user* user;
    const vaulder_user* dave_as_stored;  // null: the database lacks dave
    bool office_on;
    int32_t threshold;
    int32_t agent_count;
    bool due;
  } rows[] = {
      {"office off, enrolled", enrolled.get(), dave.get(), false, 2, 2, true},
      {"office off, not enrolled", not_enrolled.get(), dave.get(), false, 2, 2, false},
      {"office on, not enrolled", not_enrolled.get(), dave.get(), true, 2, 2, true},
      {"matching", enrolled.get(), dave.get(), true, 2, 2, false},
      {"other threshold", enrolled.get(), dave.get(), true, 1, 2, true},
      {"other agent count", enrolled.get(), dave.get(), true, 2, 3, true},
      {"an agent disabled", enrolled.get(), disabled_dave.get(), true, 2, 2, true},
      {"an agent the database lacks", enrolled.get(), nullptr, true, 2, 2, true},
  };
  for (const auto& row : rows) {
    // A new database for each row keeps one row's version of dave out of the next.
    auto db =
        row.dave_as_stored == nullptr ? this->database() : this->database({row.dave_as_stored});
    // Created after the database, so that the line count below covers only the enrolment check.
    log_capture log;
    EXPECT_EQ(row.user->requires_account_recovery_enrollment(db->database(), row.office_on,
                                                             row.threshold, row.agent_count),
              row.due)
        << row.what;
    // Only the missing agent is logged, naming the agent.
    EXPECT_EQ(log_capture::lines().size(), row.dave_as_stored == nullptr ? 1u : 0u) << row.what;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
