// The account, administration and policy commands against the in-process test server: one
// office (user01 its office-wide security officer, user02 a section officer) and one
// logged-in client for the suite; the dialogs answered through the recording prompt seam.
// Each row runs a command and checks what it queued, and for some what the server then holds.
// UserManagerServerTest runs the real user manager and share groups editor in those prompts
// and hands the server's answers back to the central interface as the frame does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/shell/account/account_commands.h"
#include "app/shell/account/account_frame.h"
#include "app/shell/account/security_commands.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/users/shell_users_central.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_prompt_seam.h"
#include "app/testing/recording_result_handlers.h"
#include "app/testing/users_fixtures.h"
#include "app/users/confirm_share_group_dlg.h"
#include "app/users/recovery_account_agent.h"
#include "app/users/recovery_account_coordinator.h"
#include "app/users/recovery_rules.h"
#include "app/users/share_groups_dlg.h"
#include "app/users/user_manager_dlg.h"
#include "app/users/users_tree.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/client_records.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using vaulder::client_testing::eventually;
using vaulder::test_peer::office;

class TestAccountFrame final : public AccountFrame {
 public:
  explicit TestAccountFrame(CCentralInterface& central) : central_(central) {}
  bool IsLockedOut() override { return locked_out; }
  bool IsWaitingForServer() override { return waiting; }
  bool IsOffline() override { return false; }
  int32_t GetSecurityOfficerLevel() override { return officer_level; }
  bool IsSessionOpen() override { return session_open; }
  COptions* GetCachedUserOptions() override { return &central_.GetCurrentUserOptions(); }
  COfficeOptions* GetCachedOfficeOptions() override { return &central_.GetCurrentOfficeOptions(); }
  const ClearBuffer& GetOfficeOptionsSignature() override { return signature; }
  std::string GetUserName() override { return "user01"; }
  std::string GetOfficeName() override { return "Orrinvale Office"; }
  void SendAccountRecoveryParticipationRequest(const std::string& target,
                                               const std::vector<std::string>& agents) override {
    participation.push_back(target + ":" + std::to_string(agents.size()));
  }

  bool locked_out = false;
  bool waiting = false;
  int32_t officer_level = 0;
  bool session_open = true;
  ClearBuffer signature;
  std::vector<std::string> participation;

 private:
  CCentralInterface& central_;
};

class AccountCommandsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { LogIn(true); }
  // user03 is enrolled in account recovery with user01 and user02 as agents, and in password
  // reset with user01 as its coordinator. With
  // `key_set_signatures` user01 has signed every other member's key set (he trusts them all);
  // without, nobody has signed another's.
  static void LogIn(bool key_set_signatures) {
    testing::LoggedInEngineOptions options;
    options.office.user_count = 3;
    options.office.object_count = 0;
    options.office.with_key_set_signatures = key_set_signatures;
    options.office.members["user02"].officer = true;
    options.office.members["user02"].section_path = {"Sales"};
    options.office.members["user03"].account_recovery_agents = {"user01", "user02"};
    options.office.members["user03"].account_recovery_threshold = 2;
    options.office.members["user03"].password_reset_enrolled = true;
    options.office.members["user03"].password_reset_coordinators = {"user01"};
    vaulder::test_server::use_client_records(options.office.makers, 0);
    options.user = "user01";
    options.folder = "vaulder_account_commands_test";
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    login_ = new testing::LoggedInEngine(std::move(options));
    ASSERT_EQ(login_->failure(), "");
    office_ = &login_->office();
    directory_ = login_->directory();
    engine_ = &login_->engine();
  }
  static void TearDownTestSuite() { delete login_; }

 protected:
  void SetUp() override {
    central_frame_.data = (directory_ / "session").string();
    central_frame_.user = "user01";
    central_frame_.office = office_->name();
    // The frame's cache of the session's policy, as it holds it after the login.
    std::unique_ptr<vaulder_serialized_object> policy;
    int32_t level = -1;
    ASSERT_TRUE(engine_->get_office_data(policy, level, frame_.signature));
    ASSERT_NE(dynamic_cast<COfficeOptions*>(policy.get()), nullptr);
    policy_.reset(static_cast<COfficeOptions*>(policy.release()));
    central_frame_.cached_office = policy_.get();
    central_.Initialize(&host_, &central_frame_, engine_);
    ASSERT_TRUE(central_.Start(&session_));
  }
  void TearDown() override { central_.Stop(); }

  // The queued actions' types, head first.
  std::vector<int32_t> Queued() {
    std::vector<int32_t> types;
    for (const auto& action : central_.Queue().Queued()) types.push_back(action->type);
    return types;
  }
  // Pumps the head; the request's completion code (0 when no request went).
  int32_t PumpAndComplete() { return login_->PumpAndComplete(central_); }

  static testing::LoggedInEngine* login_;
  static office* office_;
  static std::filesystem::path directory_;
  static EnginePort* engine_;

  CentralLog log_;
  std::unique_ptr<COfficeOptions> policy_;
  RecordingCentralFrame central_frame_{log_};
  RecordingHostView host_{log_};
  RecordingAreas areas_{log_};
  SessionInfo session_;
  CCentralInterface central_{std::move(areas_.areas), nullptr};
  TestAccountFrame frame_{central_};
  RecordingPromptSeam prompts_;
  AccountCommands account_{frame_, central_, *engine_, prompts_};
  SecurityCommands security_{frame_, central_, *engine_, prompts_};
};

