// The own-security dialogs over real engine clients logged in to the in-process test server
// (the office's policy a real configured COfficeOptions with password reset enabled).
// SecurityServerTest (user01 logged in): key management makes a new key set that the server
// takes while the old one keeps its signatures and the new one has only its own; the
// password-reset enrolment sends the split and a second opening shows the stored entries; change
// password refuses a password from the history and the next login takes the new one.
// PasswordResetServerTest (the officer user01, user02 and user03 logged in): a password reset
// from the user's enrolment through the officer's material and wizard to the user's login with
// the temporary password, once for a user who has left and once for one still online, whose
// session ends.
// AccountRecoveryServerTest (user01 the officer, user02, user03 and user05 the agents of user04,
// two of three needed): each agent's wizard endorses the officer and discloses, or withdraws an
// endorsement; the officer's wizard asks for more while fewer than two have disclosed and
// recovers with two; user04 logs in with the temporary password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_account_agent.h"
#include "app/users/recovery_account_coordinator.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/recovery_rules.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/users_tree.h"
#include "engine/client/client_result_records.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_records.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

constexpr char kNewPassword[] = "Quiet harbour lanterns 4417";

// The session's central over the engine port, with the suite's policy.
class PortSecurityCentral final : public SecurityCentral {
 public:
  PortSecurityCentral(EnginePort& port, UsersCentral& users, const COfficeOptions& policy,
                      std::string user_name = "user01")
      : port_(port), users_(users), policy_(policy), user_name_(std::move(user_name)) {}
  const COfficeOptions& GetOfficeOptions() override { return policy_; }
  std::string GetUserName() override { return user_name_; }
  std::string GetOfficeName() override { return "Orrinvale Office"; }
  void DebugLog(const std::string&) override {}
  UsersKeysPort& Engine() override { return port_; }
  SessionPort& Session() override { return port_; }
  UsersCentral& Users() override { return users_; }
  int ShowReadMe(int32_t kind, const COfficeOptions&, QWidget*) override {
    read_mes.push_back(kind);
    return 1;
  }
  int ViewPolicy(const COfficeOptions&, const ClearBuffer*, bool, QWidget*) override { return 1; }
  std::vector<int32_t> read_mes;

 private:
  EnginePort& port_;
  UsersCentral& users_;
  const COfficeOptions& policy_;
  std::string user_name_;
};

std::unique_ptr<COfficeOptions> SuitePolicy() {
  auto policy = vaulder::test_server::client_records_policy("Orrinvale Office", 0);
  policy->ForcePasswordUpgrade = false;
  policy->PasswordResetMode = 1;
  policy->AccountRecoveryMode = 0;
  policy->MinPasswordLength = 8;
  policy->DisallowKnownValues = false;
  policy->DisallowDictionaryWords = false;
  policy->AllowPhrases = false;
  policy->DoQualityChecks = false;
  policy->DoBidirectionalChecks = false;
  policy->Changed = false;
  return policy;
}

class SecurityServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInEngineOptions options;
    options.folder = "vaulder_security_server_test";
    options.office.user_count = 3;
    options.office.object_count = 0;
    options.office.makers.office_options = [](const std::string&) {
      return std::unique_ptr<vaulder_serialized_object>(SuitePolicy());
    };
    session_ = new testing::LoggedInEngine(options);
    policy_ = SuitePolicy().release();
  }
  static void TearDownTestSuite() {
    delete session_;
    delete policy_;
    session_ = nullptr;
  }

 protected:
  SecurityServerTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~SecurityServerTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  void SetUp() override { ASSERT_EQ(session_->failure(), ""); }

  static EnginePort& Engine() { return session_->engine(); }
  static std::unique_ptr<vaulder_user> Current() {
    std::unique_ptr<vaulder_user> user;
    EXPECT_TRUE(Engine().get_current_user(user));
    return user;
  }
  static ProtectedBuffer Passphrase() {
    ObfuscatedString text;
    EXPECT_TRUE(Engine().get_current_user_passphrase(text));
    ProtectedBuffer buffer;
    text.SetToProtectedBuffer(buffer);
    return buffer;
  }
  // Sends the record as action 0 does; the completion code.
  static int32_t Send(const vaulder_user& user) {
    int32_t id = -1;
    if (!Engine().request_modify_current_user(user, id)) return -1;
    return session_->recorder().completion(id);
  }

  static testing::LoggedInEngine* session_;
  static COfficeOptions* policy_;
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingSecurityDialogs nested_;  // the own-password check answers OK
  testing::RecordingUsersDialogs users_dialogs_;
  testing::FakeUsersEngine users_engine_;
  testing::FakeUsersCentral users_central_{users_engine_, "user01"};
  PortSecurityCentral central_{Engine(), users_central_, *policy_};
};

