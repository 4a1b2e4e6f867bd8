// The login-time checks over a real engine client, the central interface's pump and the
// in-process test server, the prompt seam answering as the dialogs would. Each suite serves
// one office shaped for its checks; a test logs one member in, drives the passes as the frame
// does (a pass, its requests, the next pass once they have succeeded) and reads what the
// server holds afterwards. LoginChecksProgramTest runs them as the program does instead: the
// frame with the program's prompts, whose real dialogs the test answers through QTest.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWizard>
#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/session/login_time_checks.h"
#include "app/shell/users/shell_users_central.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_prompt_seam.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_password_fields.h"
#include "app/users/security_user_wizard.h"
#include "engine/objects/digital_signature.h"
#include "engine/objects/hashed_passphrase.h"
#include "engine/records/office_data.h"
#include "engine/records/user.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/encrypting_file_system.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::event_recorder;
using vaulder::client_testing::eventually;
using vaulder::client_testing::test_callbacks;
using vaulder::test_peer::office;
using vaulder::test_peer::office_options;

const std::string kUser1 = office::user_name(0);
const std::string kUser2 = office::user_name(1);
const std::string kUser3 = office::user_name(2);
constexpr char kNewPassword[] = "Quiet harbour lanterns 4417";

int64_t YearsAgo(int years) {
  return static_cast<int64_t>(std::time(nullptr)) - years * 366LL * 86400;
}

// The frame as the checks see it, over the session's engine: the policy and the officer level
// are read again after every success, as the frame's refresh of its user data does.
class SessionFrame final : public LoginCheckFrame {
 public:
  SessionFrame(EnginePort& engine, CentralLog& log) : engine_(engine), log_(log) {}

  void Refresh() {
    policy_.reset();
    signature_.reset();
    std::unique_ptr<vaulder_serialized_object> options;
    int32_t level = -1;
    ClearBuffer signature;
    if (engine_.get_office_data(options, level, signature) &&
        dynamic_cast<COfficeOptions*>(options.get()) != nullptr) {
      policy_.reset(static_cast<COfficeOptions*>(options.release()));
      signature_ = std::make_unique<ClearBuffer>(signature);
    }
    officer_level_ = -1;
    std::unique_ptr<vaulder_user> me;
    if (engine_.get_current_user(me) && me != nullptr && me->is_security_officer()) {
      officer_level_ = me->get_section_depth();
    }
  }

  COfficeOptions* GetCachedOfficeOptions() override { return policy_.get(); }
  const ClearBuffer* GetCachedOfficeOptionsSignature() override { return signature_.get(); }
  int32_t GetSecurityOfficerLevel() override { return officer_level_; }
  void ShowErrorMessage(const std::string& text) override { log_.push_back("error " + text); }
  void Disconnect(bool) override {
    log_.push_back("disconnect");
    disconnected = true;
  }

  bool disconnected = false;

 private:
  EnginePort& engine_;
  CentralLog& log_;
  std::unique_ptr<COfficeOptions> policy_;
  std::unique_ptr<ClearBuffer> signature_;
  int32_t officer_level_ = -1;
};

// One member's online session with the checks, the central interface and a seam.
class Login {
 public:
  // `password`: the member's password when it is no longer the office's (changed at login).
  Login(office& the_office, uint16_t port, const std::filesystem::path& directory,
        const std::string& user, const char* password = nullptr)
      : user_(user),
        passphrase_(password != nullptr ? ObfuscatedString(password)
                                        : ObfuscatedString(the_office.passphrase(user))) {
    engine_ = MakeEnginePort();
    vaulder_client_callbacks callbacks = test_callbacks(&recorder_);
    vaulder::test_server::use_client_records(callbacks);
    engine_->set_callbacks(callbacks);
    EngineConnectionSettings settings;
    settings.server_host = "127.0.0.1";
    settings.server_port = port;
    settings.data_directory = (directory / user / "engine").string();
    settings.user_name = user;
    settings.office_name = the_office.name();
    settings.password = &passphrase_;
    EngineOpenFailure failure;
    opened_ = engine_->open(settings, &failure) && engine_->start_online() &&
              recorder_.wait_for(vaulder::kEventSynchronisationSummary);
    if (!opened_) return;
    engine_->release_blocked_notifications();
    frame_ = std::make_unique<SessionFrame>(*engine_, log_);
    central_frame_.data = (directory / user / "session").string();
    central_frame_.user = user;
    central_frame_.office = the_office.name();
    central_ = std::make_unique<CCentralInterface>(std::move(areas_.areas), nullptr);
    central_->Initialize(&host_, &central_frame_, engine_.get());
    opened_ = central_->Start(&session_);
    checks_ = std::make_unique<LoginCheckRunner>(*engine_, prompts, *frame_, *central_);
  }

  ~Login() {
    checks_.reset();
    if (central_ != nullptr) central_->Stop();
    central_.reset();
    if (engine_->is_online_session()) {
      engine_->stop_online();
      eventually([&] { return engine_->get_state() == kEngineClosed; });
    }
  }

  bool opened() const { return opened_; }
  EnginePort& engine() { return *engine_; }
  const CentralLog& log() const { return log_; }
  LoginCheckRunner& checks() { return *checks_; }
  SessionFrame& frame() { return *frame_; }

