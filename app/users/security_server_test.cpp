// The own-security dialogs over a real engine client logged in to the in-process test server
// (one server for the suite, user01 logged in, the office's policy a real configured
// COfficeOptions with password reset enabled): key management makes a new key set that the
// server takes while the old one keeps its signatures and the new one has only its own; the
// password-reset enrolment sends the split and a second opening shows the stored entries; change
// password refuses a password from the history and the next login takes the new one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>

#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/security_fixtures.h"
#include "app/testing/users_fixtures.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_seams.h"
#include "engine/records/user.h"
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
  PortSecurityCentral(EnginePort& port, UsersCentral& users, const COfficeOptions& policy)
      : engine_(port), users_(users), policy_(policy) {}
  const COfficeOptions& GetOfficeOptions() override { return policy_; }
  std::string GetUserName() override { return "user01"; }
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

}  // namespace
}  // namespace vaulder_app