testing::LoggedInEngine* AccountCommandsServerTest::login_ = nullptr;
office* AccountCommandsServerTest::office_ = nullptr;
std::filesystem::path AccountCommandsServerTest::directory_;
EnginePort* AccountCommandsServerTest::engine_ = nullptr;

TEST_F(AccountCommandsServerTest, EditMyDetailsReachesTheServer) {
  prompts_.on_edit_user_details = [](vaulder_user& user) {
    EXPECT_EQ(user.get_username(), "user01");
    user.set_phone("+44 20 7946 0101");
    return kPromptOk;
  };
  account_.OnEditMyDetails();
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionModifyCurrentUser});
  EXPECT_EQ(central_.Queue().GetHead()->progress_text, "Updating user data...");
  EXPECT_EQ(central_.Queue().GetHead()->completion_text, "User update complete");
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(office_->find_user("user01")->get_phone(), "+44 20 7946 0101");
}

TEST_F(AccountCommandsServerTest, EachCommandQueuesItsActionOnlyWhenConfirmedInAnOpenSession) {
  prompts_.default_result = kPromptOk;
  prompts_.on_key_signing = [](vaulder_user_info&, KeySignatureList& signatures) {
    signatures.push_back(std::make_unique<vaulder_user_key_signature>());
    return kPromptOk;
  };
  prompts_.on_user_manager = [](vaulder_user_info& users, bool reopened, const std::string&,
                                int32_t& mode) {
    EXPECT_FALSE(reopened);
    users.lookup("user03", true)->set_full_name("Changed Name");
    users.lookup("user03", true)->set_change_mark(vaulder_user::kChanged);
    mode = 1;
    return kPromptOk;
  };
  prompts_.on_edit_options = [](COptions& options, const COfficeOptions&) {
    options.InactivityMinutes = 25;
    options.Changed = true;
    return kPromptOk;
  };
  struct Row {
    const char* name;
    std::function<void()> command;
    int32_t type;
    const char* progress;
    const char* completion;
  };
  const std::vector<Row> rows = {
      {"change password", [&] { account_.OnChangePassword(); }, kActionModifyCurrentUser,
       "Updating user data...", "User data update complete"},
      {"manage keys", [&] { account_.OnManageKeys(); }, kActionModifyCurrentUser,
       "Updating user data...", "User data update complete"},
      {"key signing", [&] { account_.OnKeySigning(); }, kActionSetUserKeySignatures,
       "Updating key signatures...", "Key signatures update complete"},
      {"user manager", [&] { account_.OnUserManager(); }, kActionManageUsers, "Updating users...",
       "User update complete"},
      {"share groups", [&] { account_.OnShareGroups(); }, kActionSetShareGroups,
       "Updating Share Groups...", "Share Groups updated"},
      {"options", [&] { account_.OnOptions(); }, kActionModifyUserOptions, "Updating options...",
       "Options update complete"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    central_.ClearAllActions();
    row.command();
    ASSERT_EQ(Queued(), std::vector<int32_t>{row.type});
    const Action& action = *central_.Queue().GetHead();
    EXPECT_EQ(action.progress_text, row.progress);
    EXPECT_EQ(action.completion_text, row.completion);
    if (row.type == kActionManageUsers) {
      ASSERT_EQ(action.user_changes.size(), 1u);
      EXPECT_EQ(action.user_changes[0]->get_full_name(), "Changed Name");
      EXPECT_EQ(action.new_user_mail_mode, 1);
    }

    // The session ended while the dialog was open: the result is dropped.
    central_.ClearAllActions();
    frame_.session_open = false;
    row.command();
    EXPECT_TRUE(Queued().empty());
    frame_.session_open = true;

    // Locked out or waiting for the server: no dialog at all.
    const size_t calls = prompts_.calls.size();
    for (bool* refusal : {&frame_.locked_out, &frame_.waiting}) {
      *refusal = true;
      row.command();
      *refusal = false;
    }
    EXPECT_EQ(prompts_.calls.size(), calls);
    EXPECT_TRUE(Queued().empty());
  }
}

TEST_F(AccountCommandsServerTest, NothingChangedQueuesNothing) {
  prompts_.default_result = kPromptOk;  // confirmed without a change
  account_.OnOptions();
  account_.OnKeySigning();
  prompts_.on_user_manager = [](vaulder_user_info&, bool, const std::string&, int32_t&) {
    return kPromptOk;
  };
  account_.OnUserManager();
  security_.OnEditOfficeOptions();
  EXPECT_TRUE(Queued().empty());
  // Cancelled dialogs queue nothing either.
  prompts_.default_result = kPromptCancel;
  account_.OnEditMyDetails();
  account_.OnShareGroups();
  EXPECT_TRUE(Queued().empty());
}

TEST_F(AccountCommandsServerTest, OfficerLevelsGateTheAdministration) {
  prompts_.default_result = kPromptCancel;
  const struct {
    int32_t level;
    bool user_manager, share_groups, edit_policy;
  } cases[] = {
      {-1, false, false, false},
      {0, true, true, true},
      {1, true, false, false},  // a section officer
      {2, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    frame_.officer_level = c.level;
    prompts_.calls.clear();
    account_.OnUserManager();
    account_.OnShareGroups();
    security_.OnEditOfficeOptions();
    std::vector<std::string> expected;
    if (c.user_manager) expected.push_back("UserManager");
    if (c.share_groups) expected.push_back("ShareGroups");
    if (c.edit_policy) expected.push_back("EditOfficeOptions edit");
    EXPECT_EQ(prompts_.calls.size(), expected.size());
    for (size_t i = 0; i < expected.size() && i < prompts_.calls.size(); ++i) {
      EXPECT_EQ(prompts_.calls[i].rfind(expected[i], 0), 0u) << prompts_.calls[i];
    }
  }
}

TEST_F(AccountCommandsServerTest, ThePolicyEditReachesTheServer) {
  prompts_.on_edit_office_options = [](COfficeOptions& policy, OfficeOptionsMode mode) {
    EXPECT_EQ(mode, OfficeOptionsMode::kEdit);
    policy.MaxInactivityMinutes = 20;
    policy.Changed = true;
    return kPromptOk;
  };
  frame_.GetCachedOfficeOptions()->Changed = true;
  security_.OnEditOfficeOptions();
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionModifyOfficeOptions});
  EXPECT_FALSE(frame_.GetCachedOfficeOptions()->Changed);
  EXPECT_EQ(central_.Queue().GetHead()->progress_text, "Updating security policy...");
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  std::unique_ptr<vaulder_serialized_object> read;
  int32_t level = -1;
  ClearBuffer signature;
  ASSERT_TRUE(eventually([&] {
    read.reset();
    if (!engine_->get_office_data(read, level, signature)) return false;
    auto* policy = dynamic_cast<COfficeOptions*>(read.get());
    return policy != nullptr && policy->MaxInactivityMinutes == 20;
  }));
}