testing::LoggedInEngine* SecurityServerTest::session_ = nullptr;
COfficeOptions* SecurityServerTest::policy_ = nullptr;

TEST_F(SecurityServerTest, NewKeysReachTheServerAndTheOldKeyKeepsItsSignatures) {
  std::unique_ptr<vaulder_user> before = session_->office().find_user("user01");
  const int32_t count = before->get_key_set_count();
  const size_t old_signatures = before->get_key_set(count - 1).get_signatures().size();
  ASSERT_GE(old_signatures, 1u);

  std::unique_ptr<vaulder_user> user = Current();
  const ProtectedBuffer passphrase = Passphrase();
  CManageKeysDialog dialog(0, central_, *policy_, passphrase, user);
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(dialog.List()->topLevelItemCount(), count);
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.Generate()->click();
  // Password reset is enabled: the new keys asked for the enrolment (answered OK here).
  EXPECT_EQ(nested_.calls.back(), "enrollment 2");
  ASSERT_EQ(dialog.List()->topLevelItemCount(), count + 1);
  EXPECT_EQ(dialog.List()->topLevelItem(count)->text(1).isEmpty(), false);
  EXPECT_EQ(dialog.List()->topLevelItem(count)->text(5), "Active");
  EXPECT_EQ(dialog.List()->topLevelItem(count - 1)->text(5), "");
  dialog.Ok()->click();
  ASSERT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(Send(*user), vaulder::kEventRequestSucceeded);

  std::unique_ptr<vaulder_user> after = session_->office().find_user("user01");
  ASSERT_EQ(after->get_key_set_count(), count + 1);
  EXPECT_EQ(after->get_key_set(count - 1).get_signatures().size(), old_signatures);
  EXPECT_EQ(after->get_key_set(count).get_signatures().size(), 1u);  // the self-signature
}

TEST_F(SecurityServerTest, TheEnrolmentSendsTheSplitAndShowsItAgain) {
  std::unique_ptr<vaulder_user> user = Current();
  const ProtectedBuffer passphrase = Passphrase();
  {
    PasswordResetEnrollmentDialog dialog(0, *user, passphrase, central_);
    dialog.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const char* questions[] = {"Where was I born?", "First pet?", "First car?", "Best friend?",
                               "Favourite book?"};
    const char* answers[] = {"Lyon", "Rex", "Beetle", "Sam", "Dune"};
    for (int row = 0; row < 5; ++row) {
      dialog.Rows()->Question(row)->setEditText(questions[row]);
      dialog.Rows()->Answer(row)->SetSecureText(ObfuscatedString(answers[row]));
    }
    dialog.Ok()->click();
    ASSERT_EQ(dialog.result(), kIdOk);
  }
  EXPECT_TRUE(user->get_master_keys().is_password_reset_set());
  EXPECT_EQ(Send(*user), vaulder::kEventRequestSucceeded);
  EXPECT_TRUE(session_->office().find_user("user01")->get_master_keys().is_password_reset_set());

  // A second opening shows the stored entries, answers in clear, OK off until a change.
  std::unique_ptr<vaulder_user> again = Current();
  PasswordResetEnrollmentDialog dialog(0, *again, passphrase, central_);
  dialog.show();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.Rows()->Question(2)->currentText(), "First car?");
  EXPECT_EQ(dialog.Rows()->Answer(2)->DisplayText(), "Beetle");
  EXPECT_FALSE(dialog.Ok()->isEnabled());
  dialog.Rows()->Answer(4)->setFocus();
  QTest::keyClicks(dialog.Rows()->Answer(4), "s");
  EXPECT_TRUE(dialog.Ok()->isEnabled());
  boxes_.SetNextAnswer(QMessageBox::Yes);
  dialog.reject();
  EXPECT_EQ(dialog.result(), kIdCancel);
}