  // The passes as the frame runs them: one at the login completion, then after each success
  // of its requests once none of them waits any more; the requests go one at a time. The
  // outcome: "complete", "stopped" (a pass answered false) or "waiting" (a request failed).
  // Every request sent is logged as "request <type> <progress text> -> <event code>".
  std::string Drive() {
    frame_->Refresh();
    checks_->Reset();
    for (int pass = 0; pass < 8; ++pass) {
      if (!checks_->Run()) return "stopped";
      if (checks_->IsLoginWorkComplete()) return "complete";
      while (central_->Queue().GetCount() > 0) {
        central_->PumpActionsMessageHandler();
        Action* current = central_->Queue().GetCurrentAction();
        if (current == nullptr) return "waiting";
        const int32_t code = Complete(current->request_id);
        log_.push_back("request " + std::to_string(current->type) + " " + current->progress_text +
                       " -> " + std::to_string(code));
        central_->Queue().DeleteCurrentAction();
        if (code != vaulder::kEventRequestSucceeded) return "waiting";
        frame_->Refresh();
        if (!checks_->HasPendingActions()) break;
      }
    }
    return "passes left over";
  }

  // The requests sent, without their event codes.
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    for (const std::string& line : log_) {
      if (line.rfind("request ", 0) == 0) out.push_back(line);
    }
    return out;
  }

  // Queues `action` alone, sends it and waits for its completion code (0 when nothing was sent).
  int32_t Send(std::unique_ptr<Action> action) {
    if (!central_->EnqueueAction(std::move(action), true)) return 0;
    central_->PumpActionsMessageHandler();
    Action* current = central_->Queue().GetCurrentAction();
    if (current == nullptr) return 0;
    const int32_t code = Complete(current->request_id);
    central_->Queue().DeleteCurrentAction();
    return code;
  }
  CCentralInterface& central() { return *central_; }
  event_recorder& recorder() { return recorder_; }

  std::vector<int32_t> DeferredTypes() {
    std::vector<int32_t> types;
    for (const auto& action : checks_->TakeDeferredActions()) {
      EXPECT_TRUE(action->login_check);
      types.push_back(action->type);
    }
    return types;
  }

  RecordingPromptSeam prompts;

 private:
  int32_t Complete(int32_t request_id) {
    int32_t code = 0;
    eventually([&] {
      for (const vaulder::engine_event& e : recorder_.events()) {
        if ((e.code == vaulder::kEventRequestSucceeded || e.code == vaulder::kEventRequestFailed ||
             e.code == vaulder::kEventRequestRefusedForUser) &&
            e.parameter == request_id) {
          code = e.code;
          return true;
        }
      }
      return false;
    });
    return code;
  }

  std::string user_;
  ObfuscatedString passphrase_;
  event_recorder recorder_;
  std::unique_ptr<EnginePort> engine_;
  bool opened_ = false;
  CentralLog log_;
  RecordingCentralFrame central_frame_{log_};
  RecordingHostView host_{log_};
  RecordingAreas areas_{log_};
  SessionInfo session_;
  std::unique_ptr<SessionFrame> frame_;
  std::unique_ptr<CCentralInterface> central_;
  std::unique_ptr<LoginCheckRunner> checks_;
};

// One office and its server for a suite; `shape` adjusts the office before it is made.
class LoginChecksServerTest : public ::testing::Test {
 protected:
  static void StartOffice(const char* suite, const std::function<void(office_options&)>& shape) {
    office_options options;
    options.user_count = 3;
    options.object_count = 0;
    vaulder::test_server::use_client_records(options.makers, 0);
    shape(options);
    office_ = new office(options);
    server_ = new vaulder::test_server::server(*office_, {});
    directory_ = std::filesystem::temp_directory_path() /
                 ("vaulder_login_checks_" + std::to_string(getpid()) + "_" + suite);
    std::filesystem::remove_all(directory_);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete office_;
    server_ = nullptr;
    office_ = nullptr;
    std::filesystem::remove_all(directory_);
  }

  // A configured policy with the given adjustments (the office's policy maker).
  static void UsePolicy(office_options& options, const std::function<void(COfficeOptions&)>& edit) {
    options.makers.office_options = [edit](const std::string& office_name) {
      auto policy = vaulder::test_server::client_records_policy(office_name, 0);
      policy->ForcePasswordUpgrade = false;
      policy->PasswordResetMode = 0;
      policy->AccountRecoveryMode = 0;
      // Rules the office's generated passphrases meet.
      policy->MinPasswordLength = 8;
      policy->DisallowKnownValues = false;
      policy->DisallowDictionaryWords = false;
      policy->AllowPhrases = false;
      policy->DoQualityChecks = false;
      policy->DoBidirectionalChecks = false;
      edit(*policy);
      policy->Changed = false;
      return std::unique_ptr<vaulder_serialized_object>(std::move(policy));
    };
  }

  std::unique_ptr<Login> LogIn(const std::string& user, const char* password = nullptr) {
    auto login = std::make_unique<Login>(*office_, server_->port(), directory_, user, password);
    EXPECT_TRUE(login->opened()) << user;
    return login;
  }

  static office* office_;
  static vaulder::test_server::server* server_;
  static std::filesystem::path directory_;
};

office* LoginChecksServerTest::office_ = nullptr;
vaulder::test_server::server* LoginChecksServerTest::server_ = nullptr;
std::filesystem::path LoginChecksServerTest::directory_;

// ---- An office whose policy nobody has configured yet ----------------------------------

class UnconfiguredOfficeTest : public LoginChecksServerTest {
 protected:
  static void SetUpTestSuite() {
    StartOffice("UnconfiguredOfficeTest", [](office_options& options) {
      options.with_office_data = false;
      options.members[kUser2].officer = true;
      options.members[kUser2].without_key_set = true;
      options.members[kUser3].officer = true;
      options.members[kUser3].section_path = {"Sales"};
      options.members[kUser3].without_key_set = true;
    });
  }
};

