/*
 * Joins the documents code to the main frame from both sides. Central answers what the documents
 * code asks of the session, Area takes commands and queued jobs from the central interface, and
 * ResultsImpl passes request answers and server notices on to the operations. The constructor
 * builds the parts from the frame inwards, each borrowing those made before it, and then ties them
 * together with callbacks that capture this object. UseCreateWizard adds the wizard callbacks in a
 * separate call. The user's commands go through the started session's CDocInterface, and those
 * that run a longer operation hold a CommandScope or the frame's busy flag while they work.
 */
#include "app/shell/documents/shell_documents.h"

#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QTreeView>
#include <algorithm>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/email_notification_params.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/detect_new_files_dialog.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/create/new_work_files.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/edits/doc_edit_workflow.h"
#include "app/documents/edits/doc_move.h"
#include "app/documents/export/doc_archive.h"
#include "app/documents/export/doc_copy.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/export/doc_inter_office_copy.h"
#include "app/documents/list/doc_search_worker.h"
#include "app/documents/session/doc_session_end.h"
#include "app/documents/workflows/doc_compare.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_view_edit.h"
#include "app/documents/workflows/doc_work_latest.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/engine_session_info.h"
#include "app/shell/central/secure_delete_queue.h"
#include "app/shell/commands/busy_guard.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/documents/create_wiz_services.h"
#include "app/shell/documents/shell_doc_commands.h"
#include "app/shell/documents/shell_doc_edits.h"
#include "app/shell/documents/shell_doc_import.h"
#include "app/shell/documents/shell_doc_list.h"
#include "app/shell/documents/shell_doc_operations.h"
#include "app/shell/documents/shell_doc_pages.h"
#include "app/shell/host/host_view.h"
#include "app/shell/inter_office/inter_office_export.h"
#include "app/shell/main_frame.h"
#include "app/shell/session/local_state_dialog.h"
#include "app/shell/session/off_gui_thread.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/shell/users/shell_users_central.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/streams/compound_file_output_stream.h"
#include "engine/streams/input_stream.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

// The sinks' queue over the session's secure-delete manager, which logs a file it cannot
// take.
class SecureDeleteSink final : public vaulder::SecureDeleteQueue {
 public:
  // The queue is borrowed and may be null; EnqueueFile tests for that on each call, so a sink can
  // be built without a queue.
  explicit SecureDeleteSink(vaulder_app::SecureDeleteQueue* queue) : queue_(queue) {}
  void EnqueueFile(const std::string& path) override {
    // A missing queue and a refused file end the same way, in one log line. The function returns
    // nothing, so the caller does not learn of it, and the line leaves out the path.
    if (queue_ == nullptr || !queue_->EnqueueFile(path)) {
      vaulder::WriteLogLine("ShellDocuments: a restored file could not be queued for wiping");
    }
  }

 private:
  vaulder_app::SecureDeleteQueue* queue_;
};

// The documents pane in the host's list pane, which owns it from here on.
CDocView& MakeDocumentsPane(CMainFrame& frame) {
  auto* view = new CDocView();
  view->InitializeView();
  // The editing test keeps the bare view pointer, so the list pane may call it only while the view
  // it owns is alive.
  frame.HostView()->ListPane().SetTypePane(kActiveDocuments, view, view->List(),
                                           [view] { return view->IsLabelEditing(); });
  return *view;
}

}  // namespace

// Turns the session's login record into what CDocInterface::Start needs. A session of another
// type, or one without a record, gives a default record with no changed ids, so Start can be
// called either way.
DocStartRecord DocumentStartRecord(SessionInfo& session) {
  DocStartRecord start;
  auto* engine = dynamic_cast<EngineSessionInfo*>(&session);
  if (engine == nullptr || engine->record == nullptr) return start;
  const vaulder_client_notification_data& record = *engine->record;
  for (const int64_t id : record.ids) start.changed_ids.push_back(static_cast<uint64_t>(id));
  // The slots of the timestamps array have fixed meanings here: 0 is the last object change and 1
  // the last private data change. Swapping them would hand Start each time for the wrong kind of
  // data.
  start.last_object_timestamp = record.timestamps[0];
  start.last_private_data_timestamp = record.timestamps[1];
  return start;
}

// ---- The area's view of the frame ----------------------------------------------------------

class ShellDocuments::Central final : public DocumentsCentral {
 public:
  // Built while the ShellDocuments constructor is still filling its members, so it may only store
  // the references here. owner_.docs_ does not exist yet; AskDoubleClick reads it later.
  Central(ShellDocuments& owner, CMainFrame& frame) : owner_(owner), frame_(frame) {}