TEST_F(SecurityServerTest, ChangePasswordRefusesTheCurrentOneAndTheNextLoginTakesTheNew) {
  std::unique_ptr<vaulder_user> user = Current();
  CChangePasswordDlg dialog(0, *user, *policy_, nullptr, central_);
  dialog.show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(dialog.Fields()->HistoryRead());
  ClearString current;
  session_->office().passphrase("user01").GetClearString(current);
  dialog.Fields()->NewPassword()->setFocus();
  QTest::keyClicks(dialog.Fields()->NewPassword(), current.text);
  dialog.Fields()->Confirmation()->setFocus();
  QTest::keyClicks(dialog.Fields()->Confirmation(), current.text);
  EXPECT_FALSE(dialog.Fields()->Rows().empty());
  EXPECT_FALSE(dialog.Ok()->isEnabled());

  dialog.Fields()->Clear();
  dialog.Fields()->NewPassword()->setFocus();
  QTest::keyClicks(dialog.Fields()->NewPassword(), kNewPassword);
  dialog.Fields()->Confirmation()->setFocus();
  QTest::keyClicks(dialog.Fields()->Confirmation(), kNewPassword);
  EXPECT_EQ(dialog.Fields()->Rows(), std::vector<std::string>{});
  dialog.Ok()->click();
  ASSERT_EQ(dialog.result(), kIdOk);
  EXPECT_EQ(Send(*user), vaulder::kEventRequestSucceeded);

  // A second client logs in with the new password.
  vaulder::client_testing::event_recorder recorder;
  std::unique_ptr<EnginePort> port = MakeEnginePort();
  port->set_callbacks(vaulder::client_testing::test_callbacks(&recorder));
  const ObfuscatedString password(kNewPassword);
  EngineConnectionSettings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = session_->server()->port();
  settings.data_directory = (session_->directory() / "second").string();
  settings.user_name = "user01";
  settings.office_name = session_->office().name();
  settings.password = &password;
  EngineOpenFailure failure;
  ASSERT_TRUE(port->open(settings, &failure)) << failure.reason;
  ASSERT_TRUE(port->start_online());
  EXPECT_TRUE(recorder.wait_for(vaulder::kEventSynchronisationSummary));
  port->stop_online();
  vaulder::client_testing::eventually([&] { return port->get_state() == kEngineClosed; });
}

// ---- Password reset: three clients ----

const char* const kQuestions[] = {"Where was I born?", "First pet?", "First car?", "Best friend?",
                                  "Favourite book?"};
const char* const kAnswers[] = {"Lyon", "Rex", "Beetle", "Sam", "Dune"};

// Another engine client of `member` logging in with `passphrase` on the local database in
// `data_directory`; empty when it logged in, else what failed.
std::string LogInAgain(testing::LoggedInOffice& office, testing::LoggedInMember& member,
                       const std::string& data_directory, const ObfuscatedString& passphrase) {
  member.recorder->clear();
  return testing::LogInEnginePort(*member.port, *member.recorder, office.office(),
                                  office.server().port(), member.name, data_directory, passphrase);
}

// The session's recovery state: whether the logged-in user's key is a recovered one.
bool HasRecoveredKey(EnginePort& port) {
  bool recovered = false;
  bool null_key = true;
  EXPECT_TRUE(port.current_user_has_recovered_key(recovered));
  EXPECT_TRUE(port.current_user_has_null_key(null_key));
  EXPECT_FALSE(null_key);
  return recovered;
}

// One office with every member logged in, the in-process test server behind it, and the
// policy `policy` gives; the officers' and users' dialogs run over each member's own port.
class RecoveryServerSuite : public ::testing::Test {
 protected:
  static void StartOffice(const char* folder, int32_t users,
                          const std::function<void(vaulder::test_peer::office_options&)>& shape,
                          std::unique_ptr<COfficeOptions> (*policy)()) {
    testing::LoggedInOfficeOptions options;
    options.folder = folder;
    options.office.user_count = users;  // user01 the office's security officer
    options.office.object_count = 0;
    options.office.makers.office_options = [policy](const std::string&) {
      return std::unique_ptr<vaulder_serialized_object>(policy());
    };
    if (shape) shape(options.office);
    office_ = new testing::LoggedInOffice(std::move(options));
    policy_ = policy().release();
  }
  static void TearDownTestSuite() {
    delete office_;
    delete policy_;
    office_ = nullptr;
    policy_ = nullptr;
  }

  RecoveryServerSuite() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~RecoveryServerSuite() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  void SetUp() override { ASSERT_EQ(office_->failure(), ""); }