TEST_F(UnconfiguredOfficeTest, ASectionOfficerIsTurnedAway) {
  auto login = LogIn(kUser3);
  ASSERT_TRUE(login->opened());
  EXPECT_EQ(login->Drive(), "stopped");
  EXPECT_TRUE(login->prompts.calls.empty());
  const CentralLog expected = {
      "error The security policy must be configured before you can access this office.\n\n"
      "Please contact your Security Officer.",
      "disconnect"};
  CentralLog seen;
  for (const std::string& line : login->log()) {
    if (line.rfind("error", 0) == 0 || line == "disconnect") seen.push_back(line);
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(office_->find_user(kUser3)->get_key_set_count(), 0);
}

TEST_F(UnconfiguredOfficeTest, TheFirstOfficerConfiguresThePolicyAndMakesKeys) {
  auto login = LogIn(kUser2);
  ASSERT_TRUE(login->opened());
  login->prompts.on_edit_office_options = [](COfficeOptions& policy, OfficeOptionsMode) {
    policy.SecurityLevel = 0;
    policy.KeyExpiryMonths = 12;
    policy.PasswordExpiryDays = 180;
    policy.Changed = true;
    return int32_t{kPromptFinish};
  };
  login->prompts.on_user_security_wizard =
      [](SecurityWizardMode, vaulder_user&, const COfficeOptions& policy, const ClearBuffer&,
         ObfuscatedString& password, std::vector<ObfuscatedString>&,
         std::vector<ObfuscatedString>&) {
        EXPECT_TRUE(policy.Configured);
        password = kNewPassword;
        return int32_t{kPromptFinish};
      };
  EXPECT_EQ(login->Drive(), "complete");
  const std::vector<std::string> dialogs = {"EditOfficeOptions first-configuration",
                                            "UserSecurityWizard first-login"};
  EXPECT_EQ(login->prompts.calls, dialogs);
  const std::vector<std::string> requests = {
      "request 4 Updating user data and security policy... -> 17"};
  EXPECT_EQ(login->Requests(), requests);
  EXPECT_EQ(login->DeferredTypes(),
            (std::vector<int32_t>{kActionWelcomeMessage, kActionWelcomeDocument}));
  EXPECT_FALSE(login->frame().disconnected);

  // The server holds the officer's keys and password and the office's configured policy.
  const auto officer = office_->find_user(kUser2);
  EXPECT_EQ(officer->get_key_set_count(), 1);
  EXPECT_EQ(officer->get_security_level(), 0);
  int32_t expiry_days = 0;
  uint32_t snapshot = 0;
  officer->get_hashed_passphrase().get_passphrase_policy_snapshot(&expiry_days, &snapshot);
  EXPECT_EQ(expiry_days, 180);
  vaulder_office_data data;
  office_->get_office_data(data);
  EXPECT_TRUE(data.is_set());
  EXPECT_EQ(data.get_security_level(), 0);
  ASSERT_NE(login->frame().GetCachedOfficeOptions(), nullptr);
  EXPECT_TRUE(login->frame().GetCachedOfficeOptions()->Configured);
  EXPECT_EQ(login->frame().GetCachedOfficeOptions()->PasswordExpiryDays, 180);
}

// What the policy area asks of a member's session: the user list over the engine, and the
// users area's signature viewer, whose "Verified:" the test reads.
class SessionPolicyServices final : public EnginePortPolicyServices {
 public:
  SessionPolicyServices(EnginePort& engine, CCentralInterface& central)
      : EnginePortPolicyServices(engine), users_(central, engine, [](const std::string&) {}) {}
  int ShowSignature(const std::string& note, vaulder_user& signer,
                    const vaulder_digital_signature& signature, bool check_passed,
                    QWidget* parent) override {
    CSignatureDialog dialog(parent, users_, note, signer, signature, check_passed);
    dialog.show();
    verified.push_back(dialog.Field(1166)->text().toStdString());
    dialog.done(QDialog::Rejected);
    return kPromptOk;
  }
  int PickShareList(const std::string&, const std::string&, vaulder_object_share_list&,
                    vaulder_user_info&, const vaulder_share_groups&, int32_t, QWidget*) override {
    return kPromptCancel;
  }
  void OpenHelp() override {}

  std::vector<std::string> verified;

 private:
  ShellUsersCentral users_;
};

// The summary another member sees of the office's policy as its engine holds it now, and the
// signature viewer's "Verified:" behind its Verify button.
struct SeenSummary {
  std::string text;
  std::string verified;
};
SeenSummary SummaryOf(Login& member) {
  std::unique_ptr<vaulder_serialized_object> read;
  int32_t level = -1;
  ClearBuffer signature_bytes;
  EXPECT_TRUE(member.engine().get_office_data(read, level, signature_bytes));
  auto* policy = dynamic_cast<COfficeOptions*>(read.get());
  if (policy == nullptr) return {};
  const std::unique_ptr<vaulder_digital_signature> signature = ReadPolicySignature(signature_bytes);
  SessionPolicyServices services(member.engine(), member.central());
  COfficeOptionsSummaryDlg dialog(*policy, signature.get(), services, false, nullptr);
  dialog.show();
  SeenSummary seen{dialog.Text()->toPlainText().toStdString(), {}};
  if (dialog.Verify()->isEnabled()) dialog.Verify()->click();
  if (!services.verified.empty()) seen.verified = services.verified.back();
  dialog.done(QDialog::Rejected);
  return seen;
}

// The value of the summary's "Key expiry:" line.
std::string KeyExpiryLine(const std::string& text) {
  const std::string label = "Key expiry:";
  const size_t at = text.find(label);
  if (at == std::string::npos) return {};
  const size_t end = text.find('\n', at);
  std::string value =
      text.substr(at + label.size(), end == std::string::npos ? end : end - at - label.size());
  const size_t first = value.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : value.substr(first);
}

// After the first officer's configuration (the test before): another member's summary names
// the officer as signer; the officer's edit (action 3) reaches that member by the office-data
// notice; "Verified:" says "Yes" only once the member has signed the officer's key; and the
// options a member sends (action 2) are the options of its next login.
TEST_F(UnconfiguredOfficeTest, ThePolicyReachesTheOtherMembersAndOptionsTheNextLogin) {
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  auto member = LogIn(kUser1);
  ASSERT_TRUE(member->opened());
  SeenSummary seen = SummaryOf(*member);
  EXPECT_NE(seen.text.find("Security policy last modified:"), std::string::npos) << seen.text;
  EXPECT_NE(seen.text.find("User: " + kUser2), std::string::npos) << seen.text;
  EXPECT_EQ(seen.verified, "No") << "nobody has signed the officer's key";

  // The officer edits the policy; the member's copy follows on the office-data notice.
  auto officer = LogIn(kUser2, kNewPassword);
  ASSERT_TRUE(officer->opened());
  {
    std::unique_ptr<vaulder_serialized_object> read;
    int32_t level = -1;
    ClearBuffer signature;
    ASSERT_TRUE(officer->engine().get_office_data(read, level, signature));
    auto* current = dynamic_cast<COfficeOptions*>(read.get());
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->KeyExpiryMonths, 12);
    auto edited = std::make_unique<COfficeOptions>(*current);
    edited->KeyExpiryMonths = 36;
    edited->Changed = true;
    auto action = std::make_unique<Action>();
    action->type = kActionModifyOfficeOptions;
    action->progress_text = "Updating security policy...";
    action->completion_text = "Security policy update complete";
    action->office_options = std::move(edited);
    ASSERT_EQ(officer->Send(std::move(action)), vaulder::kEventRequestSucceeded);
  }
  ASSERT_TRUE(member->recorder().wait_for(vaulder::kEventOfficeDataChanged));
  EXPECT_EQ(KeyExpiryLine(seen.text), "12 months") << seen.text;
  seen = SummaryOf(*member);
  EXPECT_EQ(KeyExpiryLine(seen.text), "36 months") << seen.text;

  // The member signs the officer's key: the signature now checks out for him.
  {
    std::unique_ptr<vaulder_user> target;
    ASSERT_TRUE(member->engine().get_user(kUser2, target));
    std::unique_ptr<vaulder_user_key_signature> signature;
    ASSERT_TRUE(member->engine().sign_user_key_set(*target, false, signature));
    auto action = std::make_unique<Action>();
    action->type = kActionSetUserKeySignatures;
    action->key_signatures.push_back(std::move(signature));
    ASSERT_EQ(member->Send(std::move(action)), vaulder::kEventRequestSucceeded);
  }
  EXPECT_EQ(SummaryOf(*member).verified, "Yes");

  // Options sent with action 2 are those of the next login.
  {
    std::unique_ptr<vaulder_serialized_object> read;
    ASSERT_TRUE(member->engine().get_current_user_private_data(read));
    auto* options = dynamic_cast<COptions*>(read.get());
    ASSERT_NE(options, nullptr);
    auto changed = std::make_unique<COptions>(*options);
    // A value the server keeps (the SMTP settings are this machine's, in its settings file).
    changed->SetReplyPrefix("Antw: ");
    changed->Changed = true;
    auto action = std::make_unique<Action>();
    action->type = kActionModifyUserOptions;
    action->user_options = std::move(changed);
    ASSERT_EQ(member->Send(std::move(action)), vaulder::kEventRequestSucceeded);
  }
  member.reset();
  member = LogIn(kUser1);
  ASSERT_TRUE(member->opened());
  std::unique_ptr<vaulder_serialized_object> read;
  ASSERT_TRUE(member->engine().get_current_user_private_data(read));
  auto* options = dynamic_cast<COptions*>(read.get());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->GetReplyPrefix(), "Antw: ");
  member.reset();
  officer.reset();
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
}

