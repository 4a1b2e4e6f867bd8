// What the imports and the backup file step reach beyond the documents area: the engine's
// unique ids, lookups and lists (`DocImportEngine`, served over the engine port by
// `EnginePortDocImportEngine`) and what only the shell can show or answer (`DocImportHost`:
// the folder chooser, the import warning, the create wizard in its import mode, the questions
// and messages, the e-mail notification of an import, the folder selected in the tree). Tests
// stand in doubles. GUI thread only.
#ifndef APP_DOCUMENTS_DOC_IMPORT_SEAMS_H
#define APP_DOCUMENTS_DOC_IMPORT_SEAMS_H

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

class EnginePort;

class DocImportEngine {
 public:
  virtual ~DocImportEngine() = default;
  // The engine's unique id of a document key (VaulderDocument::BuildUniqueID); false when it
  // could not be made.
  [[nodiscard]] virtual bool make_object_unique_id(const std::vector<std::string>& key,
                                                   vaulder_object_unique_id& out) = 0;
  // The stored object holding `unique_id` (0: none); false when the lookup failed.
  [[nodiscard]] virtual bool fetch_matching_object_unique_id(
      const vaulder_object_unique_id& unique_id, uint64_t& object_id) = 0;
  [[nodiscard]] virtual bool get_user_info(std::unique_ptr<vaulder_user_info>& out) = 0;
  [[nodiscard]] virtual bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) = 0;
};

class EnginePortDocImportEngine final : public DocImportEngine {
 public:
  explicit EnginePortDocImportEngine(EnginePort& port) : port_(port) {}
  bool make_object_unique_id(const std::vector<std::string>& key,
                             vaulder_object_unique_id& out) override;
  bool fetch_matching_object_unique_id(const vaulder_object_unique_id& unique_id,
                                       uint64_t& object_id) override;
  bool get_user_info(std::unique_ptr<vaulder_user_info>& out) override;
  bool get_share_groups(std::unique_ptr<vaulder_share_groups>& out) override;

 private:
  EnginePort& port_;
};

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

#endif  // APP_DOCUMENTS_DOC_IMPORT_SEAMS_H
