/*
 * Runs the dialogs for the office policy and the two recovery schemes and turns their results into
 * queued actions. A handler checks its enable rule, fetches the records it needs, shows a prompt
 * and queues one action or a group only if the prompt ends with the expected result. The retrieval
 * actions lead back later into the matching Do... method with the target's record. Each Do...
 * method moves that record out of the action only once nothing can fail any more, so after a false
 * return the action still holds its user.
 */
#include "app/shell/account/security_commands.h"

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/shell/account/account_commands.h"
#include "app/shell/account/account_frame.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/prompt_seam.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/secure/protected_buffer.h"

namespace vaulder_app {
namespace {

constexpr char kRetrieving[] = "Retrieving user key recovery material...";
constexpr char kRetrieved[] = "Retrieval complete";

// Group 0 is for an action queued on its own; actions that belong together share an id from
// NewActionGroupId.
std::unique_ptr<Action> NewAction(int32_t type, int32_t group) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  return action;
}

// Queues at the tail without posting: a group's actions go in together, then one post.
void Enqueue(CCentralInterface& central, std::unique_ptr<Action> action,
             const char* progress = nullptr, const char* completion = nullptr) {
  // A null text leaves the action's field as it is, so the message and notice actions go in
  // without texts of their own.
  if (progress != nullptr) action->progress_text = progress;
  if (completion != nullptr) action->completion_text = completion;
  central.EnqueueAction(std::move(action), true);
}

// The target's server timestamp; a name the dialog chose from the list must be in it.
int64_t TargetTimestamp(const vaulder_user_info& users, const std::string& name,
                        const char* function) {
  const vaulder_user* target = users.lookup(name, false);
  if (target == nullptr) VAULDER_FATAL(function);
  // Only the number leaves this function, so callers can release the user list straight after the
  // call.
  return target->get_timestamp();
}

// The recovered user, then the messages that hand the temporary password over, as one group;
// the password is emptied here.
void QueueRecovery(CCentralInterface& central, std::unique_ptr<vaulder_user> target,
                   ObfuscatedString& temporary_password, bool password_reset) {
  const int32_t group = central.NewActionGroupId();
  // Read before the record moves into the recover action, since the messages action needs the name
  // as well.
  const std::string name = target->get_username();
  auto recover = NewAction(kActionRecoverUserKeys, group);
  recover->user = std::move(target);
  Enqueue(central, std::move(recover), "Recovering user keys...", "Key recovery complete");
  auto messages = NewAction(kActionKeyRecoveryMessages, group);
  messages->target_user_name = name;
  messages->temporary_password = temporary_password;
  messages->reset_flag = password_reset;
  // The parameter is a reference, so this clears the caller's object: the wizard's local for a
  // password reset, the finished action's field for an account recovery. It has to come after the
  // assignment to the messages action.
  temporary_password.Empty();
  Enqueue(central, std::move(messages));
  central.PostPumpActions();
}

}  // namespace

// Says nothing about the connection, so the policy view can build on it while offline; commands
// that need the server use Online instead.
bool SecurityCommands::Free() { return !frame_.IsLockedOut() && !frame_.IsWaitingForServer(); }

bool SecurityCommands::Online() { return Free() && central_.IsOnline(false); }

// A policy that is not cached counts as not allowed, so the reset commands quietly do nothing.
// Viewing and editing the policy differ: there a missing one stops the program.
bool SecurityCommands::PasswordResetAllowed() {
  const COfficeOptions* policy = frame_.GetCachedOfficeOptions();
  return policy != nullptr && policy->PasswordResetMode != 0;
}

bool SecurityCommands::AccountRecoveryAllowed() {
  const COfficeOptions* policy = frame_.GetCachedOfficeOptions();
  return policy != nullptr && policy->AccountRecoveryMode != 0;
}

void SecurityCommands::OnViewOfficeOptions() {
  // Either an online session or the frame's offline mode will do, because only the cached policy
  // is shown and nothing is queued.
  if (!Free() || !(central_.IsOnline(false) || frame_.IsOffline())) return;
  const COfficeOptions* cached = frame_.GetCachedOfficeOptions();
  if (cached == nullptr) VAULDER_FATAL("CMainFrame::GetOfficeOptions");
  COfficeOptions policy(*cached);
  // Cleared on the copy before the prompt opens, so a flag found set afterwards can only come from
  // the dialog.
  policy.Changed = false;
  const ClearBuffer signature(frame_.GetOfficeOptionsSignature());
  const int32_t result = prompts_.ViewOfficeOptions(policy, signature);
  // A view must leave the policy alone, so a set flag is a programming error and stops the
  // program. A killed prompt is exempt from the check.
  if (result != kPromptKilled && policy.Changed) VAULDER_FATAL("CMainFrame::OnViewOfficeOptions");
}