// ---- Expiry and stricter rules -------------------------------------------------------

class ExpiryTest : public LoginChecksServerTest {
 protected:
  static void SetUpTestSuite() {
    StartOffice("ExpiryTest", [](office_options& options) {
      UsePolicy(options, [](COfficeOptions& policy) {
        policy.KeyExpiryMonths = 12;
        policy.PasswordExpiryDays = 90;
        policy.ForcePasswordUpgrade = true;
      });
      options.members[kUser2].key_time = YearsAgo(2);
    });
  }
};

TEST_F(ExpiryTest, AnExpiredKeyIsRenewedThenTheExpiredPasswordChanged) {
  auto login = LogIn(kUser2);
  ASSERT_TRUE(login->opened());
  EnginePort& engine = login->engine();
  login->prompts.on_manage_keys = [&engine](EnrollmentMode mode, const ProtectedBuffer&,
                                            const COfficeOptions& policy,
                                            std::unique_ptr<vaulder_user>& user) {
    EXPECT_EQ(mode, EnrollmentMode::kForced);
    EXPECT_TRUE(engine.make_user_key_set(*user, policy.SecurityLevel, policy.KeyExpiryMonths));
    return int32_t{kPromptOk};
  };
  login->prompts.on_change_password = [&engine](ChangePasswordMode, vaulder_user& user,
                                                const COfficeOptions& policy, const ClearBuffer&) {
    const auto snapshot = policy.GetPassphrasePolicySnapshotData();
    EXPECT_TRUE(engine.set_user_passphrase(user, policy.PasswordExpiryDays, *snapshot,
                                           ObfuscatedString(kNewPassword)));
    return int32_t{kPromptOk};
  };
  EXPECT_EQ(login->Drive(), "complete");
  const std::vector<std::string> dialogs = {"ManageKeys forced", "ChangePassword expired"};
  EXPECT_EQ(login->prompts.calls, dialogs);
  const std::vector<std::string> requests = {"request 0 Updating user data... -> 17",
                                             "request 0 Updating user data... -> 17"};
  EXPECT_EQ(login->Requests(), requests);
  EXPECT_TRUE(login->DeferredTypes().empty());

  const auto held = office_->find_user(kUser2);
  EXPECT_EQ(held->get_key_set_count(), 2);
  EXPECT_GT(held->get_hashed_passphrase().get_creation_time(), YearsAgo(1));
}

