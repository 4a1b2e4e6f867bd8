// The engine client's gated passphrase operations: false with untouched outputs until the
// session is ready, the kept passphrase checked, the password-reset distribution sweep
// following who is a usable security officer over the user as the server's notifications
// change it, password reset withdrawn, and the account-recovery disclosure sweep keeping the
// disclosures for current security officers over the user only.
#include "engine/messages/user_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

class ClientPassphrasesTest : public client_request_test {
 public:
  // user01's key set made at the office's fixed server time, years back: older than the
  // office's twelve months, so user01 is no usable security officer until it makes a new one.
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 3;
    options.object_count = 0;
    options.members[kUser1].key_time = test_peer::office::kServerTime;
    office_ = new test_peer::office(options);
  }

 protected:
  // Each operation run once with sentinel outputs; true when it ran, and `untouched` whether
  // its outputs still hold the sentinels.
  struct gate_row {
    const char* name;
    std::function<bool(vaulder_client&, bool& untouched)> run;
  };

  static std::vector<gate_row> gate_rows() {
    return {
        {"check current user passphrase",
         [](vaulder_client& c, bool& untouched) {
           bool match = false;
           const bool ran = c.check_current_user_passphrase(ObfuscatedString("x"), match);
           untouched = !match;
           return ran;
         }},
        {"get current user passphrase",
         [](vaulder_client& c, bool& untouched) {
           ObfuscatedString out("sentinel");
           const bool ran = c.get_current_user_passphrase(out);
           untouched = ObfuscatedString::Compare("sentinel", out) == 0;
           return ran;
         }},
        {"make temporary passphrase",
         [](vaulder_client& c, bool& untouched) {
           ObfuscatedString out("sentinel");
           const bool ran = c.make_temporary_passphrase(out);
           untouched = ObfuscatedString::Compare("sentinel", out) == 0;
           return ran;
         }},
        {"current user has expired key",
         [](vaulder_client& c, bool& untouched) {
           bool out = false;
           const bool ran = c.current_user_has_expired_key(1000, out);
           untouched = !out;  // keys of the fixture are far younger than 1000 months
           return ran;
         }},
        {"current user has null key",
         [](vaulder_client& c, bool& untouched) {
           bool out = true;
           const bool ran = c.current_user_has_null_key(out);
           untouched = out;
           return ran;
         }},
    };
  }

  void expect_gate(bool ready, const char* state) {
    for (const gate_row& row : gate_rows()) {
      bool untouched = false;
      EXPECT_EQ(row.run(*client_, untouched), ready) << row.name << " " << state;
      if (!ready) EXPECT_TRUE(untouched) << row.name << " " << state;
    }
  }

  // Stores `record` in the office and pushes it as the server's modify-user notification.
  void push_user_change(const vaulder_user& record) {
    int64_t timestamp = 0;
    std::string refusal;
    ASSERT_TRUE(office_->replace_user(kUser1, record, false, &timestamp, &refusal)) << refusal;
    msg_sn_modify_user modify;
    modify.user = office_->find_user(record.get_username())->clone_safe();
    recorder_.clear();
    server_->push(modify);
    ASSERT_TRUE(recorder_.wait_for(kEventUsersChanged));
  }

  // Makes user01 a security officer over every user, or takes that away.
  void set_officer(bool officer) {
    std::unique_ptr<vaulder_user> record = office_->find_user(kUser1);
    record->set_security_officer(officer);
    push_user_change(*record);
  }
};

TEST_F(ClientPassphrasesTest, OperationsRunOnlyInAReadySession) {
  start_server(held_at_synchronisation());
  ASSERT_TRUE(open_client());
  expect_gate(false, "open, no session");
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventAuthenticated));
  expect_gate(false, "authenticated, synchronising");
  stop_and_wait();

  server_->set_options({});
  recorder_.clear();
  synchronise();
  expect_gate(true, "online, synchronised");
  bool match = false;
  ASSERT_TRUE(client_->check_current_user_passphrase(office_->passphrase(kUser1), match));
  EXPECT_TRUE(match);
  ObfuscatedString prefix = office_->passphrase(kUser1);
  static_cast<void>(prefix.RemoveAt(prefix.GetLength() - 1));
  ASSERT_TRUE(client_->check_current_user_passphrase(prefix, match));
  EXPECT_FALSE(match);
  stop_and_wait();

  ASSERT_TRUE(open_client());
  ASSERT_TRUE(client_->start_offline());
  expect_gate(true, "offline");
  client_->stop_offline();
}

