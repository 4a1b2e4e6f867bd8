// ProgramPrompts: the prompt seam of the program. The dialogs that have landed open here,
// modally over the main frame; every other one still answers as UnavailablePrompts does. Each
// area's entries are a block of their own.
#ifndef APP_SHELL_PROGRAM_PROMPTS_H
#define APP_SHELL_PROGRAM_PROMPTS_H

#include <QPointer>

#include "app/shell/main_frame.h"
#include "app/shell/unavailable_prompts.h"

namespace vaulder_app {

// The user's guide, for the Help buttons of the dialogs opened here; a guide that cannot be
// opened is logged.
void OpenProgramHelp();

class ProgramPrompts final : public UnavailablePrompts {
 public:
  // The frame the dialogs open over and whose engine and session they use (not owned). Until
  // it is set every dialog answers Cancel, logged.
  void SetFrame(CMainFrame* frame);

  // ---- Security policy and options (app/policy/) ----
  int32_t EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) override;
  int32_t ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) override;
  int32_t EditOptions(COptions& user_options, const COfficeOptions& policy) override;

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
  QPointer<CMainFrame> frame_;  // null once the frame has gone
};

}  // namespace vaulder_app

#endif  // APP_SHELL_PROGRAM_PROMPTS_H
