// AccountRecoveryEnrollmentDialog ("Vaulder - Account Recovery Enrollment"): the logged-in
// user ticks exactly as many office members as the policy's agent count; on OK the engine
// splits his encryption master key among them with the policy's threshold, on the caller's
// copy of his record. Untrusted agents are signed on demand first (the signatures go back to
// the caller). Mode 0 on request (the own password first), 1 forced at login (the tree opens
// after the read-me). The ticks start as the current agents, else the office's default agents.
//
// DoAccountRecoveryEnrollment opens it only when enough members can be agents; otherwise a
// message says why and the answer is Cancel.
#ifndef APP_USERS_RECOVERY_ACCOUNT_ENROLLMENT_H
#define APP_USERS_RECOVERY_ACCOUNT_ENROLLMENT_H

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/users/users_tree_ctrl.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class vaulder_user;
class vaulder_user_info;
class vaulder_user_key_signature;

namespace vaulder_app {

class SecurityCentral;

using RecoverySignatures = std::vector<std::unique_ptr<vaulder_user_key_signature>>;

class AccountRecoveryEnrollmentDialog final : public vaulder_gui::CResizeDialog,
                                              public vaulder_gui::RegisteredDialog {
 public:
  // All arguments are the caller's; `signatures` receives signatures made on demand.
  AccountRecoveryEnrollmentDialog(int32_t mode, vaulder_user& user, SecurityCentral& central,
                                  const vaulder_user_info& users, RecoverySignatures& signatures,
                                  QWidget* parent = nullptr);
  ~AccountRecoveryEnrollmentDialog() override;

  CUsersTreeCtrl* Tree() const { return tree_; }
  QPushButton* Ok() const { return ok_; }
  QPushButton* ReadMe() const { return read_me_; }
  QLabel* Count() const { return count_; }
  QLabel* TrustText() const { return trust_text_; }
  bool modified() const { return modified_; }

  void OnReadMe();
  // The refresh the tree's change notice schedules (tests call it at once).
  void Refresh();
  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;
  void customEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void MarkModified();
  int32_t Ticked(std::vector<std::string>* names);

  int32_t mode_;
  vaulder_user& user_;
  SecurityCentral& central_;
  const vaulder_user_info& users_;
  RecoverySignatures& signatures_;
  std::unique_ptr<vaulder_user_info> others_;
  bool modified_ = false;
  bool initialising_ = false;
  bool read_me_done_ = false;
  bool preset_ = false;
  CUsersTreeCtrl* tree_ = nullptr;
  QCheckBox* show_flat_;
  QCheckBox* only_shares_;
  QLabel* agents_;
  QLabel* threshold_;
  QLabel* count_;
  QLabel* count_icon_;
  QLabel* trust_icon_;
  QLabel* trust_text_;
  QLabel* pointer_;
  QPushButton* read_me_;
  QPushButton* ok_;
  QTimer refresh_timer_;
};

int DoAccountRecoveryEnrollment(int32_t mode, vaulder_user& user, SecurityCentral& central,
                                const vaulder_user_info& users, RecoverySignatures& signatures,
                                QWidget* parent);

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_ACCOUNT_ENROLLMENT_H
