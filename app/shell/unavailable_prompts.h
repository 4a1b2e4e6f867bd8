// UnavailablePrompts: the prompt seam while the users, keys and policy dialogs are not built.
// Every dialog answers Cancel after a log line naming it, so a forced login step ends the
// session as a declined one does, and a command ends without a change.
#ifndef APP_SHELL_UNAVAILABLE_PROMPTS_H
#define APP_SHELL_UNAVAILABLE_PROMPTS_H

#include "app/shell/prompt_seam.h"

namespace vaulder_app {

class UnavailablePrompts : public PromptSeam {
 public:
  int32_t EditOfficeOptions(COfficeOptions&, OfficeOptionsMode) override;
  int32_t ViewOfficeOptions(COfficeOptions&, const ClearBuffer&) override;
  int32_t EditOptions(COptions&, const COfficeOptions&) override;
  int32_t EditUserDetails(vaulder_user&) override;
  int32_t ChangePassword(ChangePasswordMode, vaulder_user&, const COfficeOptions&,
                         const ClearBuffer&) override;
  int32_t ManageKeys(EnrollmentMode, const ProtectedBuffer&, const COfficeOptions&,
                     std::unique_ptr<vaulder_user>&) override;
  int32_t KeySigning(vaulder_user_info&, KeySignatureList&) override;
  int32_t UserSecurityWizard(SecurityWizardMode, vaulder_user&, const COfficeOptions&,
                             const ClearBuffer&, ObfuscatedString&, std::vector<ObfuscatedString>&,
                             std::vector<ObfuscatedString>&) override;
  int32_t PasswordResetEnrollment(EnrollmentMode, vaulder_user&, const ProtectedBuffer&) override;
  int32_t AccountRecoveryEnrollment(EnrollmentMode, vaulder_user&, vaulder_user_info&,
                                    KeySignatureList&) override;
  int32_t UserManager(vaulder_user_info&, bool, const std::string&, int32_t&) override;
  int32_t ShareGroups(vaulder_user_info&, vaulder_share_groups&) override;
  int32_t PasswordResetTargetSelection(vaulder_user_info&, std::string&) override;
  int32_t PasswordResetCoordinatorWizard(vaulder_user_info&, vaulder_user&,
                                         ObfuscatedString&) override;
  int32_t AccountRecoveryCoordinatorWizard(vaulder_user_info&, ObfuscatedString&,
                                           AccountRecoveryCoordination&) override;
  int32_t AccountRecoveryAgentWizard(vaulder_user_info&, AccountRecoveryDisclosure&) override;
  int32_t KeySigningOnDemand(vaulder_user_info&, int32_t, vaulder_object_share_list&,
                             KeySignatureList&) override;
  // Nothing is sent: 0, logged.
  int32_t EmailNotification(const EMAIL_NOTIFICATION_PARAMS&) override;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_UNAVAILABLE_PROMPTS_H