  bool IsClosing() override {
    CCentralInterface* central = frame_.Central();
    // A missing central interface counts as closing here and as not started in IsStarted, so both
    // answers tell the caller to leave the session alone.
    return central == nullptr || central->IsSessionEnding();
  }
  DocConnectionState GetConnectionState() override {
    // The state is carried over by number, so DocConnectionState and the frame's connection state
    // must keep equal values for equal states. A value added to or moved in one enum has to be
    // matched in the other.
    return static_cast<DocConnectionState>(frame_.GetConnectionState());
  }
  bool IsWaitingForServer() override { return frame_.IsWaitingForServer(); }
  bool IsStarted() override {
    CCentralInterface* central = frame_.Central();
    return central != nullptr && central->IsStarted();
  }
  std::string GetUserName() override { return frame_.GetUserName(); }
  std::string GetOfficeName() override { return frame_.GetOfficeName(); }
  std::string GetUserRootFolder() override { return Folders().GetUserRootFolder(false); }
  // Made when missing: the area makes its new files and folders in it, and a session's first
  // new file may come before any other work of the session has made it.
  std::string GetTempFolder() override { return Folders().GetTempFolder(true); }
  std::string GetWorkingFolder() override { return Folders().GetWorkingFolder(false); }
  std::string GetCopyFolder() override { return Folders().GetCopyFolder(false); }
  // Gives null until the frame has cached options, although the object returned is the central
  // interface's current one. The pointer is borrowed: use it at once and do not keep it across an
  // options update or the session's end. GetOfficeOptions follows the same rule.
  const COptions* GetUserOptions() override {
    CCentralInterface* central = frame_.Central();
    if (central == nullptr || frame_.GetCachedUserOptions() == nullptr) return nullptr;
    return &central->GetCurrentUserOptions();
  }
  const COfficeOptions* GetOfficeOptions() override {
    CCentralInterface* central = frame_.Central();
    if (central == nullptr || frame_.GetCachedOfficeOptions() == nullptr) return nullptr;
    return &central->GetCurrentOfficeOptions();
  }
  // Runs the restore dialog modally and sorts its end into three results. Only kRead sets out;
  // with kFailed and kKilled the caller's pointer keeps what it held. kKilled is kept apart, so
  // that a popup closed from outside is not taken for a state that could not be read.
  StateRetrieval RetrieveDocumentState(std::unique_ptr<CDocState>& out) override {
    CCentralInterface* central = frame_.Central();
    if (central == nullptr) return StateRetrieval::kFailed;
    // The order of these locals matters. The stream works with this queue and the dialog takes
    // over the stream and a pointer to state, so the queue and state are declared before the
    // dialog and destroyed after it.
    SecureDeleteSink queue(central->GetSecureDeleteQueue());
    auto sink = std::make_unique<CompoundFileOutputStream>(
        true, queue, std::vector<uint32_t>(), central->Folders().GetUserRootFolder(false));
    std::unique_ptr<vaulder_serialized_object> state;
    CLocalStateDialog dialog(&frame_);
    dialog.SetTemplate(CLocalStateDialog::kRestoreWorkFiles);
    dialog.SetEngine(&frame_.Engine());
    dialog.SetDirection(CLocalStateDialog::kRetrieve);
    dialog.SetCancelAllowed(false);
    dialog.SetKind(1);
    dialog.SetRetrieve(&state, std::move(sink));
    dialog.SetConfigured(true);
    // The killed popup is tested before Result(), so whatever the dialog holds at that point is
    // not used.
    if (dialog.exec() == vaulder_gui::kPopupKilled) return StateRetrieval::kKilled;
    if (!dialog.Result() || state == nullptr) return StateRetrieval::kFailed;
    auto* doc_state = dynamic_cast<CDocState*>(state.get());
    if (doc_state == nullptr) {
      vaulder::WriteLogLine("ShellDocuments::RetrieveDocumentState: not a document state");
      return StateRetrieval::kFailed;
    }
    // Ownership passes from state to out without a copy. The release comes after the cast has
    // succeeded; with a wrong type state still owns the object and frees it on return.
    static_cast<void>(state.release());
    out.reset(doc_state);
    return StateRetrieval::kRead;
  }
  // The state with the work files through "Vaulder - Store Work Files"; Skip as the office
  // allows.
  WorkFileStore StoreDocumentState(CDocState& state,
                                   std::unique_ptr<ConstructorInputStream> files) override {
    WorkFileStore result;
    CCentralInterface* central = frame_.Central();
    if (central == nullptr) return result;
    const COfficeOptions* policy = GetOfficeOptions();
    CLocalStateDialog dialog(&frame_);
    dialog.SetTemplate(CLocalStateDialog::kStoreWorkFiles);
    dialog.SetEngine(&frame_.Engine());
    dialog.SetDirection(CLocalStateDialog::kStore);
    // Without office options the store cannot be skipped: the policy has to be present and allow
    // it. GetOfficeOptions returns null when nothing is cached, hence the test before the field is
    // read.
    dialog.SetCancelAllowed(policy != nullptr && policy->AllowSecureDeleteSkip);
    dialog.SetKind(1);
    dialog.SetStore(&state, true, std::move(files));
    dialog.SetConfigured(true);
    const int answer = dialog.exec();
    // A killed popup returns the result as it was constructed, so it is reported neither as
    // skipped nor as stored.
    if (answer == vaulder_gui::kPopupKilled) return result;
    result.skipped = answer == CLocalStateDialog::kIdCancel;
    // Skipping counts as completed, but not as files stored. For example, Skip with a false
    // Result() gives skipped and completed true and files_stored false, while a good run that left
    // some files out gives completed true with both others false. Callers that depend on the files
    // must look at files_stored.
    result.completed = dialog.Result() || result.skipped;
    result.files_stored = dialog.Result() && !dialog.FilesNotStored();
    return result;
  }
  void SecureDeleteFiles(const std::vector<std::string>& files) override {
    if (CCentralInterface* central = frame_.Central()) {
      static_cast<void>(central->Folders().SecureDeleteFiles(files, false));
    }
  }
  void SetActiveType(int32_t type, uint32_t filter_id) override {
    if (CCentralInterface* central = frame_.Central()) central->SetActiveType(type, filter_id);
  }
  void SetStatusText(const std::string& text) override { frame_.SetStatusCountText(text); }
  void SetStatusMessage(const std::string& text) override { frame_.SetStatusMessage(text, {}); }
  void AddLogMessage(const std::string& text) override {
    frame_.HostView()->LogPane().AddMessage(text.c_str());
  }
  void DebugLog(const std::string& text) override {
    if (CCentralInterface* central = frame_.Central()) central->DebugLog(text);
  }
  void UpdateTrayIcon() override { frame_.SessionDisplayChanged(); }
  int32_t AskDoubleClick(uint64_t id, bool& remember) override {
    DoubleClickDialog dialog(&frame_, *owner_.docs_, id);
    // The answer is 0 or 1 for the two actions and -1 for any other way out of the dialog.
    // remember is filled in every case, so the caller has to look at the answer before it stores a
    // default.
    const int answer = dialog.RunModal();
    remember = dialog.UseAsDefault();
    return answer == 0 || answer == 1 ? answer : -1;
  }
  void SetDoubleClickOption(int32_t option) override {
    CCentralInterface* central = frame_.Central();
    if (central == nullptr) return;
    // The update takes a whole options object, so the change is made on a copy of the current one.
    // A freshly made COptions would overwrite the user's other settings.
    auto options = std::make_unique<COptions>(central->GetCurrentUserOptions());
    options->DocumentDoubleClickAction = option;
    central->UpdateUserOptions(std::move(options), 0);
  }

 private:
  SessionFolders& Folders() {
    CCentralInterface* central = frame_.Central();
    // A reference cannot stand for "none", so a call without a central interface is fatal. The
    // folder getters above rely on this; SecureDeleteFiles and RetrieveDocumentState test the
    // central interface themselves and do not come through here.
    if (central == nullptr) VAULDER_FATAL("ShellDocuments::Folders");
    return central->Folders();
  }

  ShellDocuments& owner_;
  CMainFrame& frame_;
};

// ---- The central interface's documents area -------------------------------------------------

class ShellDocuments::Area final : public DocumentArea {
 public:
  explicit Area(ShellDocuments& owner) : owner_(owner) {}