void SecurityCommands::OnEditOfficeOptions() {
  // Editing needs level 0 exactly, while the two coordinator commands take any level that is not
  // negative. An officer of level 2, for example, can coordinate a reset but gets no further than
  // this line.
  if (!Online() || frame_.GetSecurityOfficerLevel() != 0) return;
  COfficeOptions* cached = frame_.GetCachedOfficeOptions();
  if (cached == nullptr) VAULDER_FATAL("CMainFrame::GetOfficeOptions");
  auto policy = std::make_unique<COfficeOptions>(*cached);
  policy->Changed = false;
  const int32_t result = prompts_.EditOfficeOptions(*policy, OfficeOptionsMode::kEdit);
  // The session can end while the dialog is open, so it is checked again before anything is
  // queued. OK without a change also ends here, with nothing to send.
  if (result != kPromptOk || !policy->Changed || !frame_.IsSessionOpen()) return;
  auto action = NewAction(kActionModifyOfficeOptions, 0);
  action->office_options = std::move(policy);
  // The cached policy does not take over the edits here. They travel in the action's copy, and
  // only the cached flag is reset.
  cached->Changed = false;
  QueueAction(central_, std::move(action), "Updating security policy...",
              "Security policy update complete");
}

void SecurityCommands::OnCoordinatePasswordReset() {
  if (!Online() || frame_.GetSecurityOfficerLevel() < 0 || !PasswordResetAllowed()) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  std::string target;
  if (prompts_.PasswordResetTargetSelection(*users, target) != kPromptOk) return;
  const int64_t timestamp =
      TargetTimestamp(*users, target, "CMainFrame::OnCoordinatePasswordReset");
  users.reset();
  auto action = std::make_unique<Action>();
  // The coordinator wizard needs the target's record with its reset material, so this command only
  // asks for it. DoPasswordResetWizard goes on when the action completes.
  action->InitGetPasswordResetMaterial(0, 0, target, timestamp);
  QueueAction(central_, std::move(action), kRetrieving, kRetrieved);
}

bool SecurityCommands::DoPasswordResetWizard(Action& action) {
  if (action.user == nullptr) VAULDER_FATAL("CMainFrame::DoPasswordResetWizard");
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return false;
  ObfuscatedString temporary_password;
  const int32_t result =
      prompts_.PasswordResetCoordinatorWizard(*users, *action.user, temporary_password);
  users.reset();
  // Cancelling, or a prompt that is closed from outside, returns false before the action's user is
  // moved and before anything is queued.
  if (result != kPromptFinish) return false;
  QueueRecovery(central_, std::move(action.user), temporary_password, true);
  return true;
}

void SecurityCommands::OnEnrollPasswordReset() {
  if (!Online() || !PasswordResetAllowed()) return;
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return;
  ProtectedBuffer passphrase;
  if (!TakeCurrentPassphrase(engine_, passphrase)) return;
  if (prompts_.PasswordResetEnrollment(EnrollmentMode::kNormal, *user, passphrase) != kPromptOk) {
    return;
  }
  auto action = NewAction(kActionModifyCurrentUser, 0);
  // The object the prompt worked on is the one that is sent, so what the enrolment changed in it
  // is what gets stored.
  action->user = std::move(user);
  QueueAction(central_, std::move(action), "Updating user data...", "User data update complete");
}

void SecurityCommands::OnCoordinateAccountRecovery() {
  if (!Online() || frame_.GetSecurityOfficerLevel() < 0 || !AccountRecoveryAllowed()) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  ObfuscatedString temporary_password;
  AccountRecoveryCoordination coordination;
  if (prompts_.AccountRecoveryCoordinatorWizard(*users, temporary_password, coordination) !=
      kPromptFinish) {
    return;
  }
  // Looked up on both paths below, so a target missing from the list stops the program even when
  // only the agents are to be messaged.
  const int64_t timestamp = TargetTimestamp(*users, coordination.target_user_name,
                                            "CMainFrame::OnCoordinateAccountRecovery");
  users.reset();
  // With retrieve_now the temporary password travels in the action, because DoAccountRecovery
  // insists on a password that is not empty when the material arrives. Otherwise message_agents
  // decides whether the chosen agents are asked to take part. If both are set, retrieval wins; if
  // neither is, the command ends without effect.
  if (coordination.retrieve_now) {
    auto action = std::make_unique<Action>();
    action->InitGetAccountRecoveryMaterial(0, 0, coordination.target_user_name, timestamp);
    action->temporary_password = temporary_password;
    temporary_password.Empty();
    QueueAction(central_, std::move(action), kRetrieving, kRetrieved);
  } else if (coordination.message_agents) {
    frame_.SendAccountRecoveryParticipationRequest(coordination.target_user_name,
                                                   coordination.agents);
  }
}

bool SecurityCommands::DoAccountRecovery(Action& action) {
  if (action.user == nullptr || action.temporary_password.GetLength() == 0) {
    VAULDER_FATAL("CMainFrame::DoAccountRecovery");
  }
  // The master key is recovered here, before anything is queued. If that fails, no message with
  // the temporary password goes out.
  if (!engine_.recover_user_encryption_master_key_by_account_recovery(*action.user,
                                                                      action.temporary_password)) {
    return false;
  }
  // The last argument becomes the reset_flag of the messages action: false here, true for a
  // password reset.
  QueueRecovery(central_, std::move(action.user), action.temporary_password, false);
  return true;
}

