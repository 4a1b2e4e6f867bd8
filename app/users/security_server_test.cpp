// The own-security dialogs over real engine clients logged in to the in-process test server
// (the office's policy a real configured COfficeOptions with password reset enabled).
// SecurityServerTest (user01 logged in): key management makes a new key set that the server
// takes while the old one keeps its signatures and the new one has only its own; the
// password-reset enrolment sends the split and a second opening shows the stored entries; change
// password refuses a password from the history and the next login takes the new one.
// PasswordResetServerTest (the officer user01 and user02 logged in, a third client later): a
// password reset from the user's enrolment through the officer's material and wizard to the
// user's login with the temporary password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <memory>
#include <string>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/logged_in_office.h"
#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_seams.h"
#include "engine/client/client_result_records.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_records.h"

namespace vaulder_app {
namespace {

constexpr char kNewPassword[] = "Quiet harbour lanterns 4417";

// The session's central over the engine port, with the suite's policy.
class PortSecurityCentral final : public SecurityCentral {
 public:
  PortSecurityCentral(EnginePort& port, UsersCentral& users, const COfficeOptions& policy,
                      std::string user_name = "user01")
      : engine_(port), users_(users), policy_(policy), user_name_(std::move(user_name)) {}
  const COfficeOptions& GetOfficeOptions() override { return policy_; }
  std::string GetUserName() override { return user_name_; }
  std::string GetOfficeName() override { return "Orrinvale Office"; }
  void DebugLog(const std::string&) override {}
  SecurityEngine& Engine() override { return engine_; }
  UsersCentral& Users() override { return users_; }
  int ShowReadMe(int32_t kind, const COfficeOptions&, QWidget*) override {
    read_mes.push_back(kind);
    return 1;
  }
  int ViewPolicy(const COfficeOptions&, const ClearBuffer*, bool, QWidget*) override { return 1; }
  std::vector<int32_t> read_mes;

 private:
  EnginePortSecurityEngine engine_;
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

class PasswordResetServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    testing::LoggedInOfficeOptions options;
    options.folder = "vaulder_password_reset_server_test";
    options.office.user_count = 2;  // user01 the office's security officer, user02
    options.office.object_count = 0;
    options.office.makers.office_options = [](const std::string&) {
      return std::unique_ptr<vaulder_serialized_object>(SuitePolicy());
    };
    office_ = new testing::LoggedInOffice(std::move(options));
    policy_ = SuitePolicy().release();
  }
  static void TearDownTestSuite() {
    delete office_;
    delete policy_;
    office_ = nullptr;
  }

 protected:
  PasswordResetServerTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~PasswordResetServerTest() override {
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

  static testing::LoggedInOffice* office_;
  static COfficeOptions* policy_;
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingSecurityDialogs nested_;  // the own-password checks answer OK
  testing::RecordingUsersDialogs users_dialogs_;
  testing::FakeUsersEngine users_engine_;
};

testing::LoggedInOffice* PasswordResetServerTest::office_ = nullptr;
COfficeOptions* PasswordResetServerTest::policy_ = nullptr;

TEST_F(PasswordResetServerTest, TheOfficerResetsAnEnrolledPasswordAndTheUserLogsInWithTheNewOne) {
  testing::LoggedInMember& officer = office_->member(0);
  testing::LoggedInMember& member = office_->member(1);
  ASSERT_EQ(officer.name, "user01");
  ASSERT_EQ(member.name, "user02");
  const char* questions[] = {"Where was I born?", "First pet?", "First car?", "Best friend?",
                             "Favourite book?"};
  const char* answers[] = {"Lyon", "Rex", "Beetle", "Sam", "Dune"};

  // The user enrols; the split's other half goes to the officer, whom his client knows.
  testing::FakeUsersCentral member_users(users_engine_, "user02");
  PortSecurityCentral member_central(*member.port, member_users, *policy_, "user02");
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
      dialog.Rows()->Question(row)->setEditText(questions[row]);
      dialog.Rows()->Answer(row)->SetSecureText(ObfuscatedString(answers[row]));
    }
    dialog.Ok()->click();
    ASSERT_EQ(dialog.result(), kIdOk);
  }
  int32_t request = -1;
  ASSERT_TRUE(member.port->request_modify_current_user(*user, request));
  ASSERT_EQ(member.recorder->completion(request), vaulder::kEventRequestSucceeded);
  int32_t key_index = -1;
  {
    std::unique_ptr<vaulder_user> stored = office_->office().find_user("user02");
    ASSERT_TRUE(stored->get_master_keys().is_password_reset_set());
    EXPECT_TRUE(stored->get_master_keys().is_password_reset_coordinator("user01", &key_index));
  }