TEST_F(AccountCommandsServerTest, ViewingThePolicyChangesNothing) {
  prompts_.on_view_office_options = [](COfficeOptions& policy, const ClearBuffer& signature) {
    EXPECT_TRUE(policy.Configured);
    EXPECT_GT(signature.GetSize(), 0u);
    return kPromptOk;
  };
  security_.OnViewOfficeOptions();
  EXPECT_EQ(prompts_.calls, std::vector<std::string>{"ViewOfficeOptions"});
  EXPECT_TRUE(Queued().empty());
}

TEST_F(AccountCommandsServerTest, PasswordResetCommandsFollowThePolicyMode) {
  prompts_.on_password_reset_target_selection = [](vaulder_user_info&, std::string& name) {
    name = "user03";
    return kPromptOk;
  };
  prompts_.on_password_reset_enrollment = [](EnrollmentMode mode, vaulder_user&,
                                             const ProtectedBuffer&) {
    EXPECT_EQ(mode, EnrollmentMode::kNormal);
    return kPromptOk;
  };
  const int64_t timestamp = office_->find_user("user03")->get_timestamp();
  for (int32_t mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    central_.ClearAllActions();
    frame_.GetCachedOfficeOptions()->PasswordResetMode = mode;
    frame_.officer_level = 1;  // a section officer coordinates too
    security_.OnCoordinatePasswordReset();
    security_.OnEnrollPasswordReset();
    if (mode == 0) {
      EXPECT_TRUE(Queued().empty());
      continue;
    }
    ASSERT_EQ(Queued(),
              (std::vector<int32_t>{kActionGetPasswordResetMaterial, kActionModifyCurrentUser}));
    const Action& material = *central_.Queue().GetHead();
    EXPECT_EQ(material.target_user_name, "user03");
    EXPECT_EQ(material.recovery_value, timestamp);
    EXPECT_EQ(material.progress_text, "Retrieving user key recovery material...");
  }
}