void SecurityCommands::OnEnrollAccountRecovery() {
  if (!Online() || !AccountRecoveryAllowed()) return;
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  KeySignatureList signatures;
  const int32_t result =
      prompts_.AccountRecoveryEnrollment(EnrollmentMode::kNormal, *user, *users, signatures);
  users.reset();
  if (result != kPromptOk) return;
  const int32_t group = central_.NewActionGroupId();
  // The signatures go ahead of the user record in the same group, and an empty list adds no
  // action. Two new signatures give two actions, one for both signatures and one for the record;
  // none gives just the record.
  if (!signatures.empty()) {
    auto sign = NewAction(kActionSetUserKeySignatures, group);
    sign->key_signatures = std::move(signatures);
    Enqueue(central_, std::move(sign), "Updating key signatures...", "Key signatures updated");
  }
  auto modify = NewAction(kActionModifyCurrentUser, group);
  modify->user = std::move(user);
  Enqueue(central_, std::move(modify), "Updating user data...", "User data update complete");
  central_.PostPumpActions();
}

void SecurityCommands::OnParticipateAccountRecovery() {
  if (!Online() || !AccountRecoveryAllowed()) return;
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return;
  AccountRecoveryDisclosure disclosure;
  if (prompts_.AccountRecoveryAgentWizard(*users, disclosure) != kPromptFinish) return;
  const int64_t timestamp = TargetTimestamp(*users, disclosure.target_user_name,
                                            "CMainFrame::OnParticipateAccountRecovery");
  users.reset();
  const int32_t group = central_.NewActionGroupId();
  if (!disclosure.signatures.empty()) {
    auto sign = NewAction(kActionSetUserKeySignatures, group);
    sign->key_signatures = std::move(disclosure.signatures);
    Enqueue(central_, std::move(sign), "Updating key signatures...", "Key signatures updated");
  }
  auto material = std::make_unique<Action>();
  material->InitGetDisclosureMaterial(group, 0, disclosure.target_user_name, timestamp);
  // Both lists are carried along for DoAccountRecoveryDisclose. There names are the coordinators
  // who receive the split, while names_b is only passed on to the notices.
  material->names = disclosure.disclose_to;
  material->names_b = disclosure.revoked;
  Enqueue(central_, std::move(material), kRetrieving, kRetrieved);
  central_.PostPumpActions();
}

bool SecurityCommands::DoAccountRecoveryDisclose(Action& action) {
  if (action.user == nullptr) VAULDER_FATAL("CMainFrame::DoAccountRecoveryDisclose");
  // Copied now, because the record moves into the disclose action before the notices need the
  // name.
  const std::string target = action.user->get_username();
  std::unique_ptr<vaulder_user_info> users;
  if (!engine_.get_user_info(users) || users == nullptr) return false;
  // Taken while the list is still held; it reaches the notices as their recovery_value.
  const int64_t list_timestamp = users->get_newest_timestamp();

  // The agent must trust every coordinator (and the target) before handing them a split.
  vaulder_object_share_list share_list;
  for (const std::string& coordinator : action.names) share_list.set_manager(coordinator);
  share_list.set_manager(target);
  KeySignatureList signatures;
  // The share list serves only this check and the signing prompt and is not queued. A result of 1
  // asks the agent for signatures, and declining returns false before any split is disclosed.
  if (share_list.get_trust_level(*users) == 1) {
    const int32_t result = prompts_.KeySigningOnDemand(*users, 0, share_list, signatures);
    if (result != kPromptOk) return false;
  }
  users.reset();

  // Works on the record while the action still owns it. On failure the group is never made, and
  // signatures collected just above are dropped.
  if (!engine_.disclose_account_recovery_splits(*action.user, action.names)) return false;
  const int32_t group = central_.NewActionGroupId();
  auto disclose = NewAction(kActionDiscloseRecoverySplit, group);
  disclose->user = std::move(action.user);
  Enqueue(central_, std::move(disclose), "Disclosing key split...", "Disclosure complete");
  if (!signatures.empty()) {
    auto sign = NewAction(kActionSetUserKeySignatures, group);
    sign->key_signatures = std::move(signatures);
    Enqueue(central_, std::move(sign), "Updating key signatures...", "Key signatures updated");
  }
  // The notices go in last, behind the disclosure they report, and take copies of the names so
  // that the action keeps its own.
  auto notices = NewAction(kActionDisclosureNotices, group);
  notices->target_user_name = target;
  notices->names = action.names;
  notices->names_b = action.names_b;
  notices->recovery_value = list_timestamp;
  Enqueue(central_, std::move(notices));
  central_.PostPumpActions();
  return true;
}

}  // namespace vaulder_app
