// ProgramPrompts: the prompt seam of the program. Every dialog of the seam opens here, modally
// over the main frame; a dialog the seam gains and the program lacks does not compile. Each
// area's entries are a block of their own.
#ifndef APP_SHELL_PROGRAM_PROMPTS_H
#define APP_SHELL_PROGRAM_PROMPTS_H

#include <QPointer>

#include "app/shell/main_frame.h"
#include "app/shell/prompt_seam.h"

namespace platform {
class Sound;
}

namespace vaulder_app {

class ProgramPrompts final : public PromptSeam {
 public:
  // `sound` (not owned) plays the options sheet's sound tests: the program's player.
  explicit ProgramPrompts(platform::Sound& sound);

  // The frame the dialogs open over and whose engine and session they use (not owned). Set once
  // the frame exists, before any command can run; a dialog asked for without a frame, or before
  // the frame's central interface exists, is a broken invariant.
  void SetFrame(CMainFrame* frame);

  // ---- Security policy and options (app/policy/) ----
  int32_t EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) override;
  int32_t ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) override;
  int32_t EditOptions(COptions& user_options, const COfficeOptions& policy) override;

  // ---- The user's own account (app/shell/account/) ----
  int32_t EditUserDetails(vaulder_user& user) override;

  // ---- The user's own security (app/users/; program_security_prompts.cpp) ----
  int32_t ChangePassword(ChangePasswordMode mode, vaulder_user& user, const COfficeOptions& policy,
                         const ClearBuffer& signature) override;
  int32_t ManageKeys(EnrollmentMode mode, const ProtectedBuffer& passphrase,
                     const COfficeOptions& policy, std::unique_ptr<vaulder_user>& user) override;
  int32_t UserSecurityWizard(SecurityWizardMode mode, vaulder_user& user,
                             const COfficeOptions& policy, const ClearBuffer& signature,
                             ObfuscatedString& new_password,
                             std::vector<ObfuscatedString>& questions,
                             std::vector<ObfuscatedString>& answers) override;
  int32_t PasswordResetEnrollment(EnrollmentMode mode, vaulder_user& user,
                                  const ProtectedBuffer& passphrase) override;
  int32_t AccountRecoveryEnrollment(EnrollmentMode mode, vaulder_user& user,
                                    vaulder_user_info& users,
                                    KeySignatureList& signatures) override;
  int32_t PasswordResetTargetSelection(vaulder_user_info& users, std::string& user_name) override;
  int32_t AccountRecoveryCoordinatorWizard(vaulder_user_info& users,
                                           ObfuscatedString& temporary_password,
                                           AccountRecoveryCoordination& out) override;
  int32_t AccountRecoveryAgentWizard(vaulder_user_info& users,
                                     AccountRecoveryDisclosure& out) override;
  int32_t PasswordResetCoordinatorWizard(vaulder_user_info& users, vaulder_user& target,
                                         ObfuscatedString& temporary_password) override;

  // ---- Users, share groups and key signing (app/users/) ----
  int32_t KeySigning(vaulder_user_info& users, KeySignatureList& signatures) override;
  int32_t UserManager(vaulder_user_info& users, bool reopened, const std::string& selection,
                      int32_t& notification_mode) override;
  int32_t ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups) override;
  // `mode` non-zero lets the user remove members from the share list.
  int32_t KeySigningOnDemand(vaulder_user_info& users, int32_t mode,
                             vaulder_object_share_list& share_list,
                             KeySignatureList& signatures) override;

  // ---- Mail (app/backup/) ----
  int32_t EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) override;

 private:
  // The frame's central interface for `dialog`; none is a broken invariant.
  CCentralInterface& CentralFor(const char* dialog);

  QPointer<CMainFrame> frame_;  // null once the frame has gone
  platform::Sound& sound_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_PROGRAM_PROMPTS_H