  // A queued export (after its download): one document without folders is the single
  // export, with the version the action names.
  void RunExport(Action& action) {
    DocExport& exporting = owner_.ops_->Export();
    if (action.object_ids.size() == 1 && action.folder_path.empty() &&
        action.target_folder.empty()) {
      // Version 0 stands for an action that names no version; otherwise the first one named
      // counts.
      const uint32_t version = action.version_ids.empty() ? 0 : action.version_ids[0];
      static_cast<void>(
          exporting.ExportDocument(action.object_ids[0], version, nullptr, false, nullptr));
      return;
    }
    // Reached by several documents, and also by a single one with a folder path or a target
    // folder. One id with a target folder, for instance, comes here and its version_ids are not
    // passed on. An empty folder path goes in as null.
    static_cast<void>(exporting.ExportDocuments(
        action.object_ids, action.folder_path.empty() ? nullptr : &action.folder_path,
        action.target_folder, nullptr, ExportMode::kExport));
  }

  // The work-file jobs: view, edit, archive, work with latest version (its follow-up view or
  // edit queued at the head when the work did not take it over), compare.
  bool RunWorkFileJob(int32_t type, Action& action) {
    ShellDocOperations& ops = *owner_.ops_;
    const uint64_t first = action.object_ids.empty() ? 0 : action.object_ids[0];
    switch (type) {
      case kActionViewDocument:
        static_cast<void>(
            ops.ViewEdit().ViewDocument(first, action.open_with, action.no_auto_work));
        return true;
      case kActionEditDocument:
        static_cast<void>(
            ops.ViewEdit().EditDocument(first, action.open_with, action.no_auto_work));
        return true;
      case kActionArchiveDocuments:
        static_cast<void>(ops.Archive().ArchiveDocuments(
            action.object_ids, action.version_ids.empty() ? 0 : action.version_ids[0], nullptr,
            false));
        return true;
      case kActionCompareChanges:
        // The comparison works on exactly one document, so an action with none or several is
        // treated as a programming error and not cut down to its first id.
        if (action.object_ids.size() != 1) VAULDER_FATAL("CDocInterface::CompareChanges");
        static_cast<void>(ops.Compare().CompareChanges(first));
        return true;
      case kActionWorkWithDocuments: {
        std::unique_ptr<Action> follow_up;
        if (!action.follow_ups.empty()) {
          // Only the first follow-up is taken. Moving it out leaves a null entry in the vector,
          // which the erase removes, so any later follow-ups stay in the action in their old
          // order.
          follow_up = std::move(action.follow_ups.front());
          action.follow_ups.erase(action.follow_ups.begin());
        }
        bool taken = false;
        static_cast<void>(
            ops.WorkLatest().WorkWithDocuments(action.object_ids, &follow_up, &taken));
        // The address of follow_up was passed, so WorkWithDocuments may have emptied it; both the
        // flag and the pointer are tested. With taken false and an action still there it is
        // queued, and the pump is posted only if the queue accepted it. With taken true nothing is
        // queued here.
        if (!taken && follow_up != nullptr && ops.EnqueueAction(std::move(follow_up), false)) {
          ops.PostPumpActions();
        }
        return true;
      }
      default:
        return false;
    }
  }

  bool Start(SessionInfo& session) override {
    CCentralInterface* central = owner_.frame_.Central();
    // The active flag is set before Start, so that the start already runs with the right answer to
    // whether the documents pane is the one shown. Without a central interface it counts as
    // inactive.
    Docs().SetActive(central != nullptr && central->IsAreaActive(kActiveDocuments));
    const bool started = Docs().Start(DocumentStartRecord(session));
    // The search form's lists: the users, and the status texts the first fill found.
    owner_.view_.Search()->FillUserLists();
    return started;
  }
  void Stop() override {
    Docs().Stop();
    // pane_ is null until LinkView has run, and then there is no form to reset. The lists are
    // filled again after Docs().Stop(), because the status text callback gives an empty list once
    // the interface no longer counts as started. Height 0 closes the search row.
    if (owner_.pane_ == nullptr) return;
    owner_.view_.Search()->FillUserLists();
    owner_.view_.SetSearchRowHeight(0);
  }
  // The central interface activates an area with refresh on and deactivates it with refresh
  // off.
  void SetFilter(uint32_t filter_id, bool refresh) override {
    // The old filter is read before SetFilter replaces it and is handed along as the previous one.
    // SetActive comes before LayOutSearchRow, which does nothing while the interface is inactive.
    const uint32_t previous = Docs().GetCurrentFilter();
    Docs().SetActive(refresh);
    Docs().SetFilter(filter_id, refresh, previous);
    owner_.LayOutSearchRow();
  }
  void UpdateStatusText() override { Docs().ShowDocumentCount(); }
  bool IsCommandEnabled(int32_t command) override { return owner_.IsCommandEnabled(command); }
  bool ApplyPrivateDataChanges(Action& action) override {
    return owner_.ops_->PrivateData().ApplyPrivateDataChanges(action);
  }
  // A file another program holds: the user is asked to close it and may retry.
  bool CanOpenFile(const std::string& path, bool exclusive, const std::string& reason) override {
    // The last argument, where a cancel would be reported, is null. Callers of the area therefore
    // get a plain yes or no, unlike the import's can_open in UseCreateWizard, which tells a cancel
    // from a refusal.
    return owner_.ops_->Responses().CanOpenFile(
        exclusive ? DocumentFileAccess::kExclusive : DocumentFileAccess::kRead, path, &reason,
        nullptr);
  }
  // The files of this session's running uploads are in use by the upload, not by another
  // program.
  void RemoveInUseTempFiles(std::vector<std::string>& files) override {
    if (Docs().IsStarted()) Docs().RemoveInUseTempFiles(files);
  }
  // A folder renamed or dropped in the filter tree moves its documents.
  void MoveFolderToFolder(const std::vector<std::string>& destination,
                          const std::vector<std::string>& source) override {
    static_cast<void>(owner_.edits_->Move().MoveFolderToFolder(destination, source));
  }
  // A folder dragged out of the filter tree: the desktop's drag carries it on.
  void DragFolderToDesktop(const std::vector<std::string>& path) override {
    owner_.drag_->Start(&owner_.frame_.HostView()->TreePane().Tree(), {kCopySelectedFolder, path});
  }
  // Tries the handlers in turn, each returning once it has taken the type. The edit jobs go to
  // ShellDocEdits as a group, and RunWorkFileJob sits in the middle because it reports whether it
  // knew the type. A type nobody takes leaves a log line and is otherwise dropped, so a new job
  // type needs a branch here.
  void RunJob(int32_t type, Action& action) override {
    if (type == kActionDocumentProperties || type == kActionDocumentVersions ||
        type == kActionDocumentShareLists || type == kActionDocumentNotes ||
        type == kActionDocumentTasks || type == kActionMoveDocuments) {
      owner_.edits_->RunJob(type, action);
      return;
    }
    if (type == kActionWelcomeDocument) {
      static_cast<void>(owner_.ops_->Create().CreateWelcomeDocument(&owner_.frame_));
      return;
    }
    if (type == kActionExportDocuments) {
      RunExport(action);
      return;
    }
    if (type == kActionEmailDocuments) {
      static_cast<void>(owner_.ops_->EmailDocuments(action.object_ids));
      return;
    }
    if (type == kActionCopyDocuments) {
      static_cast<void>(owner_.copy_->CopyDocuments(
          action.object_ids, action.folder_path.empty() ? nullptr : &action.folder_path,
          action.target_folder));
      return;
    }
    if (RunWorkFileJob(type, action)) return;
    if (type == kActionCopyNextFile) {
      // Without an inter-office copy object the job ends quietly. The flag is false for a queued
      // job; the resume at login, linked in the constructor, passes true.
      if (DocInterOfficeCopy* copy = owner_.import_->Copy()) {
        static_cast<void>(copy->CopyNextFile(action.copy_job_id, false));
      }
      return;
    }
    if (type == kActionEmailNotificationOn || type == kActionEmailNotificationOff) {
      const ShellDocOperations::CommandScope scope(*owner_.ops_);
      owner_.lock_commands_->RunEmailNotificationJob(type, action);
      return;
    }
    vaulder::WriteLogLine("ShellDocuments::RunJob: no handler for job " + std::to_string(type));
  }