  // The record a request brought back (the key recovery material).
  static std::unique_ptr<vaulder_user> Material(testing::LoggedInMember& member, int32_t request) {
    for (const vaulder::engine_event& event : member.recorder->events()) {
      if (event.code != vaulder::kEventRequestSucceeded || event.parameter != request) continue;
      std::unique_ptr<vaulder_client_request_data> data;
      if (!member.port->pop_request_data(event.data_id, data) || data == nullptr) return nullptr;
      auto* user = dynamic_cast<vaulder_user*>(data->object.get());
      if (user == nullptr) return nullptr;
      data->object.release();
      return std::unique_ptr<vaulder_user>(user);
    }
    return nullptr;
  }
  // Asks for `target`'s material as the program does (by the record's timestamp in the
  // member's user list, once that list holds the server's newest record).
  static std::unique_ptr<vaulder_user> FetchMaterial(testing::LoggedInMember& member,
                                                     const std::string& target) {
    const int64_t timestamp = office_->office().find_user(target)->get_timestamp();
    EXPECT_TRUE(WaitForRecord(member, target, timestamp)) << member.name << " " << target;
    int32_t request = -1;
    if (!member.port->request_get_user_key_recovery_material(target, timestamp, request)) {
      ADD_FAILURE() << "request refused";
      return nullptr;
    }
    EXPECT_EQ(member.recorder->completion(request), vaulder::kEventRequestSucceeded);
    std::unique_ptr<vaulder_user> material = Material(member, request);
    EXPECT_NE(material, nullptr);
    if (material != nullptr) EXPECT_EQ(material->get_username(), target);
    return material;
  }
  // Whether `member`'s user list comes to hold `target`'s record of `timestamp`.
  static bool WaitForRecord(testing::LoggedInMember& member, const std::string& target,
                            int64_t timestamp) {
    return vaulder::client_testing::eventually([&] {
      std::unique_ptr<vaulder_user_info> users;
      if (!member.port->get_user_info(users) || users == nullptr) return false;
      const vaulder_user* listed = users->lookup(target, false);
      return listed != nullptr && listed->get_timestamp() == timestamp;
    });
  }
  // The member's user list as the program hands it to the dialogs.
  static std::unique_ptr<vaulder_user_info> UsersOf(testing::LoggedInMember& member) {
    std::unique_ptr<vaulder_user_info> users;
    EXPECT_TRUE(member.port->get_user_info(users));
    return users;
  }
  // Sends the request `send` makes; its completion code.
  static int32_t Complete(testing::LoggedInMember& member,
                          const std::function<bool(int32_t&)>& send) {
    int32_t request = -1;
    if (!send(request)) return -1;
    return member.recorder->completion(request);
  }

  static testing::LoggedInOffice* office_;
  static COfficeOptions* policy_;
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingSecurityDialogs nested_;  // the own-password checks answer OK
  testing::RecordingUsersDialogs users_dialogs_;
  testing::FakeUsersEngine users_engine_;
};

testing::LoggedInOffice* RecoveryServerSuite::office_ = nullptr;
COfficeOptions* RecoveryServerSuite::policy_ = nullptr;

class PasswordResetServerTest : public RecoveryServerSuite {
 public:
  // user02 and user03 enrol during the tests.
  static void SetUpTestSuite() {
    StartOffice("vaulder_password_reset_server_test", 3, nullptr, &SuitePolicy);
  }

 protected:
  // The member enrols with the suite's questions; the record reaches the server.
  void Enrol(testing::LoggedInMember& member) {
    testing::FakeUsersCentral member_users(users_engine_, member.name);
    PortSecurityCentral member_central(*member.port, member_users, *policy_, member.name);
    std::unique_ptr<vaulder_user> user;
    ASSERT_TRUE(member.port->get_current_user(user));
    {
      ObfuscatedString text;
      ASSERT_TRUE(member.port->get_current_user_passphrase(text));
      ProtectedBuffer passphrase;
      text.SetToProtectedBuffer(passphrase);
      PasswordResetEnrollmentDialog dialog(0, *user, passphrase, member_central);
      dialog.show();
      QCoreApplication::processEvents();
      QCoreApplication::processEvents();
      for (int row = 0; row < 5; ++row) {
        dialog.Rows()->Question(row)->setEditText(kQuestions[row]);
        dialog.Rows()->Answer(row)->SetSecureText(ObfuscatedString(kAnswers[row]));
      }
      dialog.Ok()->click();
      ASSERT_EQ(dialog.result(), kIdOk);
    }
    ASSERT_EQ(
        Complete(member,
                 [&](int32_t& id) { return member.port->request_modify_current_user(*user, id); }),
        vaulder::kEventRequestSucceeded);
    // The split's other half went to the officer.
    std::unique_ptr<vaulder_user> stored = office_->office().find_user(member.name);
    ASSERT_TRUE(stored->get_master_keys().is_password_reset_set());
    int32_t key_index = -1;
    EXPECT_TRUE(stored->get_master_keys().is_password_reset_coordinator("user01", &key_index));
  }

