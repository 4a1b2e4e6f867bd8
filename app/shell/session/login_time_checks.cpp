/*
 * Decides after a login what the user must still do before working, and takes at most one such
 * step to the queue in a pass. RunPass asks in a fixed order: null or recovered key, office
 * policy, key expiry, passphrase, password reset, account recovery. A step that changes the user's
 * record queues it as an action, asks for the queue to be pumped and ends the pass. Only a pass
 * that queues nothing and fails nowhere sets login_work_complete_, so after queued work another
 * Run is needed to reach completion.
 */
#include "app/shell/session/login_time_checks.h"

#include <utility>

#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/records/office_options.h"
#include "app/records/passphrase_validity.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/prompt_seam.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/protected_buffer.h"
#include "security_tools/spell/spell_checker.h"

namespace vaulder_app {

namespace {

constexpr char kPolicyNotConfigured[] =
    "The security policy must be configured before you can access this office.\n\n"
    "Please contact your Security Officer.";

// Password-reset and account-recovery modes of the policy.
constexpr int32_t kModeDisabled = 0;
constexpr int32_t kModeEnabled = 1;

// Built on first use and kept for later passes; only the validity check in ChangePassword needs
// it.
SpellChecker& Dictionary() {
  static SpellChecker checker;
  return checker;
}

// The logged-in user's passphrase, moved out of its masked string (left empty) into a
// protected buffer for the dialog.
bool ReadPassphrase(UsersKeysPort& engine, ProtectedBuffer& out) {
  ObfuscatedString passphrase;
  if (!engine.get_current_user_passphrase(passphrase)) return false;
  passphrase.SetToProtectedBuffer(out);
  passphrase.Empty();
  return true;
}

// Leaves login_check unset, because Queue sets it on the way into the queue.
std::unique_ptr<Action> UserAction(int32_t type, int32_t group, std::unique_ptr<vaulder_user> user,
                                   const char* progress, const char* completion) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  action->user = std::move(user);
  action->progress_text = progress;
  action->completion_text = completion;
  return action;
}

std::unique_ptr<Action> JobAction(int32_t type, int32_t group) {
  auto action = std::make_unique<Action>();
  action->type = type;
  action->group_id = group;
  // Set here because these actions wait in deferred_ and do not pass through Queue, which marks
  // the others.
  action->login_check = true;
  return action;
}

}  // namespace

// What one pass owns: copies of the cached policy and of its signature.
struct LoginCheckRunner::Pass {
  // A copy, so that ConfigurePolicy can have it edited without touching the frame's cached policy.
  COfficeOptions policy;
  std::unique_ptr<ClearBuffer> signature;
  // Tells FirstLogin to send the policy along with the user's record.
  bool policy_configured_here = false;

  const ClearBuffer& Signature() const {
    // The accessor returns a reference, so a missing signature is given as an empty buffer that
    // lives as long as the program.
    static const ClearBuffer kNone;
    return signature != nullptr ? *signature : kNone;
  }
};

LoginCheckRunner::LoginCheckRunner(UsersKeysPort& engine, PromptSeam& prompts,
                                   LoginCheckFrame& frame, CCentralInterface& central)
    : engine_(engine), prompts_(prompts), frame_(frame), central_(central) {}

LoginCheckRunner::~LoginCheckRunner() = default;

// Run is fatal once the work is complete, so this has to come before the checks are run again. It
// leaves running_ alone, which belongs to a pass that may still be on the stack.
void LoginCheckRunner::Reset() {
  login_work_complete_ = false;
  deferred_.clear();
}

std::vector<std::unique_ptr<Action>> LoginCheckRunner::TakeDeferredActions() {
  // The exchange leaves the list empty, so each deferred action is handed out once.
  return std::exchange(deferred_, {});
}

// Looks only at what is in the central queue; actions still waiting in deferred_ do not count.
bool LoginCheckRunner::HasPendingActions() {
  for (const auto& queued : central_.Queue().Queued()) {
    if (queued->login_check) return true;
  }
  return false;
}