 private:
  CDocInterface& Docs() { return *owner_.docs_; }
  ShellDocuments& owner_;
};

// ---- Results -----------------------------------------------------------------------------

class ShellDocuments::ResultsImpl final : public DocumentResults {
 public:
  // Both references are borrowed from ShellDocuments, which builds this object after the two it
  // refers to. The handlers test docs_.IsStarted() on each call, so an answer that comes after the
  // area has stopped is dropped.
  ResultsImpl(CDocInterface& docs, ShellDocOperations& ops) : docs_(docs), ops_(ops) {}
  void DocRefreshDocuments(const Ids& ids, bool reveal) override {
    if (docs_.IsStarted()) docs_.RefreshDocuments(ids, reveal);
  }
  void DocDisplayCurrentFilter() override {
    if (docs_.IsStarted()) docs_.DisplayCurrentFilter();
  }
  bool DocIsDocumentHidden(uint64_t id) override {
    return docs_.IsStarted() && docs_.IsDocumentHidden(nullptr, id);
  }
  // An empty name covers three cases: the area is not started, the object's info cannot be had, or
  // its header is not a VaulderDocument. Callers cannot tell these apart from the name alone.
  std::string DocGetDocumentName(uint64_t id) override {
    vaulder_object_info info;
    if (!docs_.IsStarted() || !docs_.GetObjectInfo(info, id, vaulder_object_info::kHeader, true)) {
      return std::string();
    }
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    return header != nullptr ? header->GetLeadingString() : std::string();
  }
  void DocOnClientDisconnect(bool connection_lost) override {
    // The one handler here that does not ask whether the area has started. The session end handles
    // the disconnect once it is linked; before that the notice goes straight to the document
    // interface.
    if (session_end_ != nullptr) {
      session_end_->OnClientDisconnect(connection_lost);
    } else {
      docs_.OnClientDisconnect(connection_lost);
    }
  }
  // Borrowed from edits_ and set late in the ShellDocuments constructor, because ResultsImpl does
  // not get the edits when it is made.
  DocSessionEnd* session_end_ = nullptr;

  // Request answers and server notices: the operations keep the work files, the transfers
  // and the rows in step. None arrives before the area has started.
  void DocObjectsLocked(const Ids& ids, bool property_change) override {
    if (docs_.IsStarted()) ops_.Responses().ServerResponseObjectsLocked(ids, property_change);
  }
  void DocObjectsUnlocked(Action& action) override {
    if (docs_.IsStarted()) ops_.Responses().ServerResponseObjectsUnlocked(action);
  }
  void DocObjectsModified(Action& action) override {
    if (docs_.IsStarted()) ops_.Responses().ServerResponseObjectsModified(action);
  }
  void DocObjectsDeleted(const Ids& ids) override {
    if (docs_.IsStarted()) ops_.Responses().ServerResponseObjectsDeleted(ids);
  }
  void DocObjectChanged(uint64_t id) override {
    // Refreshes just this document's row and leaves the reveal flag off, without going through the
    // operations' response handlers.
    if (docs_.IsStarted()) docs_.RefreshDocument(id, false);
  }
  void DocCreateSuccess(Action& action) override {
    if (docs_.IsStarted()) static_cast<void>(ops_.Create().ServerResponseCreateSuccess(action));
  }
  void DocUploadAbort(uint64_t id) override {
    if (!docs_.IsStarted()) return;
    // The upload's checksum is taken back before the abort is handled. The flag is false here and
    // true in DocUploadDequeue, which is how Create() tells the two ends of an upload apart.
    ops_.Create().TakeUploadChecksum(id, false);
    ops_.Responses().ServerResponseUploadAbort(id);
  }
  void DocUploadProgress(uint64_t id, uint32_t version_id, double progress) override {
    if (docs_.IsStarted()) ops_.Responses().ServerResponseUploadProgress(id, version_id, progress);
  }
  void DocUploadDequeue(Action& action) override {
    if (!docs_.IsStarted()) return;
    // A checksum belongs to one document, so it is taken only when the action names exactly one.
    // The response handler runs for any number of ids.
    if (action.object_ids.size() == 1) ops_.Create().TakeUploadChecksum(action.object_ids[0], true);
    ops_.Responses().ServerResponseUploadDequeue(action);
  }
  void DocDownloadAbort(Action& action) override {
    if (docs_.IsStarted()) ops_.Downloads().ServerResponseDownloadAbort(action);
  }
  void DocDownloadDequeue(Action& action) override {
    if (docs_.IsStarted()) ops_.Downloads().ServerResponseDownloadDequeue(action);
  }
  void DocNotificationUploadProgress(uint64_t id, double progress) override {
    if (docs_.IsStarted()) ops_.Responses().ServerNotificationUploadProgress(id, progress);
  }
  void DocNotificationLockOverridden(uint64_t id, const std::string& user) override {
    if (docs_.IsStarted()) ops_.Responses().ServerNotificationLockOverridden(id, user);
  }
  void DocNotificationObjectsDeleted(const Ids& ids, const std::string& user) override {
    if (docs_.IsStarted()) ops_.Responses().ServerNotificationObjectsDeleted(ids, user);
  }

