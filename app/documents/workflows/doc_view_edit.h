// View and Edit: a document's version written as a clear file into the working folder (or the
// work file already there reused), recorded as its work entry and opened in the desktop's
// application for its type (`vaulder_gui::LaunchNativeApp`: xdg-open, or the Open With
// chooser). A viewed file is a read-only copy; an edited one the writable copy of a document
// the user holds locked, so Edit queues the lock first and runs again after its answer. Both
// offer the download of what is missing, may prepare the folder's other documents first
// (auto-work, through Work with Latest Version) and ask before opening a file type that is
// not on the user's trusted list. GUI thread only.
#ifndef APP_DOCUMENTS_WORKFLOWS_DOC_VIEW_EDIT_H
#define APP_DOCUMENTS_WORKFLOWS_DOC_VIEW_EDIT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/workflows/doc_workflow.h"

class COptions;

namespace vaulder_app {

class DocExport;
class DocWorkLatest;

// The extensions for which the untrusted-file prompt never offers Make Trusted: the
// programs, scripts and shortcuts a desktop runs when asked to open them (lower case).
const std::vector<std::string>& DangerousExtensions();
// Compared without regard to case.
bool IsDangerousExtension(const std::string& extension);

class DocViewEdit {
 public:
  // What the trust check needs of the frame beyond the documents area.
  struct TrustHost {
    // A connect or disconnect is in progress.
    std::function<bool()> connecting;
    // The Options command is enabled.
    std::function<bool()> options_enabled;
    // Queues the changed user options to the server and posts the pump.
    std::function<void(std::unique_ptr<COptions>)> update_options;
  };

  // None of `exporter` and `work` is owned; both outlive this object.
  DocViewEdit(DocWorkflowParts parts, DocExport& exporter, DocWorkLatest& work, TrustHost trust)
      : p_(std::move(parts)), export_(exporter), work_(work), trust_(std::move(trust)) {}

  // True when follow-up work was queued (a lock, a download, the folder's preparation, read
  // marks or receipts). The file is handed to the desktop without waiting for its answer: a
  // desktop that fails to open it, seconds later, is told to the person then, unless the
  // session has ended meanwhile.
  bool ViewDocument(uint64_t id, bool open_with, bool no_auto_work);
  bool EditDocument(uint64_t id, bool open_with, bool no_auto_work);

 private:
  enum class Outcome { kGoOn, kStop, kHandedOver };
  Outcome AutoWork(bool edit, uint64_t id, const std::vector<std::string>& folders, bool open_with,
                   bool no_auto_work);
  // kHandedOver: the document was exported instead, `exported` holds the export's result.
  Outcome TrustCheck(uint64_t id, const std::string& name, bool& open_with, bool& exported);
  // Step after the file is in place: refresh, marks and receipts, launch; whether follow-up
  // work was queued.
  bool OpenFile(bool edit, uint64_t id, const std::string& path, bool open_with,
                uint32_t written_version);
  // Writes `version` to `path` and records the work entry; false after the messages.
  bool WriteWorkFile(bool edit, uint64_t id, const std::string& name, uint32_t version,
                     const std::string& path);
  // Removes the entry (and the file, securely, when `wipe`) and refreshes the row.
  void DropWork(uint64_t id, const std::string& file, bool wipe);

  DocWorkflowParts p_;
  DocExport& export_;
  DocWorkLatest& work_;
  TrustHost trust_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_DOC_VIEW_EDIT_H