// False means that an engine call failed, a prompt was killed or the session was disconnected.
// True covers both a finished check and a pass that queued work, which login_work_complete_ tells
// apart. A nested call answers true without checking anything.
bool LoginCheckRunner::Run() {
  if (login_work_complete_) VAULDER_FATAL("LoginCheckRunner::Run");
  // A dialog of this pass runs a nested message loop, in which a request's result may ask for
  // the checks again.
  if (running_) return true;
  running_ = true;
  const bool result = RunPass();
  running_ = false;
  return result;
}

bool LoginCheckRunner::RunPass() {
  bool null_key = false;
  bool recovered = false;
  if (!engine_.current_user_has_null_key(null_key) ||
      !engine_.current_user_has_recovered_key(recovered)) {
    return false;
  }
  // Both come from the user's record as the server keeps it: a record claiming both is
  // refused like a question the engine cannot answer.
  if (null_key && recovered) {
    vaulder::WriteLogLine("LoginCheckRunner::Run: a null key and a recovered key at once");
    return false;
  }

  Pass pass;
  if (const COfficeOptions* cached = frame_.GetCachedOfficeOptions(); cached != nullptr) {
    // Without a cached policy the pass goes on with a default-constructed one, and its Configured
    // flag decides below.
    pass.policy = *cached;
  }
  if (const ClearBuffer* signature = frame_.GetCachedOfficeOptionsSignature();
      signature != nullptr) {
    pass.signature = std::make_unique<ClearBuffer>(*signature);
  }

  if (!pass.policy.Configured) {
    // The office's policy is the server's record: a member with keys in an office without one
    // is another member's doing, not a fault of this program, so the login ends.
    if (!null_key) {
      vaulder::WriteLogLine(
          "LoginCheckRunner::Run: office policy not configured for a user with keys");
      frame_.ShowErrorMessage(kPolicyNotConfigured);
      frame_.Disconnect(false);
      return false;
    }
    // Only a null key gets here: a recovered key without a null key was turned away above. That is
    // why FirstLogin treats a recovered user together with a policy configured in this pass as
    // impossible.
    if (!ConfigurePolicy(pass)) return false;
  }
  // Comes before the expiry questions because the wizard's path sets a new passphrase and makes a
  // new key set anyway.
  if (null_key || recovered) return FirstLogin(pass, recovered);

  bool expired_key = false;
  if (!engine_.current_user_has_expired_key(pass.policy.KeyExpiryMonths, expired_key)) {
    return false;
  }
  // Ends the pass either way, so an expired passphrase of the same user is looked at only in a
  // later pass.
  if (expired_key) return RenewKeys(pass);

  bool expired = false;
  bool obsolete = false;
  if (!engine_.current_user_has_expired_passphrase(pass.policy.PasswordExpiryDays, expired)) {
    return false;
  }
  // When the policy does not force upgrades the question is not asked, and a passphrase made under
  // older rules stays in use until it expires.
  if (pass.policy.ForcePasswordUpgrade) {
    const std::unique_ptr<ClearBuffer> snapshot = pass.policy.GetPassphrasePolicySnapshotData();
    if (!engine_.current_user_has_obsolete_passphrase(*snapshot, obsolete)) return false;
  }
  // When both hold, expiry wins: ChangePassword then skips its way out without a prompt.
  if (expired || obsolete) return ChangePassword(pass, expired);

  // The two remaining steps report twice: the return value tells of failure, while done tells that
  // work was queued and the pass must stop. True with done still false means go on to the next
  // check.
  bool done = false;
  if (!PasswordReset(pass, done)) return false;
  if (done) return true;
  if (!AccountRecovery(pass, done)) return false;
  if (done) return true;
  login_work_complete_ = true;
  return true;
}

bool LoginCheckRunner::ConfigurePolicy(Pass& pass) {
  // Only a user of level 0 may set up the first policy; at another level the session ends with the
  // message.
  if (frame_.GetSecurityOfficerLevel() != 0) {
    frame_.ShowErrorMessage(kPolicyNotConfigured);
    frame_.Disconnect(false);
    return false;
  }
  const int32_t result =
      prompts_.EditOfficeOptions(pass.policy, OfficeOptionsMode::kFirstConfiguration);
  // A killed prompt returns without Refuse, here and in the other steps, so this code asks for no
  // disconnect. Other answers short of finishing do end the session.
  if (result == kPromptKilled) return false;
  if (result != kPromptFinish) {
    Refuse();
    return false;
  }
  if (!engine_.set_security_level()) return false;
  // The rest of this pass reads the copy, so it has to count as configured from here on.
  pass.policy.Configured = true;
  pass.policy.Changed = false;
  // The new policy is signed when it is sent.
  pass.signature.reset();
  pass.policy_configured_here = true;
  return true;
}

