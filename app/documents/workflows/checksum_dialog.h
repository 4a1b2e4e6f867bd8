// CChecksumDialog ("Vaulder - Detecting Changes"): checks a list of open work files against
// their stored checksum values (detect mode) or computes them, on a worker thread, showing the
// file being examined ("File %d of %d:", "Examining %s...") with a progress bar over its
// 256 KiB blocks, and a Cancel button. For a changed file, when delta candidates are wanted,
// the worker asks the engine whether a delta against the document's newest version is worth
// making (unchanged files are never asked about). The dialog stays hidden for its first second,
// so quick checks show no window. The worker posts to the dialog and touches no widget; the
// dialog waits for it before it ends, however it ends: finished (1), Cancel (2), or closed by
// the popup registry at the end of the session (-2), when the worker is told to stop and
// joined first, as the caller closes the files the worker reads once the dialog returns.
//
// `ChecksumDialogChecker` runs the dialog for CDocState::IsWorkFilesChanged.
#ifndef APP_DOCUMENTS_WORKFLOWS_CHECKSUM_DIALOG_H
#define APP_DOCUMENTS_WORKFLOWS_CHECKSUM_DIALOG_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/records/doc_state.h"
#include "gui_components/popups/delayed_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vaulder_gui {
class ObjectMessageTarget;
}

namespace vaulder_app {

class ObjectsPort;

class CChecksumDialog final : public vaulder_gui::DelayedDialog,
                              public vaulder_gui::RegisteredPopup {
 public:
  enum Control : int { kFileCountText = 1519, kFileNameText = 1265, kProgressBar = 1077 };
  // The worker's file step (WM_USER+2: a file index, or -1 when the work has ended) and the
  // checksum's block progress (WM_USER+1).
  static constexpr uint32_t kItemMessage = 1026;

  // The lists of `check` (ids, names, files, stored values) must be equally long (a broken
  // invariant otherwise); the files stay open and the caller's. `detect` compares with the
  // stored values; without it the values are computed. `objects` serves the delta test (may
  // be null when none is wanted). Both outlive the dialog.
  CChecksumDialog(QWidget* parent, ObjectsPort* objects, WorkFileCheck& check, bool detect);
  ~CChecksumDialog() override;

  // Runs modally: 1 when the worker finished, 2 when cancelled, -2 when the popup registry
  // closed it. The results are also in the check afterwards (see WorkFileCheck).
  int RunModal();
  // Compute mode: the values of each file, in order.
  const std::vector<std::vector<uint32_t>>& Computed() const { return computed_; }
  // Whether file `i` changed; asking without detect mode is a broken invariant.
  bool GetChanged(size_t i) const;
  // Whether file `i` is worth a delta; asking without delta candidates wanted is a broken
  // invariant.
  bool GetDeltaCandidate(size_t i) const;
  bool Cancelled() const { return cancelled_; }
  // Meaningful only when not cancelled.
  bool Succeeded() const { return succeeded_; }

  QLabel* ExaminingLabel() const { return examining_; }
  QLabel* CountLabel() const { return count_; }
  QProgressBar* ProgressBar() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The worker has started and not yet ended.
  bool IsWorking() const { return working_; }

  // The registry's close acts as Cancel, ending with -2.
  void Kill() override;
  void reject() override;
  void done(int result) override;

 protected:
  void OnOpen() override;
  void customEvent(QEvent* event) override;

 private:
  void Work();
  void StopWorker();
  void DisplayItem(int index);

  ObjectsPort* objects_;
  WorkFileCheck& check_;
  bool detect_;
  QLabel* examining_;
  QLabel* count_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  std::unique_ptr<vaulder_gui::ObjectMessageTarget> target_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> working_{false};
  bool open_ = false;
  bool cancelled_ = false;
  // Written by the worker only while it runs; read after it is joined.
  bool succeeded_ = false;
  std::vector<bool> changed_;
  std::vector<bool> delta_;
  std::vector<std::vector<uint32_t>> computed_;
};

// The change check of work files through the dialog, over `parent`.
class ChecksumDialogChecker final : public WorkFileChecker {
 public:
  ChecksumDialogChecker(QWidget* parent, ObjectsPort* objects)
      : parent_(parent), objects_(objects) {}
  void Run(WorkFileCheck& check) override;

 private:
  QWidget* parent_;
  ObjectsPort* objects_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_CHECKSUM_DIALOG_H