TEST_F(ExpiryTest, AnObsoleteButCompliantPasswordOnlyGetsTheNewSnapshot) {
  uint32_t before = 0;
  int32_t days = 0;
  office_->find_user(kUser3)->get_hashed_passphrase().get_passphrase_policy_snapshot(&days,
                                                                                     &before);
  auto login = LogIn(kUser3);
  ASSERT_TRUE(login->opened());
  EXPECT_EQ(login->Drive(), "complete");
  EXPECT_TRUE(login->prompts.calls.empty()) << login->prompts.calls.front();
  const std::vector<std::string> requests = {"request 0 Updating user data... -> 17"};
  EXPECT_EQ(login->Requests(), requests);
  uint32_t after = 0;
  office_->find_user(kUser3)->get_hashed_passphrase().get_passphrase_policy_snapshot(&days, &after);
  EXPECT_NE(after, before);
  EXPECT_EQ(office_->find_user(kUser3)->get_key_set_count(), 1);
}

// ---- Password reset and account recovery ---------------------------------------------

class EnrolmentTest : public LoginChecksServerTest {
 protected:
  static void SetUpTestSuite() {
    StartOffice("EnrolmentTest", [](office_options& options) {
      UsePolicy(options, [](COfficeOptions& policy) {
        policy.PasswordResetMode = 0;
        policy.AccountRecoveryMode = 1;
        policy.RecoveryThreshold = 2;
        policy.RecoveryAgentCount = 2;
      });
      options.members[kUser2].password_reset_enrolled = true;
    });
  }
};

TEST_F(EnrolmentTest, ResetDisabledWhileEnrolledClearsTheEnrolmentSilently) {
  ASSERT_TRUE(office_->find_user(kUser2)->get_master_keys().is_password_reset_set());
  auto login = LogIn(kUser2);
  ASSERT_TRUE(login->opened());
  login->prompts.default_result = kPromptCancel;
  EXPECT_EQ(login->Drive(), "complete");
  // The recovery enrolment is offered (two agents are there) and declined.
  const std::vector<std::string> dialogs = {"AccountRecoveryEnrollment forced"};
  EXPECT_EQ(login->prompts.calls, dialogs);
  const std::vector<std::string> requests = {"request 0 Updating user data... -> 17"};
  EXPECT_EQ(login->Requests(), requests);
  EXPECT_FALSE(office_->find_user(kUser2)->get_master_keys().is_password_reset_set());
}

TEST_F(EnrolmentTest, DecliningTheRecoveryEnrolmentKeepsTheSession) {
  auto login = LogIn(kUser1);
  ASSERT_TRUE(login->opened());
  login->prompts.default_result = kPromptCancel;
  EXPECT_EQ(login->Drive(), "complete");
  const std::vector<std::string> dialogs = {"AccountRecoveryEnrollment forced"};
  EXPECT_EQ(login->prompts.calls, dialogs);
  EXPECT_TRUE(login->Requests().empty());
  EXPECT_FALSE(login->frame().disconnected);
  EXPECT_TRUE(login->engine().is_online_session());
  EXPECT_FALSE(office_->find_user(kUser1)->get_master_keys().is_account_recovery_set());
}

class TooFewAgentsTest : public LoginChecksServerTest {
 protected:
  static void SetUpTestSuite() {
    StartOffice("TooFewAgentsTest", [](office_options& options) {
      UsePolicy(options, [](COfficeOptions& policy) {
        policy.AccountRecoveryMode = 1;
        policy.RecoveryThreshold = 3;
        policy.RecoveryAgentCount = 5;
      });
    });
  }
};

TEST_F(TooFewAgentsTest, NoEnrolmentIsAskedAndTheLoginCompletes) {
  auto login = LogIn(kUser1);
  ASSERT_TRUE(login->opened());
  EXPECT_EQ(login->Drive(), "complete");
  EXPECT_TRUE(login->prompts.calls.empty());
  EXPECT_TRUE(login->Requests().empty());
  EXPECT_FALSE(office_->find_user(kUser1)->get_master_keys().is_account_recovery_set());
}

// ---- The program's own dialogs ---------------------------------------------------------