bool LoginCheckRunner::RenewKeys(Pass& pass) {
  std::unique_ptr<vaulder_user> user;
  ProtectedBuffer passphrase;
  if (!engine_.get_current_user(user) || user == nullptr || !ReadPassphrase(engine_, passphrase)) {
    return false;
  }
  // The prompt gets the owning pointer itself and can replace or empty it, hence the second null
  // check below.
  const int32_t result =
      prompts_.ManageKeys(EnrollmentMode::kForced, passphrase, pass.policy, user);
  if (result == kPromptKilled) return false;
  if (result != kPromptOk || user == nullptr) {
    Refuse();
    return false;
  }
  // A lone action goes in with group 0; steps that may queue several take an id from
  // NewActionGroupId and share it among them.
  QueueUser(std::move(user), 0);
  central_.PostPumpActions();
  return true;
}

bool LoginCheckRunner::ChangePassword(Pass& pass, bool expired) {
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return false;
  // An expired passphrase must be replaced whatever its quality, so only a merely obsolete one is
  // tested against the current rules.
  if (!expired) {
    // A password that predates stricter rules but satisfies them only gets the new snapshot.
    ObfuscatedString passphrase;
    if (!engine_.get_current_user_passphrase(passphrase)) return false;
    const int failed = CheckPassphraseValidity(pass.policy, passphrase, user->get_username(),
                                               user->get_full_name(), user->get_officename(),
                                               user->get_email(), user->get_description(),
                                               user->get_phone(), Dictionary(), nullptr, nullptr);
    passphrase.Empty();
    // Zero means that no rule failed. With another result the snapshot stays as it was and the
    // prompt below runs in its non-compliant mode.
    if (failed == 0) {
      const std::unique_ptr<ClearBuffer> snapshot = pass.policy.GetPassphrasePolicySnapshotData();
      // The passphrase itself stays. Without the new snapshot the next pass would find it obsolete
      // again.
      if (!engine_.change_passphrase_policy_snapshot(*user, *snapshot)) return false;
      QueueUser(std::move(user), 0);
      central_.PostPumpActions();
      return true;
    }
  }
  const int32_t result = prompts_.ChangePassword(
      expired ? ChangePasswordMode::kExpired : ChangePasswordMode::kNonCompliant, *user,
      pass.policy, pass.Signature());
  if (result == kPromptKilled) return false;
  if (result != kPromptOk) {
    Refuse();
    return false;
  }
  QueueUser(std::move(user), 0);
  central_.PostPumpActions();
  return true;
}

bool LoginCheckRunner::PasswordReset(Pass& pass, bool& done) {
  const int32_t mode = pass.policy.PasswordResetMode;
  // Optional enrolment is the user's own choice, made with the enrolment command: the
  // checks neither force it nor take it away.
  if (mode != kModeDisabled && mode != kModeEnabled) return true;
  bool required = false;
  // The first argument turns the question round: with 1, required means that the user still has to
  // enrol; with 0, that an enrolment is there to be withdrawn. In both cases true means that the
  // record must change.
  if (!engine_.current_user_requires_password_reset_enrollment(mode == kModeEnabled ? 1 : 0,
                                                               required)) {
    return false;
  }
  if (!required && mode != kModeEnabled) return true;
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return false;
  if (!required) {
    bool changed = false;
    // An enrolled user's distribution is brought up to date without a prompt. Only a real change
    // is queued: queueing it regardless would set done in each pass, and the checks would never
    // complete.
    if (!engine_.update_password_reset_distribution(*user, changed)) return false;
    if (changed) {
      QueueUser(std::move(user), 0);
      central_.PostPumpActions();
      done = true;
    }
    return true;
  }
  if (mode == kModeDisabled) {
    // Withdrawing needs neither a prompt nor the passphrase, which is read only in the other
    // branch.
    if (!engine_.clear_password_reset_data(*user)) return false;
  } else {
    ProtectedBuffer passphrase;
    if (!ReadPassphrase(engine_, passphrase)) return false;
    const int32_t result =
        prompts_.PasswordResetEnrollment(EnrollmentMode::kForced, *user, passphrase);
    if (result == kPromptKilled) return false;
    if (result != kPromptOk) {
      Refuse();
      return false;
    }
  }
  QueueUser(std::move(user), 0);
  central_.PostPumpActions();
  done = true;
  return true;
}

