// What the imports and the backup file step reach beyond the documents area besides the engine
// port's objects and users roles (unique ids, lookups and lists): what only the shell can show
// or answer (`DocImportHost`: the folder chooser, the import warning, the create wizard in its
// import mode, the questions and messages, the e-mail notification of an import, the folder
// selected in the tree). Tests stand in doubles. GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_DOC_IMPORT_SEAMS_H
#define APP_DOCUMENTS_CREATE_DOC_IMPORT_SEAMS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VaulderFileIterator;
class vaulder_object_unique_id;
class vaulder_share_groups;
class vaulder_user_info;
class vaulder_user_key_signature;
struct CreateWizParams;

namespace vaulder_app {

// The create wizard in its import-directory mode, as the folder import runs it.
struct ImportWizardRequest {
  static constexpr int kFinish = 12325;

  std::string title;            // empty: the mode's own title
  CreateWizParams* parameters;  // the choices, filled by the wizard (not owned)
  std::string root_path;        // the local folder
  bool recursive = true;        // "Import Directories Recursively", set by the wizard
  vaulder_user_info* users = nullptr;
  vaulder_share_groups* share_groups = nullptr;
  // Key signatures the user made while choosing the share list (out).
  std::vector<std::unique_ptr<vaulder_user_key_signature>> key_signatures;
};

class DocImportHost {
 public:
  virtual ~DocImportHost() = default;
  // The inactivity lockout is in force.
  virtual bool IsLockedOut() = 0;
  // The folder chooser owned by the main window; false when cancelled.
  virtual bool BrowseForFolder(const std::string& title, std::string& folder) = 0;
  // The import warning (warning kind 2); its answer is not used.
  virtual void ShowImportWarning() = 0;
  // The create wizard: ImportWizardRequest::kFinish, -2 when the registry closed it, else
  // cancelled.
  virtual int RunImportWizard(ImportWizardRequest& request) = 0;
  // A Yes/No question with the question icon: true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // A message box (the import's failures and notices).
  virtual void ShowMessage(const std::string& text) = 0;
  // The e-mail notification of an import about to start: 1 sent, 0 nothing sent or cancelled,
  // -2 closed by the registry (the import is dropped).
  virtual int NotifyImport(const CreateWizParams& parameters,
                           const VaulderFileIterator& iterator) = 0;
  // Removes the folders left empty below `root` and `root` itself when it is left empty (after
  // an import that securely deleted its originals).
  virtual void RemoveEmptyFolders(const std::string& root) = 0;
  // The path of the folder selected in the filter tree (empty when none is).
  virtual std::vector<std::string> SelectedFolderPath() = 0;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_DOC_IMPORT_SEAMS_H
