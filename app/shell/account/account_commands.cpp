/*
 * Runs the account dialogs and turns each confirmed result into work for the central interface. A
 * command first checks that it may run, then takes its own data from the engine or copies the
 * frame's cached options, and lets the dialog edit that. The session is checked again after the
 * dialog, because it can end while the dialog is open; the result is then dropped. What survives
 * is moved into an action and queued, except for the options, which go to the central interface
 * directly.
 */
#include "app/shell/account/account_commands.h"

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/account/account_frame.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/prompt_seam.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_groups.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"

namespace vaulder_app {
namespace {

constexpr char kUpdatingUserData[] = "Updating user data...";
constexpr char kUserDataComplete[] = "User data update complete";

// Group 0 marks an action that stands alone, not tied to others in the queue.
std::unique_ptr<Action> NewAction(int32_t type) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = 0;
  return action;
}

}  // namespace

// A null text leaves the action's own text as it was. The action is consumed either way: after a
// false the caller no longer has it. The pump is posted only once the action is in the queue.
bool QueueAction(CCentralInterface& central, std::unique_ptr<Action> action, const char* progress,
                 const char* completion) {
  if (progress != nullptr) action->progress_text = progress;
  if (completion != nullptr) action->completion_text = completion;
  if (!central.EnqueueAction(std::move(action), true)) return false;
  central.PostPumpActions();
  return true;
}

bool TakeCurrentPassphrase(UsersKeysPort& engine, ProtectedBuffer& out) {
  ObfuscatedString typed;
  if (!engine.get_current_user_passphrase(typed)) return false;
  typed.SetToProtectedBuffer(out);
  typed.Empty();
  return true;
}

bool AccountCommands::MayRun() {
  return !frame_.IsLockedOut() && !frame_.IsWaitingForServer() && central_.IsOnline(false);
}

// The dialog edits the record this command owns, so a cancel simply discards it. The same record,
// moved into the action, is what goes to the server.
void AccountCommands::OnEditMyDetails() {
  if (!MayRun()) return;
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return;
  const int32_t result = prompts_.EditUserDetails(*user);
  if (result != kPromptOk || !frame_.IsSessionOpen()) return;
  auto action = NewAction(kActionModifyCurrentUser);
  action->user = std::move(user);
  QueueAction(central_, std::move(action), kUpdatingUserData, "User update complete");
}

void AccountCommands::OnChangePassword() {
  if (!MayRun()) return;
  const COfficeOptions* cached = frame_.GetCachedOfficeOptions();
  if (cached == nullptr) VAULDER_FATAL("CMainFrame::GetOfficeOptions");
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return;
  // The dialog works on copies of the policy and its signature, so a change to the frame's cache
  // while it is open does not reach it.
  const COfficeOptions policy(*cached);
  const ClearBuffer signature(frame_.GetOfficeOptionsSignature());
  const int32_t result =
      prompts_.ChangePassword(ChangePasswordMode::kNormal, *user, policy, signature);
  if (result != kPromptOk || !frame_.IsSessionOpen()) return;
  auto action = NewAction(kActionModifyCurrentUser);
  action->user = std::move(user);
  QueueAction(central_, std::move(action), kUpdatingUserData, kUserDataComplete);
}

// The key dialog needs the current password, so without one the command ends before any dialog
// opens.
void AccountCommands::OnManageKeys() {
  if (!MayRun()) return;
  const COfficeOptions* cached = frame_.GetCachedOfficeOptions();
  if (cached == nullptr) VAULDER_FATAL("CMainFrame::GetOfficeOptions");
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return;
  ProtectedBuffer passphrase;
  if (!TakeCurrentPassphrase(engine_, passphrase)) return;
  const COfficeOptions policy(*cached);
  const int32_t result = prompts_.ManageKeys(EnrollmentMode::kNormal, passphrase, policy, user);
  // The dialog receives the owning pointer itself and may replace or empty it, hence the second
  // null check before the record is sent.
  if (result != kPromptOk || user == nullptr || !frame_.IsSessionOpen()) return;
  auto action = NewAction(kActionModifyCurrentUser);
  action->user = std::move(user);
  QueueAction(central_, std::move(action), kUpdatingUserData, kUserDataComplete);
}

