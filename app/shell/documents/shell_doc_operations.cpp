/*
 * Builds the document workflow objects, connects them to the running session, and runs the
 * documents area's commands through them. A typical command handler of ShellDocuments opens a
 * CommandScope, gathers document ids and calls one workflow; that workflow can call back into
 * ShellDocOperations for the action queue, file tests, secure deletion and receipts. The callbacks
 * that need a session ask the frame for its central interface when they run, and without one they
 * return false, 0 or an empty result, or do nothing. Handlers and callbacks share the command
 * count that IsFrameBusy reads. The workflows hold references to one another, so the constructor
 * must create them in dependency order.
 */
#include "app/shell/documents/shell_doc_operations.h"

#include <QStandardPaths>

#include "app/backup/archive_wizard.h"
#include "app/core/action.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_responses.h"
#include "app/documents/doc_targets.h"
#include "app/documents/export/doc_archive.h"
#include "app/documents/export/doc_email.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/lock/doc_lock_information.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/doc_compare.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/doc_view_edit.h"
#include "app/documents/workflows/doc_work_latest.h"
#include "app/documents/workflows/working_files.h"
#include "app/messages/msg_interface.h"
#include "app/policy/office_policy_texts.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/secure_delete_queue.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/main_frame.h"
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
    vaulder_app::SecureDeleteQueue* queue =
        central != nullptr ? central->GetSecureDeleteQueue() : nullptr;
    // A missing session, a missing queue and a refused file all end here. The interface returns
    // nothing, so the caller cannot learn of the failure and the log line is its only trace; the
    // line leaves out the path.
    if (queue == nullptr || !queue->EnqueueFile(path)) {
      vaulder::WriteLogLine("ShellDocOperations: a file could not be queued for wiping");
    }
  }

 private:
  CMainFrame& frame_;
};

// The archive wizard's view of the documents area: the session's user, engine, secure
// deletion and policy, whichever session is current.
class ShellDocOperations::ArchiveDocuments final : public ArchiveDocumentInterface {
 public:
  explicit ArchiveDocuments(CMainFrame& frame) : frame_(frame) {}
  std::string GetUserName() override { return frame_.GetUserName(); }
  EnginePort* GetEnginePort() override {
    // The frame hands out its engine by reference, which cannot say "none", so the central
    // interface serves as the test for a session and null tells the wizard there is none.
    return frame_.Central() != nullptr ? &frame_.Engine() : nullptr;
  }
  void SecureDeleteFile(const std::string& path) override {
    if (CCentralInterface* central = frame_.Central()) {
      static_cast<void>(central->Folders().SecureDeleteFile(path, false));
    }
  }
  const vaulder_gui::WarningOfficePolicy* GetOfficePolicy() override {
    CCentralInterface* central = frame_.Central();
    return central != nullptr ? &central->GetOfficeOptions() : nullptr;
  }

 private:
  CMainFrame& frame_;
};