 private:
  CDocInterface& docs_;
  ShellDocOperations& ops_;
};

// ---- ShellDocuments -------------------------------------------------------------------------

ShellDocuments::ShellDocuments(CMainFrame& frame, DesktopDrag& desktop)
    : frame_(frame),
      central_(std::make_unique<Central>(*this, frame)),
      filters_(frame.HostView()->TreePane()),
      view_(MakeDocumentsPane(frame)),
      list_(*view_.List()),
      docs_(std::make_unique<CDocInterface>(*central_, filters_, list_, frame.Engine(),
                                            frame.Engine(), frame.Engine())),
      ops_(std::make_unique<ShellDocOperations>(frame, *docs_, *central_, filters_, list_)),
      lock_commands_(std::make_unique<ShellDocCommands>(frame, *docs_, *central_, filters_, list_,
                                                        *ops_, *ops_, ops_->Responses())),
      import_(std::make_unique<ShellDocImport>(frame, *docs_, *central_, *ops_, *ops_,
                                               ops_->Responses())),
      pages_(std::make_unique<ShellDocPages>(frame, *docs_, *ops_)),
      edits_(std::make_unique<ShellDocEdits>(frame, *docs_, *central_, filters_, list_, *ops_,
                                             *lock_commands_, *pages_)),
      new_files_(std::make_unique<NewWorkFiles>(*docs_, *central_, *ops_, ops_->Working(),
                                                frame.Engine(), frame.Engine())),
      results_(std::make_unique<ResultsImpl>(*docs_, *ops_)),
      drag_(std::make_unique<InterOfficeDrag>(
          frame, desktop,
          [this](const std::string& target, const InterOfficeDrag::Content& content) {
            // Runs later, when a drag ends on another instance. It captures this, so the drag
            // object must not call it once ShellDocuments is gone; drag_ is a member and is
            // destroyed with it.
            SendDragged(target, content);
          })) {
  // copy_ is made in the body, not in the initializer list, because its host callbacks are filled
  // in first and it borrows the export and import parts, which have to exist by now.
  DocCopyHost copy;
  copy.locked_out = [this] { return lock_commands_->IsLockedOut(); };
  copy.make_temp_folder = [this] {
    CCentralInterface* central = frame_.Central();
    // An empty path tells the copy that no folder could be made, here because there is no central
    // interface.
    return central != nullptr ? central->Folders().MakeUniqueTempSubdir() : std::string();
  };
  copy_ = std::make_unique<DocCopy>(*docs_, *central_, filters_, list_, ops_->Export(),
                                    import_->Import(), &frame_, std::move(copy));
  // From here on a disconnect goes through the session end; until this line ResultsImpl hands it
  // directly to docs_.
  results_->session_end_ = &edits_->SessionEnd();
  // The inter-office copy: its jobs go on after their uploads and at the next login.
  import_->MakeInterOfficeCopy(filters_, list_, ops_->Working());
  // The callback dereferences import_->Copy(), so MakeInterOfficeCopy has to run before a session
  // end can call it.
  edits_->SessionEnd().resume_copy_job = [this](uint64_t job) {
    static_cast<void>(import_->Copy()->CopyNextFile(job, true));
  };
  LinkView();
  LinkImports();
}

void ShellDocuments::LinkImports() {
  // The hooks below look up their members when they are called, not now, so new_files_ and import_
  // may still be given their own hosts afterwards in UseCreateWizard.
  DocSessionEnd& end = edits_->SessionEnd();
  // Before a disconnect the user asked for, the new work files are looked for quietly; an
  // import that starts there holds the disconnect, so that its first file is not cut off.
  end.detect_new_work_files = [this] { return new_files_->DetectNewWorkFiles(false); };
  // An import the last session left goes on at its stored position; a file whose document was
  // already created is passed over silently.
  end.resume_import = [this](uint64_t iterator_id) {
    return import_->Import().ResumeImport(iterator_id);
  };
  // The e-mail notification of an import about to start: the wizard's share list told of the
  // documents the files will become.
  import_->import_notification = [this](const CreateWizParams& choices,
                                        const VaulderFileIterator& iterator) {
    // The answer 0 means no notification, both when the user list cannot be read and when the
    // choices do not convert into mail parameters; only the first case is logged. Otherwise the
    // notification wizard's own answer is returned.
    std::unique_ptr<vaulder_user_info> users;
    if (!frame_.Engine().get_user_info(users) || users == nullptr) {
      vaulder::WriteLogLine("CDocInterface::ImportDirectory - no user list; no notification");
      return 0;
    }
    EMAIL_NOTIFICATION_PARAMS mail;
    if (!CreateWizParamsToEmailNotificationParams(choices, &iterator, *users, frame_.GetUserName(),
                                                  mail)) {
      return 0;
    }
    return lock_commands_->RunEmailNotificationWizard(mail);
  };
}

void ShellDocuments::LinkView() {
  // A non-null pane_ marks the view as linked. Area::Stop and the destructor test it before they
  // touch the view.
  pane_ = &view_;
  list_actions_ = std::make_unique<ShellDocList>(frame_, *this);
  DocSearchFormServices services;
  services.user_names = [this] {
    std::vector<std::string> names;
    // A failed read may have filled part of the list, so it is emptied: the form shows all user
    // names or none.
    if (!frame_.Engine().get_usernames(names)) names.clear();
    return names;
  };
  // The status texts of the documents (those the properties page offers too).
  services.status_texts = [this] {
    return docs_->IsStarted() ? docs_->GetStatusTexts() : std::vector<std::string>{};
  };
  services.search = [this](const DocSearchCriteria& criteria) { SearchClick(criteria); };
  services.clear_results = [this] { ClearSearchResults(); };
  services.set_row_height = [this](int height) { view_.SetSearchRowHeight(height); };
  // Initialize takes the list's actions from list_actions_, so that object is made first and has
  // to live as long as the list can call them. The destructor takes the actions back.
  view_.Initialize(list_actions_->Actions(), std::move(services));
  view_.focus_filter_tree = [this] { frame_.HostView()->TreePane().Tree().setFocus(); };
}