// Answers a login's modal windows as a person would: the first-login wizard through `drive`,
// run once per wizard from a turn of the event loop of its own (so that the texts the wizard
// opens come back here while it waits); another dialog `answer` takes (returns true for) the
// same way, once per dialog; every other dialog (the read-me texts) with OK, its title kept.
class LoginWindows {
 public:
  explicit LoginWindows(std::function<void(CUserSecurityDlg&)> drive,
                        std::function<bool(QDialog&)> answer = nullptr)
      : drive_(std::move(drive)), answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      if (auto* wizard = dynamic_cast<CUserSecurityDlg*>(dialog)) {
        if (wizard == driven_) return;
        driven_ = wizard;
        ++wizards;
        QTimer::singleShot(0, wizard, [this, wizard] { drive_(*wizard); });
        return;
      }
      if (answer_ != nullptr) {
        for (const QPointer<QDialog>& seen : answered_) {
          if (seen == dialog) return;
        }
        answered_.emplace_back(dialog);
        QTimer::singleShot(0, dialog, [this, dialog] {
          if (answer_(*dialog)) return;
          texts.push_back(dialog->windowTitle().toStdString());
          dialog->accept();
        });
        return;
      }
      texts.push_back(dialog->windowTitle().toStdString());
      dialog->accept();
    });
    timer_.start(10);
  }

  int wizards = 0;
  std::vector<std::string> texts;

 private:
  std::function<void(CUserSecurityDlg&)> drive_;
  std::function<bool(QDialog&)> answer_;
  QPointer<CUserSecurityDlg> driven_;
  std::vector<QPointer<QDialog>> answered_;
  QTimer timer_;
};

constexpr char kWizardPassword[] = "Harbour#Lantern4417";

// What a program frame of a test needs around it: its home folder below the temporary folder
// (named `prefix` and the process id), the connect dialog's answers, a sound and no mail.
struct ProgramParts {
  explicit ProgramParts(const std::string& prefix)
      : home(std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()))) {
    services.sound = &sound;
    services.sender = &mail;
    services.socket_path = (home.root() / "socket").string();
  }
  MainFrameSetup Setup() {
    MainFrameSetup setup;
    setup.settings = &home.settings();
    setup.dialogs = &dialogs;
    return setup;
  }

  testing::FrameTestHome home;
  testing::AnsweredFrameDialogs dialogs;
  platform::testing::RecordingSound sound;
  testing::NoMailSent mail;
  ProgramFrame::Services services;
};

class LoginChecksProgramTest : public LoginChecksServerTest {
 protected:
  // user02 and user03 have a temporary password and no keys yet; password reset is on.
  static void SetUpTestSuite() {
    StartOffice("LoginChecksProgramTest", [](office_options& options) {
      UsePolicy(options, [](COfficeOptions& policy) { policy.PasswordResetMode = 1; });
      options.members[kUser2].without_key_set = true;
      options.members[kUser3].without_key_set = true;
    });
  }

  void SetUp() override {
    testing::InitializeLogOnce();
    RegisterFrontEndClasses();
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  void TearDown() override { vaulder_gui::SetMessageBoxes(nullptr); }

  // The connect dialog's OK for `user` with `password`, the user's own data folder below
  // `root`.
  std::function<void(connection_parameters&)> Connect(const std::filesystem::path& root,
                                                      const std::string& user,
                                                      const ObfuscatedString& password) {
    const std::string folder = (root / ("data-" + user)).string() + "/";
    std::filesystem::create_directories(folder);
    const uint16_t port = server_->port();
    const std::string office_name = office_->name();
    return [=](connection_parameters& profile) {
      profile.user_name = user;
      profile.office_name = office_name;
      profile.password = password;
      profile.use_internet_server = false;
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = std::to_string(port);
      profile.keep_alive_timeout = "30";
      profile.data_directory = folder;
    };
  }
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }
  static bool Online(CMainFrame& frame) {
    return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
           !frame.IsWaitingForServer();
  }
  // The session has ended as the user sees it: the engine is closed and the frame has handled
  // the connection's end (until then it waits for the server and Connect is disabled).
  static bool Ended(CMainFrame& frame) {
    return frame.GetConnectionState() == kDisconnected &&
           frame.Engine().get_state() == kEngineClosed && !frame.IsWaitingForServer();
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }

  vaulder_gui::ScriptedMessageBoxes boxes_;
};

