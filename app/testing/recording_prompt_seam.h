// RecordingPromptSeam: the shell's dialogs without windows. Each call is recorded as a line
// ("ChangePassword expired"); a test answers a dialog by setting its function (`on_<dialog>`),
// which may change the arguments as the dialog would and returns the result. A dialog without
// a function answers `default_result` (Cancel unless set).
#ifndef APP_TESTING_RECORDING_PROMPT_SEAM_H
#define APP_TESTING_RECORDING_PROMPT_SEAM_H

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/email_notification_params.h"
#include "app/shell/prompt_seam.h"

namespace vaulder_app {

// Turns each request for a dialog into a line in `calls` and a call to a function the test can
// replace, so that the outcome of a dialog is decided in code. Every override passes its line, its
// matching `on_` field and its own arguments to the private `Call`, which records first and
// answers second. Arguments go through by reference, so what a function writes into a user, a
// policy or a list is what the code that asked for the dialog finds afterwards. A test sets the
// fields before it runs the shell code and reads `calls` after it.
class RecordingPromptSeam final : public PromptSeam {
 public:
  // The argument types must keep the references of the matching override. With a plain value type
  // the function would change a copy, and the caller would see nothing of it.
  template <class... Args>
  using Answer = std::function<int32_t(Args...)>;

  // Grows in the order the dialogs are asked for and is not cleared here. A dialog opened from
  // inside another one's function comes after the outer one's line.
  std::vector<std::string> calls;
  // Read at the moment of each call, so a test can change it between two dialogs. It applies to
  // all dialogs whose function is empty.
  int32_t default_result = kPromptCancel;

  // This field and those below start empty, which means unanswered. Assigning `nullptr` later
  // takes an answer away again.
  Answer<COfficeOptions&, OfficeOptionsMode> on_edit_office_options;
  Answer<COfficeOptions&, const ClearBuffer&> on_view_office_options;
  Answer<COptions&, const COfficeOptions&> on_edit_options;
  Answer<vaulder_user&> on_edit_user_details;
  Answer<ChangePasswordMode, vaulder_user&, const COfficeOptions&, const ClearBuffer&>
      on_change_password;
  // The user arrives as a reference to the caller's `unique_ptr`, so the function can replace or
  // reset the object itself as well as change its contents.
  Answer<EnrollmentMode, const ProtectedBuffer&, const COfficeOptions&,
         std::unique_ptr<vaulder_user>&>
      on_manage_keys;
  Answer<vaulder_user_info&, KeySignatureList&> on_key_signing;
  // To act as a completed wizard the function has to fill the password, the questions and the
  // answers itself. Without a function those three stay as the caller passed them, whatever
  // `default_result` says.
  Answer<SecurityWizardMode, vaulder_user&, const COfficeOptions&, const ClearBuffer&,
         ObfuscatedString&, std::vector<ObfuscatedString>&, std::vector<ObfuscatedString>&>
      on_user_security_wizard;
  Answer<EnrollmentMode, vaulder_user&, const ProtectedBuffer&> on_password_reset_enrollment;
  Answer<EnrollmentMode, vaulder_user&, vaulder_user_info&, KeySignatureList&>
      on_account_recovery_enrollment;
  // `UserManager` leaves the bool and the selection out of its recorded line, so a test that cares
  // about them checks them in this function. The last argument can be written to hand a
  // notification mode back.
  Answer<vaulder_user_info&, bool, const std::string&, int32_t&> on_user_manager;
  Answer<vaulder_user_info&, vaulder_share_groups&> on_share_groups;
  Answer<vaulder_user_info&, std::string&> on_password_reset_target_selection;
  Answer<vaulder_user_info&, vaulder_user&, ObfuscatedString&> on_password_reset_coordinator;
  Answer<vaulder_user_info&, ObfuscatedString&, AccountRecoveryCoordination&>
      on_account_recovery_coordinator;
  Answer<vaulder_user_info&, AccountRecoveryDisclosure&> on_account_recovery_agent;
  Answer<vaulder_user_info&, int32_t, vaulder_object_share_list&, KeySignatureList&>
      on_key_signing_on_demand;
  // The parameters are const here, so the result is the only thing this function gives back.
  Answer<const EMAIL_NOTIFICATION_PARAMS&> on_email_notification;

