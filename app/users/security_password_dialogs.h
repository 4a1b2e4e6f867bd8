// The logged-in user's own password:
//   PasswordCheckDialog ("Vaulder - Password Check"): the user types the own password again
//     before a sensitive operation; OK only when the engine says it is his.
//   CChangePasswordDlg ("Vaulder - Change Password"): a new password under the office's
//     password rules, checked on every keystroke; OK sets it on the user's record through the
//     engine. Modes: 0 on request (the own password first), 1 expired, 2 no longer compliant
//     (in 1 and 2 a cancel means the user cannot connect now).
// Results kIdOk, kIdCancel, or -2 when the popup registry closed the dialog.
#ifndef APP_USERS_SECURITY_PASSWORD_DIALOGS_H
#define APP_USERS_SECURITY_PASSWORD_DIALOGS_H

#include <QPushButton>
#include <cstdint>

#include "app/users/security_password_fields.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

class ClearBuffer;
class COfficeOptions;
class vaulder_user;

namespace vaulder_app {

class SecurityCentral;
class UsersKeysPort;

// The question of a cancel that ends the login.
inline constexpr char kCancelEndsLoginText[] =
    "If you cancel now you will not be able to connect to Vaulder at this time.\n"
    "Are you sure you want to cancel?";

class PasswordCheckDialog final : public vaulder_gui::VaulderDialog,
                                  public vaulder_gui::RegisteredDialog {
 public:
  explicit PasswordCheckDialog(UsersKeysPort& engine, QWidget* parent = nullptr);

  vaulder_gui::CSecureEditEx* Edit() const { return edit_; }
  vaulder_gui::CcapsButton* Caps() const { return caps_; }
  QPushButton* Ok() const { return ok_; }

  void accept() override;  // OK: compares, under the wait cursor
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  UsersKeysPort& engine_;
  vaulder_gui::CSecureEditEx* edit_;
  vaulder_gui::CcapsButton* caps_;
  QPushButton* ok_;
};

class CChangePasswordDlg final : public vaulder_gui::VaulderDialog,
                                 public vaulder_gui::RegisteredDialog {
 public:
  // All arguments are the caller's; `signature` (may be null) is the policy's signature.
  CChangePasswordDlg(int32_t mode, vaulder_user& user, const COfficeOptions& policy,
                     const ClearBuffer* signature, SecurityCentral& central,
                     QWidget* parent = nullptr);

  NewPasswordFields* Fields() const { return fields_; }
  QPushButton* Ok() const { return ok_; }
  QPushButton* ReadMe() const { return read_me_; }
  QPushButton* ViewPolicy() const { return view_policy_; }

  void accept() override;  // OK
  void reject() override;  // Cancel

 protected:
  void OnInitDialog() override;

 private:
  void OnChange();
  // The balloon on the new-password edit; both edits emptied.
  void Refuse(const char* text);

  int32_t mode_;
  vaulder_user& user_;
  const COfficeOptions& policy_;
  const ClearBuffer* signature_;
  SecurityCentral& central_;
  NewPasswordFields* fields_;
  QPushButton* ok_;
  QPushButton* read_me_;
  QPushButton* view_policy_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_SECURITY_PASSWORD_DIALOGS_H