  // The officer's client learns of the changed record. (Its user list cannot name the user as
  // a target: the engine hands the user interface its records without their master keys, so
  // the target selection finds nobody enrolled; the officer names the user here as the
  // selection would.)
  const int64_t timestamp = office_->office().find_user("user02")->get_timestamp();
  std::unique_ptr<vaulder_user_info> users;
  ASSERT_TRUE(vaulder::client_testing::eventually([&] {
    users.reset();
    if (!officer.port->get_user_info(users) || users == nullptr) return false;
    const vaulder_user* listed = users->lookup("user02", false);
    return listed != nullptr && listed->get_timestamp() == timestamp;
  }));
  testing::FakeUsersCentral officer_users(users_engine_, "user01");
  PortSecurityCentral officer_central(*officer.port, officer_users, *policy_, "user01");
  const std::string target = "user02";

  // The user, who has forgotten his password, is not logged in. (Were his client online, the
  // recovered record's notice would stop it: the engine opens the user's own master keys with
  // the old password and takes the failure for a broken invariant.)
  member.port->stop_online();
  ASSERT_TRUE(vaulder::client_testing::eventually(
      [&] { return member.port->get_state() == kEngineClosed; }));

  // The material, named by the record's timestamp as the program asks for it.
  ASSERT_TRUE(officer.port->request_get_user_key_recovery_material(target, timestamp, request));
  ASSERT_EQ(officer.recorder->completion(request), vaulder::kEventRequestSucceeded);
  std::unique_ptr<vaulder_user> material = Material(officer, request);
  ASSERT_NE(material, nullptr);
  ASSERT_EQ(material->get_username(), "user02");
  EXPECT_TRUE(material->get_master_keys().is_password_reset_coordinator("user01", &key_index));

  // The wizard: the user answers privately, once wrongly; Finish recovers under the new
  // temporary password.
  auto answer = [&](PasswordResetCoordinatorPageQuestions& page, bool right) {
    for (int row = 0; row < 5; ++row) {
      const std::string question = page.Question(row)->text().toStdString();
      std::string reply = "unknown";
      for (int i = 0; i < 5; ++i) {
        if (question == questions[i]) reply = answers[i];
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
    answer(page, false);
    wizard.next();
    EXPECT_EQ(wizard.currentPage(), &page);
    ASSERT_FALSE(boxes_.shown().empty());
    EXPECT_EQ(boxes_.shown().back().text.toStdString(),
              "One or more of the answers entered are incorrect.");
    answer(page, true);
    wizard.next();
    ASSERT_EQ(wizard.currentPage(), wizard.FinalPage());
    shown_password = wizard.FinalPage()->Password()->DisplayText().toStdString();
    wizard.button(QWizard::FinishButton)->click();
  });
  ObfuscatedString temporary;
  ASSERT_EQ(DoPasswordResetCoordinatorWizard(temporary, nullptr, officer_central, *material),
            kRecoveryFinish);
  EXPECT_EQ(testing::FakeSecurityEngine::Clear(temporary), shown_password);
  EXPECT_FALSE(shown_password.empty());

  // Action 29: the recovered record reaches the server, its signing keys lost.
  ASSERT_TRUE(officer.port->request_recover_user_key(*material, request));
  ASSERT_EQ(officer.recorder->completion(request), vaulder::kEventRequestSucceeded);
  {
    std::unique_ptr<vaulder_user> stored = office_->office().find_user("user02");
    ASSERT_GT(stored->get_key_set_count(), 0);
    EXPECT_TRUE(stored->get_key_sets().back()->is_signing_key_lost());
  }

  // A third client logs in with the temporary password and finds a recovered key, for which
  // the login checks make the user set a password and make keys.
  vaulder::client_testing::event_recorder recorder;
  std::unique_ptr<EnginePort> port = MakeEnginePort();
  port->set_callbacks(vaulder::client_testing::test_callbacks(&recorder));
  ASSERT_EQ(
      testing::LogInEnginePort(*port, recorder, office_->office(), office_->server().port(),
                               "user02", (office_->directory() / "temporary").string(), temporary),
      "");
  bool recovered = false;
  bool null_key = true;
  EXPECT_TRUE(port->current_user_has_recovered_key(recovered));
  EXPECT_TRUE(port->current_user_has_null_key(null_key));
  EXPECT_TRUE(recovered);
  EXPECT_FALSE(null_key);
  port->stop_online();
  vaulder::client_testing::eventually([&] { return port->get_state() == kEngineClosed; });
}

}  // namespace
}  // namespace vaulder_app
