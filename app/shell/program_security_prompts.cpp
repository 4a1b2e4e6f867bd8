// ProgramPrompts' block of the user's own security: the change-password dialog, key
// management, the first-login wizard, the password-reset and account-recovery enrolments and
// the coordinators' password reset and account recovery, the agents' disclosure
// (app/users/security_*, recovery_*), opened modally over the frame with the session as
// `FrameSecurityCentral` gives it.
#include <memory>
#include <string>

#include "app/policy/office_options_summary_dlg.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_input_router.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_prompts.h"
#include "app/shell/users/shell_users_central.h"
#include "app/users/recovery_account_agent.h"
#include "app/users/recovery_account_coordinator.h"
#include "app/users/recovery_account_enrollment.h"
#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/security_manage_keys.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/security_user_wizard.h"
#include "app/users/users_dialogs.h"
#include "engine/base/log.h"
#include "engine/objects/digital_signature.h"
#include "engine/secure/clear_buffer.h"
#include "engine/secure/obfuscated_string.h"

namespace vaulder_app {
namespace {

// The policy summary's services: the engine port, and the users area's signature viewer for
// "&Verify...". The summary never picks a share list.
class SummaryServices final : public EnginePortPolicyServices {
 public:
  // `users_` is only borrowed and the port goes to the base, so this object must not outlive
  // either. ShowReadMe and ViewPolicy keep to that by building one on the stack for a single call.
  SummaryServices(EnginePort& port, UsersCentral& users)
      : EnginePortPolicyServices(port), users_(users) {}
  int ShowSignature(const std::string& note, vaulder_user& signer,
                    const vaulder_digital_signature& signature, bool check_passed,
                    QWidget* parent) override {
    // The viewer takes the users session first and the rest in the order received; its result goes
    // back unmapped, since SeamResult applies only to the prompts below.
    return UsersDialogSeam().Signature(users_, note, signer, signature, check_passed, parent);
  }
  int PickShareList(const std::string&, const std::string&, vaulder_object_share_list&,
                    vaulder_user_info&, const vaulder_share_groups&, int32_t, QWidget*) override {
    // Cancel tells the caller that nothing was chosen, and the share list passed by reference
    // stays as it was.
    return kPromptCancel;
  }
  void OpenHelp() override { OpenProgramHelp(0, nullptr); }

 private:
  UsersCentral& users_;
};

// The session as the security dialogs see it, over the frame and its central interface.
class FrameSecurityCentral final : public SecurityCentral {
 public:
  // `users_` is built from the parameters, not from the members, so it does not depend on the
  // order of the fields. The lambda captures the reference `central`, which names the frame's own
  // object, so it stays usable after the constructor returns for as long as that central interface
  // lives.
  FrameSecurityCentral(CMainFrame& frame, CCentralInterface& central)
      : frame_(frame),
        central_(central),
        users_(central, frame.Engine(),
               [&central](const std::string& text) { central.DebugLog(text); }) {}

  // Read from the central interface at each call. It is separate from the `policy` argument that
  // some prompts hand to their dialog, so the two need not be the same object.
  const COfficeOptions& GetOfficeOptions() override { return central_.GetCurrentOfficeOptions(); }
  std::string GetUserName() override { return frame_.GetUserName(); }
  std::string GetOfficeName() override { return frame_.GetOfficeName(); }
  void DebugLog(const std::string& text) override { central_.DebugLog(text); }
  // The frame's engine serves both here and in Session(), seen through two interfaces.
  UsersKeysPort& Engine() override { return frame_.Engine(); }
  SessionPort& Session() override { return frame_.Engine(); }
  UsersCentral& Users() override { return users_; }
  int ShowReadMe(int32_t kind, const COfficeOptions& policy, QWidget* parent) override {
    SummaryServices services(frame_.Engine(), users_);
    return services.ShowWarningText(kind, policy, parent);
  }
  int ViewPolicy(const COfficeOptions& policy, const ClearBuffer* signature, bool password_only,
                 QWidget* parent) override {
    // The services live on the stack, so they are valid only until the summary returns.
    SummaryServices services(frame_.Engine(), users_);
    // A null `signature` gives a null `signer`, and the summary is then opened without one.
    // Otherwise the parsed signature is owned here and only lent to the summary through get(), so
    // it has to stay in scope until that call ends.
    const std::unique_ptr<vaulder_digital_signature> signer =
        signature != nullptr ? ReadPolicySignature(*signature) : nullptr;
    return DoViewOfficeOptionsDlg(policy, services, parent, signer.get(), password_only);
  }