// Gives the search form its row above the list only while the search filter is chosen. With that
// filter the height is FullHeight() if the advanced part is shown and BasicHeight() if not; any
// other filter gives 0, which closes the row. Nothing changes while another area is active.
void ShellDocuments::LayOutSearchRow() {
  if (!docs_->IsStarted() || !docs_->IsActive()) return;
  CDocSearchView& form = *view_.Search();
  int height = 0;
  if (docs_->GetCurrentFilter() == kFilterSearchDocuments) {
    // The form works out its sizes before either height is read.
    form.GetSizes();
    height = form.IsAdvancedShown() ? form.FullHeight() : form.BasicHeight();
  }
  view_.SetSearchRowHeight(height);
  // Sets the advanced part to the state it already has, so that the form arranges its controls
  // again for the new row height.
  form.ShowAdvanced(form.IsAdvancedShown());
}

void ShellDocuments::SearchClick(const DocSearchCriteria& criteria) {
  // A command of the frame: while the search runs (its dialog hidden for the first second)
  // other commands, the window's close and another copy's hand-over find the frame busy.
  BusyGuard guard(frame_.BusyFlag());
  if (!guard.Entered() || !docs_->IsStarted()) return;
  // The old results are removed and the list redrawn before the dialog opens, so the pane does not
  // show an earlier search's documents while the new one runs.
  filters_.RemoveAllObjIDsfromFilter(kFilterSearchDocuments);
  docs_->DisplayCurrentFilter();
  QElapsedTimer elapsed;
  elapsed.start();
  EnginePortDocSearchSource source(frame_.Engine());
  const DocSearchOutcome outcome =
      RunDocSearchDialog(criteria, frame_.GetUserName(), &frame_, source);
  // The dialog runs its own event loop, so the session may have stopped or lost its connection by
  // now. The results are then dropped and the search filter stays empty. Offline is accepted as
  // well as online.
  const ConnectionState state = frame_.GetConnectionState();
  if (!docs_->IsStarted() || (state != kOnline && state != kOffline)) {
    return;
  }
  if (CCentralInterface* central = frame_.Central()) {
    central->DebugLog("CDocInterface::SearchClick: " + std::to_string(elapsed.elapsed()) + " ms");
  }
  std::vector<int64_t> ids(outcome.ids.begin(), outcome.ids.end());
  filters_.AddObjIDsToFilter(kFilterSearchDocuments, ids);
  // The ids have to be in the filter before it is drawn, and the count is read from the drawn
  // list. The tree's counts are updated last, as they cover the changed filter too.
  docs_->DisplayCurrentFilter();
  docs_->ShowDocumentCount();
  filters_.UpdateObjectCounts();
  std::vector<std::string> lines;
  if (!outcome.completed) {
    lines.push_back("Search: " + std::to_string(outcome.skipped_by_stop) +
                    " skipped due to search stop");
  }
  lines.push_back("Search: " + std::to_string(outcome.skipped_for_content) +
                  " skipped due to non-downloaded content");
  // A stopped search with 3 results gives "Search stopped: 3 results" and two detail lines, the
  // first saying how many documents the stop left out. A complete one with a single result gives
  // "Search complete: 1 result" and only the line on content not downloaded.
  const size_t found = outcome.ids.size();
  frame_.SetStatusMessage(std::string("Search ") + (outcome.completed ? "complete" : "stopped") +
                              ": " + std::to_string(found) + " result" + (found == 1 ? "" : "s"),
                          lines);
}

void ShellDocuments::ClearSearchResults() {
  if (!docs_->IsStarted()) return;
  filters_.RemoveAllObjIDsfromFilter(kFilterSearchDocuments);
  docs_->DisplayCurrentFilter();
  docs_->ShowDocumentCount();
  filters_.UpdateObjectCounts();
}

ShellDocuments::~ShellDocuments() {
  // A pane that outlives this object (the frame goes later) lets go of it.
  if (pane_ == nullptr) return;
  // Empty actions and services replace the callbacks that capture this object or point to
  // list_actions_; a later click in the pane would otherwise call into a destroyed object. list_
  // and view_ are references to widgets the host owns, so the host view still has to exist at this
  // point.
  list_.Initialize(DocListActions{});
  view_.Search()->Link(DocSearchFormServices{});
  view_.focus_filter_tree = nullptr;
}

// The area keeps a reference to this object and must be destroyed before it. The caller owns the
// area.
std::unique_ptr<DocumentArea> ShellDocuments::MakeArea() { return std::make_unique<Area>(*this); }

DocumentResults& ShellDocuments::Results() { return *results_; }

bool ShellDocuments::IsCommandEnabled(int32_t number) {
  return docs_->IsStarted() && docs_->IsCommandEnabled(number);
}

// Gives the first of the selected ids, or 0 when nothing is selected, so callers have to treat 0
// as no document.
uint64_t ShellDocuments::GetSelectedRowId() {
  const std::vector<int64_t> ids = list_.GetSelectedIds();
  return ids.empty() ? 0 : static_cast<uint64_t>(ids.front());
}

bool ShellDocuments::IsFolderTarget() { return docs_->IsFolderTarget(true); }

int32_t ShellDocuments::GetDefaultCommand() { return docs_->GetDefaultCommand(false); }

void ShellDocuments::SelectAllRows() {
  list_.SelectAllRows();
  // The count shown in the status text is refreshed here by hand after the selection has changed.
  docs_->ShowDocumentCount();
}

// ---- Import Directory (ShellDocImport) -----------------------------------------------------

void ShellDocuments::OnImportDirectory() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(import_->Import().OnImportDirectory());
}

void ShellDocuments::ImportDirectory(const std::string& path) {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(import_->Import().ImportDirectory(path, std::string()));
}

void ShellDocuments::OnCopy() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(copy_->OnCopy());
}