  int32_t EditOfficeOptions(COfficeOptions& policy, OfficeOptionsMode mode) override {
    // Any mode other than `kEdit` is recorded as "first-configuration".
    return Call(mode == OfficeOptionsMode::kEdit ? "EditOfficeOptions edit"
                                                 : "EditOfficeOptions first-configuration",
                on_edit_office_options, policy, mode);
  }
  int32_t ViewOfficeOptions(COfficeOptions& policy, const ClearBuffer& signature) override {
    return Call("ViewOfficeOptions", on_view_office_options, policy, signature);
  }
  int32_t EditOptions(COptions& user_options, const COfficeOptions& policy) override {
    return Call("EditOptions", on_edit_options, user_options, policy);
  }
  int32_t EditUserDetails(vaulder_user& user) override {
    return Call("EditUserDetails", on_edit_user_details, user);
  }
  int32_t ChangePassword(ChangePasswordMode mode, vaulder_user& user, const COfficeOptions& policy,
                         const ClearBuffer& signature) override {
    // Indexed by the numeric value of the mode, so the order of the words has to follow the
    // enumerators, and the mode must convert to 0, 1 or 2. Mode 1 gives "ChangePassword expired".
    // A new enumerator needs a new word here.
    static const char* const kModes[] = {"normal", "expired", "non-compliant"};
    return Call(std::string("ChangePassword ") + kModes[static_cast<int>(mode)], on_change_password,
                mode, user, policy, signature);
  }
  int32_t ManageKeys(EnrollmentMode mode, const ProtectedBuffer& passphrase,
                     const COfficeOptions& policy, std::unique_ptr<vaulder_user>& user) override {
    // `Mode` returns a `std::string` that brings its own leading space, so the literal can be
    // joined directly: a forced enrollment is recorded as "ManageKeys forced".
    return Call("ManageKeys" + Mode(mode), on_manage_keys, mode, passphrase, policy, user);
  }
  int32_t KeySigning(vaulder_user_info& users, KeySignatureList& signatures) override {
    return Call("KeySigning", on_key_signing, users, signatures);
  }
  int32_t UserSecurityWizard(SecurityWizardMode mode, vaulder_user& user,
                             const COfficeOptions& policy, const ClearBuffer& signature,
                             ObfuscatedString& new_password,
                             std::vector<ObfuscatedString>& questions,
                             std::vector<ObfuscatedString>& answers) override {
    return Call(mode == SecurityWizardMode::kFirstLogin ? "UserSecurityWizard first-login"
                                                        : "UserSecurityWizard recovered-key",
                on_user_security_wizard, mode, user, policy, signature, new_password, questions,
                answers);
  }
  int32_t PasswordResetEnrollment(EnrollmentMode mode, vaulder_user& user,
                                  const ProtectedBuffer& passphrase) override {
    return Call("PasswordResetEnrollment" + Mode(mode), on_password_reset_enrollment, mode, user,
                passphrase);
  }
  int32_t AccountRecoveryEnrollment(EnrollmentMode mode, vaulder_user& user,
                                    vaulder_user_info& users,
                                    KeySignatureList& signatures) override {
    return Call("AccountRecoveryEnrollment" + Mode(mode), on_account_recovery_enrollment, mode,
                user, users, signatures);
  }
  int32_t UserManager(vaulder_user_info& users, bool reopened, const std::string& selection,
                      int32_t& notification_mode) override {
    return Call("UserManager", on_user_manager, users, reopened, selection, notification_mode);
  }
  int32_t ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups) override {
    return Call("ShareGroups", on_share_groups, users, groups);
  }
  int32_t PasswordResetTargetSelection(vaulder_user_info& users, std::string& user_name) override {
    return Call("PasswordResetTargetSelection", on_password_reset_target_selection, users,
                user_name);
  }
  int32_t PasswordResetCoordinatorWizard(vaulder_user_info& users, vaulder_user& target,
                                         ObfuscatedString& temporary_password) override {
    return Call("PasswordResetCoordinatorWizard", on_password_reset_coordinator, users, target,
                temporary_password);
  }
  int32_t AccountRecoveryCoordinatorWizard(vaulder_user_info& users,
                                           ObfuscatedString& temporary_password,
                                           AccountRecoveryCoordination& out) override {
    return Call("AccountRecoveryCoordinatorWizard", on_account_recovery_coordinator, users,
                temporary_password, out);
  }
  int32_t AccountRecoveryAgentWizard(vaulder_user_info& users,
                                     AccountRecoveryDisclosure& out) override {
    return Call("AccountRecoveryAgentWizard", on_account_recovery_agent, users, out);
  }
  // The numeric mode goes to the function but not into the line, so calls with different modes
  // look alike in `calls`.
  int32_t KeySigningOnDemand(vaulder_user_info& users, int32_t mode,
                             vaulder_object_share_list& share_list,
                             KeySignatureList& signatures) override {
    return Call("KeySigningOnDemand", on_key_signing_on_demand, users, mode, share_list,
                signatures);
  }
  int32_t EmailNotification(const EMAIL_NOTIFICATION_PARAMS& params) override {
    return Call("EmailNotification", on_email_notification, params);
  }

 private:
  // Anything but `kForced` counts as normal.
  static std::string Mode(EnrollmentMode mode) {
    return mode == EnrollmentMode::kForced ? " forced" : " normal";
  }
  // `Function` is deduced from the field passed in, so one template serves all the signatures, and
  // the field is taken by reference without copying the stored function.
  template <class Function, class... Args>
  int32_t Call(const std::string& line, Function& answer, Args&&... args) {
    // Recorded before the function is looked at, so unanswered dialogs appear too, and a running
    // function finds its own line already in `calls`.
    calls.push_back(line);
    // This check has to come before the call, because calling an empty `std::function` throws
    // `std::bad_function_call`.
    if (!answer) return default_result;
    // Forwarding keeps the caller's objects as lvalues, which is what lets them bind to the
    // non-const references in the `Answer` types.
    return answer(std::forward<Args>(args)...);
  }
};

}  // namespace vaulder_app

#endif  // APP_TESTING_RECORDING_PROMPT_SEAM_H
