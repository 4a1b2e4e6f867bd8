/*
 * Runs the modal dialogs of the users area behind one replaceable object. Callers go through
 * UsersDialogSeam(), which hands out the installed replacement or else the real set. Each real
 * method builds its dialog on the stack, runs it until it closes and returns its result, so any
 * output has to be copied out before the method ends.
 */
#include "app/users/users_dialogs.h"

#include "app/users/confirm_share_group_dlg.h"
#include "app/users/fingerprint_dialog.h"
#include "app/users/key_signing_dialogs.h"
#include "app/users/user_details_dlg.h"

namespace vaulder_app {
namespace {

class RealUsersDialogs final : public UsersDialogs {
 public:
  int UserDetails(vaulder_user& user, const std::string& office_name, const UsersTree* tree,
                  bool locked, bool view_only, QWidget* parent) override {
    CUserManagerDetailsDlg dialog(user, office_name, tree, locked, view_only, parent);
    return dialog.exec();
  }
  int Fingerprint(UsersCentral& central, vaulder_user& user, int32_t key_index,
                  QWidget* parent) override {
    CFingerprintDialog dialog(user, parent, central, key_index);
    return dialog.exec();
  }
  int SignKey(UsersCentral& central, vaulder_user& own, vaulder_user& target, QWidget* parent,
              bool& transitive) override {
    CKeySigningFingerprintDialog dialog(central, own, target, parent);
    const int result = dialog.exec();
    // Written whatever the result, so callers may use it only after kIdOk.
    transitive = dialog.transitive();
    return result;
  }
  int ConfirmShareGroup(const vaulder_share_groups& groups, int32_t index, vaulder_user_info& users,
                        UsersCentral& central, QWidget* parent,
                        vaulder_object_share_list& confirmed) override {
    CConfirmShareGroupDlg dialog(groups, index, users, central, parent);
    const int result = dialog.exec();
    // Copied while the dialog still exists; on any other result the caller's list stays untouched.
    if (result == kIdOk) dialog.Confirmed().copy_to(confirmed);
    return result;
  }
  int Signature(UsersCentral& central, const std::string& note, vaulder_user& signer,
                const vaulder_digital_signature& signature, bool check_passed,
                QWidget* parent) override {
    CSignatureDialog dialog(parent, central, note, signer, signature, check_passed);
    return dialog.exec();
  }
};

// Not owned: whoever installs a replacement must reset this before destroying it.
UsersDialogs* g_installed = nullptr;

}  // namespace

UsersDialogs& UsersDialogSeam() {
  static RealUsersDialogs real;
  return g_installed != nullptr ? *g_installed : real;
}

void SetUsersDialogs(UsersDialogs* dialogs) { g_installed = dialogs; }

}  // namespace vaulder_app
