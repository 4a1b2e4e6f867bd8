// RecoveryTargetPage: the first page of the account-recovery wizards: the users the wizard can
// act for in a users tree without check boxes, "Show flat list", and Next only while a user is
// selected, handing his name on.
#ifndef APP_USERS_RECOVERY_TARGET_PAGE_H
#define APP_USERS_RECOVERY_TARGET_PAGE_H

#include <QCheckBox>
#include <QWizardPage>
#include <functional>
#include <memory>
#include <string>

#include "app/users/users_tree_ctrl.h"

namespace vaulder_app {

class SecurityCentral;

class RecoveryTargetPage final : public QWizardPage {
 public:
  // The page owns `listed`; `chosen` receives the selected user's name on Next (an empty name
  // is a broken invariant naming `function`).
  RecoveryTargetPage(const char* text, std::unique_ptr<vaulder_user_info> listed,
                     SecurityCentral& central, const char* function,
                     std::function<void(const std::string&)> chosen);
  ~RecoveryTargetPage() override;

  CUsersTreeCtrl* Tree() const { return tree_; }
  bool isComplete() const override;
  bool validatePage() override;

 private:
  std::unique_ptr<vaulder_user_info> listed_;
  CUsersTreeCtrl* tree_;
  QCheckBox* show_flat_;
  const char* function_;
  std::function<void(const std::string&)> chosen_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_TARGET_PAGE_H