// A new user's first login runs the first-login wizard of the program (four pages, the
// questions page with password reset on): the read-me texts open before each page's fields,
// Finish sets the password, makes the keys and enrols the answers at the server, and the next
// login of the same frame takes the new password without a wizard. Another new user cancelling
// the wizard ends his session with nothing sent.
TEST_F(LoginChecksProgramTest, TheFirstLoginWizardSetsThePasswordAndCancellingEndsTheSession) {
  ProgramParts parts("vaulder_login_checks_program_");
  testing::FrameTestHome& home = parts.home;
  testing::AnsweredFrameDialogs& dialogs = parts.dialogs;

  std::vector<int> pages;
  auto windows = std::make_unique<LoginWindows>([&](CUserSecurityDlg& wizard) {
    pages.push_back(static_cast<int>(wizard.pageIds().size()));
    wizard.next();
    CUserSecurityPagePassword& password = *wizard.PasswordPage();
    EXPECT_FALSE(password.Fields()->NewPassword()->isEnabled());
    QTest::keyClick(password.ReadMe(), Qt::Key_Return);  // the read-me text, answered OK
    EXPECT_TRUE(password.Fields()->NewPassword()->isEnabled());
    password.Fields()->NewPassword()->setFocus();
    QTest::keyClicks(password.Fields()->NewPassword(), kWizardPassword);
    password.Fields()->Confirmation()->setFocus();
    QTest::keyClicks(password.Fields()->Confirmation(), kWizardPassword);
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled())
        << ::testing::PrintToString(password.Fields()->Rows());
    wizard.next();
    CUserSecurityPageQA* questions = wizard.QaPage();
    if (questions == nullptr || wizard.currentPage() != questions) {
      ADD_FAILURE() << "no questions page";
      wizard.reject();
      return;
    }
    QTest::keyClick(questions->ReadMe(), Qt::Key_Return);
    const char* asked[] = {"Where was I born?", "First pet?", "First car?", "Best friend?",
                           "Favourite book?"};
    const char* answered[] = {"Lyon", "Rex", "Beetle", "Sam", "Dune"};
    for (int row = 0; row < 5; ++row) {
      questions->Rows()->Question(row)->setEditText(asked[row]);
      questions->Rows()->Answer(row)->SetSecureText(ObfuscatedString(answered[row]));
    }
    wizard.next();
    EXPECT_EQ(wizard.currentPage(), wizard.Welcome());
    wizard.button(QWizard::FinishButton)->click();
  });

  dialogs.answer = Connect(home.root(), kUser2, office_->passphrase(kUser2));
  {
    ProgramFrame program(parts.Setup(), parts.services);
    CMainFrame& frame = program.Frame();
    ASSERT_TRUE(WaitFor([&] { return Online(frame); }))
        << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
    EXPECT_EQ(pages, std::vector<int>{4});
    EXPECT_EQ(windows->texts.size(), 2u) << ::testing::PrintToString(windows->texts);
    {
      const auto held = office_->find_user(kUser2);
      EXPECT_EQ(held->get_key_set_count(), 1);
      EXPECT_TRUE(held->get_master_keys().is_password_reset_set());
    }

    // The next login takes the new password and asks nothing.
    frame.Disconnect(false);
    ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
    dialogs.answer = Connect(home.root(), kUser2, ObfuscatedString(kWizardPassword));
    frame.OnConnect();
    ASSERT_TRUE(WaitFor([&] { return Online(frame); })) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(windows->wizards, 1);
    frame.Disconnect(false);
    ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
    windows.reset();

    // user03 cancels the wizard and confirms: the session ends, nothing reached the server.
    LoginWindows cancelling([&](CUserSecurityDlg& wizard) {
      boxes_.SetNextAnswer(QMessageBox::Yes);
      wizard.reject();
    });
    const size_t boxes_before = Boxes().size();
    dialogs.answer = Connect(home.root(), kUser3, office_->passphrase(kUser3));
    frame.OnConnect();
    ASSERT_TRUE(WaitFor([&] { return cancelling.wizards == 1; }));
    ASSERT_TRUE(WaitFor([&] { return Ended(frame); })) << frame.GetConnectionState();
    EXPECT_FALSE(frame.IsLoginWorkDone());
    ASSERT_GT(Boxes().size(), boxes_before);
    EXPECT_EQ(Boxes()[boxes_before],
              "If you cancel now you will not be able to connect to Vaulder at this time.\n"
              "Are you sure you want to cancel?");
    EXPECT_EQ(office_->find_user(kUser3)->get_key_set_count(), 0);
  }
}

// A member whose keys and password have expired (user02's, made two years ago) logs in;
// user03 enrolled in account recovery (user01 his agent) before the office turned it off.
class ExpiredLoginProgramTest : public LoginChecksProgramTest {
 protected:
  static void SetUpTestSuite() {
    StartOffice("ExpiredLoginProgramTest", [](office_options& options) {
      UsePolicy(options, [](COfficeOptions& policy) {
        policy.KeyExpiryMonths = 12;
        policy.PasswordExpiryDays = 90;
      });
      options.members[kUser2].key_time = YearsAgo(2);
      options.members[kUser3].account_recovery_agents = {kUser1};
    });
  }
};

// The program's Manage Keys dialog opens without asking for the password, generates the new
// key set and OK sends it; then the change-password dialog takes a new password. The server
// holds both; after a disconnect the same frame logs in with the new password and asks nothing.
TEST_F(ExpiredLoginProgramTest, ManageKeysAndChangePasswordRunAtLoginAndTheFrameLogsInAgain) {
  ProgramParts parts("vaulder_expired_login_program_");
  testing::FrameTestHome& home = parts.home;
  testing::AnsweredFrameDialogs& dialogs = parts.dialogs;

  std::vector<std::string> answered;
  const auto answer = [&](QDialog& dialog) {
    if (auto* keys = dynamic_cast<CManageKeysDialog*>(&dialog)) {
      answered.push_back(dialog.windowTitle().toStdString());
      EXPECT_FALSE(keys->Ok()->isEnabled());
      const int listed = keys->List()->topLevelItemCount();
      keys->Generate()->click();
      EXPECT_EQ(keys->List()->topLevelItemCount(), listed + 1);
      EXPECT_FALSE(keys->Generate()->isEnabled());
      keys->Ok()->click();
      return true;
    }
    if (auto* change = dynamic_cast<CChangePasswordDlg*>(&dialog)) {
      answered.push_back(dialog.windowTitle().toStdString());
      NewPasswordFields& fields = *change->Fields();
      fields.NewPassword()->setFocus();
      QTest::keyClicks(fields.NewPassword(), kWizardPassword);
      fields.Confirmation()->setFocus();
      QTest::keyClicks(fields.Confirmation(), kWizardPassword);
      EXPECT_TRUE(change->Ok()->isEnabled()) << ::testing::PrintToString(fields.Rows());
      change->Ok()->click();
      return true;
    }
    return false;
  };
  LoginWindows windows([](CUserSecurityDlg& wizard) { wizard.reject(); }, answer);

  const int32_t keys_before = office_->find_user(kUser2)->get_key_set_count();
  dialogs.answer = Connect(home.root(), kUser2, office_->passphrase(kUser2));
  ProgramFrame program(parts.Setup(), parts.services);
  CMainFrame& frame = program.Frame();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }))
      << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
  EXPECT_EQ(answered,
            (std::vector<std::string>{"Vaulder - Manage Keys", "Vaulder - Change Password"}));
  EXPECT_EQ(windows.wizards, 0);
  EXPECT_TRUE(windows.texts.empty()) << ::testing::PrintToString(windows.texts);  // no password
  {
    const auto held = office_->find_user(kUser2);
    EXPECT_EQ(held->get_key_set_count(), keys_before + 1);
    EXPECT_GT(held->get_hashed_passphrase().get_creation_time(), YearsAgo(1));
  }
  const std::vector<std::string> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      "Your password has expired.  You must change your password at this time."),
            boxes.end())
      << ::testing::PrintToString(boxes);

  // The same frame disconnects and connects again with the new password: nothing is asked.
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
  answered.clear();
  dialogs.answer = Connect(home.root(), kUser2, ObfuscatedString(kWizardPassword));
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }))
      << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
  EXPECT_TRUE(answered.empty()) << ::testing::PrintToString(answered);
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
}

