// Password reset by a Security Officer (the coordinator):
//   PasswordResetCoordinatorTargetSelectionDialog ("Vaulder - Password Reset Coordinator"):
//     after the officer's own password, the users whose password he may reset (his sections,
//     enrolled, with material naming him); OK with a user selected names the target.
//   PasswordResetCoordinatorWizard: the target answers his five questions privately; when the
//     engine accepts them, the last page shows a new temporary password (unmasked, read-only,
//     in a secure edit wiped when the wizard closes) and offers Finish alone.
//   DoPasswordResetCoordinatorWizard runs the wizard and, on Finish, recovers the target's
//     encryption master key under the temporary password: kRecoveryFinish on success, 2 when
//     the recovery failed, else the wizard's own result.
// A target whose material holds other than five questions is logged and the questions page
// offers only Cancel.
#ifndef APP_USERS_RECOVERY_PASSWORD_RESET_COORDINATOR_H
#define APP_USERS_RECOVERY_PASSWORD_RESET_COORDINATOR_H

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWizardPage>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/users/users_tree_ctrl.h"
#include "engine/secure/obfuscated_string.h"
#include "gui_components/controls/caps_button.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"
#include "gui_components/secure_edit/secure_edit_ex.h"

class vaulder_user;
class vaulder_user_info;

namespace vaulder_app {

class SecurityCentral;

inline constexpr int kRecoveryFinish = 12325;

class PasswordResetCoordinatorTargetSelectionDialog final : public vaulder_gui::CResizeDialog,
                                                            public vaulder_gui::RegisteredDialog {
 public:
  // `users` and `target_name` are the caller's.
  PasswordResetCoordinatorTargetSelectionDialog(const vaulder_user_info& users, QWidget* parent,
                                                std::string& target_name, SecurityCentral& central);
  ~PasswordResetCoordinatorTargetSelectionDialog() override;

  CUsersTreeCtrl* Tree() const { return tree_; }
  QCheckBox* ShowFlat() const { return show_flat_; }
  QPushButton* Ok() const { return ok_; }
  const vaulder_user_info& Listed() const { return *listed_; }

  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;

 private:
  void OnSelectionChanged();

  const vaulder_user_info& users_;
  std::string& target_name_;
  SecurityCentral& central_;
  std::unique_ptr<vaulder_user_info> listed_;
  CUsersTreeCtrl* tree_ = nullptr;
  QCheckBox* show_flat_;
  QPushButton* ok_;
};

class PasswordResetCoordinatorWizard;

// The page that shows a new temporary password: the password reset's final page and the
// account recovery coordinator's recover page share it.
class TemporaryPasswordPage : public QWizardPage {
 public:
  // `password` is the wizard's; it receives the temporary password when the page is first
  // shown.
  TemporaryPasswordPage(const char* text, SecurityCentral& central, ObfuscatedString& password);
  ~TemporaryPasswordPage() override;

  void SetTargetName(const std::string& name) { target_name_ = name; }
  QLabel* UserName() const { return user_name_; }
  vaulder_gui::CSecureEditEx* Password() const { return password_edit_; }
  void initializePage() override;

 private:
  SecurityCentral& central_;
  ObfuscatedString& password_;
  std::string target_name_;
  bool drawn_ = false;
  QLabel* user_name_;
  vaulder_gui::CSecureEditEx* password_edit_;
};

class PasswordResetCoordinatorPageQuestions final : public QWizardPage {
 public:
  PasswordResetCoordinatorPageQuestions(PasswordResetCoordinatorWizard& sheet);

  QLineEdit* Question(int row) const { return questions_[row]; }
  vaulder_gui::CSecureEditEx* Answer(int row) const { return answers_[row]; }
  QPushButton* Mask() const { return mask_; }
  bool usable() const { return usable_; }

  void initializePage() override;
  bool isComplete() const override { return usable_; }
  bool validatePage() override;  // Next

 private:
  PasswordResetCoordinatorWizard& sheet_;
  std::array<QLineEdit*, 5> questions_{};
  std::array<vaulder_gui::CSecureEditEx*, 5> answers_{};
  QPushButton* mask_;
  vaulder_gui::CcapsButton* caps_;
  bool initialised_ = false;
  bool usable_ = false;
};

class PasswordResetCoordinatorWizard final : public vaulder_gui::VaulderWizard,
                                             public vaulder_gui::RegisteredPropertySheet {
 public:
  // Everything is the caller's: the two arrays receive the questions and the answers, the
  // temporary password the final page's.
  PasswordResetCoordinatorWizard(std::vector<ObfuscatedString>& questions,
                                 std::vector<ObfuscatedString>& answers,
                                 ObfuscatedString& temporary_password, vaulder_user& target,
                                 SecurityCentral& central, QWidget* parent = nullptr);

  PasswordResetCoordinatorPageQuestions* QuestionsPage() const { return questions_page_; }
  TemporaryPasswordPage* FinalPage() const { return final_page_; }
  vaulder_user& target() { return target_; }
  SecurityCentral& central() { return central_; }
  std::vector<ObfuscatedString>& questions() { return questions_; }
  std::vector<ObfuscatedString>& answers() { return answers_; }

  void accept() override;  // Finish

 protected:
  void OnInitDialog() override;

 private:
  std::vector<ObfuscatedString>& questions_;
  std::vector<ObfuscatedString>& answers_;
  vaulder_user& target_;
  SecurityCentral& central_;
  PasswordResetCoordinatorPageQuestions* questions_page_;
  TemporaryPasswordPage* final_page_;
};

int DoPasswordResetCoordinatorWizard(ObfuscatedString& temporary_password, QWidget* parent,
                                     SecurityCentral& central, vaulder_user& target);

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_PASSWORD_RESET_COORDINATOR_H
