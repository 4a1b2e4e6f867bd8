// "&Work with Latest Version" and the clearing of work files. Work with Latest Version brings
// the work files of the chosen documents up to date: checked-out files are never touched,
// current read-only copies stay, a copy the user changed or an unknown file at a document's
// path is asked about, copies whose document was renamed or moved follow it, and the missing
// or stale copies are written in one run (read-only, recorded as work entries). The view and
// edit workflows use it to prepare the other documents of a folder. Clear Work Files securely
// deletes read-only copies and forgets their entries. GUI thread only.
#ifndef APP_DOCUMENTS_WORKFLOWS_DOC_WORK_LATEST_H
#define APP_DOCUMENTS_WORKFLOWS_DOC_WORK_LATEST_H

#include <cstdint>
#include <memory>
#include <vector>

#include "app/documents/workflows/doc_workflow.h"

namespace vaulder_app {

struct Action;

class DocWorkLatest {
 public:
  explicit DocWorkLatest(DocWorkflowParts parts) : p_(std::move(parts)) {}

  // The command: the selected folder's documents (asking about its sub-folders) or the
  // selected rows.
  bool OnWorkWithLatestVersion();
  // True when follow-up work was queued (a download, read marks or receipts). `follow_up` (may
  // be null or empty) rides on the download action when one is queued; `follow_up_taken` (may
  // be null) then says so, and otherwise the caller still owns it.
  bool WorkWithDocuments(std::vector<uint64_t> ids, std::unique_ptr<Action>* follow_up,
                         bool* follow_up_taken);

  void OnClearWorkFiles();
  void OnClearAllWorkFiles();
  // The secure deletion's result, or true when there was nothing to clear.
  bool ClearWorkFiles(std::vector<uint64_t> ids);

 private:
  struct WorkPlan;

  bool OfferWorkDownload(const std::vector<uint64_t>& ids, uint64_t total,
                         std::unique_ptr<Action>* follow_up, bool* follow_up_taken);
  // The steps of a run that writes: each false stops the run with nothing queued.
  bool SortWorkEntries(const std::vector<uint64_t>& ids, bool online, WorkPlan& plan);
  bool SettleUntrackedFiles(WorkPlan& plan);
  bool SettleTrackedCopies(WorkPlan& plan);
  void ClearReplacedFiles(const WorkPlan& plan);
  bool RenameKeptCopies(const std::vector<uint64_t>& up_to_date);
  bool WriteWorkFiles(const std::vector<uint64_t>& write);

  DocWorkflowParts p_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_WORKFLOWS_DOC_WORK_LATEST_H