void ShellDocuments::DoExportToOffice(bool everything) {
  const ShellDocOperations::CommandScope scope(*ops_);
  if (frame_.Central() == nullptr || import_->Copy() == nullptr) return;
  // Noted before the dialog takes the focus from the filter tree.
  const bool folder = !everything && IsFolderTarget();
  std::vector<InterOfficeInstance> targets;
  if (!socket_path_.empty()) {
    // Another instance that does not answer holds the listing, never the window.
    const std::string instances = socket_path_.substr(0, socket_path_.find_last_of('/'));
    // The lambda fills targets by reference, so the call must not return before the listing is
    // finished; the list is read right after it.
    RunOffGuiThread([&] { targets = FindInterOfficeInstances(instances, socket_path_); });
  }
  std::string target;
  // When choose_export_target is set it picks the target in place of the dialog, from the same
  // list. In the dialog only the answer 1 accepts a choice; anything else leaves target empty, and
  // the export ends without a message.
  if (choose_export_target) {
    target = choose_export_target(targets);
  } else {
    CInterOfficeDialog dialog(targets, &frame_);
    if (dialog.RunModal() == 1) target = dialog.Target();
  }
  if (target.empty()) return;
  // The whole set wins over the selection: folder is already false when everything is true.
  // Otherwise a focused folder sends that folder, and anything else sends the selected rows.
  static_cast<void>(SendExportTo(target, everything ? kCopyAllDocuments
                                         : folder   ? kCopySelectedFolder
                                                    : kCopySelectedRows));
}

bool ShellDocuments::SendExportTo(const std::string& target, int32_t mode) {
  // DoExportToOffice already holds a CommandScope when it calls this, while SendDragged comes with
  // only the busy guard. The scope is opened here for the second caller and has to allow nesting
  // for the first.
  const ShellDocOperations::CommandScope scope(*ops_);
  CCentralInterface* central = frame_.Central();
  DocInterOfficeCopy* copy = import_->Copy();
  if (central == nullptr || copy == nullptr) return false;
  // Starts from the socket steps and fills in those that need this session: the temporary folder,
  // writing the copy, discarding the folder and telling the user. The lambdas keep bare pointers
  // to central and copy, so the steps must not be used after this call.
  InterOfficeExportSteps steps = SocketExportSteps();
  steps.make_temp_subdir = [central] { return central->Folders().MakeUniqueTempSubdir(); };
  steps.write_copy = [copy](int32_t copy_mode, const std::string& path, bool& complete) {
    return copy->DoInterOfficeCopySend(copy_mode, path, complete);
  };
  steps.discard_folder = [central](const std::string& path) {
    central->Folders().DeleteAllTempFiles(path);
  };
  steps.tell = [this](const std::string& text) {
    vaulder_gui::MessageBoxes().Show(&frame_, QStringLiteral("Vaulder"),
                                     QString::fromStdString(text), QMessageBox::NoIcon,
                                     QMessageBox::Ok);
  };
  return SendInterOfficeExport(target, mode, steps);
}

void ShellDocuments::SetInterOfficeSocket(const std::string& path) {
  // The path is kept twice: here for the listing in DoExportToOffice and in drag_ for dropped
  // content. Both have to change together.
  socket_path_ = path;
  drag_->SetSocketPath(path);
}

int ShellDocuments::OnInterOfficeDropped(const std::vector<uint8_t>& data) {
  return drag_->OnDropped(data);
}

void ShellDocuments::SendDragged(const std::string& target,
                                 const InterOfficeDrag::Content& content) {
  if (!docs_->IsStarted()) return;
  BusyGuard guard(frame_.BusyFlag());
  // A drop can arrive while another command runs. It is logged and given up rather than queued,
  // because by the time it ran the selection it refers to could be a different one.
  if (!guard.Entered()) {
    vaulder::WriteLogLine(
        "ShellDocuments: the frame was busy; the dropped documents were not sent");
    return;
  }
  // SendExportTo gets only a mode, so a folder copy goes by the filter chosen now and not by the
  // path in the drag. If folder A/B was dragged but filter A is current when the drop arrives, the
  // two ids differ and nothing is sent. An empty path is refused in the same way.
  if (content.mode == kCopySelectedFolder) {
    // The folder's documents are those of the filter its drag selected, never another's.
    QStringList path;
    for (const std::string& name : content.folder) path.append(QString::fromStdString(name));
    if (path.isEmpty() ||
        frame_.HostView()->TreePane().GetPathID(path) != docs_->GetCurrentFilter()) {
      vaulder::WriteLogLine(
          "ShellDocuments: another filter was chosen; the dropped folder was not sent");
      return;
    }
  }
  static_cast<void>(SendExportTo(target, content.mode));
}

}  // namespace vaulder_app

namespace vaulder_app {

// ---- Edits under lock -----------------------------------------------------------------------

bool ShellDocuments::CanDisconnect() {
  // Before the area has started there is nothing to hold a disconnect back, so the answer is yes.
  // ResumeSessionState likewise reports success when there is no session state to take up.
  return !docs_->IsStarted() || edits_->SessionEnd().CanDisconnect();
}

bool ShellDocuments::ResumeSessionState() {
  return !docs_->IsStarted() || edits_->SessionEnd().ResumeSessionState();
}

void ShellDocuments::OnProperties() {
  const ShellDocOperations::CommandScope scope(*ops_);
  edits_->Edits().OnProperties(std::string());
}

void ShellDocuments::EditDocumentVersions(uint64_t id) {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(edits_->Edits().EditDocumentVersions(id, false, nullptr));
}

void ShellDocuments::OnSharing() {
  const ShellDocOperations::CommandScope scope(*ops_);
  edits_->Edits().OnSharing();
}

void ShellDocuments::OnAudit(uint64_t id) { edits_->Edits().OnAudit(id); }

void ShellDocuments::EditDocumentProperties(uint64_t id, int32_t mode,
                                            const std::string& start_text, bool read_only) {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(
      edits_->Edits().EditDocumentProperties(id, mode, start_text, read_only, nullptr));
}

void ShellDocuments::OnMove() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(edits_->Move().OnMove());
}

void ShellDocuments::OnJumpToFolder() { edits_->Move().OnJumpToFolder(); }

// ---- Creating documents ----------------------------------------------------------------------