// The office has turned account recovery off: user03's login through the program's own checks
// withdraws his enrolment and sends the changed record to the server; nothing is asked and
// the login completes.
TEST_F(ExpiredLoginProgramTest, RecoveryTurnedOffWithdrawsTheEnrolmentAtLogin) {
  ASSERT_TRUE(office_->find_user(kUser3)->get_master_keys().is_account_recovery_set());
  ProgramParts parts("vaulder_recovery_off_program_");
  LoginWindows windows([](CUserSecurityDlg& wizard) { wizard.reject(); });
  parts.dialogs.answer = Connect(parts.home.root(), kUser3, office_->passphrase(kUser3));
  ProgramFrame program(parts.Setup(), parts.services);
  CMainFrame& frame = program.Frame();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }))
      << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
  EXPECT_TRUE(WaitFor(
      [&] { return !office_->find_user(kUser3)->get_master_keys().is_account_recovery_set(); }));
  EXPECT_EQ(windows.wizards, 0);
  EXPECT_TRUE(windows.texts.empty()) << ::testing::PrintToString(windows.texts);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
}

// The office requires an encrypted working folder. The program checks the disk this test
// runs on as it is; the test asks the same check what to expect.
class EncryptedFolderProgramTest : public LoginChecksProgramTest {
 protected:
  static void SetUpTestSuite() {
    StartOffice("EncryptedFolderProgramTest", [](office_options& options) {
      UsePolicy(options, [](COfficeOptions& policy) { policy.ForceEFS = true; });
    });
  }
};

// On an unencrypted disk the login asks before the session starts: No ends the session, Yes
// goes on with the working folder as it is. On an encrypted one nothing is asked.
TEST_F(EncryptedFolderProgramTest, AnUnencryptedWorkingFolderIsAskedAboutAndNoEndsTheSession) {
  ProgramParts parts("vaulder_encrypted_folder_program_");
  LoginWindows windows([](CUserSecurityDlg& wizard) { wizard.reject(); });
  parts.dialogs.answer = Connect(parts.home.root(), kUser1, office_->passphrase(kUser1));
  const std::string data = (parts.home.root() / ("data-" + kUser1)).string() + "/";
  const std::string root = data + kUser1 + " - " + office_->name() + "/";
  const platform::EncryptionFinding disk = platform::EncryptingFileSystem().CheckFolder(data);
  ASSERT_NE(disk.state, platform::FolderEncryption::kUnknown) << disk.detail;
  if (disk.state == platform::FolderEncryption::kEncrypted) {
    ProgramFrame program(parts.Setup(), parts.services);
    ASSERT_TRUE(WaitFor([&] { return Online(program.Frame()); }))
        << ::testing::PrintToString(Boxes());
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    program.Frame().Disconnect(false);
    ASSERT_TRUE(WaitFor([&] { return Ended(program.Frame()); }));
    GTEST_SKIP() << "this machine's disk is encrypted (" << disk.detail
                 << "): the question is not asked";
  }

  const std::string question =
      "The working folder \"" + root +
      "\" is not on an encrypted file system (fscrypt, a dm-crypt or LUKS volume, or eCryptfs), "
      "and Vaulder cannot switch encryption on for a folder.\nDo you want to proceed without "
      "encrypting the working folder?";
  boxes_.SetNextAnswer(QMessageBox::No);
  ProgramFrame program(parts.Setup(), parts.services);
  CMainFrame& frame = program.Frame();
  ASSERT_TRUE(WaitFor([&] { return !Boxes().empty() && Ended(frame); }))
      << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
  EXPECT_EQ(Boxes(), std::vector<std::string>{question});
  EXPECT_EQ(boxes_.shown()[0].icon, QMessageBox::Warning);
  EXPECT_FALSE(frame.IsLoginWorkDone());
  EXPECT_FALSE(frame.Central()->IsStarted());

  boxes_.SetNextAnswer(QMessageBox::Yes);
  frame.OnConnect();
  ASSERT_TRUE(WaitFor([&] { return Online(frame); }))
      << ::testing::PrintToString(Boxes()) << " state " << frame.GetConnectionState();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{question, question}));
  EXPECT_TRUE(frame.Central()->IsStarted());
  EXPECT_EQ(windows.wizards, 0);
  frame.Disconnect(false);
  ASSERT_TRUE(WaitFor([&] { return Ended(frame); }));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
