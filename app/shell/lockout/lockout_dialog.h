// LockoutDialog: the password dialog of a locked session (dialog 68 "Vaulder - Inactivity
// Lockout"). It answers only to the user's own password; five wrong ones end the session, and
// the user may quit from it.
#ifndef APP_SHELL_LOCKOUT_LOCKOUT_DIALOG_H
#define APP_SHELL_LOCKOUT_LOCKOUT_DIALOG_H

#include <QBasicTimer>
#include <QString>
#include <cstddef>
#include <functional>
#include <string>

#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class ObfuscatedString;
class QLabel;
class QPushButton;

namespace vaulder_gui {
class CSecureEditEx;
class CcapsButton;
}  // namespace vaulder_gui

namespace vaulder_app {

// What the dialog asks of the session around it.
class LockoutSession {
 public:
  virtual ~LockoutSession() = default;
  // The engine client is in its online or offline session.
  virtual bool IsInSession() = 0;
  // Compares with the current user's password; false when the comparison itself failed.
  [[nodiscard]] virtual bool CheckPassword(const ObfuscatedString& typed, bool& match) = 0;
  // The documents this user still has checked out.
  virtual size_t LockedDocumentCount() = 0;
  // The frame's status message.
  virtual void SetStatusMessage(const std::string& text) = 0;
  // Minimises the main window; false when there is none.
  virtual bool MinimizeMainWindow() = 0;
};

// A registered dialog that does not bring the frame forward when it opens: the frame may stay
// minimised behind it. Results: see LockoutDialogResult (inactivity_lockout.h). GUI thread only.
class LockoutDialog : public vaulder_gui::VaulderDialog, public vaulder_gui::RegisteredDialog {
 public:
  enum Control : int {
    kOk = 1,
    kUserName = 1327,
    kOfficeName = 1328,
    kPassword = 1437,
    kCaps = 1112,
    kQuit = 1416,
    kHelp = 57670,
  };
  static constexpr int kTimerMs = 500;
  static constexpr int kAttempts = 5;

  LockoutDialog(QWidget* frame, LockoutSession& session, const QString& user_name,
                const QString& office_name);
  ~LockoutDialog() override;

  vaulder_gui::CSecureEditEx* Password() const { return password_; }
  vaulder_gui::CcapsButton* Caps() const { return caps_; }
  QLabel* UserNameLabel() const { return user_name_; }
  QLabel* OfficeNameLabel() const { return office_name_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* QuitButton() const { return quit_; }
  int OkPresses() const { return ok_presses_; }

  void OnOK();
  void OnQuit();
  // Timer 0: the session ended while the dialog was open.
  void OnTimer();
  // Esc and the close box: the Quit question while a session is open.
  void reject() override;

 protected:
  void OnInitDialog() override;
  void timerEvent(QTimerEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  LockoutSession& session_;
  QString user_name_text_;
  QString office_name_text_;
  QLabel* user_name_;
  QLabel* office_name_;
  vaulder_gui::CSecureEditEx* password_;
  vaulder_gui::CcapsButton* caps_;
  QPushButton* ok_;
  QPushButton* quit_;
  QBasicTimer timer_;
  int ok_presses_ = 0;
};

// "Quitting the application in this manner ..." with the count of documents still locked.
QString LockoutQuitQuestion(size_t locked_documents);

}  // namespace vaulder_app

#endif  // APP_SHELL_LOCKOUT_LOCKOUT_DIALOG_H
