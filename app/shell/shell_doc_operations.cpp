/*
 * Connects the helper objects of the documents area (downloads, export, mail, private data,
 * responses, creation) to the main frame and runs the documents menu commands on them. A typical
 * command settles which documents are meant, from Targets, the selected rows or the current
 * folder, and hands their ids to a helper reached through ops_. Helpers built with *this come back
 * through the methods here to get group ids, queue actions and post the pump. Those methods look
 * up the central interface on each call and return a failure value or do nothing when there is
 * none. Every command except OnLockInformation holds a CommandScope for its whole run.
 */
#include "app/shell/shell_doc_operations.h"

#include "app/core/action.h"
#include "app/documents/checksum_dialog.h"
#include "app/documents/doc_create.h"
#include "app/documents/doc_downloads.h"
#include "app/documents/doc_email.h"
#include "app/documents/doc_export.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_lock_information.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_targets.h"
#include "app/documents/working_files.h"
#include "app/messages/msg_interface.h"
#include "app/policy/office_policy_texts.h"
#include "app/records/office_options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/secure_delete_queue.h"
#include "app/shell/main_frame.h"
#include "app/shell/shell_documents.h"
#include "engine/base/log.h"
#include "engine/streams/secure_delete_queue.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

// The file sinks' queue over the secure-delete manager of whichever session is current: the
// working files outlive sessions, the manager does not.
class ShellDocOperations::WipeQueue final : public vaulder::SecureDeleteQueue {
 public:
  explicit WipeQueue(CMainFrame& frame) : frame_(frame) {}
  void EnqueueFile(const std::string& path) override {
    CCentralInterface* central = frame_.Central();
    // The namespace has to be written out: inside this class the bare name SecureDeleteQueue finds
    // the base class vaulder::SecureDeleteQueue, not the session's manager.
    vaulder_app::SecureDeleteQueue* queue =
        central != nullptr ? central->GetSecureDeleteQueue() : nullptr;
    // EnqueueFile returns nothing, so no session, no manager and a refused file all end in the
    // same log line, which does not name the file. The null test must stay first because the call
    // after it uses the pointer.
    if (queue == nullptr || !queue->EnqueueFile(path)) {
      vaulder::WriteLogLine("ShellDocOperations: a file could not be queued for wiping");
    }
  }

 private:
  CMainFrame& frame_;
};

// Members are initialised in the order the class declares them, whatever the order of this list.
// wipe_ must therefore be declared before working_, working_ and checker_ before responses_, and
// working_, downloads_ and private_data_ before export_, because each is dereferenced to build the
// later one. The lambdas hold the frame by reference, so the frame must outlive these helpers;
// they read the office options and the lock state when called, not at construction.
ShellDocOperations::ShellDocOperations(CMainFrame& frame, CDocInterface& docs,
                                       DocumentsCentral& central, DocumentFilters& filters,
                                       DocumentList& list, DocumentsEngine& engine)
    : frame_(frame),
      docs_(docs),
      central_(central),
      filters_(filters),
      list_(list),
      wipe_(std::make_unique<WipeQueue>(frame)),
      checker_(std::make_unique<ChecksumDialogChecker>(&frame, &engine)),
      working_(std::make_unique<WorkingFiles>(central, frame.Engine(), *wipe_)),
      downloads_(std::make_unique<DocDownloads>(docs, central, filters, *this, frame.Engine())),
      private_data_(std::make_unique<DocPrivateData>(docs, *this, frame.Engine())),
      responses_(
          std::make_unique<DocResponses>(docs, central, *this, *working_, *checker_, &frame)),
      create_(std::make_unique<DocCreate>(
          docs, central, *this, *working_, frame.Engine(),
          [&frame] { return GetWelcomeDocumentText(&frame.GetOfficeOptions()); })),
      export_(std::make_unique<DocExport>(
          docs, central, *working_, *downloads_, *private_data_, *this, &frame,
          DocExport::Host{[&frame](int32_t kind, QWidget* parent) {
                            static_cast<void>(frame.Dialogs().ShowWarning(kind, parent));
                          },
                          [&frame] { return frame.IsLockedOut(); }})) {}

// Defaulted here and not inline in the class, because destroying wipe_ needs the full definition
// of WipeQueue, which exists only in this source file.
ShellDocOperations::~ShellDocOperations() = default;

