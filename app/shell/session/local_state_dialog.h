// CLocalStateDialog: stores or reads back one of the session's user-interface states on a
// worker thread behind a progress dialog that appears only when the work takes longer than a
// second. Dialog 204 "Vaulder - Store Work Files" may offer "Skip"; dialog 202 "Vaulder -
// Restore Work Files" never does.
//
// The caller configures it (the Set* calls, then SetConfigured), runs exec() and reads the
// result: exec() answers 1 (IDOK) when the worker finished, whatever its outcome, or 2
// (IDCANCEL) when the user skipped a store; Result() tells whether the engine succeeded. An
// engine error text is shown once, in a message box, before the dialog ends. The worker only
// posts to the dialog; the dialog waits for it before it ends, so it never outlives the
// dialog.
#ifndef APP_SHELL_SESSION_LOCAL_STATE_DIALOG_H
#define APP_SHELL_SESSION_LOCAL_STATE_DIALOG_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/core/engine_port.h"
#include "app/shell/delayed_dialog.h"

class QProgressBar;
class QPushButton;
class QLabel;

namespace vaulder_gui {
class ObjectMessageTarget;
}

class CLocalStateDialog : public vaulder_app::DelayedDialog {
 public:
  enum Template : int { kRestoreWorkFiles = 202, kStoreWorkFiles = 204 };
  enum Direction { kStore, kRetrieve };
  enum Control : int { kIdOk = 1, kIdCancel = 2, kProgress = 1077 };
  // Engine event 33 as the dialog's window message: progress 0..1000, or -1 at the worker's
  // end.
  static constexpr uint32_t kProgressMessage = 3058;
  static constexpr int32_t kProgressEvent = 33;

  explicit CLocalStateDialog(QWidget* parent = nullptr);
  ~CLocalStateDialog() override;

  void SetTemplate(Template id);
  void SetConfigured(bool configured) { configured_ = configured; }
  // The engine client the worker stores the state in or reads it from (not owned): the
  // logged-in user's stored user-interface states of a session (documents 1, messages 2,
  // backup 3, chat 5), encrypted in the local database.
  void SetEngine(vaulder_app::EnginePort* engine) { engine_ = engine; }
  void SetDirection(Direction direction) { direction_ = direction; }
  void SetCancelAllowed(bool allowed) { cancel_allowed_ = allowed; }
  void SetKind(int32_t kind) { kind_ = kind; }
  // A store: the state (not owned) and the engine's two further arguments.
  void SetStore(vaulder_serialized_object* state, bool side_stream,
                std::unique_ptr<ConstructorInputStream> source);
  // A retrieve: where the state read back goes and the engine's further argument.
  void SetRetrieve(std::unique_ptr<vaulder_serialized_object>* state,
                   std::unique_ptr<OutputStream> output);

  bool Result() const { return result_; }
  // A store whose files did not go in (the engine's fallback flag).
  bool FilesNotStored() const { return files_not_stored_; }
  const std::string& ErrorText() const { return error_text_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QPushButton* SkipButton() const { return skip_; }
  // Skip (Cancel, Esc): only while storing with Skip allowed.
  void reject() override;

 protected:
  void OnOpen() override;
  void customEvent(QEvent* event) override;

 private:
  void LocalStateThread();
  void JoinWorker();

  bool configured_ = false;
  vaulder_app::EnginePort* engine_ = nullptr;
  Direction direction_ = kStore;
  bool cancel_allowed_ = false;
  int32_t kind_ = -1;
  vaulder_serialized_object* store_state_ = nullptr;
  bool side_stream_ = false;
  std::unique_ptr<ConstructorInputStream> source_;
  std::unique_ptr<vaulder_serialized_object>* retrieve_state_ = nullptr;
  std::unique_ptr<OutputStream> output_;

  // Written by the worker before its last post, read after the join.
  bool result_ = false;
  bool files_not_stored_ = false;
  std::string error_text_;
  // Set by the user interface's thread, polled by the engine's store.
  volatile uint8_t cancel_ = 0;

  std::unique_ptr<vaulder_gui::ObjectMessageTarget> window_;
  std::thread worker_;
  QLabel* text_;
  QProgressBar* progress_;
  QPushButton* skip_;
};

#endif  // APP_SHELL_SESSION_LOCAL_STATE_DIALOG_H
