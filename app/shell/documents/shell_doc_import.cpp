/*
 * Carries out imports and backup file steps over the frame, and decides which job goes on after a
 * finished upload. The constructor builds the import workflow with this object as its host and
 * puts a handler into the responses. That handler looks at the copy and backup parts when it runs,
 * so they may be created, replaced or dropped after construction. The other methods answer the
 * import workflow through the frame's dialogs, folders and tree, or through hooks that count as 0
 * while unset.
 */
#include "app/shell/documents/shell_doc_import.h"

#include <QMessageBox>
#include <QStringList>

#include "app/core/backup_state_port.h"
#include "app/core/engine_port.h"
#include "app/documents/create/backup_file_step.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/doc_responses.h"
#include "app/documents/export/doc_inter_office_copy.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "engine/base/log.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/warnings/warning_kinds.h"

namespace vaulder_app {

// `import_` gets `*this` while `backup_step_` and `copy_`, declared after it, are not yet
// initialized. The references it might reach through the host are already bound, as they are
// declared first.
ShellDocImport::ShellDocImport(CMainFrame& frame, CDocInterface& docs, DocumentsCentral& central,
                               DocumentActions& actions, DocumentFileAccess& files,
                               DocResponses& responses)
    : frame_(frame),
      docs_(docs),
      central_(central),
      actions_(actions),
      files_(files),
      import_(std::make_unique<DocImport>(docs, central, actions, files, frame.Engine(),
                                          frame.Engine(), *this)) {
  // The handler keeps `this`, so it may run only while this object lives.
  responses.continue_job = [this](uint64_t iterator, uint64_t backup, uint64_t copy,
                                  const Action& action) {
    // With both ids 0 only a copy job can be left: iterator 0, backup 0, copy 5 continues copy 5,
    // and three zeros do nothing. A copy id that comes with one of the others goes on to the
    // branches below.
    if (backup == 0 && iterator == 0) {
      if (copy != 0 && copy_ != nullptr) static_cast<void>(copy_->CopyNextFile(copy, false));
      return;
    }
    // Once a backup step exists it also takes part in plain imports, where `backup` is 0; both
    // workflows are handed over and ContinueDocumentJob sorts them out.
    if (backup_step_ != nullptr) {
      static_cast<void>(
          ContinueDocumentJob(*backup_step_, *import_, iterator, backup, copy, action));
    } else if (backup != 0) {
      // Without a backup state the run stops here with a log line, and a nonzero `iterator` in the
      // same answer is not continued either.
      vaulder::WriteLogLine("CDocInterface::ServerResponseUploadDequeue - no backup area");
    } else if (iterator != 0) {
      static_cast<void>(import_->ImportNextFile(iterator, action.group_id, false));
    }
  };
}

ShellDocImport::~ShellDocImport() = default;

void ShellDocImport::MakeInterOfficeCopy(DocumentFilters& filters, DocumentList& list,
                                         WorkingFiles& working) {
  // A second call replaces the copy workflow, which leaves pointers taken earlier from Copy()
  // dangling.
  copy_ = std::make_unique<DocInterOfficeCopy>(docs_, central_, filters, list, actions_, files_,
                                               frame_.Engine(), frame_.Engine(), working, &frame_);
}

void ShellDocImport::SetBackupState(BackupStatePort* backup) {
  // The old step is destroyed before a new one is built, so two never exist side by side. Pointers
  // taken earlier from Backup() end here, also when `backup` is null.
  backup_step_.reset();
  if (backup != nullptr) {
    backup_step_ = std::make_unique<BackupFileStep>(docs_, central_, actions_, files_,
                                                    frame_.Engine(), frame_.Engine(), *backup);
  }
}

bool ShellDocImport::IsLockedOut() { return frame_.IsLockedOut(); }

// An empty choice means no folder was picked: the answer is false and `folder` keeps its value.
bool ShellDocImport::BrowseForFolder(const std::string& title, std::string& folder) {
  const QString chosen =
      vaulder_gui::BrowseForFolder(QString::fromStdString(title), QString(), &frame_);
  if (chosen.isEmpty()) return false;
  folder = chosen.toStdString();
  return true;
}

void ShellDocImport::ShowImportWarning() {
  static_cast<void>(frame_.Dialogs().ShowWarning(vaulder_gui::kWarningImport, &frame_));
}

// `request` goes to the hook by reference, so what the wizard writes into it reaches the caller.
int ShellDocImport::RunImportWizard(ImportWizardRequest& request) {
  if (import_wizard) return import_wizard(request);
  vaulder::WriteLogLine("CDocInterface::ImportDirectory - no create wizard; nothing imported");
  return 0;
}

// Yes alone gives true; whatever else the box returns counts as a no.
bool ShellDocImport::AskYesNo(const std::string& text) {
  return vaulder_gui::MessageBoxes().Show(&frame_, QStringLiteral("Vaulder"),
                                          QString::fromStdString(text), QMessageBox::Question,
                                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ShellDocImport::ShowMessage(const std::string& text) {
  static_cast<void>(vaulder_gui::MessageBoxes().Show(&frame_, QStringLiteral("Vaulder"),
                                                     QString::fromStdString(text),
                                                     QMessageBox::Information, QMessageBox::Ok));
}

int ShellDocImport::NotifyImport(const CreateWizParams& parameters,
                                 const VaulderFileIterator& iterator) {
  if (import_notification) return import_notification(parameters, iterator);
  vaulder::WriteLogLine("CDocInterface::ImportDirectory - no e-mail notification; nothing sent");
  return 0;
}

void ShellDocImport::RemoveEmptyFolders(const std::string& root) {
  CCentralInterface* central = frame_.Central();
  if (central != nullptr) static_cast<void>(central->Folders().RemoveEmptyFolders(root));
}

// The path is empty without a host view as well as when the tree gives no names, and callers
// cannot tell the two apart.
std::vector<std::string> ShellDocImport::SelectedFolderPath() {
  std::vector<std::string> path;
  CHostView* host = frame_.HostView();
  if (host == nullptr) return path;
  QStringList names;
  host->TreePane().GetSelectedPath(names);
  for (const QString& name : names) path.push_back(name.toStdString());
  return path;
}

}  // namespace vaulder_app