// Fills out with the ids a command should work on, using the list and the filter that is current
// at the call. The commands stop on false without looking at out.
bool ShellDocOperations::Targets(const std::string& question, std::vector<uint64_t>& out) {
  return GetTargetDocuments(&frame_, filters_, list_, docs_.GetCurrentFilter(), question, out);
}

bool ShellDocOperations::EmailDocuments(const std::vector<uint64_t>& ids) {
  DocEmailHost host;
  // An empty string tells the mail code that no temporary folder could be made because there is no
  // central interface.
  host.make_temp_folder = [this] {
    CCentralInterface* central = frame_.Central();
    return central != nullptr ? central->Folders().MakeUniqueTempSubdir() : std::string();
  };
  host.show_warning = [this](int32_t kind, QWidget* parent) {
    static_cast<void>(frame_.Dialogs().ShowWarning(kind, parent));
  };
  // The qualified name is needed: an unqualified EmailDocuments would find this member and hide
  // the free function that does the work.
  return vaulder_app::EmailDocuments(&frame_, *export_, central_, ids, host);
}

// Gives 0 when there is no central interface, the same value the menu's read marks and flags pass
// when they join no group.
int32_t ShellDocOperations::NewActionGroupId() {
  CCentralInterface* central = frame_.Central();
  return central != nullptr ? central->NewActionGroupId() : 0;
}

// Takes ownership of the action in every case. Without a central interface the result is false and
// the action is destroyed with the parameter, so a caller cannot retry with the same object.
bool ShellDocOperations::EnqueueAction(std::unique_ptr<Action> action, bool at_tail) {
  CCentralInterface* central = frame_.Central();
  return central != nullptr && central->EnqueueAction(std::move(action), at_tail);
}

void ShellDocOperations::RemoveGroup(int32_t group_id) {
  if (CCentralInterface* central = frame_.Central()) central->CancelActionGroup(group_id);
}

void ShellDocOperations::PostPumpActions() {
  if (CCentralInterface* central = frame_.Central()) central->PostPumpActions();
}

// While commands_ is not 0 the answer is false, even if the frame itself is busy; with commands_
// at 0 the frame decides.
bool ShellDocOperations::IsFrameBusy() { return commands_ == 0 && frame_.IsBusy(); }

bool ShellDocOperations::CanOpenFile(Mode mode, const std::string& path) {
  CCentralInterface* central = frame_.Central();
  if (central == nullptr) return false;
  switch (mode) {
    case kRead:
      return central->Folders().CanOpenFileRead(path);
    case kWrite:
      return central->Folders().CanOpenFileWrite(path);
    case kExclusive:
      return central->Folders().CanOpenFileExclusive(path);
  }
  // Reached only for a value outside the three modes. Leaving out a default label lets the
  // compiler warn when a new mode has no case.
  return false;
}

void ShellDocOperations::SecureDeleteFiles(const std::vector<std::string>& files, bool ask) {
  if (CCentralInterface* central = frame_.Central()) {
    static_cast<void>(central->Folders().SecureDeleteFiles(files, ask));
  }
}

// The message area asks about keys itself; the key-signing value has no further use there.
bool ShellDocOperations::SendReceipt(const std::vector<std::string>& recipients,
                                     const std::vector<std::string>& subjects,
                                     const std::vector<std::string>& bodies, int32_t,
                                     int32_t group_id) {
  // messages is a callback that may be unset, and calling an empty std::function would throw, so
  // it is tested first. An unset callback and one that returns null are handled alike.
  CMsgInterface* msg = messages ? messages() : nullptr;
  if (msg == nullptr) {
    vaulder::WriteLogLine("ShellDocOperations::SendReceipt: no message area");
    return false;
  }
  return msg->SendReceipt(recipients, subjects, bodies, &frame_, group_id);
}

int32_t ShellDocOperations::GetKeyExpiryMonths() {
  return frame_.GetOfficeOptions().KeyExpiryMonths;
}

// ---- The commands of ShellDocuments these operations run --------------------------------

void ShellDocuments::OnDownload() {
  // Declared first so that the scope also covers the question Targets may put to the user, and
  // ends on every return path.
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> target;
  if (!ops_->Targets(
          "Do you wish to download the content of the documents in all sub-folders as well?",
          target)) {
    return;
  }
  static_cast<void>(ops_->Downloads().OnDownload(&frame_, target));
}

