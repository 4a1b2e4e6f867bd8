// The imports and the backup file step of the documents area in the program: it owns
// `DocImport` and, once the backup area hands over its state, `BackupFileStep`, serves their
// host (`DocImportHost`) over the frame (the folder chooser, the import warning, the questions
// and messages, the session folders, the folder selected in the tree) and continues the job of
// a finished upload (a backup run, an import, else an inter-office copy job). The create wizard in
// its import mode and the import's e-mail notification come through hooks, set where those dialogs
// are built. `ShellDocuments` owns one and sets the hooks. GUI thread only.
#ifndef APP_SHELL_DOCUMENTS_SHELL_DOC_IMPORT_H
#define APP_SHELL_DOCUMENTS_SHELL_DOC_IMPORT_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/create/doc_import_seams.h"

namespace vaulder_app {

class BackupFileStep;
class BackupStatePort;
class CDocInterface;
class CMainFrame;
class DocImport;
class DocInterOfficeCopy;
class DocumentFilters;
class DocumentList;
class WorkingFiles;
class DocResponses;
class DocumentActions;
class DocumentFileAccess;
class DocumentsCentral;

class ShellDocImport final : public DocImportHost {
 public:
  // None is owned; all outlive this object. The finished uploads of `responses` continue
  // their import or backup run here.
  ShellDocImport(CMainFrame& frame, CDocInterface& docs, DocumentsCentral& central,
                 DocumentActions& actions, DocumentFileAccess& files, DocResponses& responses);
  ~ShellDocImport() override;
  ShellDocImport(const ShellDocImport&) = delete;
  ShellDocImport& operator=(const ShellDocImport&) = delete;

  DocImport& Import() { return *import_; }
  // The inter-office copy over the area's filters, list and working files (not owned), whose
  // finished uploads continue their copy job here.
  void MakeInterOfficeCopy(DocumentFilters& filters, DocumentList& list, WorkingFiles& working);
  // Null until MakeInterOfficeCopy.
  DocInterOfficeCopy* Copy() { return copy_.get(); }
  // The backup area's state (not owned; null: none, and backup runs do not go on).
  void SetBackupState(BackupStatePort* backup);
  // The backup step, once the backup area's state was given; else null.
  BackupFileStep* Backup() { return backup_step_.get(); }

  // The create wizard in its import mode; unset, nothing is imported (logged).
  std::function<int(ImportWizardRequest&)> import_wizard;
  // The import's e-mail notification; unset, nothing is sent (0).
  std::function<int(const CreateWizParams&, const VaulderFileIterator&)> import_notification;

  // DocImportHost.
  bool IsLockedOut() override;
  bool BrowseForFolder(const std::string& title, std::string& folder) override;
  void ShowImportWarning() override;
  int RunImportWizard(ImportWizardRequest& request) override;
  bool AskYesNo(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  int NotifyImport(const CreateWizParams& parameters, const VaulderFileIterator& iterator) override;
  void RemoveEmptyFolders(const std::string& root) override;
  std::vector<std::string> SelectedFolderPath() override;

 private:
  CMainFrame& frame_;
  CDocInterface& docs_;
  DocumentsCentral& central_;
  DocumentActions& actions_;
  DocumentFileAccess& files_;
  std::unique_ptr<DocImport> import_;
  std::unique_ptr<BackupFileStep> backup_step_;
  std::unique_ptr<DocInterOfficeCopy> copy_;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_DOCUMENTS_SHELL_DOC_IMPORT_H