TEST_F(AccountCommandsServerTest, TheResetWizardQueuesTheRecoveryAndTheMessagesAsOneGroup) {
  prompts_.on_password_reset_coordinator = [](vaulder_user_info& users, vaulder_user& target,
                                              ObfuscatedString& password) {
    EXPECT_NE(users.lookup("user03", false), nullptr);
    EXPECT_EQ(target.get_username(), "user03");
    password = "Tmp-7q2k";
    return kPromptFinish;
  };
  Action completed;
  completed.InitGetPasswordResetMaterial(0, 0, "user03", 5);
  completed.user = office_->find_user("user03");
  EXPECT_TRUE(security_.DoPasswordResetWizard(completed));
  EXPECT_TRUE(completed.user == nullptr);
  ASSERT_EQ(Queued(), (std::vector<int32_t>{kActionRecoverUserKeys, kActionKeyRecoveryMessages}));
  const Action& recover = *central_.Queue().Queued().front();
  const Action& messages = *central_.Queue().Queued().back();
  EXPECT_NE(recover.group_id, 0);
  EXPECT_EQ(messages.group_id, recover.group_id);
  EXPECT_EQ(recover.user->get_username(), "user03");
  EXPECT_EQ(recover.progress_text, "Recovering user keys...");
  EXPECT_EQ(messages.target_user_name, "user03");
  EXPECT_EQ(ObfuscatedString::Compare("Tmp-7q2k", messages.temporary_password), 0);
  EXPECT_TRUE(messages.reset_flag);

  // A cancelled wizard queues nothing.
  central_.ClearAllActions();
  prompts_.on_password_reset_coordinator = nullptr;
  completed.user = office_->find_user("user03");
  EXPECT_FALSE(security_.DoPasswordResetWizard(completed));
  EXPECT_TRUE(Queued().empty());
}

TEST_F(AccountCommandsServerTest, AccountRecoveryCommands) {
  frame_.GetCachedOfficeOptions()->AccountRecoveryMode = 1;
  // The coordinator may end by messaging the agents only: nothing is queued then.
  prompts_.on_account_recovery_coordinator = [](vaulder_user_info&, ObfuscatedString& password,
                                                AccountRecoveryCoordination& out) {
    out.target_user_name = "user03";
    out.agents = {"user01", "user02"};
    out.message_agents = true;
    password = "Tmp-agents";
    return kPromptFinish;
  };
  security_.OnCoordinateAccountRecovery();
  EXPECT_EQ(frame_.participation, std::vector<std::string>{"user03:2"});
  EXPECT_TRUE(Queued().empty());

  prompts_.on_account_recovery_coordinator = [](vaulder_user_info&, ObfuscatedString& password,
                                                AccountRecoveryCoordination& out) {
    out.target_user_name = "user03";
    out.retrieve_now = true;
    password = "Tmp-now";
    return kPromptFinish;
  };
  security_.OnCoordinateAccountRecovery();
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionGetAccountRecoveryMaterial});
  EXPECT_EQ(ObfuscatedString::Compare("Tmp-now", central_.Queue().GetHead()->temporary_password),
            0);

  // An agent discloses with a key signature made on demand: both in one group.
  central_.ClearAllActions();
  prompts_.on_account_recovery_agent = [](vaulder_user_info&, AccountRecoveryDisclosure& out) {
    out.target_user_name = "user03";
    out.disclose_to = {"user01"};
    out.revoked = {"user02"};
    out.signatures.push_back(std::make_unique<vaulder_user_key_signature>());
    return kPromptFinish;
  };
  security_.OnParticipateAccountRecovery();
  ASSERT_EQ(Queued(),
            (std::vector<int32_t>{kActionSetUserKeySignatures, kActionGetDisclosureMaterial}));
  const Action& material = *central_.Queue().Queued().back();
  EXPECT_EQ(material.group_id, central_.Queue().GetHead()->group_id);
  EXPECT_NE(material.group_id, 0);
  EXPECT_EQ(material.names, std::vector<std::string>{"user01"});
  EXPECT_EQ(material.names_b, std::vector<std::string>{"user02"});

  // Disabled by the policy: nothing runs.
  central_.ClearAllActions();
  prompts_.calls.clear();
  frame_.GetCachedOfficeOptions()->AccountRecoveryMode = 0;
  security_.OnCoordinateAccountRecovery();
  security_.OnParticipateAccountRecovery();
  security_.OnEnrollAccountRecovery();
  EXPECT_TRUE(prompts_.calls.empty());
}