 private:
  CMainFrame& frame_;
  CCentralInterface& central_;
  ShellUsersCentral users_;
};

// A dialog's end as the prompt seam reports it.
int32_t SeamResult(int result) {
  // Keeps the three results the seam's callers tell apart and folds every other code into cancel.
  // A wizard's kPromptFinish passes unchanged, and kPromptKilled must survive too, because the
  // caller stops silently on it instead of treating it as a refusal.
  if (result == kPromptOk || result == kPromptKilled || result == kPromptFinish) return result;
  return kPromptCancel;
}

}  // namespace

// ---- The user's own security ----

int32_t ProgramPrompts::ChangePassword(ChangePasswordMode mode, vaulder_user& user,
                                       const COfficeOptions& policy, const ClearBuffer& signature) {
  // Declared before the dialog so that it is destroyed after it: the dialog works through this
  // session for its whole life. The other prompts that build a dialog object keep the same order.
  FrameSecurityCentral central(*frame_, CentralFor("ChangePassword"));
  // The dialog takes the mode as a number, so the enum's values matter: kExpired arrives as 1,
  // kNonCompliant as 2.
  CChangePasswordDlg dialog(static_cast<int32_t>(mode), user, policy, &signature, central, frame_);
  // exec() runs a nested event loop until the dialog ends, so the arguments passed by reference
  // must stay valid while other events of the program are handled.
  return SeamResult(dialog.exec());
}

// `user` is the caller's owning pointer, not just the record, because the dialog may put a new
// record in its place. A pointer or reference to the old record taken before the call must not be
// used afterwards.
int32_t ProgramPrompts::ManageKeys(EnrollmentMode mode, const ProtectedBuffer& passphrase,
                                   const COfficeOptions& policy,
                                   std::unique_ptr<vaulder_user>& user) {
  FrameSecurityCentral central(*frame_, CentralFor("ManageKeys"));
  CManageKeysDialog dialog(static_cast<int32_t>(mode), central, policy, passphrase, user, frame_);
  return SeamResult(dialog.exec());
}

int32_t ProgramPrompts::UserSecurityWizard(SecurityWizardMode mode, vaulder_user& user,
                                           const COfficeOptions& policy,
                                           const ClearBuffer& signature,
                                           ObfuscatedString& new_password,
                                           std::vector<ObfuscatedString>& questions,
                                           std::vector<ObfuscatedString>& answers) {
  FrameSecurityCentral central(*frame_, CentralFor("UserSecurityWizard"));
  // The mode shrinks to a flag: kRecoveredKey gives true and kFirstLogin false. A further
  // enumerator would silently count as a first login until this comparison is changed.
  return SeamResult(DoUserSecurityWizard(mode == SecurityWizardMode::kRecoveredKey, user, policy,
                                         &signature, central, frame_, new_password, questions,
                                         answers));
}

int32_t ProgramPrompts::PasswordResetEnrollment(EnrollmentMode mode, vaulder_user& user,
                                                const ProtectedBuffer& passphrase) {
  FrameSecurityCentral central(*frame_, CentralFor("PasswordResetEnrollment"));
  PasswordResetEnrollmentDialog dialog(static_cast<int32_t>(mode), user, passphrase, central,
                                       frame_);
  return SeamResult(dialog.exec());
}

int32_t ProgramPrompts::AccountRecoveryEnrollment(EnrollmentMode mode, vaulder_user& user,
                                                  vaulder_user_info& users,
                                                  KeySignatureList& signatures) {
  FrameSecurityCentral central(*frame_, CentralFor("AccountRecoveryEnrollment"));
  return SeamResult(DoAccountRecoveryEnrollment(static_cast<int32_t>(mode), user, central, users,
                                                signatures, frame_));
}

int32_t ProgramPrompts::AccountRecoveryCoordinatorWizard(vaulder_user_info& users,
                                                         ObfuscatedString& temporary_password,
                                                         AccountRecoveryCoordination& out) {
  FrameSecurityCentral central(*frame_, CentralFor("AccountRecoveryCoordinatorWizard"));
  // The fields of `out` are handed over one by one, in the wizard's order and not the struct's, so
  // nothing is copied back here.
  return SeamResult(DoAccountRecoveryCoordinatorWizard(temporary_password, frame_, central, users,
                                                       out.target_user_name, out.retrieve_now,
                                                       out.agents, out.message_agents));
}

int32_t ProgramPrompts::AccountRecoveryAgentWizard(vaulder_user_info& users,
                                                   AccountRecoveryDisclosure& out) {
  FrameSecurityCentral central(*frame_, CentralFor("AccountRecoveryAgentWizard"));
  // `disclose_to` and `revoked` have the same type, so swapping them would still compile while
  // exchanging the coordinators who gain a disclosure with those who lose one.
  return SeamResult(DoAccountRecoveryAgentWizard(
      central, out.disclose_to, users, frame_, out.target_user_name, out.revoked, out.signatures));
}

// Only a name comes out through `user_name`. PasswordResetCoordinatorWizard needs the target's
// record, so the caller has to find that user between the two calls.
int32_t ProgramPrompts::PasswordResetTargetSelection(vaulder_user_info& users,
                                                     std::string& user_name) {
  FrameSecurityCentral central(*frame_, CentralFor("PasswordResetTargetSelection"));
  PasswordResetCoordinatorTargetSelectionDialog dialog(users, frame_, user_name, central);
  return SeamResult(dialog.exec());
}

// The directory is left unnamed because the wizard works on `target` alone; the parameter remains
// to match the seam's signature.
int32_t ProgramPrompts::PasswordResetCoordinatorWizard(vaulder_user_info&, vaulder_user& target,
                                                       ObfuscatedString& temporary_password) {
  FrameSecurityCentral central(*frame_, CentralFor("PasswordResetCoordinatorWizard"));
  return SeamResult(DoPasswordResetCoordinatorWizard(temporary_password, frame_, central, target));
}

}  // namespace vaulder_app