  // The officer (user01) fetches `target`'s material, answers the wizard's questions as the
  // user tells them (the first row wrongly once when `wrong_first`) and sends the recovered
  // record (action 29). `temporary` receives the password the final page showed.
  void Reset(const std::string& target, bool wrong_first, ObfuscatedString& temporary) {
    testing::LoggedInMember& officer = office_->member(0);
    std::unique_ptr<vaulder_user> material = FetchMaterial(officer, target);
    ASSERT_NE(material, nullptr);
    int32_t key_index = -1;
    EXPECT_TRUE(material->get_master_keys().is_password_reset_coordinator("user01", &key_index));
    testing::FakeUsersCentral officer_users(users_engine_, "user01");
    PortSecurityCentral officer_central(*officer.port, officer_users, *policy_, "user01");

    auto answer = [&](PasswordResetCoordinatorPageQuestions& page, bool right) {
      for (int row = 0; row < 5; ++row) {
        const std::string question = page.Question(row)->text().toStdString();
        std::string reply = "unknown";
        for (int i = 0; i < 5; ++i) {
          if (question == kQuestions[i]) reply = kAnswers[i];
        }
        if (!right && row == 0) reply = "Paris";
        page.Answer(row)->SetSecureText(ObfuscatedString(reply.c_str()));
      }
    };
    std::string shown_password;
    QTimer::singleShot(0, [&] {
      auto* shown = qobject_cast<QWizard*>(QApplication::activeModalWidget());
      ASSERT_NE(shown, nullptr);
      auto& wizard = *static_cast<PasswordResetCoordinatorWizard*>(shown);
      PasswordResetCoordinatorPageQuestions& page = *wizard.QuestionsPage();
      ASSERT_TRUE(page.usable());
      if (wrong_first) {
        answer(page, false);
        wizard.next();
        EXPECT_EQ(wizard.currentPage(), &page);
        ASSERT_FALSE(boxes_.shown().empty());
        EXPECT_EQ(boxes_.shown().back().text.toStdString(),
                  "One or more of the answers entered are incorrect.");
      }
      answer(page, true);
      wizard.next();
      ASSERT_EQ(wizard.currentPage(), wizard.FinalPage());
      shown_password = wizard.FinalPage()->Password()->DisplayText().toStdString();
      wizard.button(QWizard::FinishButton)->click();
    });
    ASSERT_EQ(DoPasswordResetCoordinatorWizard(temporary, nullptr, officer_central, *material),
              kRecoveryFinish);
    EXPECT_EQ(testing::RecordingSecurityPort::Clear(temporary), shown_password);
    EXPECT_FALSE(shown_password.empty());

    // Action 29: the recovered record reaches the server, its signing keys lost.
    ASSERT_EQ(Complete(officer,
                       [&](int32_t& id) {
                         return officer.port->request_recover_user_key(*material, id);
                       }),
              vaulder::kEventRequestSucceeded);
    std::unique_ptr<vaulder_user> stored = office_->office().find_user(target);
    ASSERT_GT(stored->get_key_set_count(), 0);
    EXPECT_TRUE(stored->get_key_sets().back()->is_signing_key_lost());
  }
};

TEST_F(PasswordResetServerTest, TheOfficerResetsAnEnrolledPasswordAndTheUserLogsInWithTheNewOne) {
  testing::LoggedInMember& member = office_->member(1);
  ASSERT_EQ(office_->member(0).name, "user01");
  ASSERT_EQ(member.name, "user02");
  Enrol(member);
  ASSERT_FALSE(HasFatalFailure());

  // The officer's user list names the enrolled user as his target.
  {
    std::unique_ptr<vaulder_user_info> users;
    const int64_t timestamp = office_->office().find_user("user02")->get_timestamp();
    ASSERT_TRUE(WaitForRecord(office_->member(0), "user02", timestamp));
    users = UsersOf(office_->member(0));
    ASSERT_NE(users, nullptr);
    const std::unique_ptr<vaulder_user_info> targets = PasswordResetTargets(*users, "user01");
    ASSERT_EQ(targets->get_users().size(), 1u);
    EXPECT_EQ(targets->get_users()[0]->get_username(), "user02");
  }

  // The user, who has forgotten his password, is not logged in.
  member.port->stop_online();
  ASSERT_TRUE(vaulder::client_testing::eventually(
      [&] { return member.port->get_state() == kEngineClosed; }));

  ObfuscatedString temporary;
  Reset("user02", true, temporary);
  ASSERT_FALSE(HasFatalFailure());

  // A third client logs in with the temporary password and finds a recovered key, for which
  // the login checks make the user set a password and make keys.
  vaulder::client_testing::event_recorder recorder;
  std::unique_ptr<EnginePort> port = MakeEnginePort();
  port->set_callbacks(vaulder::client_testing::test_callbacks(&recorder));
  ASSERT_EQ(
      testing::LogInEnginePort(*port, recorder, office_->office(), office_->server().port(),
                               "user02", (office_->directory() / "temporary").string(), temporary),
      "");
  EXPECT_TRUE(HasRecoveredKey(*port));
  port->stop_online();
  vaulder::client_testing::eventually([&] { return port->get_state() == kEngineClosed; });
}

