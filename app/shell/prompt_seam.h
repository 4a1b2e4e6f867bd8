// PromptSeam: every dialog and wizard of the users, keys and security-policy areas that the
// shell opens (the account and administration commands, the policy and key-recovery commands,
// the login-time checks), one call each. The shell decides what to hand over and what to queue
// afterwards; the dialogs themselves belong to their areas. The program's implementation
// opens the real dialogs modally over the frame; tests answer through RecordingPromptSeam
// (app/testing/recording_prompt_seam.h) without a window.
//
// Each call returns the dialog's result: kPromptOk or kPromptFinish when the user confirmed,
// kPromptKilled when the popup registry closed it (the caller then stops silently), anything
// else a refusal. What the dialog changes it writes into the arguments passed by reference;
// a record passed as std::unique_ptr may be replaced. Nothing here is kept after the call.
// GUI thread only.
#ifndef APP_SHELL_PROMPT_SEAM_H
#define APP_SHELL_PROMPT_SEAM_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/prompt_result.h"

class ClearBuffer;
class COfficeOptions;
class COptions;
class ObfuscatedString;
class ProtectedBuffer;
class vaulder_object_share_list;
class vaulder_share_groups;
class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

struct EMAIL_NOTIFICATION_PARAMS;

enum class OfficeOptionsMode : int32_t { kEdit = 0, kFirstConfiguration = 1 };
enum class ChangePasswordMode : int32_t { kNormal = 0, kExpired = 1, kNonCompliant = 2 };
// Forced: shown by the login-time checks; the session cannot go on without it.
enum class EnrollmentMode : int32_t { kNormal = 0, kForced = 1 };
enum class SecurityWizardMode : int32_t { kFirstLogin = 0, kRecoveredKey = 1 };

using KeySignatureList = std::vector<std::unique_ptr<vaulder_user_key_signature>>;

// What the account-recovery coordinator's wizard returns.
struct AccountRecoveryCoordination {
  std::string target_user_name;
  std::vector<std::string> agents;  // the agents to message
  bool retrieve_now = false;
  bool message_agents = false;
};

// What a recovery agent's wizard returns.
struct AccountRecoveryDisclosure {
  std::string target_user_name;
  std::vector<std::string> disclose_to;  // coordinators
  std::vector<std::string> revoked;      // coordinators whose earlier disclosure is revoked
  KeySignatureList signatures;           // made on demand
};

class PromptSeam {
 public:
  virtual ~PromptSeam() = default;

  // ---- Security policy and options ----
  // The policy editor (edit mode, OK) or the first-configuration wizard (Finish); marks the
  // policy modified when anything changed. In first-configuration mode the chosen security
  // level is the policy's.
  virtual int32_t EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) = 0;
  // The read-only summary; it never modifies the copy.
  virtual int32_t ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) = 0;
  // The Options sheet; marks the user options changed when anything changed.
  virtual int32_t EditOptions(COptions& user_options, const COfficeOptions& policy) = 0;

  // ---- The user's own account ----
  virtual int32_t EditUserDetails(vaulder_user& user) = 0;
  // OK: the record holds the new password.
  virtual int32_t ChangePassword(ChangePasswordMode mode, vaulder_user& user,
                                 const COfficeOptions& policy, const ClearBuffer& signature) = 0;
  // OK: the (possibly replaced) record's key sets changed, a new key set included.
  virtual int32_t ManageKeys(EnrollmentMode mode, const ProtectedBuffer& passphrase,
                             const COfficeOptions& policy, std::unique_ptr<vaulder_user>& user) = 0;
  // OK when signatures were made (appended to `signatures`).
  virtual int32_t KeySigning(vaulder_user_info& users, KeySignatureList& signatures) = 0;
  // First login or recovered key: the new password and the password-reset questions and
  // answers (Finish).
  virtual int32_t UserSecurityWizard(SecurityWizardMode mode, vaulder_user& user,
                                     const COfficeOptions& policy, const ClearBuffer& signature,
                                     ObfuscatedString& new_password,
                                     std::vector<ObfuscatedString>& questions,
                                     std::vector<ObfuscatedString>& answers) = 0;
  // OK: the record holds the new enrolment.
  virtual int32_t PasswordResetEnrollment(EnrollmentMode mode, vaulder_user& user,
                                          const ProtectedBuffer& passphrase) = 0;
  // OK: the record holds the chosen agents' splits; signatures made on demand are appended.
  virtual int32_t AccountRecoveryEnrollment(EnrollmentMode mode, vaulder_user& user,
                                            vaulder_user_info& users,
                                            KeySignatureList& signatures) = 0;

  // ---- Security officers ----
  // The user directory: OK with the users it marked new or changed still in `users`;
  // `notification_mode` is read after OK. `reopened` with the selection of a reopen.
  virtual int32_t UserManager(vaulder_user_info& users, bool reopened, const std::string& selection,
                              int32_t& notification_mode) = 0;
  virtual int32_t ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups) = 0;
  virtual int32_t PasswordResetTargetSelection(vaulder_user_info& users,
                                               std::string& user_name) = 0;
  // Recovers `target`'s master key with the answers entered; Finish with the temporary
  // password.
  virtual int32_t PasswordResetCoordinatorWizard(vaulder_user_info& users, vaulder_user& target,
                                                 ObfuscatedString& temporary_password) = 0;
  virtual int32_t AccountRecoveryCoordinatorWizard(vaulder_user_info& users,
                                                   ObfuscatedString& temporary_password,
                                                   AccountRecoveryCoordination& out) = 0;
  virtual int32_t AccountRecoveryAgentWizard(vaulder_user_info& users,
                                             AccountRecoveryDisclosure& out) = 0;

  // ---- Trust ----
  // Sharing with users whose keys are not trusted: OK goes on (the share list may be cut
  // down, signatures appended); anything else abandons the operation.
  virtual int32_t KeySigningOnDemand(vaulder_user_info& users, int32_t mode,
                                     vaulder_object_share_list& share_list,
                                     KeySignatureList& signatures) = 0;

  // ---- Mail ----
  // The e-mail notification wizard over the documents or messages in `params`: 1 when the mail
  // went, 0 when the user chose not to send or the office's policy forbids it.
  virtual int32_t EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) = 0;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_PROMPT_SEAM_H