bool LoginCheckRunner::AccountRecovery(Pass& pass, bool& done) {
  // As with password reset, an optional enrolment stays as the user made it (the enrolment
  // command made it; withdrawing it at every login would undo the user's choice).
  if (pass.policy.AccountRecoveryMode != kModeEnabled) {
    if (pass.policy.AccountRecoveryMode != kModeDisabled) return true;
    // The office switched recovery off: an enrolled user's splits are withdrawn, and the
    // changed record goes to the server.
    bool enrolled = false;
    // With false as the first argument the answer means that there is an enrolment to withdraw,
    // the same reversal as in PasswordReset.
    if (!engine_.current_user_requires_account_recovery_enrollment(
            false, pass.policy.RecoveryThreshold, pass.policy.RecoveryAgentCount, enrolled)) {
      return false;
    }
    if (!enrolled) return true;
    std::unique_ptr<vaulder_user> user;
    if (!engine_.get_current_user(user) || user == nullptr) return false;
    if (!engine_.clear_account_recovery_data(*user)) return false;
    QueueUser(std::move(user), 0);
    central_.PostPumpActions();
    done = true;
    return true;
  }
  bool required = false;
  if (!engine_.current_user_requires_account_recovery_enrollment(
          true, pass.policy.RecoveryThreshold, pass.policy.RecoveryAgentCount, required)) {
    return false;
  }
  if (required) {
    std::unique_ptr<vaulder_user> user;
    std::unique_ptr<vaulder_user_info> users;
    if (!engine_.get_current_user(user) || user == nullptr || !engine_.get_user_info(users) ||
        users == nullptr) {
      return false;
    }
    // The user is left out of the count, as the agents have to be other people whose keys are
    // still usable under the policy's expiry.
    const int32_t agents =
        users->count_usable_users_except(user->get_username(), pass.policy.KeyExpiryMonths);
    // With too few agents the enrolment is not offered and the login goes on: if the policy asks
    // for 3 and 2 others are usable, control falls through to the disclosure check.
    if (agents >= pass.policy.RecoveryAgentCount) {
      KeySignatureList signatures;
      const int32_t result =
          prompts_.AccountRecoveryEnrollment(EnrollmentMode::kForced, *user, *users, signatures);
      if (result == kPromptKilled) return false;
      // Declining the enrolment keeps the session: the user is asked again at the next login.
      if (result == kPromptOk) {
        // The signatures and the user's record share this group; the signatures are queued first,
        // and only when the prompt returned some.
        const int32_t group = central_.NewActionGroupId();
        if (!signatures.empty()) {
          auto action = std::make_unique<Action>();
          action->type = kActionSetUserKeySignatures;
          action->group_id = group;
          action->key_signatures = std::move(signatures);
          action->progress_text = "Updating key signatures...";
          action->completion_text = "Key signatures updated";
          Queue(std::move(action));
        }
        QueueUser(std::move(user), group);
        central_.PostPumpActions();
        done = true;
        return true;
      }
    }
  }
  // Reached when no enrolment is required, when there are too few agents and when the user
  // declined.
  return RemoveInvalidDisclosures(pass, done);
}