void ShellDocuments::OnDownloadAll() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(ops_->Downloads().OnDownloadAll(&frame_));
}

void ShellDocuments::OnExport() {
  const ShellDocOperations::CommandScope scope(*ops_);
  // Export uses the selected rows alone and does not go through Targets, so with nothing selected
  // it ends without a question.
  std::vector<int64_t> rows = list_.GetSelectedIds();
  if (rows.empty()) return;
  // One row and several rows take different routes: a selection of {7} calls ExportDocument(7,
  // ...), while {7, 9} calls ExportDocuments with both ids in kExport mode.
  if (rows.size() == 1) {
    static_cast<void>(
        ops_->Export().ExportDocument(static_cast<uint64_t>(rows[0]), 0, nullptr, false, nullptr));
    return;
  }
  static_cast<void>(ops_->Export().ExportDocuments(std::vector<uint64_t>(rows.begin(), rows.end()),
                                                   nullptr, {}, nullptr, ExportMode::kExport));
}

void ShellDocuments::OnExportFolder() {
  const ShellDocOperations::CommandScope scope(*ops_);
  const uint32_t folder = docs_->GetCurrentFilter();
  std::vector<std::string> path;
  // Stops for filter ids below 1100 and for a folder whose path cannot be found. Filter 102, for
  // example, returns here, while 1100 goes on to the path lookup.
  if (folder < 1100 || !GetFolderPath(filters_, folder, path)) return;
  bool recursive = false;
  if (HasSubFolders(filters_, folder)) {
    const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
        &frame_, QStringLiteral("Vaulder"),
        QStringLiteral("Do you wish to export all sub-folders as well?"), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The session is checked again because it can end while the message box is open. Cancel drops
    // the whole export, whereas No goes on with this folder alone, leaving recursive false.
    if (!docs_->IsSessionUsable() || answer == QMessageBox::Cancel) return;
    recursive = answer == QMessageBox::Yes;
  }
  std::vector<int64_t> ids;
  filters_.GetObjIDsInFilter(folder, ids, recursive);
  if (ids.empty()) return;
  // path is handed over as well, so the export knows the folder the documents came from; the
  // export of selected rows passes nullptr there.
  static_cast<void>(ops_->Export().ExportDocuments(std::vector<uint64_t>(ids.begin(), ids.end()),
                                                   &path, {}, nullptr, ExportMode::kExport));
}

void ShellDocuments::OnEmail() {
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> target;
  if (!ops_->Targets("Do you wish to email all documents in sub-folders as well?", target)) return;
  static_cast<void>(ops_->EmailDocuments(target));
}

void ShellDocuments::OnLockInformation() {
  ShowLockInformation(&frame_, *docs_, GetSelectedRowId());
}

void ShellDocuments::OnRemoveLocalCopy() {
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> target;
  if (!ops_->Targets(
          "Do you wish to remove the local copies of the documents in all sub-folders as well?",
          target)) {
    return;
  }
  ops_->Downloads().RemoveLocalCopies(&frame_, target);
}

// The menu's read marks and flags join no group: the operations post the pump themselves.
void ShellDocuments::OnMarkAsRead() {
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> target;
  if (!ops_->Targets("Do you wish to mark documents as read in all sub-folders as well?", target)) {
    return;
  }
  // The last argument is the group id, and 0 means the request belongs to no group.
  static_cast<void>(ops_->PrivateData().MarkAsRead(&frame_, target, kReadAll, 0));
}

// Takes every row the list holds at this moment, whether selected or not, and asks nothing about
// sub-folders here.
void ShellDocuments::MarkAsReadAll() {
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> rows;
  const vaulder_gui::CCipherListCtrl& list = *list_.List();
  for (int32_t row = 0; row < list_.RowCount(); ++row) {
    // The document id is kept as the row's signed user data, so it is cast back to the unsigned
    // type the operations use.
    rows.push_back(static_cast<uint64_t>(list.Cells().GetRowUserData(row)));
  }
  static_cast<void>(ops_->PrivateData().MarkAsReadAll(&frame_, filters_, rows, 0));
}

void ShellDocuments::OnFlag() {
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> target;
  if (!ops_->Targets("Do you wish to flag all sub-folders as well?", target)) return;
  static_cast<void>(ops_->PrivateData().FlagDocuments(&frame_, target, 0));
}

}  // namespace vaulder_app