// The user list the commands hand the key-recovery dialogs is the engine's, and it tells who
// is enrolled and with whom: the dialogs' own rules find user03 as the officer's reset and
// recovery target and as the agent's, with the enrolment's threshold and agents. (The list
// once carried no master keys at all, so every such dialog found nobody.)
TEST_F(AccountCommandsServerTest, TheUserListHandedToTheRecoveryDialogsTellsWhoIsEnrolled) {
  COfficeOptions& policy = *frame_.GetCachedOfficeOptions();
  policy.PasswordResetMode = 1;
  policy.AccountRecoveryMode = 1;
  const auto names = [](const vaulder_user_info& listed) {
    std::vector<std::string> out;
    for (const auto& user : listed.get_users()) out.push_back(user->get_username());
    return out;
  };
  std::vector<std::string> reset_targets, recovery_targets, agent_targets, agents;
  int32_t threshold = 0;
  prompts_.on_password_reset_target_selection = [&](vaulder_user_info& users, std::string&) {
    reset_targets = names(*PasswordResetTargets(users, "user01"));
    return kPromptCancel;
  };
  prompts_.on_account_recovery_coordinator = [&](vaulder_user_info& users, ObfuscatedString&,
                                                 AccountRecoveryCoordination&) {
    recovery_targets = names(*AccountRecoveryTargets(users, "user01", policy.KeyExpiryMonths));
    if (const vaulder_user* target = users.lookup("user03", false); target != nullptr) {
      target->get_master_keys().get_account_recovery_agents(agents);
      threshold = target->get_master_keys().get_account_recovery_threshold();
    }
    return kPromptCancel;
  };
  prompts_.on_account_recovery_agent = [&](vaulder_user_info& users, AccountRecoveryDisclosure&) {
    agent_targets = names(*AgentTargets(users, "user01"));
    return kPromptCancel;
  };
  security_.OnCoordinatePasswordReset();
  security_.OnCoordinateAccountRecovery();
  security_.OnParticipateAccountRecovery();
  EXPECT_EQ(prompts_.calls.size(), 3u) << ::testing::PrintToString(prompts_.calls);
  EXPECT_EQ(reset_targets, std::vector<std::string>{"user03"});
  EXPECT_EQ(recovery_targets, std::vector<std::string>{"user03"});
  EXPECT_EQ(agent_targets, std::vector<std::string>{"user03"});
  EXPECT_EQ(agents, (std::vector<std::string>{"user01", "user02"}));
  EXPECT_EQ(threshold, 2);
  EXPECT_TRUE(Queued().empty());
}

// The agent's side of a disclosure: the material (the target's record, as action 28 brings
// it) has arrived and the coordinators to disclose to are named.
std::unique_ptr<Action> DisclosureMaterial(office& peer,
                                           const std::vector<std::string>& coordinators) {
  auto completed = std::make_unique<Action>();
  completed->InitGetDisclosureMaterial(0, 0, "user03", peer.find_user("user03")->get_timestamp());
  completed->names = coordinators;
  completed->user = peer.find_user("user03");
  return completed;
}

// Without the trust prompt: the coordinator and the target are trusted (user01 signed their
// key sets).
TEST_F(AccountCommandsServerTest, ADisclosureToTrustedCoordinatorsReachesTheServer) {
  const std::unique_ptr<Action> completed = DisclosureMaterial(*office_, {"user02"});
  ASSERT_TRUE(security_.DoAccountRecoveryDisclose(*completed));
  EXPECT_TRUE(prompts_.calls.empty());
  ASSERT_EQ(Queued(),
            (std::vector<int32_t>{kActionDiscloseRecoverySplit, kActionDisclosureNotices}));
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  EXPECT_TRUE(office_->find_user("user03")->get_master_keys().has_disclosed_account_recovery_split(
      "user02"));
}

class AccountRecoveryTrustServerTest : public AccountCommandsServerTest {
 public:
  static void SetUpTestSuite() { LogIn(false); }
};

// An agent who does not trust a coordinator (or the target) is first asked to sign keys:
// cancelling stops the disclosure, OK goes on with what the dialog left.
TEST_F(AccountRecoveryTrustServerTest, TheTrustPromptComesBeforeTheDisclosure) {
  std::vector<std::string> managers;
  int32_t result = kPromptCancel;
  prompts_.on_key_signing_on_demand = [&](vaulder_user_info& users, int32_t mode,
                                          vaulder_object_share_list& share_list,
                                          KeySignatureList& signatures) {
    EXPECT_EQ(mode, 0);
    EXPECT_TRUE(signatures.empty());
    EXPECT_EQ(share_list.get_trust_level(users), 1);
    for (const char* name : {"user02", "user03"}) {
      if (share_list.has_rights(name, vaulder_object_share_list::kManager)) {
        managers.push_back(name);
      }
    }
    return result;
  };
  for (const int32_t answer : {kPromptCancel, kPromptKilled}) {
    SCOPED_TRACE(answer);
    result = answer;
    const std::unique_ptr<Action> completed = DisclosureMaterial(*office_, {"user02"});
    EXPECT_FALSE(security_.DoAccountRecoveryDisclose(*completed));
    EXPECT_TRUE(Queued().empty());
    ASSERT_NE(completed->user, nullptr);
    EXPECT_FALSE(completed->user->get_master_keys().has_disclosed_account_recovery_split("user02"));
  }
  EXPECT_EQ(managers, (std::vector<std::string>{"user02", "user03", "user02", "user03"}));

  result = kPromptOk;
  const std::unique_ptr<Action> completed = DisclosureMaterial(*office_, {"user02"});
  ASSERT_TRUE(security_.DoAccountRecoveryDisclose(*completed));
  EXPECT_EQ(prompts_.calls.size(), 3u);
  // No signature was made: only the disclosure and its notices, one group.
  ASSERT_EQ(Queued(),
            (std::vector<int32_t>{kActionDiscloseRecoverySplit, kActionDisclosureNotices}));
  EXPECT_NE(central_.Queue().GetHead()->group_id, 0);
  EXPECT_EQ(central_.Queue().Queued().back()->target_user_name, "user03");
  EXPECT_EQ(PumpAndComplete(), vaulder::kEventRequestSucceeded);
  EXPECT_TRUE(office_->find_user("user03")->get_master_keys().has_disclosed_account_recovery_split(
      "user02"));
}

