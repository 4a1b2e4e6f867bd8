/*
 * Decides when an idle session must be locked and carries the lockout through to the dialog's
 * answer. The periodic check compares the clock with the tracker's last activity, the command does
 * without that comparison, and both go through DoLockout(false), which waits in the modal dialog.
 * A minimised answer leaves locked_out_ set, and the frame window's event filter later posts
 * DoLockout(true) to ask again. locked_out_ keeps the check and the command from locking twice,
 * dialog_shown_ keeps the filter quiet under an open dialog, and resume_posted_ limits it to one
 * queued resume.
 */
#include "app/shell/lockout/inactivity_lockout.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <QWindowStateChangeEvent>

#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/lockout/activity_tracker.h"
#include "engine/base/fatal_error.h"
#include "platform/clock.h"

namespace vaulder_app {

// An office maximum above 0 forces a lockout even with the user's option off, and the user's
// stored minutes still apply below it: 15 under a maximum of 30 gives 15, 45 gives 30.
int32_t LockoutMinutes(const COptions& user, const COfficeOptions& office) {
  const int32_t office_maximum = office.MaxInactivityMinutes;
  if (!user.InactivityTimeoutEnabled && office_maximum <= 0) return 0;
  int32_t minutes = user.InactivityMinutes;
  if (office_maximum > 0 && minutes >= office_maximum) minutes = office_maximum;
  return minutes;
}

InactivityLockout::InactivityLockout(LockoutFrame& frame, ActivityTracker& tracker,
                                     platform::Clock& clock)
    : frame_(frame), tracker_(tracker), clock_(clock) {}

InactivityLockout::~InactivityLockout() {
  // The QPointer turns null when the window is destroyed first, so the filter is removed only from
  // a living window.
  if (frame_window_ != nullptr) frame_window_->removeEventFilter(this);
}

void InactivityLockout::WatchFrameWindow(QWidget* frame_window) {
  if (frame_window_ != nullptr) frame_window_->removeEventFilter(this);
  frame_window_ = frame_window;
  if (frame_window_ != nullptr) frame_window_->installEventFilter(this);
}

void InactivityLockout::CheckInactivity() {
  COptions* user = frame_.GetCachedUserOptions();
  COfficeOptions* office = frame_.GetCachedOfficeOptions();
  if (user == nullptr || office == nullptr) return;  // outside a session
  const int32_t minutes = LockoutMinutes(*user, *office);
  // These holds do not move the last activity time, so once they end the next check can lock at
  // once.
  if (minutes <= 0 || frame_.RemembersPassword() || frame_.OpenPopupCount() > 0 ||
      frame_.IsTransactionInProgress() || locked_out_) {
    return;
  }
  // Times are in seconds. Widening before the multiplication keeps large minute values from
  // overflowing 32 bits. With 15 minutes and activity at 1000, the lockout is due from 1900 on.
  if (clock_.Now() >= tracker_.LastActivity() + int64_t{minutes} * 60) DoLockout(false);
}

void InactivityLockout::OnLockout() {
  if (locked_out_) return;
  // Unlike the check, the command ignores a remembered password, open popups and a running
  // transaction.
  if ((frame_.IsOnline(false) || frame_.GetConnectionState() == kOffline) &&
      !frame_.IsWaitingForServer()) {
    DoLockout(false);
  }
}

void InactivityLockout::DoLockout(bool resume) {
  if (!resume) {
    if (frame_.IsOnline(true)) frame_.ChangeUserStatus("Away", true);
    frame_.ShowLockedOut(true);
    // Sent before SetLockedOut(true), since StatusMessageReachesStatusBar holds this text back
    // once the frame is locked.
    frame_.SetStatusMessage("Session locked out");
    locked_out_ = true;
    frame_.SetLockedOut(true);
  } else if (!locked_out_) {
    VAULDER_FATAL("CMainFrame::DoLockout");
  }

  dialog_shown_ = true;
  const int result = frame_.RunLockoutDialog(frame_.GetUserName(), frame_.GetOfficeName());
  dialog_shown_ = false;

  switch (result) {
    case kLockoutKilled:
      // The registry kills the dialog when the session has ended: the program closes.
      locked_out_ = false;
      frame_.SetLockedOut(false);
      frame_.DoClose();
      return;
    case kLockoutMinimized:
      // Both flags stay set; eventFilter brings the dialog back when the window is restored.
      return;
    case kLockoutQuit:
      if (frame_.IsEngineInSession()) frame_.Disconnect(true);
      break;
    case kLockoutUnlocked:
      if (frame_.IsOnline(true)) frame_.ChangeUserStatus(frame_.GetPreviousStatus(), true);
      frame_.ShowLockedOut(false);
      break;
    default:
      break;
  }
  locked_out_ = false;
  frame_.SetLockedOut(false);
  // Kept apart from the switch because the message must follow SetLockedOut(false) to reach the
  // status bar.
  if (result == kLockoutUnlocked) {
    frame_.SetStatusMessage("Lockout session resumed");
    frame_.BringForwardAndRestore();
    // The minutes count again from the unlocking, not from the activity before the lockout.
    tracker_.SetLastActivity(clock_.Now());
  }
}

bool InactivityLockout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == frame_window_ && event->type() == QEvent::WindowStateChange && locked_out_ &&
      !dialog_shown_ && !resume_posted_) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Qt sends this event after the change, so the event holds the old state and the window the
    // new one.
    const bool was_minimized = change->oldState().testFlag(Qt::WindowMinimized);
    if (was_minimized && !frame_window_->windowState().testFlag(Qt::WindowMinimized)) {
      // Restored or maximised: ask again once the state change is over, outside the event.
      resume_posted_ = true;
      QMetaObject::invokeMethod(
          this,
          [this] {
            // Cleared before the test, so a resume that finds nothing to do still lets a later
            // restore post another.
            resume_posted_ = false;
            if (locked_out_ && !dialog_shown_) DoLockout(true);
          },
          Qt::QueuedConnection);
    }
  }
  return false;
}

}  // namespace vaulder_app