// The user is still logged in when the officer resets his password: his client cannot open
// the recovered record with the session's password, so his session ends (it did stop the
// client); his next login on the same local database takes the temporary password.
TEST_F(PasswordResetServerTest, AnOnlineUsersSessionEndsAndTheTemporaryPasswordLogsHimIn) {
  testing::LoggedInMember& member = office_->member(2);
  ASSERT_EQ(member.name, "user03");
  Enrol(member);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(member.port->is_online_session());
  member.recorder->clear();

  ObfuscatedString temporary;
  Reset("user03", false, temporary);
  ASSERT_FALSE(HasFatalFailure());

  ASSERT_TRUE(member.recorder->wait_for(vaulder::kEventDisconnected));
  ASSERT_TRUE(vaulder::client_testing::eventually(
      [&] { return member.port->get_state() == kEngineClosed; }));
  EXPECT_TRUE(office_->member(0).port->is_online_session()) << "the officer's stays";

  // The old password no longer opens the account at the server; the temporary one does.
  ASSERT_EQ(LogInAgain(*office_, member, (office_->directory() / member.name).string(), temporary),
            "");
  EXPECT_TRUE(HasRecoveredKey(*member.port));
  bool match = false;
  ASSERT_TRUE(member.port->check_current_user_passphrase(temporary, match));
  EXPECT_TRUE(match);
}

// ---- Account recovery: three agents ----

std::unique_ptr<COfficeOptions> RecoveryPolicy() {
  std::unique_ptr<COfficeOptions> policy = SuitePolicy();
  policy->PasswordResetMode = 0;
  policy->AccountRecoveryMode = 1;
  policy->RecoveryThreshold = 2;
  policy->RecoveryAgentCount = 3;
  return policy;
}

// user01 the officer who coordinates; user02, user03 and user05 the agents of user04, who needs
// two of them.
class AccountRecoveryServerTest : public RecoveryServerSuite {
 public:
  static void SetUpTestSuite() {
    StartOffice(
        "vaulder_account_recovery_server_test", 5,
        [](vaulder::test_peer::office_options& office) {
          office.members["user04"].account_recovery_agents = {"user02", "user03", "user05"};
          office.members["user04"].account_recovery_threshold = 2;
        },
        &RecoveryPolicy);
  }