void ShellDocuments::UseCreateWizard(PromptSeam& prompts) {
  // The host is filled step by step, and its callbacks are copied into the detect host, the import
  // wizard and the inter-office copy along the way. prompts is captured by reference and has to
  // outlive all of them.
  DocCreateHost host;
  host.is_locked_out = [this] { return lock_commands_->IsLockedOut(); };
  host.run_wizard = [this, &prompts](CreateWizDlgParams& params) {
    CCentralInterface* central = frame_.Central();
    // Without a central interface the wizard cannot be served, so the caller sees the same answer
    // as when the user cancels.
    if (central == nullptr) return kCreateWizCancel;
    // The users area's view of the session for this one wizard.
    ShellUsersCentral users(*central, frame_.Engine(),
                            [central](const std::string& line) { central->DebugLog(line); });
    ShellCreateWizServices services(users, prompts);
    // Points to a local object, so it is good only while DoModal runs; the caller must not use
    // params.services after the wizard has closed.
    params.services = &services;
    CCreateWizDlg wizard(params, &frame_);
    return wizard.DoModal();
  };
  host.email_wizard = [this](const EMAIL_NOTIFICATION_PARAMS& params) {
    return lock_commands_->RunEmailNotificationWizard(params);
  };
  host.folder_nodes = [this] { return filters_.GetFolderPaths(); };
  host.owner = &frame_;
  // The imports of chosen files: each must open exclusively, then the import's own steps.
  host.can_open = [this](const std::string& path) {
    static const std::string kPrompt = "It must be closed in order to import the file.";
    // Three answers: 1 when the file can be opened, -1 when the user cancelled, and 0 when this
    // file stays closed to us without a cancel. cancelled starts as false, so a refusal that does
    // not set it counts as 0.
    bool cancelled = false;
    if (ops_->Responses().CanOpenFile(DocumentFileAccess::kExclusive, path, &kPrompt, &cancelled)) {
      return 1;
    }
    return cancelled ? -1 : 0;
  };
  // Detect New Work Files: its list, then the create wizard and the import of work files.
  NewWorkFilesHost detect;
  detect.run_dialog = [this](const std::vector<DetectedFile>& files, bool ignore_allowed,
                             std::vector<size_t>& checked) {
    CDetectNewFilesDialog dialog(files, ignore_allowed, &frame_);
    const int answer = dialog.RunModal();
    // The checked rows are copied out whatever the answer was, so the caller decides by the answer
    // whether they count.
    checked = dialog.Checked();
    return answer;
  };
  // Copied and not moved, since host still needs its own callback when it is handed over at the
  // end.
  detect.can_open = host.can_open;
  detect.show_import_warning = [this] { import_->ShowImportWarning(); };
  detect.run_wizard = host.run_wizard;
  detect.import_file_list = [this](int32_t group, const std::vector<std::string>& files,
                                   const CreateWizParams& choices) {
    // The import takes ownership of its choices, while the caller keeps its own, so they are
    // copied to the heap here.
    return import_->Import().ImportWorkFiles(group, files,
                                             std::make_unique<CreateWizParams>(choices));
  };
  detect.folder_nodes = host.folder_nodes;
  detect.owner = &frame_;
  new_files_->SetHost(std::move(detect));
  host.show_import_warning = [this] { import_->ShowImportWarning(); };
  host.default_folders = [this](const std::string& file) {
    std::vector<std::string> folders;
    import_->Import().GetDefaultPathFolders(file, folders);
    return folders;
  };
  host.import_next_file = [this](uint64_t iterator_id, int32_t group) {
    return import_->Import().ImportNextFile(iterator_id, group, false);
  };
  // Import Directory's wizard: the same dialog in its import-directory mode.
  import_->import_wizard = [this, run = host.run_wizard](ImportWizardRequest& request) {
    // This callback outlives the local host, which is why it holds its own copy of run_wizard. The
    // request is spread over the dialog's parameters, and the folder paths are read afresh for
    // each wizard.
    CreateWizDlgParams params;
    params.mode = kCreateWizImportDirectory;
    params.title = request.title;
    params.params = request.parameters;
    params.docs = docs_.get();
    params.users = request.users;
    params.share_groups = request.share_groups;
    params.frame = central_.get();
    params.folder_nodes = filters_.GetFolderPaths();
    params.root_path = request.root_path;
    params.owner = &frame_;
    // The wizard's results travel back through the request. recursive is copied after a cancel
    // too, so the answer has to be checked first; the key signatures are moved over only if the
    // wizard made any, and otherwise the request keeps its own.
    const int answer = run(params);
    request.recursive = params.recursive;
    if (params.key_signatures != nullptr)
      request.key_signatures = std::move(*params.key_signatures);
    return answer;
  };
  // The inter-office copy's wizard and the downloads a copy needs first.
  DocInterOfficeCopy& copy = *import_->Copy();
  // The constructor made the copy object through MakeInterOfficeCopy, so it can be dereferenced
  // here; this function must not run before that.
  copy.run_wizard = host.run_wizard;
  copy.folder_nodes = host.folder_nodes;
  copy.download = [this](const std::vector<uint64_t>& ids) {
    return ops_->Downloads().DownloadDocuments(&frame_, ids, false, true, nullptr);
  };
  // Has to stay last: the move empties host, and the steps above still copy callbacks from it.
  ops_->Create().SetHost(std::move(host));
}

void ShellDocuments::OnImport() {
  // Asked before the file dialog opens, so that a locked-out user does not choose files for
  // nothing.
  if (!docs_->IsStarted() || lock_commands_->IsLockedOut()) return;
  vaulder_gui::FileDialogRequest request;
  request.owner = &frame_;
  request.title = QStringLiteral("Choose files you want to import into Vaulder");
  request.filters = vaulder_gui::BuildFileDialogFilters({});
  request.multiple = true;
  const std::optional<QStringList> chosen = vaulder_gui::FileDialogs().RunFileDialog(request);
  // A cancelled dialog gives no value and an accepted one may still give an empty list; both end
  // here. The session can stop while the dialog is open, and ImportFiles therefore asks again
  // whether it is started.
  if (!chosen || chosen->isEmpty()) return;
  std::vector<std::string> files;
  for (const QString& file : *chosen) files.push_back(file.toStdString());
  ImportFiles(files);
}

void ShellDocuments::DetectNewWorkFiles() {
  if (!docs_->IsStarted()) return;
  const ShellDocOperations::CommandScope scope(*ops_);
  // True marks a search the user asked for; the one before a disconnect, linked in LinkImports,
  // passes false.
  static_cast<void>(new_files_->DetectNewWorkFiles(true));
}

void ShellDocuments::ImportFiles(const std::vector<std::string>& files) {
  if (!docs_->IsStarted()) return;
  // The scope begins here and not in OnImport, so it covers the import itself and not the time the
  // user spends choosing files.
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(ops_->Create().ImportFiles(files));
}

void ShellDocuments::CreateDocWizard(const std::string& name, const std::string& template_path) {
  if (docs_->IsStarted()) static_cast<void>(ops_->Create().CreateDocWizard(name, template_path));
}

void ShellDocuments::OnNewFolder() {
  if (docs_->IsStarted()) static_cast<void>(ops_->Create().OnNewFolder());
}

}  // namespace vaulder_app
