// AccountRecoveryCoordinatorWizard: a Security Officer picks a user enrolled in account
// recovery in his sections, sees the user's agents and which have disclosed their splits to
// him, and either recovers the account (enough disclosures: the last page shows a new
// temporary password) or sends the others a request to take part.
// DoAccountRecoveryCoordinatorWizard asks for the officer's own password first; kRecoveryFinish
// with the results filled, else the password check's or the wizard's result.
// An agent of the target that the user list lacks shows by name alone and counts as not
// disclosed (logged); he is not asked, having no record to be sent to.
#ifndef APP_USERS_RECOVERY_ACCOUNT_COORDINATOR_H
#define APP_USERS_RECOVERY_ACCOUNT_COORDINATOR_H

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <QWizardPage>
#include <memory>
#include <string>
#include <vector>

#include "app/users/recovery_password_reset_coordinator.h"
#include "app/users/recovery_target_page.h"
#include "app/users/users_tree_ctrl.h"

namespace vaulder_app {

// The users officer `officer` may coordinate an account recovery for, in list order: another
// user of the officer's sections, enrolled, whose current key set is not expired under
// `expiry_months`. Clones.
std::unique_ptr<vaulder_user_info> AccountRecoveryTargets(const vaulder_user_info& users,
                                                          const std::string& officer,
                                                          int32_t expiry_months);

class AccountRecoveryCoordinatorWizard;

class AccountRecoveryCoordinatorPageAgents final : public QWizardPage {
 public:
  explicit AccountRecoveryCoordinatorPageAgents(AccountRecoveryCoordinatorWizard& sheet);
  QTreeWidget* List() const { return list_; }
  QLabel* Total() const { return total_; }
  QLabel* Required() const { return required_; }
  QLabel* Participating() const { return participating_; }
  void initializePage() override;
  int nextId() const override;

 private:
  AccountRecoveryCoordinatorWizard& sheet_;
  QTreeWidget* list_;
  QLabel* total_;
  QLabel* required_;
  QLabel* participating_;
};

class AccountRecoveryCoordinatorPageRequest final : public QWizardPage {
 public:
  explicit AccountRecoveryCoordinatorPageRequest(AccountRecoveryCoordinatorWizard& sheet);
  QRadioButton* Send() const { return send_; }
  QRadioButton* DontSend() const { return dont_send_; }
  bool validatePage() override;  // Finish

 private:
  AccountRecoveryCoordinatorWizard& sheet_;
  QRadioButton* send_;
  QRadioButton* dont_send_;
};

class AccountRecoveryCoordinatorWizard final : public vaulder_gui::VaulderWizard,
                                               public vaulder_gui::RegisteredPropertySheet {
 public:
  enum PageId { kUsersPage = 0, kAgentsPage = 1, kRequestPage = 2, kRecoverPage = 3 };

  // `users` is the caller's office list.
  AccountRecoveryCoordinatorWizard(const vaulder_user_info& users, SecurityCentral& central,
                                   QWidget* parent = nullptr);

  // Copies the results out; a set recover flag without a temporary password is a broken
  // invariant.
  void GetResults(ObfuscatedString& temporary_password, std::string& target_name, bool& recover,
                  std::vector<std::string>& agents, bool& send);

  RecoveryTargetPage* UsersPage() const { return users_page_; }
  AccountRecoveryCoordinatorPageAgents* AgentsPage() const { return agents_page_; }
  AccountRecoveryCoordinatorPageRequest* RequestPage() const { return request_page_; }
  TemporaryPasswordPage* RecoverPage() const { return recover_page_; }

  const vaulder_user_info& users() const { return users_; }
  SecurityCentral& central() { return central_; }
  std::string target_name;
  bool recover = false;
  std::vector<std::string> agents_to_ask;
  bool send = false;

  void accept() override;  // Finish

 protected:
  void OnInitDialog() override;

 private:
  const vaulder_user_info& users_;
  SecurityCentral& central_;
  ObfuscatedString temporary_password_;
  RecoveryTargetPage* users_page_;
  AccountRecoveryCoordinatorPageAgents* agents_page_;
  AccountRecoveryCoordinatorPageRequest* request_page_;
  TemporaryPasswordPage* recover_page_;
};

int DoAccountRecoveryCoordinatorWizard(ObfuscatedString& temporary_password, QWidget* parent,
                                       SecurityCentral& central, const vaulder_user_info& users,
                                       std::string& target_name, bool& recover,
                                       std::vector<std::string>& agents, bool& send);

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_ACCOUNT_COORDINATOR_H