TEST_F(ClientPassphrasesTest, PasswordResetDistributionFollowsUsableSecurityOfficers) {
  start_server();
  synchronise(kUser2);
  std::unique_ptr<vaulder_user> user;
  ASSERT_TRUE(client_->get_current_user(user));
  const std::vector<ObfuscatedString> questions = {ObfuscatedString("first pet")};
  const std::vector<ObfuscatedString> answers = {ObfuscatedString("a cat")};
  ASSERT_TRUE(client_->split_encryption_master_key_for_password_reset(*user, questions, answers));
  int32_t key_index = 0;
  const auto holds_half = [&] {
    return user->get_master_keys().is_password_reset_coordinator(kUser1, &key_index);
  };

  // user01, the only security officer, has a key set older than the office's twelve months;
  // user03 is no officer; the user is never his own coordinator.
  bool changed = true;
  ASSERT_TRUE(client_->update_password_reset_distribution(*user, changed));
  EXPECT_FALSE(changed);
  EXPECT_FALSE(holds_half());

  // With a new key set user01 becomes usable and receives the other half.
  std::unique_ptr<vaulder_user> officer = office_->find_user(kUser1);
  officer->open_master_keys(office_->manager(), office_->passphrase(kUser1));
  officer->make_key_set(office_->manager(), 12);
  push_user_change(*officer);
  ASSERT_TRUE(client_->update_password_reset_distribution(*user, changed));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(holds_half());
  EXPECT_FALSE(user->get_master_keys().is_password_reset_coordinator(kUser2, &key_index));
  ASSERT_TRUE(client_->update_password_reset_distribution(*user, changed));
  EXPECT_FALSE(changed);

  // No longer a security officer: the half is taken back.
  officer = office_->find_user(kUser1);
  officer->set_security_officer(false);
  push_user_change(*officer);
  ASSERT_TRUE(client_->update_password_reset_distribution(*user, changed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(holds_half());
}

TEST_F(ClientPassphrasesTest, ClearingPasswordResetRestoresTheKeysWithoutIt) {
  start_server();
  synchronise(kUser2);
  std::unique_ptr<vaulder_user> user;
  ASSERT_TRUE(client_->get_current_user(user));
  ClearBuffer before;
  serialize_object_to_array(user->get_master_keys(), before);
  ASSERT_TRUE(client_->split_encryption_master_key_for_password_reset(
      *user, {ObfuscatedString("first pet")}, {ObfuscatedString("a cat")}));
  ASSERT_TRUE(user->get_master_keys().is_password_reset_set());

  ASSERT_TRUE(client_->clear_password_reset_data(*user));
  EXPECT_FALSE(user->get_master_keys().is_password_reset_set());
  ClearBuffer after;
  serialize_object_to_array(user->get_master_keys(), after);
  EXPECT_TRUE(after == before) << "the stored form holds nothing of password reset";

  // Not ready: nothing happens to the record.
  ASSERT_TRUE(client_->split_encryption_master_key_for_password_reset(
      *user, {ObfuscatedString("first pet")}, {ObfuscatedString("a cat")}));
  stop_and_wait();
  ASSERT_TRUE(open_client(kUser2));
  EXPECT_FALSE(client_->clear_password_reset_data(*user));
  EXPECT_TRUE(user->get_master_keys().is_password_reset_set());
}

TEST_F(ClientPassphrasesTest, DisclosureSweepKeepsOnlyThoseForSecurityOfficersOverTheUser) {
  start_server();
  synchronise(kUser2);
  set_officer(true);
  std::unique_ptr<vaulder_user> user;
  ASSERT_TRUE(client_->get_current_user(user));
  ASSERT_TRUE(client_->enroll_in_account_recovery(*user, 1, 2, {kUser1, kUser3}));
  stop_and_wait();

  // user03, an agent, discloses its split to user01 (a security officer over the user), to
  // the user himself and to itself (no officer).
  recorder_.clear();
  synchronise(kUser3);
  ASSERT_TRUE(client_->disclose_account_recovery_splits(*user, {kUser1, kUser2, kUser3}));
  const auto disclosed = [&](const std::string& coordinator) {
    return user->get_master_keys().has_disclosed_account_recovery_split(coordinator);
  };
  ASSERT_TRUE(disclosed(kUser1) && disclosed(kUser2) && disclosed(kUser3));

  struct sweep_row {
    const char* situation;
    bool removed;
    bool kept_user1, kept_user2, kept_user3;
  };
  const auto sweep = [&](const sweep_row& row) {
    bool removed = !row.removed;
    ASSERT_TRUE(client_->remove_invalid_account_recovery_disclosures(*user, removed));
    EXPECT_EQ(removed, row.removed) << row.situation;
    EXPECT_EQ(disclosed(kUser1), row.kept_user1) << row.situation;
    EXPECT_EQ(disclosed(kUser2), row.kept_user2) << row.situation;
    EXPECT_EQ(disclosed(kUser3), row.kept_user3) << row.situation;
  };
  sweep({"a coordinator who is no officer", true, true, true, false});
  sweep({"nothing left to remove", false, true, true, false});
  set_officer(false);
  sweep({"the officer no longer one", true, false, true, false});

  // Not ready: the record is left alone.
  ASSERT_TRUE(client_->disclose_account_recovery_splits(*user, {kUser1}));
  stop_and_wait();
  ASSERT_TRUE(open_client(kUser3));
  bool removed = false;
  EXPECT_FALSE(client_->remove_invalid_account_recovery_disclosures(*user, removed));
  EXPECT_TRUE(disclosed(kUser1));
}

// An officer's recovery (or the user on another machine) puts the logged-in user's record
// under another passphrase while the session runs. The server's notice brings the record the
// session's passphrase no longer opens: the connection ends with a log line, where opening it
// stopped the program; the user logs in again with the new passphrase.
TEST_F(ClientPassphrasesTest, TheOwnRecordChangedElsewhereEndsTheSessionAndTheNewPassphraseLogsIn) {
  test_support::log_capture log;
  start_server();
  synchronise(kUser2);
  const std::unique_ptr<vaulder_user> original = office_->find_user(kUser2);
  std::unique_ptr<vaulder_user> changed = office_->find_user(kUser2);
  changed->open_master_keys(office_->manager(), office_->passphrase(kUser2));
  const ObfuscatedString elsewhere("a passphrase set elsewhere");
  changed->change_passphrase(office_->manager(), -1, 0, elsewhere);
  int64_t timestamp = 0;
  std::string refusal;
  ASSERT_TRUE(office_->replace_user(kUser1, *changed, false, &timestamp, &refusal)) << refusal;
  msg_sn_modify_user modify;
  modify.user = office_->user_for(kUser2, kUser2);  // the own record travels whole
  server_->push(modify);

  EXPECT_TRUE(log.wait_for(
      "vaulder_database::merge_local_users: answer refused: the user's own record does not open "
      "with the session's passphrase",
      std::chrono::seconds(30)));
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_FALSE(recorder_.find(kEventUsersChanged).has_value());

  // The next login, on the same local database, takes the new passphrase.
  recorder_.clear();
  ASSERT_TRUE(client_->open(
      loopback_settings(server_->port(), directory_.string(), kUser2, office_->name(), elsewhere)));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
  client_->release_blocked_notifications();
  bool match = false;
  ASSERT_TRUE(client_->check_current_user_passphrase(elsewhere, match));
  EXPECT_TRUE(match);
  stop_and_wait();
  ASSERT_TRUE(office_->replace_user(kUser1, *original, false, &timestamp, &refusal)) << refusal;
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