// ---- The user manager and the share groups editor ------------------------------------

// The new users' mail as the central interface hands it over: the names and the temporary
// passwords, kept for the created users' first logins.
class KeptNewUserMail final : public NewUserMailer {
 public:
  bool SendNewUserEmail(const std::vector<std::string>&, const std::vector<std::string>& names,
                        const std::vector<std::string>&, const std::vector<std::string>&,
                        const std::vector<ObfuscatedString>* passwords) override {
    user_names = names;
    if (passwords != nullptr) this->passwords = *passwords;
    return true;
  }
  std::vector<std::string> user_names;
  std::vector<ObfuscatedString> passwords;
};

// The nested name dialog of type `Dialog` answered with `name` and OK.
template <class Dialog>
std::function<int(QDialog&)> TypeName(const std::string& name) {
  return [name](QDialog& nested) {
    auto& dialog = dynamic_cast<Dialog&>(nested);
    dialog.show();
    dialog.Edit()->setText(QString::fromStdString(name));
    dialog.accept();
    return dialog.result();
  };
}

class UserManagerServerTest : public AccountCommandsServerTest {
 public:
  static void SetUpTestSuite() { LogIn(true); }

 protected:
  UserManagerServerTest() {
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
  }
  ~UserManagerServerTest() override {
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }
  void SetUp() override {
    AccountCommandsServerTest::SetUp();
    handlers_.RegisterWith(central_.Results());
    central_.Results().Register(mail_);
  }

  // Pumps the head and hands its answer to the central interface as the frame does; the
  // answer's event code (0 when nothing was sent).
  int32_t PumpAndDeliver() {
    central_.PumpActionsMessageHandler();
    Action* current = central_.Queue().GetCurrentAction();
    if (current == nullptr) return 0;
    const int32_t request = current->request_id;
    const int32_t code = login_->recorder().completion(request);
    for (const vaulder::engine_event& event : login_->recorder().events()) {
      if (event.parameter != request || event.code != code) continue;
      const int32_t kind = code == vaulder::kEventRequestSucceeded        ? 0
                           : code == vaulder::kEventRequestRefusedForUser ? 3
                                                                          : 1;
      central_.ServerRequestResponse(kind, request, event.data_id);
      break;
    }
    return code;
  }

  // The user manager of the program over the prompt's list: `edit` works in it, then OK.
  // Each opening is recorded as "fresh" or "reopened: <text>".
  void UseUserManager(const std::function<void(CUserManagerDlg&)>& edit) {
    prompts_.on_user_manager = [this, edit](vaulder_user_info& users, bool reopened,
                                            const std::string& text, int32_t& mode) {
      CUserManagerDlg dialog(users, office_->name(), "user01", users_central_, mode, reopened,
                             text);
      dialog.show();
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
      openings.push_back(reopened ? "reopened: " + text : "fresh");
      edit(dialog);
      if (dialog.isVisible()) dialog.accept();
      mode = dialog.NotificationMode();
      return dialog.result() == kIdOk ? int32_t{kPromptOk} : int32_t{kPromptCancel};
    };
  }
  // A new user at the tree's selection, named as the details dialog would type it.
  void NewUser(CUserManagerDlg& dialog, const std::string& name) {
    users_dialogs_.details_edit = [name](vaulder_user& user) {
      user.set_username(name);
      user.set_full_name("Full " + name);
      user.set_email(name + "@orrinvale.example");
    };
    dialog.OnNewUser();
    users_dialogs_.details_edit = nullptr;
  }
  static void Select(CUserManagerDlg& dialog, const std::vector<std::string>& section) {
    dialog.Tree()->expandAll();
    EXPECT_TRUE(dialog.Tree()->SelectNode(dialog.Tree()->tree().FindSectionNode(section)));
  }

