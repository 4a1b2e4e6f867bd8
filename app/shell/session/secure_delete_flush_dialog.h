// CSecureDeleteFlushDialog: shown when a session stops while the secure-delete manager still
// has files to wipe; it shows the remaining work and, when the office allows it, lets the user
// skip it (the files stay queued on the disk for the next start). Like the local state dialog
// it appears only after its first second, so an empty queue is never seen.
//
// The frame keeps it for the session: it creates it at the session's start, hands it the
// wipe's progress (4029, UpdateProgress with the queue count plus one) and the manager's
// finish (4030, MarkFinished), and the central interface runs it at the session's stop unless
// it is finished already.
#ifndef APP_SHELL_SESSION_SECURE_DELETE_FLUSH_DIALOG_H
#define APP_SHELL_SESSION_SECURE_DELETE_FLUSH_DIALOG_H

#include "app/shell/delayed_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

// Not a registered popup: the frame keeps it for the whole session, and it must outlast the
// end of a connection, which closes every registered popup.
class CSecureDeleteFlushDialog : public vaulder_app::DelayedDialog {
 public:
  enum Control : int { kSkip = 2, kProgress = 1077, kText = 1519 };

  // `skip_allowed`: the office policy's "Secure delete and work file protection skip".
  CSecureDeleteFlushDialog(bool skip_allowed, QWidget* frame);

  // Remembers the progress (0..1000); false while the dialog is not up. Otherwise shows the
  // progress and "Securely deleting temporary files: %d file%s remaining...".
  bool UpdateProgress(int progress, int files_remaining);
  // The manager finished: ends the dialog when it is up; a later run ends at once.
  void MarkFinished();
  bool Finished() const { return finished_; }
  bool WindowUp() const { return window_up_; }
  QLabel* Text() const { return text_; }
  QProgressBar* ProgressBar() const { return progress_bar_; }
  QPushButton* SkipButton() const { return skip_; }
  // Skip, when the policy allows it.
  void reject() override;

 protected:
  void OnOpen() override;

 private:
  bool skip_allowed_;
  bool finished_ = false;
  bool window_up_ = false;
  int progress_ = 0;
  QLabel* text_;
  QProgressBar* progress_bar_;
  QPushButton* skip_;
};

#endif  // APP_SHELL_SESSION_SECURE_DELETE_FLUSH_DIALOG_H