// The directory only serves the dialog; what gets sent is the separate list of signatures it
// fills.
void AccountCommands::OnKeySigning() {
  if (!MayRun()) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  KeySignatureList signatures;
  const int32_t result = prompts_.KeySigning(*users, signatures);
  // Nothing signed is nothing to send.
  if (result != kPromptOk || signatures.empty() || !frame_.IsSessionOpen()) return;
  auto action = NewAction(kActionSetUserKeySignatures);
  action->key_signatures = std::move(signatures);
  QueueAction(central_, std::move(action), "Updating key signatures...",
              "Key signatures update complete");
}

void AccountCommands::OnUserManager() {
  // A negative level means no security officer. Level 0 is the office-wide officer and higher
  // levels are section officers, all of whom may manage users.
  if (!MayRun() || frame_.GetSecurityOfficerLevel() < 0) return;
  DoUserManager(nullptr);
}

// Checks neither MayRun nor the officer level itself, so a caller other than OnUserManager must
// have settled both. A fresh run starts with mail mode 0 and no text; a reopened one takes both
// from the refused action.
void AccountCommands::DoUserManager(Action* reopen) {
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  int32_t notification_mode = 0;
  std::string selection;
  if (reopen != nullptr) {
    if (reopen->user_changes.empty()) VAULDER_FATAL("CMainFrame::DoUserManager");
    // The changes the server refused come back into the fresh directory, so that the officer
    // can correct them rather than type them again.
    users->merge_from(reopen->user_changes);
    notification_mode = reopen->new_user_mail_mode;
    // The server's answer to the refused request, for instance "The user name is reserved.", is
    // handed to the dialog along with the restored changes.
    selection = reopen->reply_text;
  }
  const int32_t result =
      prompts_.UserManager(*users, reopen != nullptr, selection, notification_mode);
  if (result != kPromptOk || !frame_.IsSessionOpen()) return;
  // Only the changed records are sent, not the directory: with three users and one of them edited,
  // the action carries one record. An OK without edits ends here.
  vaulder_user_info::user_array changes = users->extract_changed();
  if (changes.empty()) return;
  auto action = NewAction(kActionManageUsers);
  action->user_changes = std::move(changes);
  action->new_user_mail_mode = notification_mode;
  QueueAction(central_, std::move(action), "Updating users...", "User update complete");
}

void AccountCommands::OnShareGroups() {
  // Stricter than the user manager: only level 0 passes, so a section officer at level 1 gets no
  // dialog.
  if (!MayRun() || frame_.GetSecurityOfficerLevel() != 0) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  std::unique_ptr<vaulder_share_groups> groups;
  if (!engine_.get_share_groups(groups) || groups == nullptr) return;
  const int32_t result = prompts_.ShareGroups(*users, *groups);
  if (result != kPromptOk || !frame_.IsSessionOpen()) return;
  auto action = NewAction(kActionSetShareGroups);
  // The whole set is sent back, not the differences, and no change check precedes it: an OK
  // without edits still queues an action.
  action->share_groups = std::move(groups);
  QueueAction(central_, std::move(action), "Updating Share Groups...", "Share Groups updated");
}

void AccountCommands::OnOptions() {
  if (!MayRun()) return;
  const COptions* cached_user = frame_.GetCachedUserOptions();
  const COfficeOptions* cached_office = frame_.GetCachedOfficeOptions();
  if (cached_user == nullptr) VAULDER_FATAL("CMainFrame::GetUserOptions");
  if (cached_office == nullptr) VAULDER_FATAL("CMainFrame::GetOfficeOptions");
  auto options = std::make_unique<COptions>(*cached_user);
  const COfficeOptions policy(*cached_office);
  // The copy may carry a flag left set in the cache. Clearing it first means that a true after the
  // dialog comes from this edit, and an untouched OK sends nothing.
  options->Changed = false;
  const int32_t result = prompts_.EditOptions(*options, policy);
  if (result != kPromptOk || !options->Changed || !frame_.IsSessionOpen()) return;
  // Hands over ownership of the edited copy. The cached options are not altered here, and the
  // action's texts are not set by this command.
  central_.UpdateUserOptions(std::move(options), 0);
}

}  // namespace vaulder_app