  std::vector<std::string> openings;
  testing::ScopedMemoryProfile profile_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  testing::RecordingUsersDialogs users_dialogs_;
  ShellUsersCentral users_central_{central_, *engine_, [](const std::string&) {}};
  CentralLog handler_log_;
  RecordingResultHandlers handlers_{handler_log_};
  KeptNewUserMail mail_;
};

// The officer creates a section and two users (one in it), moves user03 into the section and
// chooses the mail with passwords: the server takes exactly those records and the mail gets a
// temporary password per created user; a name the server refuses with a text for the officer
// reopens the manager with the refused user, the mode and the text.
TEST_F(UserManagerServerTest, CreatedUsersReachTheServerAndARefusalReopensTheManager) {
  UseUserManager([&](CUserManagerDlg& dialog) {
    Select(dialog, {});
    dialog.run_nested = TypeName<CUserManagerSectionDlg>("Legal");
    dialog.OnNewSection();
    ASSERT_NE(dialog.Tree()->tree().FindSectionNode({"Legal"}), nullptr);
    Select(dialog, {"Legal"});
    NewUser(dialog, "carla");
    Select(dialog, {});
    NewUser(dialog, "dmitri");
    dialog.Tree()->SelectNode(dialog.Tree()->tree().FindUserNode("user03"));
    dialog.run_nested = [](QDialog& nested) {
      auto& chooser = dynamic_cast<CSectionChooserDlg&>(nested);
      chooser.show();
      QTreeWidgetItem* root = chooser.Tree()->topLevelItem(0);
      for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->text(0) == "Legal") chooser.Tree()->setCurrentItem(root->child(i));
      }
      chooser.accept();
      return chooser.result();
    };
    dialog.OnMove();
    dialog.Radio(1167)->setChecked(true);
  });
  account_.OnUserManager();
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionManageUsers});
  {
    const Action& manage = *central_.Queue().GetHead();
    std::vector<std::string> sent;
    for (const auto& user : manage.user_changes) {
      sent.push_back(user->get_username() + " " + std::to_string(user->get_change_mark()));
    }
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"carla " + std::to_string(vaulder_user::kNew),
                                              "dmitri " + std::to_string(vaulder_user::kNew),
                                              "user03 " + std::to_string(vaulder_user::kChanged)}));
    EXPECT_EQ(manage.new_user_mail_mode, kNotifyMailAndPassword);
  }
  ASSERT_EQ(PumpAndDeliver(), vaulder::kEventRequestSucceeded);
  ASSERT_NE(office_->find_user("carla"), nullptr);
  ASSERT_NE(office_->find_user("dmitri"), nullptr);
  EXPECT_EQ(office_->find_user("carla")->get_section_path(), std::vector<std::string>{"Legal"});
  EXPECT_TRUE(office_->find_user("dmitri")->get_section_path().empty());
  EXPECT_EQ(office_->find_user("user03")->get_section_path(), std::vector<std::string>{"Legal"});
  std::vector<std::string> mailed = mail_.user_names;
  std::sort(mailed.begin(), mailed.end());
  EXPECT_EQ(mailed, (std::vector<std::string>{"carla", "dmitri"}));
  ASSERT_EQ(mail_.passwords.size(), mail_.user_names.size());
  const size_t carla =
      static_cast<size_t>(std::find(mail_.user_names.begin(), mail_.user_names.end(), "carla") -
                          mail_.user_names.begin());
  ASSERT_LT(carla, mail_.passwords.size());

  // carla logs in from a client of her own with the temporary password the mail carried for
  // her (the mail lists the created users in no fixed order) and has no keys yet: her first
  // login's wizard makes them.
  {
    vaulder::client_testing::event_recorder recorder;
    std::unique_ptr<EnginePort> port = MakeEnginePort();
    port->set_callbacks(vaulder::client_testing::test_callbacks(&recorder));
    ASSERT_EQ(testing::LogInEnginePort(*port, recorder, *office_, login_->server()->port(), "carla",
                                       (directory_ / "carla").string(), mail_.passwords[carla]),
              "");
    bool null_key = false;
    EXPECT_TRUE(port->current_user_has_null_key(null_key));
    EXPECT_TRUE(null_key);
    port->stop_online();
    eventually([&] { return port->get_state() == kEngineClosed; });
  }

  // A reserved name: the server refuses with a text for the officer, and the manager comes
  // back with the refused user, the mode and the text, shown once.
  office_->set_reserved_user_name("zed");
  openings.clear();
  UseUserManager([&](CUserManagerDlg& dialog) {
    Select(dialog, {});
    NewUser(dialog, "zed");
    dialog.Radio(1167)->setChecked(true);
  });
  account_.OnUserManager();
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionManageUsers});
  const size_t boxes_before = boxes_.shown().size();
  EXPECT_EQ(PumpAndDeliver(), vaulder::kEventRequestRefusedForUser);
  EXPECT_EQ(office_->find_user("zed"), nullptr);
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionReopenUserManager});

  bool listed = false;
  int32_t mode_shown = -1;
  UseUserManager([&](CUserManagerDlg& dialog) {
    UsersTreeNode* zed = dialog.Tree()->tree().FindUserNode("zed");
    listed = zed != nullptr && zed->user->get_change_mark() == vaulder_user::kNew;
    mode_shown = dialog.Radio(1167)->isChecked() ? kNotifyMailAndPassword : -1;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    boxes_.SetNextAnswer(QMessageBox::Yes);  // discard the changes
    dialog.reject();
  });
  // What the frame's user manager command does with the pump's reopen action.
  account_.DoUserManager(central_.Queue().GetHead());
  EXPECT_EQ(openings, (std::vector<std::string>{"fresh", "reopened: The user name is reserved."}));
  EXPECT_TRUE(listed);
  EXPECT_EQ(mode_shown, kNotifyMailAndPassword);
  std::vector<std::string> shown;
  for (size_t i = boxes_before; i < boxes_.shown().size(); ++i) {
    shown.push_back(boxes_.shown()[i].text.toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"The user name is reserved.",
                                             "Are you sure you want to discard your changes?"}));
  central_.ClearAllActions();
  office_->set_reserved_user_name("");
}

