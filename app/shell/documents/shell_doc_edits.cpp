/*
 * Builds the edit, move and session-end workflows over shared seams and sends each job that
 * returns after its lock to the workflow that finishes it. The constructor gives the edit and move
 * workflows one hook for clearing read-only copies and fills three hooks of the session end; these
 * lambdas run later, when a workflow calls them. They capture the operations, commands, documents
 * and frame by reference, so those must outlive this object. RunJob chooses by action type and
 * passes on what the action recorded.
 */
#include "app/shell/documents/shell_doc_edits.h"

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/documents/doc_interface.h"
#include "app/documents/edits/doc_edit_pages.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "app/documents/edits/doc_move.h"
#include "app/documents/lock/doc_lock_workflow.h"
#include "app/documents/session/doc_session_end.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_work_latest.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document.h"
#include "app/shell/documents/shell_doc_commands.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/main_frame.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"

namespace vaulder_app {

ShellDocEdits::ShellDocEdits(CMainFrame& frame, CDocInterface& docs, DocumentsCentral& central,
                             DocumentFilters& filters, DocumentList& list, ShellDocOperations& ops,
                             ShellDocCommands& commands, DocEditPages& pages) {
  // Properties and a move remove the read-only copies of their documents first when the user
  // agrees.
  const auto clear = [&ops](const std::vector<uint64_t>& ids) {
    return ops.WorkLatest().ClearWorkFiles(ids);
  };
  EnginePort& engine = frame.Engine();
  // `engine` fills two separate parameters, here and for the move below: the frame's one port
  // serves both roles.
  edits_ = std::make_unique<DocEditWorkflow>(docs, central, filters, list, ops, engine, engine,
                                             commands, pages, &ops.PrivateData(), clear, &frame);
  move_ = std::make_unique<DocMove>(docs, central, filters, list, ops, engine, engine, commands,
                                    pages, clear, &frame);
  session_end_ = std::make_unique<DocSessionEnd>(docs, central, ops, engine, &frame);
  DocSessionEnd& end = *session_end_;
  // `cancelled` is only a local target for the out parameter; the session end gets the return
  // value and nothing else.
  end.resume_uploads = [&commands](const std::vector<uint64_t>& ids) {
    bool cancelled = false;
    return commands.Lock().ResumeUploads(ids, cancelled, 0);
  };
  // `count` is narrowed to 32 bits, so it must not exceed 2147483647. The call's result is
  // dropped, and the hook reports nothing back.
  end.resume_download = [&ops](uint64_t iterator, size_t count) {
    static_cast<void>(ops.Downloads().DownloadNextDocument(iterator, static_cast<int32_t>(count),
                                                           false, nullptr, false));
  };
  end.working_file_name = [&docs, &ops, &frame](uint64_t id, std::string& path) {
    vaulder_object_info info;
    if (!docs.GetObjectInfo(info, id, vaulder_object_info::kHeader, false)) return false;
    // The cast gives null both for a missing header object and for one of another type, so the
    // single test below covers both and no file name is then created.
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    return header != nullptr &&
           ops.Working().CreateWorkingFileName(&frame, path, header->GetLeadingString(),
                                               header->GetPathFolders());
  };
}

// Defaulted here because the header only forward-declares the three workflows, and their
// unique_ptr members need the complete types to delete them.
ShellDocEdits::~ShellDocEdits() = default;

// An action without ids is dropped before its type is looked at, so an unknown type is logged only
// when the action names a document.
void ShellDocEdits::RunJob(int32_t type, Action& action) {
  if (action.object_ids.empty()) return;
  // The first document's recorded lock state, false when none was recorded. With {true, false} the
  // single-document jobs get true, while the share list and move jobs get the whole list.
  const bool before = !action.lock_before.empty() && action.lock_before[0];
  switch (type) {
    case kActionDocumentVersions:
      static_cast<void>(
          edits_->EditDocumentVersions(action.object_ids[0], action.read_only, &before));
      return;
    case kActionDocumentShareLists:
      static_cast<void>(edits_->EditDocumentShareList(action.object_ids, action.sharing_mode,
                                                      action.read_only, &action.lock_before));
      return;
    case kActionDocumentProperties:
    case kActionDocumentNotes:
    case kActionDocumentTasks:
      static_cast<void>(edits_->EditDocumentProperties(
          action.object_ids[0], DocEditWorkflow::ConvertActionTypeToPropertiesMode(type),
          action.start_text, action.read_only, &before));
      return;
    case kActionMoveDocuments:
      static_cast<void>(move_->MoveDocuments(action.object_ids, &action.lock_before,
                                             action.folder_path, action.source_folder_path));
      return;
    default:
      vaulder::WriteLogLine("ShellDocEdits::RunJob: not an edit job " + std::to_string(type));
  }
}

}  // namespace vaulder_app
