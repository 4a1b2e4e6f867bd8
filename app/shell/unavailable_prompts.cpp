/*
 * Answers requests for dialogs that cannot be shown by logging the dialog's name and returning at
 * once. Callers get the cancel result, as if the user had closed the dialog, except for the e-mail
 * notification, which returns 0. The parameters are unnamed and so cannot be read or changed here:
 * objects passed by reference come back as they were, and none of their contents reach the log.
 */
#include "app/shell/unavailable_prompts.h"

#include <string>

#include "engine/base/log.h"

namespace vaulder_app {

namespace {

// Takes the method name as literal text, which must not be null because a std::string is built
// from it. Returning the cancel code from here lets a method log and answer in a single statement.
int32_t Unavailable(const char* dialog) {
  vaulder::WriteLogLine(std::string("UnavailablePrompts: ") + dialog + " is not available");
  return kPromptCancel;
}

}  // namespace

int32_t UnavailablePrompts::EditOfficeOptions(COfficeOptions&, OfficeOptionsMode) {
  return Unavailable("EditOfficeOptions");
}

int32_t UnavailablePrompts::ViewOfficeOptions(COfficeOptions&, const ClearBuffer&) {
  return Unavailable("ViewOfficeOptions");
}

int32_t UnavailablePrompts::EditOptions(COptions&, const COfficeOptions&) {
  return Unavailable("EditOptions");
}

int32_t UnavailablePrompts::EditUserDetails(vaulder_user&) {
  return Unavailable("EditUserDetails");
}

int32_t UnavailablePrompts::ChangePassword(ChangePasswordMode, vaulder_user&, const COfficeOptions&,
                                           const ClearBuffer&) {
  return Unavailable("ChangePassword");
}

// The user pointer is left as the caller passed it, so a caller must look at the result before
// using it.
int32_t UnavailablePrompts::ManageKeys(EnrollmentMode, const ProtectedBuffer&,
                                       const COfficeOptions&, std::unique_ptr<vaulder_user>&) {
  return Unavailable("ManageKeys");
}

int32_t UnavailablePrompts::KeySigning(vaulder_user_info&, KeySignatureList&) {
  return Unavailable("KeySigning");
}

// Neither the string nor the two lists are filled. Cancel is the only sign that there are no
// answers in them.
int32_t UnavailablePrompts::UserSecurityWizard(SecurityWizardMode, vaulder_user&,
                                               const COfficeOptions&, const ClearBuffer&,
                                               ObfuscatedString&, std::vector<ObfuscatedString>&,
                                               std::vector<ObfuscatedString>&) {
  return Unavailable("UserSecurityWizard");
}

int32_t UnavailablePrompts::PasswordResetEnrollment(EnrollmentMode, vaulder_user&,
                                                    const ProtectedBuffer&) {
  return Unavailable("PasswordResetEnrollment");
}

int32_t UnavailablePrompts::AccountRecoveryEnrollment(EnrollmentMode, vaulder_user&,
                                                      vaulder_user_info&, KeySignatureList&) {
  return Unavailable("AccountRecoveryEnrollment");
}

// The last reference is not written, so it holds a meaningful value only if the caller set one
// beforehand.
int32_t UnavailablePrompts::UserManager(vaulder_user_info&, bool, const std::string&, int32_t&) {
  return Unavailable("UserManager");
}

int32_t UnavailablePrompts::ShareGroups(vaulder_user_info&, vaulder_share_groups&) {
  return Unavailable("ShareGroups");
}

int32_t UnavailablePrompts::PasswordResetTargetSelection(vaulder_user_info&, std::string&) {
  return Unavailable("PasswordResetTargetSelection");
}

int32_t UnavailablePrompts::PasswordResetCoordinatorWizard(vaulder_user_info&, vaulder_user&,
                                                           ObfuscatedString&) {
  return Unavailable("PasswordResetCoordinatorWizard");
}

int32_t UnavailablePrompts::AccountRecoveryCoordinatorWizard(vaulder_user_info&, ObfuscatedString&,
                                                             AccountRecoveryCoordination&) {
  return Unavailable("AccountRecoveryCoordinatorWizard");
}

int32_t UnavailablePrompts::AccountRecoveryAgentWizard(vaulder_user_info&,
                                                       AccountRecoveryDisclosure&) {
  return Unavailable("AccountRecoveryAgentWizard");
}

int32_t UnavailablePrompts::KeySigningOnDemand(vaulder_user_info&, int32_t,
                                               vaulder_object_share_list&, KeySignatureList&) {
  return Unavailable("KeySigningOnDemand");
}

// The helper is called just for its log line and its cancel code is dropped. A caller sees 0 here,
// so it cannot treat this case like the cancelled dialogs above.
int32_t UnavailablePrompts::EmailNotification(const EMAIL_NOTIFICATION_PARAMS&) {
  Unavailable("EmailNotification");
  return 0;
}

}  // namespace vaulder_app