// Members are initialised in the order the header declares them, whatever the order written here,
// and each may dereference only those declared before it: working_ needs wipe_, export_ needs
// downloads_ and private_data_. Several receive *this while it is still being built. commands_ is
// declared last and has no value yet at that point, so their constructors may keep the reference
// but must not call IsFrameBusy. The frame's engine must already exist, since frame.Engine() is
// called here.
ShellDocOperations::ShellDocOperations(CMainFrame& frame, CDocInterface& docs,
                                       DocumentsCentral& central, DocumentFilters& filters,
                                       DocumentList& list)
    : frame_(frame),
      docs_(docs),
      central_(central),
      filters_(filters),
      list_(list),
      wipe_(std::make_unique<WipeQueue>(frame)),
      checker_(std::make_unique<ChecksumDialogChecker>(&frame, &frame.Engine())),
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
                          [&frame] { return frame.IsLockedOut(); }})),
      archive_documents_(std::make_unique<ArchiveDocuments>(frame)) {
  // The braces fill the parts by position, so a new entry must go in the same place as in the
  // declaration of DocWorkflowParts. This is a local that four workflows are built from; it is
  // gone when the constructor returns, so a workflow must copy what it needs and not keep a
  // reference to it.
  DocWorkflowParts parts{docs,
                         central,
                         filters,
                         list,
                         *working_,
                         *downloads_,
                         *private_data_,
                         *this,
                         *this,
                         *this,
                         *responses_,
                         *checker_,
                         &frame,
                         [&frame](int32_t kind, QWidget* parent) {
                           static_cast<void>(frame.Dialogs().ShowWarning(kind, parent));
                         },
                         [&frame] { return frame.IsLockedOut(); }};
  work_latest_ = std::make_unique<DocWorkLatest>(parts);
  // DocResponses and DocWorkLatest need each other. responses_ is built first and passed in
  // through the parts, and the way back is closed here with a callback that looks up work_latest_
  // only when it runs.
  responses_->work_with = [this](const std::vector<uint64_t>& ids) {
    static_cast<void>(work_latest_->WorkWithDocuments(ids, nullptr, nullptr));
  };
  DocViewEdit::TrustHost trust;
  trust.connecting = [&frame] {
    // A requested disconnect is reported like a login under way: in both cases the session is
    // changing.
    return frame.GetConnectionState() == kConnecting || frame.IsDisconnectRequested();
  };
  trust.options_enabled = [&frame] { return frame.IsOnline(true) && !frame.IsLockedOut(); };
  trust.update_options = [&frame](std::unique_ptr<COptions> options) {
    CCentralInterface* central = frame.Central();
    // The callback owns the new options. Without a session they are destroyed on return and
    // nothing is updated.
    if (central == nullptr) return;
    central->UpdateUserOptions(std::move(options), 0);
    central->PostPumpActions();
  };
  // Must follow export_ and work_latest_, which it takes by reference. trust is moved from and
  // must not be used below.
  view_edit_ = std::make_unique<DocViewEdit>(parts, *export_, *work_latest_, std::move(trust));
  compare_ = std::make_unique<DocCompare>(parts, [](const std::string& program) {
    // findExecutable searches PATH for a bare program name and returns an empty string when it
    // finds no executable, so the answer is true only for a program that can be started.
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
  });
  DocArchive::Host archive;
  archive.run_wizard = [this](const ArchiveWizardParams& params) {
    ArchiveParameters wizard;
    // The wizard gets a plain pointer; the adapter stays owned by this object and reads the
    // current session at each call.
    wizard.documents = archive_documents_.get();
    wizard.files = params.files;
    wizard.user_name = params.user_name;
    wizard.parent = params.parent;
    return static_cast<int32_t>(RunArchiveWizard(wizard));
  };
  archive.make_temp_folder = [&frame] {
    CCentralInterface* central = frame.Central();
    // An empty string means that no folder was made, so the caller has to test for it before
    // building paths from it.
    return central != nullptr ? central->Folders().MakeUniqueTempSubdir() : std::string();
  };
  archive.delete_all_temp_files = [&frame](const std::string& folder) {
    if (CCentralInterface* central = frame.Central()) central->Folders().DeleteAllTempFiles(folder);
  };
  archive_ = std::make_unique<DocArchive>(parts, std::move(archive));
}

// Defined here because the header only forward-declares the workflow classes, and unique_ptr needs
// the complete type to delete its object. Members go in reverse order of declaration, so the later
// workflows are destroyed before the objects they refer to.
ShellDocOperations::~ShellDocOperations() = default;

bool ShellDocOperations::Targets(const std::string& question, std::vector<uint64_t>& out) {
  return GetTargetDocuments(&frame_, filters_, list_, docs_.GetCurrentFilter(), question, out);
}

bool ShellDocOperations::EmailDocuments(const std::vector<uint64_t>& ids) {
  DocEmailHost host;
  host.make_temp_folder = [this] {
    CCentralInterface* central = frame_.Central();
    return central != nullptr ? central->Folders().MakeUniqueTempSubdir() : std::string();
  };
  host.show_warning = [this](int32_t kind, QWidget* parent) {
    static_cast<void>(frame_.Dialogs().ShowWarning(kind, parent));
  };
  // The namespace qualifier is needed: inside this class the plain name finds this method, which
  // hides the free function.
  return vaulder_app::EmailDocuments(&frame_, *export_, central_, ids, host);
}

int32_t ShellDocOperations::NewActionGroupId() {
  CCentralInterface* central = frame_.Central();
  // 0 stands for "no group" when there is no session to number one.
  return central != nullptr ? central->NewActionGroupId() : 0;
}

bool ShellDocOperations::EnqueueAction(std::unique_ptr<Action> action, bool at_tail) {
  CCentralInterface* central = frame_.Central();
  // Without a session the action is not queued: the parameter still owns it and destroys it on
  // return. False is returned both then and when the queue refuses it.
  return central != nullptr && central->EnqueueAction(std::move(action), at_tail);
}

void ShellDocOperations::RemoveGroup(int32_t group_id) {
  if (CCentralInterface* central = frame_.Central()) central->CancelActionGroup(group_id);
}

