// AccountRecoveryAgentWizard: an account-recovery agent picks a user he is an agent for, then
// ticks the Security Officers he endorses as coordinators for that user; his split will be
// disclosed to each, and an earlier disclosure to an officer left unticked is revoked.
// Finishing with exactly the officers endorsed before ends as a cancel. Untrusted officers are
// signed on demand first.
// DoAccountRecoveryAgentWizard asks for the agent's own password first; kRecoveryFinish with
// the results filled, else the password check's or the wizard's result.
#ifndef APP_USERS_RECOVERY_ACCOUNT_AGENT_H
#define APP_USERS_RECOVERY_ACCOUNT_AGENT_H

#include <QCheckBox>
#include <QWizardPage>
#include <memory>
#include <string>
#include <vector>

#include "app/users/recovery_account_enrollment.h"
#include "app/users/recovery_target_page.h"
#include "app/users/users_tree_ctrl.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

namespace vaulder_app {

class SecurityCentral;
class AccountRecoveryAgentWizard;

// The users `agent` is an account-recovery agent for, in list order. Clones.
std::unique_ptr<vaulder_user_info> AgentTargets(const vaulder_user_info& users,
                                                const std::string& agent);

class AccountRecoveryAgentPageCoordinators final : public QWizardPage {
 public:
  explicit AccountRecoveryAgentPageCoordinators(AccountRecoveryAgentWizard& sheet);
  ~AccountRecoveryAgentPageCoordinators() override;
  CUsersTreeCtrl* Tree() const { return tree_; }
  void initializePage() override;
  bool isComplete() const override { return changed_; }
  bool validatePage() override;  // Finish

 protected:
  void customEvent(QEvent* event) override;

 private:
  AccountRecoveryAgentWizard& sheet_;
  std::unique_ptr<vaulder_user_info> listed_;
  CUsersTreeCtrl* tree_ = nullptr;
  QCheckBox* show_flat_;
  bool changed_ = false;
};

class AccountRecoveryAgentWizard final : public vaulder_gui::VaulderWizard,
                                         public vaulder_gui::RegisteredPropertySheet {
 public:
  AccountRecoveryAgentWizard(SecurityCentral& central, const vaulder_user_info& users,
                             QWidget* parent = nullptr);

  // Copies the results out and hands over the signatures; `endorsed` must be empty.
  void GetResults(std::vector<std::string>& endorsed, std::string& target,
                  std::vector<std::string>& previously, RecoverySignatures& signatures);

  RecoveryTargetPage* UsersPage() const { return users_page_; }
  AccountRecoveryAgentPageCoordinators* CoordinatorsPage() const { return coordinators_page_; }
  SecurityCentral& central() { return central_; }
  const vaulder_user_info& users() const { return users_; }

  std::string target_name;
  std::vector<std::string> endorsed;
  std::vector<std::string> previously_endorsed;
  RecoverySignatures signatures;

  void accept() override;  // Finish

 protected:
  void OnInitDialog() override;

 private:
  SecurityCentral& central_;
  const vaulder_user_info& users_;
  RecoveryTargetPage* users_page_;
  AccountRecoveryAgentPageCoordinators* coordinators_page_;
};

int DoAccountRecoveryAgentWizard(SecurityCentral& central, std::vector<std::string>& endorsed,
                                 const vaulder_user_info& users, QWidget* parent,
                                 std::string& target_name, std::vector<std::string>& previously,
                                 RecoverySignatures& signatures);

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_ACCOUNT_AGENT_H
