// The lock workflow of the documents area: Check Out (the lock), Check In (a new version made
// from each changed work file and uploaded, the unchanged ones unlocked), the resume of an
// interrupted upload, Undo Check Out (the user's own locks given up, changed files discarded)
// and Override Check Out (another member's lock released). Each command gathers its documents
// by the target rule (doc_targets.h), queues its actions in one group (doc_action_group.h) and
// leaves the rest to the responses (doc_responses.h).
//
// What only the shell can answer (the Shift key as the command starts, the inactivity lockout,
// the check-in options dialog, the resume file chooser, the user options' update, the e-mail
// notification of a check-in) comes through `DocCommandHost`; every document prompt runs through
// it too, so that tests answer them. GUI thread only.
#ifndef APP_DOCUMENTS_LOCK_DOC_LOCK_WORKFLOW_H
#define APP_DOCUMENTS_LOCK_DOC_LOCK_WORKFLOW_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/documents/doc_command_host.h"

class QWidget;
class vaulder_object_info;

namespace vaulder_app {

class CDocInterface;
class DocActionGroup;
class DocResponses;
class DocumentActions;
class DocumentFileAccess;
class DocumentFilters;
class DocumentList;
class DocumentsCentral;
class ObjectsPort;
class SessionPort;
class WorkFileChecker;

class DocLockWorkflow {
 public:
  // None is owned; all outlive this object. `checker` runs the change test of work files.
  DocLockWorkflow(CDocInterface& docs, DocumentsCentral& central, DocumentFilters& filters,
                  DocumentList& list, DocumentActions& actions, DocumentFileAccess& files,
                  DocResponses& responses, WorkFileChecker& checker, SessionPort& session,
                  ObjectsPort& objects, DocCommandHost& host, QWidget* parent)
      : docs_(docs),
        central_(central),
        filters_(filters),
        list_(list),
        actions_(actions),
        files_(files),
        responses_(responses),
        checker_(checker),
        session_(session),
        objects_(objects),
        host_(host),
        parent_(parent) {}

  // ---- Check out ---------------------------------------------------------------------------
  bool OnCheckOut(int32_t group_id);
  bool CheckOut(const std::vector<uint64_t>& ids, int32_t group_id);

  // ---- Check in ----------------------------------------------------------------------------
  bool OnCheckIn(int32_t group_id);
  bool OnCheckInAll(int32_t group_id);
  bool CheckIn(const std::vector<uint64_t>& ids, bool shift, int32_t group_id);
  // The documents locked by this user here and not uploading, while the session is online and
  // the central interface is not stopping.
  void FilterLockedByMe(const std::vector<uint64_t>& ids, std::vector<uint64_t>& out);

  // ---- Upload resume -----------------------------------------------------------------------
  // True when an action was queued; `cancelled` when the user cancelled or a resume failed
  // (the group's actions are dropped then and the result is false).
  bool ResumeUploads(const std::vector<uint64_t>& ids, bool& cancelled, int32_t group_id);

  // ---- Undo check out and override ---------------------------------------------------------
  bool OnUndoCheckOut(int32_t group_id);
  bool OnUndoCheckOutAll(int32_t group_id);
  bool UndoCheckOut(const std::vector<uint64_t>& ids, int32_t group_id);
  bool OnOverrideCheckOut(int32_t group_id);
  // With group 0 its actions carry group 0 and it posts the pump itself.
  bool Override(const std::vector<uint64_t>& ids, int32_t group_id);

 private:
  enum class FileTest { kOpen, kMissing, kSkip, kCancel };
  // The documents of the command (target rule); false when none or cancelled.
  bool Targets(const char* question, std::vector<uint64_t>& out);
  // Whether the locked work file can be opened exclusively, asking through `problem` while a
  // program holds it.
  template <class ProblemDialog>
  FileTest TestWorkFile(const std::string& file);
  void Inform(const std::string& text);
  // The steps of CheckIn; each false when the user cancelled or the check-in cannot go on.
  struct CheckInPlan;
  bool SortCheckInCandidates(const std::vector<uint64_t>& candidates, CheckInPlan& plan);
  bool FindChangedWorkFiles(CheckInPlan& plan);
  bool AskCheckInOptions(const CheckInPlan& plan, bool show_options, CheckInOptions& options);
  // Securely deletes the work files of `ids` and forgets them.
  void WipeWorkFiles(const std::vector<uint64_t>& ids);
  bool QueueCheckIns(const CheckInPlan& plan, const CheckInOptions& options, DocActionGroup& group,
                     bool& queued);
  std::string NameOf(vaulder_object_info& info);
  // The size recorded for the document's newest version (`info` holds its versions).
  uint64_t NewestVersionSize(uint64_t id, vaulder_object_info& info);

  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentFilters& filters_;
  DocumentList& list_;
  DocumentActions& actions_;
  DocumentFileAccess& files_;
  DocResponses& responses_;
  WorkFileChecker& checker_;
  SessionPort& session_;
  ObjectsPort& objects_;
  DocCommandHost& host_;
  QWidget* parent_;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_LOCK_DOC_LOCK_WORKFLOW_H
