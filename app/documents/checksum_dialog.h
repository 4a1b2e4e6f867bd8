// CChecksumDialog: checks a list of open files against their stored checksum values (compare
// mode) or computes them, on a worker thread behind a progress dialog ("Examining %s..." and
// "File %d of %d:") with a Cancel button. For a changed file, when delta candidates are wanted,
// the worker asks the engine whether a delta against the document's newest version is worth
// making. The worker posts to the dialog and touches no widget; the dialog waits for it before
// it ends, however it ends: finished (1), Cancel (2), or closed by the popup registry at the
// end of the session (-2), when the worker is told to stop and joined first.
//
// `ChecksumDialogChecker` runs the dialog for CDocState::IsWorkFilesChanged.
#ifndef APP_DOCUMENTS_CHECKSUM_DIALOG_H
#define APP_DOCUMENTS_CHECKSUM_DIALOG_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "app/records/doc_state.h"
#include "gui_components/popups/init_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vaulder_app {

class DocumentsEngine;

class CChecksumDialog final : public vaulder_gui::VaulderDialog,
                              public vaulder_gui::RegisteredDialog {
 public:
  // The lists of `check` (ids, names, files, stored values) must be equally long (a broken
  // invariant otherwise); the files stay open and the caller's. `engine` serves the delta
  // test (may be null when none is wanted). Both outlive the dialog.
  CChecksumDialog(QWidget* parent, DocumentsEngine* engine, WorkFileCheck& check,
                  bool compare_mode);
  ~CChecksumDialog() override;

  // Runs modally; the results are in the check afterwards (see WorkFileCheck).
  int RunModal();
  // Compute mode: the values of each file, in order.
  const std::vector<std::vector<uint32_t>>& Computed() const { return computed_; }

  QLabel* ExaminingLabel() const { return examining_; }
  QLabel* CountLabel() const { return count_; }
  QPushButton* CancelButton() const { return cancel_; }
  // The worker has started and not yet ended.
  bool IsWorking() const { return working_; }

  void done(int result) override;
  void reject() override;

 protected:
  void OnInitDialog() override;
  void customEvent(QEvent* event) override;

 private:
  void Work();
  void StopWorker();

  DocumentsEngine* engine_;
  WorkFileCheck& check_;
  bool compare_mode_;
  QLabel* examining_;
  QLabel* count_;
  QProgressBar* progress_;
  QPushButton* cancel_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> working_{false};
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
  ChecksumDialogChecker(QWidget* parent, DocumentsEngine* engine)
      : parent_(parent), engine_(engine) {}
  void Run(WorkFileCheck& check) override;

 private:
  QWidget* parent_;
  DocumentsEngine* engine_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CHECKSUM_DIALOG_H
