/*
 * Opens the nested security dialogs modally through one replaceable object. Callers fetch that
 * object at the moment they need it, so a replacement takes effect from the next fetch. The
 * password gate goes through the same seam and turns the nested result into go on or stop, ending
 * the calling dialog in the second case.
 */
#include "app/users/security_dialogs.h"

#include "app/core/engine_port.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/recovery_password_reset_enrollment.h"
#include "app/users/security_password_dialogs.h"
#include "app/users/security_seams.h"
#include "app/users/users_dialogs.h"
#include "engine/base/fatal_error.h"
#include "engine/records/share_list.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/popups/registered_popup.h"

namespace vaulder_app {
namespace {

class RealSecurityDialogs final : public SecurityDialogs {
 public:
  int PasswordCheck(UsersKeysPort& engine, QWidget* parent) override {
    PasswordCheckDialog dialog(engine, parent);
    return dialog.exec();
  }
  int PasswordResetEnrollment(int32_t mode, vaulder_user& user, const ProtectedBuffer& password,
                              SecurityCentral& central, QWidget* parent) override {
    PasswordResetEnrollmentDialog dialog(mode, user, password, central, parent);
    return dialog.exec();
  }
  int KeySigningOnDemand(SecurityCentral& central, const vaulder_user_info& users,
                         vaulder_object_share_list& share_list,
                         std::vector<std::unique_ptr<vaulder_user_key_signature>>& out,
                         QWidget* parent) override {
    CKeySigningOnDemandDialog dialog(central.Users(), users, false, share_list, out, parent);
    const int result = dialog.exec();
    // QDialog::Accepted is translated because callers compare with kIdOk; other results pass
    // through unchanged.
    return result == QDialog::Accepted ? kIdOk : result;
  }
};

SecurityDialogs* installed = nullptr;

}  // namespace

SecurityDialogs& SecurityDialogSeam() {
  static RealSecurityDialogs real;
  return installed != nullptr ? *installed : real;
}

void SetSecurityDialogs(SecurityDialogs* dialogs) { installed = dialogs; }

bool PassPasswordCheckFirst(QDialog& dialog, UsersKeysPort& engine, const char* function) {
  const int result = SecurityDialogSeam().PasswordCheck(engine, &dialog);
  if (result == kIdOk) return true;
  if (result != kIdCancel && result != vaulder_gui::kPopupKilled) VAULDER_FATAL(function);
  // The outer dialog ends with the nested code, so its own caller can tell Cancel from a kill.
  // After false the calling dialog has already run done() and must return without further set-up.
  dialog.done(result);
  return false;
}

}  // namespace vaulder_app