 protected:
  // The agent's wizard endorses user01 for user04 (Finish), or with `endorse` false withdraws
  // the endorsement made before; then the program's steps: the material (action 28), the
  // splits disclosed to those endorsed now (action 30).
  void Disclose(testing::LoggedInMember& agent, bool endorse = true) {
    testing::FakeUsersCentral agent_users(users_engine_, agent.name);
    PortSecurityCentral agent_central(*agent.port, agent_users, *policy_, agent.name);
    const std::unique_ptr<vaulder_user_info> users = UsersOf(agent);
    ASSERT_NE(users, nullptr);
    std::vector<std::string> endorsed, previously;
    std::string target;
    RecoverySignatures signatures;
    QTimer::singleShot(0, [&] {
      auto* wizard = dynamic_cast<AccountRecoveryAgentWizard*>(QApplication::activeModalWidget());
      ASSERT_NE(wizard, nullptr);
      CUsersTreeCtrl& targets = *wizard->UsersPage()->Tree();
      UsersTreeNode* node = targets.tree().FindUserNode("user04");
      if (node == nullptr) {
        ADD_FAILURE() << "user04 is not offered to " << agent.name;
        wizard->reject();
        return;
      }
      EXPECT_TRUE(targets.SelectNode(node));
      wizard->next();
      AccountRecoveryAgentPageCoordinators& page = *wizard->CoordinatorsPage();
      UsersTree& coordinators = page.Tree()->tree();
      UsersTreeNode* officer = coordinators.FindUserNode("user01");
      ASSERT_NE(officer, nullptr);
      // The page opens with the endorsement made before ticked.
      EXPECT_EQ(officer->state, endorse ? kCheckNotShared : kCheckShared);
      EXPECT_TRUE(coordinators.SetNodeState(officer, endorse ? kCheckShared : kCheckNotShared,
                                            endorse ? kPermissionManager : 0u));
      QCoreApplication::sendPostedEvents();
      EXPECT_TRUE(page.validatePage());
      wizard->accept();
    });
    ASSERT_EQ(DoAccountRecoveryAgentWizard(agent_central, endorsed, *users, nullptr, target,
                                           previously, signatures),
              kRecoveryFinish);
    EXPECT_EQ(target, "user04");
    const std::vector<std::string> officer = {"user01"};
    EXPECT_EQ(endorsed, endorse ? officer : std::vector<std::string>{});
    EXPECT_EQ(previously, endorse ? std::vector<std::string>{} : officer);

    std::unique_ptr<vaulder_user> material = FetchMaterial(agent, target);
    ASSERT_NE(material, nullptr);
    ASSERT_TRUE(agent.port->disclose_account_recovery_splits(*material, endorsed));
    ASSERT_EQ(Complete(agent,
                       [&](int32_t& id) {
                         return agent.port->request_disclose_user_key_recovery_material(*material,
                                                                                        id);
                       }),
              vaulder::kEventRequestSucceeded);
  }

  // The officer's wizard on user04 as far as the agents page; `act` ends it.
  int Coordinate(const std::function<void(AccountRecoveryCoordinatorWizard&)>& act,
                 ObfuscatedString& temporary, bool& recover, std::vector<std::string>& ask,
                 bool& send) {
    testing::LoggedInMember& officer = office_->member(0);
    testing::FakeUsersCentral officer_users(users_engine_, "user01");
    PortSecurityCentral officer_central(*officer.port, officer_users, *policy_, "user01");
    const int64_t timestamp = office_->office().find_user("user04")->get_timestamp();
    EXPECT_TRUE(WaitForRecord(officer, "user04", timestamp));
    const std::unique_ptr<vaulder_user_info> users = UsersOf(officer);
    if (users == nullptr) return -1;
    std::string target;
    QTimer::singleShot(0, [&] {
      auto* wizard =
          dynamic_cast<AccountRecoveryCoordinatorWizard*>(QApplication::activeModalWidget());
      ASSERT_NE(wizard, nullptr);
      CUsersTreeCtrl& targets = *wizard->UsersPage()->Tree();
      UsersTreeNode* node = targets.tree().FindUserNode("user04");
      if (node == nullptr) {
        ADD_FAILURE() << "user04 is not offered to the officer";
        wizard->reject();
        return;
      }
      EXPECT_TRUE(targets.SelectNode(node));
      wizard->next();
      EXPECT_EQ(wizard->currentId(), AccountRecoveryCoordinatorWizard::kAgentsPage);
      act(*wizard);
    });
    const int result = DoAccountRecoveryCoordinatorWizard(temporary, nullptr, officer_central,
                                                          *users, target, recover, ask, send);
    if (result == kRecoveryFinish) EXPECT_EQ(target, "user04");
    return result;
  }
};

