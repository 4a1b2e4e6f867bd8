// The inactivity lockout of the main frame: the 30-second inactivity check, the Lockout
// command and the lockout itself (the splash view over the session, "Away" at the server, the
// password dialog, and what its answer does). The frame implements LockoutFrame; the tracker
// gives the last activity time.
#ifndef APP_SHELL_LOCKOUT_INACTIVITY_LOCKOUT_H
#define APP_SHELL_LOCKOUT_INACTIVITY_LOCKOUT_H

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/central/central_seams.h"

class COfficeOptions;
class COptions;

namespace platform {
class Clock;
}

namespace vaulder_app {

class ActivityTracker;

// The lockout dialog's results.
enum LockoutDialogResult : int {
  kLockoutKilled = -2,       // closed by the popup registry
  kLockoutUnlocked = 1,      // the right password
  kLockoutSessionEnded = 2,  // the session ended while the dialog was open
  kLockoutMinimized = 1025,  // minimised with the main window; still locked
  kLockoutQuit = 1416,       // Quit, or five wrong passwords
};

// The one status message that reaches the status bar while the frame is locked out.
inline constexpr char kLockoutPasswordIncorrect[] = "Lockout password incorrect";

// Whether a status message goes on to the status bar (it always goes to the log pane).
inline bool StatusMessageReachesStatusBar(bool locked_out, const std::string& text) {
  return !locked_out || text == kLockoutPasswordIncorrect;
}

// The minutes of inactivity after which the session locks: the user's timeout, capped by the
// office's maximum when that is above 0; 0 when neither the user's option nor the office
// asks for a lockout.
int32_t LockoutMinutes(const COptions& user, const COfficeOptions& office);

// What the lockout needs of the main frame.
class LockoutFrame {
 public:
  virtual ~LockoutFrame() = default;
  // The session's cached options; none outside a session.
  virtual COptions* GetCachedUserOptions() = 0;
  virtual COfficeOptions* GetCachedOfficeOptions() = 0;
  // The working profile remembers its password.
  virtual bool RemembersPassword() = 0;
  virtual size_t OpenPopupCount() = 0;
  virtual bool IsTransactionInProgress() = 0;
  virtual bool IsWaitingForServer() = 0;
  // CCentralInterface::IsOnline.
  virtual bool IsOnline(bool require_ready) = 0;
  virtual ConnectionState GetConnectionState() = 0;
  // The engine client is in its online or offline session.
  virtual bool IsEngineInSession() = 0;
  virtual std::string GetPreviousStatus() = 0;
  virtual void ChangeUserStatus(const std::string& text, bool urgent) = 0;
  // true: the splash view instead of the host view, message and chat frames locked; false:
  // the host view again and the frames unlocked.
  virtual void ShowLockedOut(bool locked) = 0;
  // The frame's own locked-out flag, which its other handlers test.
  virtual void SetLockedOut(bool locked) = 0;
  virtual void SetStatusMessage(const std::string& text) = 0;
  virtual void Disconnect(bool close_after) = 0;
  virtual void DoClose() = 0;
  // Brings the frame to the foreground and, when that worked and it is minimised, restores it.
  virtual void BringForwardAndRestore() = 0;
  // The working profile's names.
  virtual std::string GetUserName() = 0;
  virtual std::string GetOfficeName() = 0;
  // Shows the lockout dialog modally; its result (LockoutDialogResult).
  virtual int RunLockoutDialog(const std::string& user_name, const std::string& office_name) = 0;
};

// GUI thread only. The command and the check are called under the frame's busy guard when the
// frame's handlers hold one; neither takes it.
class InactivityLockout : public QObject {
 public:
  InactivityLockout(LockoutFrame& frame, ActivityTracker& tracker, platform::Clock& clock);
  ~InactivityLockout() override;

  // Restoring or maximising `frame_window` while locked out shows the dialog again.
  void WatchFrameWindow(QWidget* frame_window);

  // Frame timer 0, every 30 seconds.
  void CheckInactivity();
  // Command kIdLockout "&Lockout...".
  void OnLockout();
  // Locks (resume false) or asks for the password again in a session already locked (resume
  // true; not locked is a broken invariant).
  void DoLockout(bool resume);

  bool IsLockedOut() const { return locked_out_; }
  bool IsDialogShown() const { return dialog_shown_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  LockoutFrame& frame_;
  ActivityTracker& tracker_;
  platform::Clock& clock_;
  QPointer<QWidget> frame_window_;  // may go before the lockout
  bool locked_out_ = false;
  bool dialog_shown_ = false;
  bool resume_posted_ = false;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_LOCKOUT_INACTIVITY_LOCKOUT_H