bool LoginCheckRunner::RemoveInvalidDisclosures(Pass&, bool& done) {
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return false;
  // Refers into the object user owns, so it must not be used once user has been moved into an
  // action.
  const auto& keys = user->get_master_keys();
  if (!keys.is_account_recovery_set()) return true;
  bool disclosed = false;
  for (const auto& split : keys.get_splits())
    disclosed = disclosed || !split->disclosed_splits.empty();
  // The engine is asked to remove disclosures only when at least one split carries some.
  if (!disclosed) return true;
  bool removed = false;
  if (!engine_.remove_invalid_account_recovery_disclosures(*user, removed)) return false;
  // When all disclosures were valid nothing is queued, done stays false and the pass can complete.
  if (removed) {
    QueueUser(std::move(user), 0);
    central_.PostPumpActions();
    done = true;
  }
  return true;
}

bool LoginCheckRunner::FirstLogin(Pass& pass, bool recovered) {
  std::unique_ptr<vaulder_user> user;
  if (!engine_.get_current_user(user) || user == nullptr) return false;
  ObfuscatedString password;
  std::vector<ObfuscatedString> questions;
  std::vector<ObfuscatedString> answers;
  // The wizard fills password, questions and answers. Up to its finish nothing has been changed in
  // the engine, so leaving early needs no undoing.
  const int32_t result = prompts_.UserSecurityWizard(
      recovered ? SecurityWizardMode::kRecoveredKey : SecurityWizardMode::kFirstLogin, *user,
      pass.policy, pass.Signature(), password, questions, answers);
  if (result == kPromptKilled) return false;
  if (result != kPromptFinish) {
    Refuse();
    return false;
  }
  frame_.BeginWaitCursor();
  const std::unique_ptr<ClearBuffer> snapshot = pass.policy.GetPassphrasePolicySnapshotData();
  // The order matters: the passphrase is set first, then the key set is made, and only then can
  // its encryption key be split for password reset. The first failure stops the chain.
  bool made =
      engine_.set_user_passphrase(*user, pass.policy.PasswordExpiryDays, *snapshot, password) &&
      engine_.make_user_key_set(*user, pass.policy.SecurityLevel, pass.policy.KeyExpiryMonths);
  if (made && pass.policy.PasswordResetMode == kModeEnabled) {
    made = engine_.split_encryption_master_key_for_password_reset(*user, questions, answers);
  }
  // Failures above are collected in made instead of returned, so the texts are emptied and the
  // wait cursor ends on both outcomes.
  password.Empty();
  for (ObfuscatedString& text : answers) text.Empty();
  frame_.EndWaitCursor();
  if (!made) return false;

  // Has to come before the queueing below, or it would drop the new actions as well.
  central_.ClearAllActions();
  const int32_t group = central_.NewActionGroupId();
  if (pass.policy_configured_here) {
    if (recovered) VAULDER_FATAL("LoginCheckRunner::FirstLogin");
    auto action = UserAction(kActionModifyCurrentUserAndOfficeOptions, group, std::move(user),
                             "Updating user data and security policy...", "Update complete");
    // Copied because the pass, and the policy in it, ends with RunPass while the action lives on
    // in the queue.
    action->office_options = std::make_unique<COfficeOptions>(pass.policy);
    Queue(std::move(action));
  } else {
    QueueUser(std::move(user), group);
  }
  // These follow-up jobs are held back for TakeDeferredActions instead of being queued, but carry
  // the same group id as the update they belong to.
  if (recovered) {
    deferred_.push_back(JobAction(kActionKeyRecoveryCompletionMessages, group));
  } else {
    deferred_.push_back(JobAction(kActionWelcomeMessage, group));
    deferred_.push_back(JobAction(kActionWelcomeDocument, group));
  }
  central_.PostPumpActions();
  return true;
}

void LoginCheckRunner::Queue(std::unique_ptr<Action> action) {
  // HasPendingActions recognises the checks' own actions by this mark.
  action->login_check = true;
  central_.EnqueueAction(std::move(action), true);
}

// Takes the record over and leaves the caller's pointer null, so it has to be the caller's last
// use of the user.
void LoginCheckRunner::QueueUser(std::unique_ptr<vaulder_user> user, int32_t group) {
  Queue(UserAction(kActionModifyCurrentUser, group, std::move(user), "Updating user data...",
                   "User data update complete"));
}

// For a mandatory step the user turned down; declining account recovery does not come here.
void LoginCheckRunner::Refuse() { frame_.Disconnect(false); }

}  // namespace vaulder_app
