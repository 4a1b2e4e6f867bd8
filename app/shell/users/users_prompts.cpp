/*
 * Builds each users dialog for a single call, runs it modally over the parent and returns its
 * exec() result. The user name and office name are asked for when a dialog that needs them opens,
 * so a later opening sees a change.
 */
#include "app/shell/users/users_prompts.h"

#include <utility>

#include "app/users/key_signing_dialogs.h"
#include "app/users/share_groups_dlg.h"
#include "app/users/user_manager_dlg.h"
#include "app/users/users_seams.h"

namespace vaulder_app {

// `office_name` must hold a callable: it is called without a test, and an empty std::function
// throws.
UsersPrompts::UsersPrompts(UsersCentral& central, std::function<std::string()> office_name,
                           QWidget* parent)
    : central_(central), office_name_(std::move(office_name)), parent_(parent) {}

// `notification_mode` goes in as the starting mode and is written back only on OK: opened with 2,
// choosing 1 and then Cancel leaves 2.
int32_t UsersPrompts::UserManager(vaulder_user_info& users, bool reopened,
                                  const std::string& message, int32_t& notification_mode) {
  CUserManagerDlg dialog(users, office_name_(), central_.GetUserName(), central_, notification_mode,
                         reopened, message, parent_);
  const int result = dialog.exec();
  if (result == kPromptOk) notification_mode = dialog.NotificationMode();
  return result;
}

int32_t UsersPrompts::ShareGroups(vaulder_user_info& users, vaulder_share_groups& groups) {
  CShareGroupsDlg dialog(office_name_(), users, groups, central_.GetUserName(), central_, parent_);
  return dialog.exec();
}

int32_t UsersPrompts::KeySigning(vaulder_user_info& users, KeySignatureList& signatures) {
  CKeySigningDialog dialog(&users, central_, central_.GetUserName(), office_name_(), signatures,
                           parent_);
  return dialog.exec();
}

int32_t UsersPrompts::KeySigningOnDemand(vaulder_user_info& users, bool allow_removal,
                                         vaulder_object_share_list& share_list,
                                         KeySignatureList& signatures) {
  CKeySigningOnDemandDialog dialog(central_, users, allow_removal, share_list, signatures, parent_);
  return dialog.exec();
}

}  // namespace vaulder_app