void ShellDocOperations::PostPumpActions() {
  if (CCentralInterface* central = frame_.Central()) central->PostPumpActions();
}

// While a command scope is open the answer is false and the frame is not asked. A count is used,
// not a flag, so that scopes can nest: if a second command starts while the first shows a dialog,
// the count goes 1, 2, 1 and the first stays covered; only at 0 does the frame's flag decide
// again.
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
  // Reached only when mode holds something other than the three values above; such a request is
  // refused.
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
  // Calling an empty std::function throws, so the callback is tested before use. Its result can be
  // null as well, and both cases are refused below.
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
  // Opened before the targets are asked for, so that it covers the question as well as the
  // download. Its destructor lowers the count on each way out, including the early return.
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
  std::vector<int64_t> rows = list_.GetSelectedIds();
  if (rows.empty()) return;
  // Works on the selected rows alone, with no question about folders. A single row, say 7, goes to
  // ExportDocument; rows 7 and 9 go together to ExportDocuments, with a null path where the folder
  // export below passes the folder's own.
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
  // Filters with ids below 1100 are not exported as folders: All Documents, 102 in the tests,
  // stops here. So does a folder whose path cannot be found.
  if (folder < 1100 || !GetFolderPath(filters_, folder, path)) return;
  bool recursive = false;
  if (HasSubFolders(filters_, folder)) {
    const QMessageBox::StandardButton answer = vaulder_gui::MessageBoxes().Show(
        &frame_, QStringLiteral("Vaulder"),
        QStringLiteral("Do you wish to export all sub-folders as well?"), QMessageBox::Question,
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The question runs its own event loop, so the session may have ended while it was open; that
    // is checked before documents are touched. Yes includes the sub-folders, and No exports only
    // the folder's own documents.
    if (!docs_->IsSessionUsable() || answer == QMessageBox::Cancel) return;
    recursive = answer == QMessageBox::Yes;
  }
  std::vector<int64_t> ids;
  // Read after the question, so the ids are those the folder holds now. An empty folder ends the
  // command without a message.
  filters_.GetObjIDsInFilter(folder, ids, recursive);
  if (ids.empty()) return;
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
  // Opens no CommandScope, unlike its neighbours, as it works on the documents interface directly
  // and runs nothing through ops_.
  ShowLockInformation(&frame_, *docs_, GetSelectedRowId());
}

void ShellDocuments::OnWorkWithLatestVersion() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(ops_->WorkLatest().OnWorkWithLatestVersion());
}

void ShellDocuments::OnClearWorkFiles() {
  const ShellDocOperations::CommandScope scope(*ops_);
  ops_->WorkLatest().OnClearWorkFiles();
}

void ShellDocuments::OnClearAllWorkFiles() {
  const ShellDocOperations::CommandScope scope(*ops_);
  ops_->WorkLatest().OnClearAllWorkFiles();
}

void ShellDocuments::EditDocument(uint64_t id, bool choose_application) {
  const ShellDocOperations::CommandScope scope(*ops_);
  // An id of 0 means no document and is ignored, as in ViewDocument and CompareChanges.
  if (id != 0) static_cast<void>(ops_->ViewEdit().EditDocument(id, choose_application, false));
}

void ShellDocuments::ViewDocument(uint64_t id, bool choose_application) {
  const ShellDocOperations::CommandScope scope(*ops_);
  if (id != 0) static_cast<void>(ops_->ViewEdit().ViewDocument(id, choose_application, false));
}

void ShellDocuments::OnArchive() {
  const ShellDocOperations::CommandScope scope(*ops_);
  static_cast<void>(ops_->Archive().OnArchive());
}

void ShellDocuments::CompareChanges(uint64_t id) {
  const ShellDocOperations::CommandScope scope(*ops_);
  if (id != 0) static_cast<void>(ops_->Compare().CompareChanges(id));
}

void ShellDocuments::ExploreWorkFiles() {
  const ShellDocOperations::CommandScope scope(*ops_);
  ops_->Compare().ExploreWorkFiles();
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
  static_cast<void>(ops_->PrivateData().MarkAsRead(&frame_, target, kReadAll, 0));
}

void ShellDocuments::MarkAsReadAll() {
  const ShellDocOperations::CommandScope scope(*ops_);
  std::vector<uint64_t> rows;
  const vaulder_gui::CCipherListCtrl& list = *list_.List();
  // Takes the rows the list shows, selected or not; a row's user data is its document id. The ids
  // are copied out first, so changes to the list during the marking cannot disturb the set.
  for (int32_t row = 0; row < list_.RowCount(); ++row) {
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
