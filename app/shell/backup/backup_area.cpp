/*
 * Connects the backup interface to the shell. Small adapters forward its requests about the
 * session, the host tree's filters and the document state, and ShellBackupArea builds the
 * interface over them, places its list view in the host's list pane and passes commands and server
 * responses on to it. Job commands and responses are dropped while the interface is not started.
 * The active flag is recomputed just before the calls that depend on it. The central interface and
 * the document state can be absent, so the adapters look them up at each call instead of keeping
 * pointers.
 */
#include "app/shell/backup/backup_area.h"

#include <QApplication>
#include <QMenu>
#include <algorithm>

#include "app/backup/backup_list_view.h"
#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/documents/doc_interface.h"
#include "app/records/doc_state.h"
#include "app/records/file_iterator.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/commands/frame_menus.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/images/bitmap_resources.h"
#include "gui_components/menus/zr_menu.h"
#include "platform/clock.h"

namespace vaulder_app {

namespace {

constexpr int kBackupMenu = 56;

}  // namespace

// ---- ShellBackupCentral -----------------------------------------------------------------------

std::string ShellBackupCentral::GetUserName() { return frame_.GetUserName(); }
int32_t ShellBackupCentral::GetConnectionState() { return frame_.GetConnectionState(); }
bool ShellBackupCentral::IsTransaction() { return frame_.IsWaitingForServer(); }
// Without a central interface the session counts as ending, so the backup code does not take it
// for a usable one.
bool ShellBackupCentral::IsShutdownPending() {
  return frame_.Central() == nullptr || frame_.Central()->IsSessionEnding();
}
// The 0 returned without a central interface leads nowhere, since EnqueueAction refuses actions in
// the same state.
int32_t ShellBackupCentral::NewActionGroupId() {
  return frame_.Central() != nullptr ? frame_.Central()->NewActionGroupId() : 0;
}
bool ShellBackupCentral::EnqueueAction(std::unique_ptr<Action> action, bool at_tail) {
  // The action is passed by value: without a central interface it is destroyed on return, and a
  // caller that gets false cannot queue it again.
  return frame_.Central() != nullptr && frame_.Central()->EnqueueAction(std::move(action), at_tail);
}
void ShellBackupCentral::PostPumpActions() {
  if (frame_.Central() != nullptr) frame_.Central()->PostPumpActions();
}
void ShellBackupCentral::SetStatusCountText(const std::string& text) {
  frame_.SetStatusCountText(text);
}
// Qt keeps override cursors on a stack, so every begin needs its own end; one missing end leaves
// the wait cursor showing.
void ShellBackupCentral::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void ShellBackupCentral::EndWaitCursor() { QApplication::restoreOverrideCursor(); }
void ShellBackupCentral::DebugLog(const std::string& text) {
  if (frame_.Central() != nullptr) frame_.Central()->DebugLog(text);
}
int32_t ShellBackupCentral::GetUploadChunkKB() { return frame_.GetUserOptions().UploadChunkKB; }

// ---- HostTreeBackupFilters --------------------------------------------------------------------

bool HostTreeBackupFilters::IsFilterAvailable(uint32_t filter_id) {
  return tree_.IsFilterAvailable(false, filter_id);
}
void HostTreeBackupFilters::AddObjIDToFilter(uint32_t filter_id, uint64_t object_id) {
  // The tree uses signed ids and the backup code unsigned ones. The cast keeps the bits and
  // GetObjIDsInFilter casts back, so even 2^63, which the tree sees as its lowest negative number,
  // returns unchanged.
  tree_.AddObjIDtoFilter(filter_id, static_cast<int64_t>(object_id));
}
void HostTreeBackupFilters::RemoveObjIDFromAllFilters(uint64_t object_id) {
  tree_.RemoveObjIDfromAllFilters(static_cast<int64_t>(object_id), false, nullptr);
}
std::vector<uint64_t> HostTreeBackupFilters::GetObjIDsInFilter(uint32_t filter_id) {
  std::vector<int64_t> ids;
  // A filter that is not available gives an empty list, and the tree is not asked for its ids.
  if (tree_.IsFilterAvailable(false, filter_id)) tree_.GetObjIDsInFilter(filter_id, ids, false);
  return std::vector<uint64_t>(ids.begin(), ids.end());
}
void HostTreeBackupFilters::UpdateObjectCounts() { tree_.UpdateObjectCounts(); }
void HostTreeBackupFilters::SetFilter(uint32_t filter_id) { tree_.SetFilter(filter_id); }

// ---- ShellBackupDocuments ---------------------------------------------------------------------

std::string ShellBackupDocuments::GetBackupsFolderName() {
  return frame_.GetUserName() + "'s backups";
}

uint64_t ShellBackupDocuments::AddFileIteratorInfo(std::unique_ptr<VaulderFileIterator> iterator) {
  // Both an empty getter and a getter that returns null mean there is no document state. The
  // iterator is then destroyed with the parameter, and the caller gets 0, an id that
  // FindFileIterator rejects.
  CDocInterface* documents = documents_ ? documents_() : nullptr;
  if (documents == nullptr) {
    vaulder::WriteLogLine("CBackupInterface::RunJob: no document state to hold the run");
    return 0;
  }
  return documents->GetStateObject().AddFileIteratorInfo(std::move(iterator), nullptr);
}

VaulderFileIterator* ShellBackupDocuments::FindFileIterator(uint64_t iterator_id) {
  CDocInterface* documents = documents_ ? documents_() : nullptr;
  if (documents == nullptr || iterator_id == 0) return nullptr;
  CDocState& state = documents->GetStateObject();
  std::vector<uint64_t> ids;
  // The id is checked against the ids now held before its entry is requested, so a run that has
  // since been removed gives null. With runs 4 and 7 held, for example, asking for 5 ends at the
  // search.
  state.GetFileIteratorIDs(ids);
  if (std::find(ids.begin(), ids.end(), iterator_id) == ids.end()) return nullptr;
  VaulderFileIterator* iterator = nullptr;
  CreateWizParams* parameters = nullptr;
  state.GetFileIteratorInfo(iterator_id, iterator, parameters);
  return iterator;
}

void ShellBackupDocuments::FileIteratorChanged(uint64_t iterator_id) {
  // Besides skipping unknown runs, a result that is not null proves that the getter is set and
  // returns a document state, so the next line can use both unchecked.
  if (FindFileIterator(iterator_id) == nullptr) return;
  documents_()->GetStateObject().FileIteratorChanged(iterator_id);
}

void ShellBackupDocuments::RemoveFileIteratorInfo(uint64_t iterator_id) {
  // An id of 0 or one no longer held ends here, so callers need not track whether the run is still
  // there.
  if (FindFileIterator(iterator_id) == nullptr) return;
  documents_()->GetStateObject().RemoveFileIteratorInfo(iterator_id);
}

void ShellBackupDocuments::BackupNextFile(uint64_t job_id) {
  // The program links the documents area's file step when it makes the area: a run without it
  // would never end.
  if (!next_file) VAULDER_FATAL("CDocInterface::BackupNextFile");
  next_file(job_id);
}

// ---- ShellBackupArea --------------------------------------------------------------------------

ShellBackupArea::ShellBackupArea(CMainFrame& frame, std::function<CDocInterface*()> documents,
                                 platform::Clock& clock)
    : frame_(frame),
      central_(frame),
      filters_(frame.HostView()->TreePane()),
      documents_(frame, std::move(documents)),
      dialogs_(&frame),
      backup_(std::make_unique<CBackupInterface>(
          CBackupInterface::Seams{central_, filters_, frame.Engine(), frame.Engine(),
                                  frame.Engine(), documents_, dialogs_, clock})) {
  // The backup view with its list in the host's list pane, which owns it from here on.
  CHostListView& pane = frame.HostView()->ListPane();
  auto* view = new CBackupView(&pane);
  view->Initialize(backup_.get());
  // This callback captures the frame and the next one captures the area. The view can outlive both
  // captures' usefulness, which is why the destructor clears the two of them.
  view->focus_host_tree = [&frame] {
    frame.HostView()->TreePane().Tree().setFocus(Qt::TabFocusReason);
  };
  view->List()->context_menu = [this](const QPoint& global) { ShowContextMenu(global); };
  pane.SetTypePane(kActiveBackupJobs, view, view->List());
  view_ = view;
  backup_->SetListView(view->List());
  // Registered last, so that a command finds the interface and its list already joined.
  if (frame_.Commands() != nullptr) frame_.Commands()->SetBackupCommands(this);
}

ShellBackupArea::~ShellBackupArea() {
  // Taken out of the hub first, so that no command reaches the area while it is being dismantled.
  if (frame_.Commands() != nullptr) frame_.Commands()->SetBackupCommands(nullptr);
  context_menu_.reset();
  // The view may outlive the area in the host's list pane: it lets go of the interface.
  if (view_ != nullptr) {
    view_->List()->SetBackupInterface(nullptr);
    view_->List()->context_menu = nullptr;
    view_->focus_host_tree = nullptr;
  }
  backup_->SetListView(nullptr);
}

// Null without a view; GetSelectedIds then reports an empty selection.
CBackupListView* ShellBackupArea::List() { return view_ != nullptr ? view_->List() : nullptr; }

void ShellBackupArea::ShowContextMenu(const QPoint& global) {
  FrameCommandHub* hub = frame_.Commands();
  // Without the hub nothing could set the items' states or run the chosen command, so no menu
  // opens.
  if (hub == nullptr) return;
  auto menu = std::make_unique<vaulder_gui::ZRMenu>();
  if (!menu->LoadMenuResourceById(kBackupMenu)) {
    vaulder::WriteLogLine("CBackupListView::OnContextMenu: the backup menu cannot be loaded");
    return;
  }
  // A missing toolbar leaves the items without images.
  static_cast<void>(menu->LoadToolbarImages(vaulder_gui::kBitmapMainToolbar));
  vaulder_gui::ZRMenu* popup = menu->GetSubMenu(0);
  // Each early return up to here discards only the new menu; the one kept in context_menu_ stays
  // as it was.
  if (popup == nullptr || popup->Menu() == nullptr) return;
  // The frame's menus give the items their states as the menu opens and run what is chosen.
  hub->Menus().AttachContextMenu(popup->Menu());
  if (QAction* edit = FrameMenus::FindAction(popup->Menu(), kIdEditBackupJob)) {
    popup->Menu()->setDefaultAction(edit);
  }
  // The last menu goes only now: a command chosen from it has run by the time another opens.
  context_menu_ = std::move(menu);
  // QMenu::popup returns at once, while the menu is still open, so the area has to own it by now;
  // a local would be destroyed under the user's pointer. Moving the unique_ptr leaves the menu
  // object where it was, so popup still points into it.
  popup->Menu()->popup(global);
}

// Works the flag out afresh from the central interface; without one the area counts as inactive. A
// new method whose result depends on the active area has to call this first.
void ShellBackupArea::SyncActive() {
  backup_->SetActive(frame_.Central() != nullptr &&
                     frame_.Central()->IsAreaActive(kActiveBackupJobs));
}

bool ShellBackupArea::Start(SessionInfo&) {
  // Set before the start, so that the interface already knows whether it is the active area when
  // it begins. The start always reports success.
  SyncActive();
  backup_->Start();
  return true;
}

void ShellBackupArea::Stop() { backup_->Stop(); }

void ShellBackupArea::SetFilter(uint32_t filter_id, bool refresh) {
  SyncActive();
  backup_->SetFilter(filter_id, refresh);
}

void ShellBackupArea::UpdateStatusText() {
  SyncActive();
  backup_->UpdateStatusCount();
}

bool ShellBackupArea::IsCommandEnabled(int32_t number) {
  // Checked first, so every command is disabled before the start, whichever area is active.
  if (!backup_->IsStarted()) return false;
  SyncActive();
  return backup_->IsCommandEnabled(number);
}

bool ShellBackupArea::IsActive() {
  SyncActive();
  return backup_->IsActive();
}

std::vector<uint64_t> ShellBackupArea::GetSelectedIds() {
  CBackupListView* list = List();
  return list != nullptr ? list->SelectedIds() : std::vector<uint64_t>{};
}
std::vector<uint64_t> ShellBackupArea::FilterEditableJobs(const std::vector<uint64_t>& ids) {
  return backup_->FilterEditableJobs(ids, true, false);
}
std::vector<uint64_t> ShellBackupArea::FilterDeletableJobs(const std::vector<uint64_t>& ids) {
  return backup_->FilterDeletableJobs(ids, false);
}
std::vector<uint64_t> ShellBackupArea::FilterJobsBySynchronization(const std::vector<uint64_t>& ids,
                                                                   bool synchronised) {
  return backup_->FilterJobsBySynchronization(ids, synchronised, false);
}
void ShellBackupArea::CreateJob() {
  // A command that arrives while the interface is not started is dropped, here and in the other
  // job commands below.
  if (backup_->IsStarted()) backup_->CreateJob();
}
void ShellBackupArea::EditJob(uint64_t id) {
  if (backup_->IsStarted()) backup_->EditJob(id);
}
void ShellBackupArea::DeleteSelectedJobs() {
  if (backup_->IsStarted()) backup_->DeleteSelectedJobs();
}
void ShellBackupArea::ViewReport(uint64_t id) {
  if (backup_->IsStarted()) backup_->ViewReport(id);
}
void ShellBackupArea::SelectAllRows() { backup_->SelectAll(); }

void ShellBackupArea::BackupCreateSuccess(Action& action) {
  // A server response can arrive when the interface is not running. It is then ignored, as are the
  // other responses down to the upload's removal from the queue.
  if (backup_->IsStarted()) backup_->ServerResponseCreateSuccess(action);
}
void ShellBackupArea::BackupModifySuccess(Action& action) {
  if (backup_->IsStarted()) backup_->ServerResponseModifySuccess(action);
}
void ShellBackupArea::BackupUpdateJobs(const Ids& ids) {
  if (backup_->IsStarted()) backup_->UpdateJobs(ids);
}
void ShellBackupArea::BackupRefreshJob(uint64_t id) {
  if (backup_->IsStarted()) backup_->ServerResponseRefreshJob(id);
}
void ShellBackupArea::BackupUploadProgress(uint64_t id, uint32_t) {
  // Only the job's id is passed on; the progress figure that comes with the call is not used.
  if (backup_->IsStarted()) backup_->ServerResponseUploadProgress(id, true);
}
void ShellBackupArea::BackupUploadDequeue(Action& action) {
  if (backup_->IsStarted()) backup_->ServerResponseUploadDequeue(action);
}
// Storing the state and the maintenance check are passed on without a started check, so the
// interface has to cope with both calls before its start and after its stop.
void ShellBackupArea::BackupStoreState() { backup_->StoreState(); }

void ShellBackupArea::MaintenanceCheck() {
  SyncActive();
  backup_->MaintenanceCheck();
}

}  // namespace vaulder_app
