// PasswordResetEnrollmentDialog ("Vaulder - Password Reset Enrollment"): the logged-in user
// chooses five personal questions with secret answers. On OK the engine splits the user's
// encryption master key for password reset with them and hands the other half to the
// coordinators, on the caller's copy of the user's record, which the caller then sends.
//
// Modes: 0 on request (the own password first, the rows at once), 1 forced at login, 2 after
// new keys; in 1 and 2 the rows open only after the read-me text was shown. Enter opens the
// read-me until it was shown once. OK is enabled from the first change the user makes.
// Results kIdOk, kIdCancel, or -2 when the popup registry closed the dialog.
#ifndef APP_USERS_RECOVERY_PASSWORD_RESET_ENROLLMENT_H
#define APP_USERS_RECOVERY_PASSWORD_RESET_ENROLLMENT_H

#include <QLabel>
#include <QPushButton>
#include <cstdint>

#include "app/users/security_qa_rows.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class ProtectedBuffer;
class vaulder_user;

namespace vaulder_app {

class SecurityCentral;

class PasswordResetEnrollmentDialog final : public vaulder_gui::VaulderDialog,
                                            public vaulder_gui::RegisteredDialog {
 public:
  // `user`, `password` (the current password) and `central` are the caller's.
  PasswordResetEnrollmentDialog(int32_t mode, vaulder_user& user, const ProtectedBuffer& password,
                                SecurityCentral& central, QWidget* parent = nullptr);

  QuestionAnswerRows* Rows() const { return rows_; }
  QPushButton* ReadMe() const { return read_me_; }
  QPushButton* Ok() const { return ok_; }
  QLabel* Pointer() const { return pointer_; }
  bool modified() const { return modified_; }
  bool ready() const { return ready_; }
  bool read_me_done() const { return read_me_done_; }

  void OnReadMe();
  void accept() override;
  void reject() override;

 protected:
  void OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnChange();
  void Refuse(QWidget* control, const std::string& title, const std::string& text);

  int32_t mode_;
  vaulder_user& user_;
  const ProtectedBuffer& password_;
  SecurityCentral& central_;
  bool modified_ = false;
  bool modify_lock_ = false;
  bool ready_ = false;
  bool read_me_done_ = false;
  bool unreadable_ = false;  // the stored questions could not be read: only Cancel
  QuestionAnswerRows* rows_;
  QPushButton* read_me_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QLabel* pointer_;
};

}  // namespace vaulder_app

#endif  // APP_USERS_RECOVERY_PASSWORD_RESET_ENROLLMENT_H