TEST_F(AccountRecoveryServerTest, AgentsDiscloseOneWithdrawsAndTheOfficerRecoversWithTwo) {
  testing::LoggedInMember& target = office_->member(3);
  ASSERT_EQ(target.name, "user04");
  ASSERT_TRUE(office_->office().find_user("user04")->get_master_keys().is_account_recovery_set());
  // The user, locked out of his account, is not logged in.
  target.port->stop_online();
  ASSERT_TRUE(vaulder::client_testing::eventually(
      [&] { return target.port->get_state() == kEngineClosed; }));
  const auto disclosed_by = [](const std::string& agent) {
    int32_t key_index = -1;
    return office_->office()
        .find_user("user04")
        ->get_master_keys()
        .get_disclosed_account_recovery_split("user01", agent, &key_index);
  };
  // The officer's wizard while too few have disclosed: the agents page's rows and counts, then
  // the request page, ended without a request.
  const auto ask_for_more = [&](std::vector<std::string>& agents_page,
                                std::vector<std::string>& ask) {
    ObfuscatedString temporary;
    bool recover = true, send = true;
    EXPECT_EQ(Coordinate(
                  [&](AccountRecoveryCoordinatorWizard& wizard) {
                    auto& page = *wizard.AgentsPage();
                    for (int row = 0; row < page.List()->topLevelItemCount(); ++row) {
                      agents_page.push_back(page.List()->topLevelItem(row)->text(0).toStdString() +
                                            ":" +
                                            page.List()->topLevelItem(row)->text(2).toStdString());
                    }
                    agents_page.push_back(page.Total()->text().toStdString() + " " +
                                          page.Required()->text().toStdString() + " " +
                                          page.Participating()->text().toStdString());
                    wizard.next();
                    EXPECT_EQ(wizard.currentId(), AccountRecoveryCoordinatorWizard::kRequestPage);
                    wizard.RequestPage()->DontSend()->setChecked(true);
                    wizard.button(QWizard::FinishButton)->click();
                  },
                  temporary, recover, ask, send),
              kRecoveryFinish);
    EXPECT_FALSE(recover);
    EXPECT_FALSE(send);
    EXPECT_EQ(temporary.GetLength(), 0);
  };

  // One agent discloses: the officer sees one of two needed and can only ask the others.
  Disclose(office_->member(1));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(disclosed_by("user02"));
  {
    std::vector<std::string> agents_page, ask;
    ask_for_more(agents_page, ask);
    EXPECT_EQ(agents_page,
              (std::vector<std::string>{"user02:Disclosed", "user03:", "user05:", "3 2 1"}));
    EXPECT_EQ(ask, (std::vector<std::string>{"user03", "user05"}));
  }

  // A second agent discloses and the first withdraws his endorsement: his split is gone from
  // the record at the server, and the officer still has one of two.
  Disclose(office_->member(2));
  ASSERT_FALSE(HasFatalFailure());
  Disclose(office_->member(1), false);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(disclosed_by("user02"));
  EXPECT_TRUE(disclosed_by("user03"));
  {
    std::vector<std::string> agents_page, ask;
    ask_for_more(agents_page, ask);
    EXPECT_EQ(agents_page,
              (std::vector<std::string>{"user02:", "user03:Disclosed", "user05:", "3 2 1"}));
    EXPECT_EQ(ask, (std::vector<std::string>{"user02", "user05"}));
  }

  // The third agent discloses: the threshold is reached and the recover page shows the
  // temporary password.
  Disclose(office_->member(4));
  ASSERT_FALSE(HasFatalFailure());
  std::string shown;
  ObfuscatedString temporary;
  bool recover = false, send = true;
  std::vector<std::string> ask;
  ASSERT_EQ(Coordinate(
                [&](AccountRecoveryCoordinatorWizard& wizard) {
                  EXPECT_EQ(wizard.AgentsPage()->Participating()->text(), "2");
                  wizard.next();
                  ASSERT_EQ(wizard.currentId(), AccountRecoveryCoordinatorWizard::kRecoverPage);
                  EXPECT_EQ(wizard.RecoverPage()->UserName()->text(), "user04");
                  shown = wizard.RecoverPage()->Password()->DisplayText().toStdString();
                  wizard.button(QWizard::FinishButton)->click();
                },
                temporary, recover, ask, send),
            kRecoveryFinish);
  ASSERT_TRUE(recover);
  EXPECT_FALSE(shown.empty());
  EXPECT_EQ(testing::RecordingSecurityPort::Clear(temporary), shown);

  // The program's steps: the material (action 27), the key recombined under the temporary
  // password, the recovered record sent (action 29).
  testing::LoggedInMember& officer = office_->member(0);
  std::unique_ptr<vaulder_user> material = FetchMaterial(officer, "user04");
  ASSERT_NE(material, nullptr);
  ASSERT_TRUE(
      officer.port->recover_user_encryption_master_key_by_account_recovery(*material, temporary));
  ASSERT_EQ(
      Complete(officer,
               [&](int32_t& id) { return officer.port->request_recover_user_key(*material, id); }),
      vaulder::kEventRequestSucceeded);
  {
    std::unique_ptr<vaulder_user> stored = office_->office().find_user("user04");
    ASSERT_GT(stored->get_key_set_count(), 0);
    EXPECT_TRUE(stored->get_key_sets().back()->is_signing_key_lost());
  }

  // The user logs in with the temporary password on his own local database and must make
  // keys.
  ASSERT_EQ(LogInAgain(*office_, target, (office_->directory() / target.name).string(), temporary),
            "");
  EXPECT_TRUE(HasRecoveredKey(*target.port));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