// A share group made in the editor reaches the server (action 7), and another member's client
// lists its members in the confirm dialog. The group holds a Manager: the engine takes a share
// group's list only with one (a group of Authors and Readers alone is refused with the whole set).
TEST_F(UserManagerServerTest, AnEditedShareGroupReachesASecondClientsConfirmDialog) {
  prompts_.on_share_groups = [&](vaulder_user_info& users, vaulder_share_groups& groups) {
    CShareGroupsDlg dialog(office_->name(), users, groups, "user01", users_central_);
    dialog.show();
    QCoreApplication::processEvents();
    dialog.run_nested = TypeName<CShareGroupsDetailsDlg>("Project Lark");
    dialog.OnNew();
    UsersTree& tree = dialog.Tree()->tree();
    EXPECT_TRUE(tree.SetNodeState(tree.FindUserNode("user02"), kCheckShared, kPermissionManager));
    EXPECT_TRUE(tree.SetNodeState(tree.FindUserNode("user03"), kCheckShared, kPermissionReader));
    dialog.accept();
    return dialog.result() == kIdOk ? int32_t{kPromptOk} : int32_t{kPromptCancel};
  };
  account_.OnShareGroups();
  ASSERT_EQ(Queued(), std::vector<int32_t>{kActionSetShareGroups});
  ASSERT_EQ(PumpAndDeliver(), vaulder::kEventRequestSucceeded);
  const auto index_of = [](const vaulder_share_groups& groups) {
    for (size_t i = 0; i < groups.get_groups().size(); ++i) {
      if (groups.get_groups()[i]->get_name() == "Project Lark") return static_cast<int32_t>(i);
    }
    return int32_t{-1};
  };
  {
    vaulder_share_groups held;
    office_->get_share_groups(held);
    ASSERT_GE(index_of(held), 0);
  }

  // user02's client gets the groups and its confirm dialog lists the group's members.
  vaulder::client_testing::event_recorder recorder;
  std::unique_ptr<EnginePort> port = MakeEnginePort();
  port->set_callbacks(vaulder::client_testing::test_callbacks(&recorder));
  ASSERT_EQ(
      testing::LogInEnginePort(*port, recorder, *office_, login_->server()->port(), "user02",
                               (directory_ / "user02").string(), office_->passphrase("user02")),
      "");
  std::unique_ptr<vaulder_share_groups> groups;
  std::unique_ptr<vaulder_user_info> users;
  ASSERT_TRUE(port->get_share_groups(groups));
  ASSERT_TRUE(port->get_user_info(users));
  ASSERT_NE(groups, nullptr);
  ASSERT_NE(users, nullptr);
  const int32_t index = index_of(*groups);
  ASSERT_GE(index, 0);
  testing::FakeUsersEngine fake_engine;
  testing::FakeUsersCentral member_central(fake_engine, "user02");
  {
    CConfirmShareGroupDlg confirm(*groups, index, *users, member_central);
    confirm.show();
    QCoreApplication::processEvents();
    std::vector<std::string> rows;
    for (int row = 0; row < confirm.List()->topLevelItemCount(); ++row) {
      rows.push_back(confirm.List()->topLevelItem(row)->text(0).toStdString());
    }
    std::sort(rows.begin(), rows.end());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "user02"), rows.end())
        << ::testing::PrintToString(rows);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "user03"), rows.end())
        << ::testing::PrintToString(rows);
    confirm.reject();
  }
  port->stop_online();
  eventually([&] { return port->get_state() == kEngineClosed; });
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
