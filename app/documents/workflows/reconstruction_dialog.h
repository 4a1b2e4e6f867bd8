// CReconstructionDialog ("Vaulder - Building Version"): rebuilds document versions from the
// local database into files, one after the other, on a worker thread, while the dialog shows
// the file, the chain step and the file's progress. It stays out of sight for its first second,
// so a quick write is never seen. Cancel and a close by the popup registry (lockout,
// disconnect) both set the cancel flag the engine checks before every chunk and join the
// worker; the caller then sees a cancelled, failed run.
//
// The worker touches no widget: it posts message 3058 (the index of the file it starts, -1 at
// its end) to the dialog's own message target, and the engine posts its reconstruction
// progress (event 32, message 3057) to the same target. The GUI thread reads the per-file
// results only after the worker has been joined.
#ifndef APP_DOCUMENTS_WORKFLOWS_RECONSTRUCTION_DIALOG_H
#define APP_DOCUMENTS_WORKFLOWS_RECONSTRUCTION_DIALOG_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gui_components/popups/delayed_dialog.h"
#include "gui_components/popups/registered_popup.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vaulder {
class SecureDeleteQueue;
}
namespace vaulder_gui {
class ObjectMessageTarget;
}

namespace vaulder_app {

class ObjectsPort;

// The versions one write rebuilds: ids, version ids and target files in step; display names
// (shown instead of the files' names) empty or in step too.
struct VersionWriteList {
  std::vector<uint64_t> object_ids;
  std::vector<uint32_t> version_ids;
  std::vector<std::string> files;
  std::vector<std::string> display_names;
  // Passed to every file sink: a file container, and folders made owner-only.
  bool container = false;
  bool secure_folder = true;
};

class CReconstructionDialog final : public vaulder_gui::DelayedDialog,
                                    public vaulder_gui::RegisteredPopup {
 public:
  enum Control : int {
    kIdOk = 1,
    kIdCancel = 2,
    kChainBar = 1261,
    kFileBar = 1262,
    kBuildingText = 1265,
    kReconstructingText = 1267,
    kFileCountText = 1519,
  };
  // The engine's reconstruction progress (3025 + 32) and the worker's file step (3025 + 33).
  static constexpr uint32_t kProgressMessage = 3057;
  static constexpr uint32_t kFileMessage = 3058;

  // The lists must be in step (a broken invariant otherwise). Engine and queue outlive the
  // dialog.
  CReconstructionDialog(QWidget* parent, ObjectsPort& objects, vaulder::SecureDeleteQueue& queue,
                        const VersionWriteList& list, bool want_checksums);
  ~CReconstructionDialog() override;

  bool Cancelled() const { return cancel_ != 0; }
  bool Succeeded() const { return success_; }
  // Files whose chain is not fully held locally.
  bool AnyContentMissing() const;
  // The files that were written whole (their targets created or replaced by this run).
  size_t FilesWritten() const { return written_; }
  // The checksums of file i; asking without checksums requested is a broken invariant.
  const std::vector<uint32_t>& GetChecksum(size_t i) const;

  // The registry's close acts as Cancel.
  void Kill() override;
  void reject() override;

  QLabel* BuildingLabel() const { return building_; }
  QLabel* FileCountLabel() const { return file_count_; }
  QLabel* ReconstructingLabel() const { return reconstructing_; }
  QProgressBar* ChainBar() const { return chain_bar_; }
  QProgressBar* FileBar() const { return file_bar_; }
  QPushButton* CancelButton() const { return cancel_button_; }

 protected:
  void OnOpen() override;
  void customEvent(QEvent* event) override;

 private:
  void Work();
  void OnCancel();
  void JoinWorker();
  void StartItem(int index);
  void Progress(int32_t word, int32_t thousandths);

  ObjectsPort& objects_;
  vaulder::SecureDeleteQueue& queue_;
  const VersionWriteList& list_;
  const bool want_checksums_;
  QLabel* building_;
  QLabel* file_count_;
  QLabel* reconstructing_;
  QProgressBar* chain_bar_;
  QProgressBar* file_bar_;
  QPushButton* cancel_button_;
  std::unique_ptr<vaulder_gui::ObjectMessageTarget> target_;
  std::thread worker_;
  volatile uint8_t cancel_ = 0;
  std::atomic<bool> done_{false};
  // Written by the worker while it runs; read after it was joined.
  bool success_ = false;
  size_t written_ = 0;
  std::vector<bool> content_missing_;
  std::vector<std::vector<uint32_t>> checksums_;
  int32_t shown_step_ = -1;
  int32_t shown_length_ = -1;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_RECONSTRUCTION_DIALOG_H
