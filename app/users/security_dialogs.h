// The dialogs the own-security and key-recovery dialogs open inside themselves (the password
// check, the password-reset enrolment after new keys, key signing on demand), behind one seam
// so that tests answer them without a person. The real ones run unless a test installed
// others. Results: kIdOk, kIdCancel, or vaulder_gui::kPopupKilled (-2).
#ifndef APP_USERS_SECURITY_DIALOGS_H
#define APP_USERS_SECURITY_DIALOGS_H

#include <cstdint>
#include <memory>
#include <vector>

class ProtectedBuffer;
class QDialog;
class QWidget;
class vaulder_object_share_list;
class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

class SecurityCentral;
class UsersKeysPort;

class SecurityDialogs {
 public:
  virtual ~SecurityDialogs() = default;
  // PasswordCheckDialog.
  virtual int PasswordCheck(UsersKeysPort& engine, QWidget* parent) = 0;
  // PasswordResetEnrollmentDialog in `mode` on `user`.
  virtual int PasswordResetEnrollment(int32_t mode, vaulder_user& user,
                                      const ProtectedBuffer& password, SecurityCentral& central,
                                      QWidget* parent) = 0;
  // CKeySigningOnDemandDialog without removal; signatures made are appended.
  virtual int KeySigningOnDemand(SecurityCentral& central, const vaulder_user_info& users,
                                 vaulder_object_share_list& share_list,
                                 std::vector<std::unique_ptr<vaulder_user_key_signature>>& out,
                                 QWidget* parent) = 0;
};

// The own-password check a dialog runs first in its initialisation, over `dialog`: true to go
// on; false when the dialog has ended (Cancel) or is being closed by the popup registry. Any
// other result is a broken invariant naming `function`.
bool PassPasswordCheckFirst(QDialog& dialog, UsersKeysPort& engine, const char* function);

// The dialogs in use (not owned; nullptr returns to the real ones). GUI thread only.
SecurityDialogs& SecurityDialogSeam();
void SetSecurityDialogs(SecurityDialogs* dialogs);

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_DIALOGS_H
