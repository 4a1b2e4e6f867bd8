// CCreateWizDlg: the one wizard every way of bringing documents into the store goes through (a
// new document, a new folder, chosen files, a directory, detected work files, an inter-office
// copy). The caller fills `CreateWizDlgParams`, runs the wizard (`DoModal`) and on Finish finds
// the user's choices in its `CreateWizParams`; the wizard itself creates nothing in the store.
// Two pages: the names page (the folder page for a new folder), then the share page.
//
// Validation never ends the wizard: a balloon points at the offending control, which takes the
// focus, and the page stays. Cancel, Escape and the window's close button ask first. A caller
// that set the record up against its mode is a broken invariant. GUI thread only.
#ifndef APP_DOCUMENTS_CREATE_CREATE_WIZ_DLG_H
#define APP_DOCUMENTS_CREATE_CREATE_WIZ_DLG_H

#include <QWizardPage>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/create/create_wiz_seams.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/resize/resize_dialog.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct CreateWizParams;
class vaulder_share_groups;
class vaulder_user_info;

namespace vaulder_gui {
class CCipherPathEditCtrl;
class CCipherPathTreeCtrl;
}  // namespace vaulder_gui

namespace vaulder_app {

class CDocInterface;
class CreateWizFolderTree;
class DocumentsCentral;
class UsersKeysPort;

enum CreateWizMode : int32_t {
  kCreateWizNewDocument = 0,
  kCreateWizNewFolder = 1,
  kCreateWizImportDocuments = 2,
  kCreateWizImportDirectory = 3,
  kCreateWizImportDetected = 4,
  kCreateWizInterOfficeCopy = 5,
};

// DoModal's answers besides kPopupKilled (-2).
inline constexpr int kCreateWizFinish = 12325;
inline constexpr int kCreateWizCancel = 2;

// The placement's settings section and entry.
inline constexpr char kCreateWizSettings[] = "Dialog Settings";
inline constexpr char kCreateWizPlacement[] = "Create Wizard";

// Filled by the caller, which owns everything it points at for the wizard's lifetime.
struct CreateWizDlgParams {
  CreateWizDlgParams();
  ~CreateWizDlgParams();
  CreateWizDlgParams(CreateWizDlgParams&&) noexcept;
  CreateWizDlgParams& operator=(CreateWizDlgParams&&) noexcept;

  int32_t mode = kCreateWizNewDocument;
  std::string title;  // replaces the mode's title when not empty
  CreateWizParams* params = nullptr;
  std::string template_name;  // mode 0: the type's template (a path or a file name)
  std::vector<std::string>* file_names = nullptr;
  // Signatures made on demand on the share page; the page creates the list when it is null.
  std::unique_ptr<CreateWizSignatures> key_signatures;
  CDocInterface* docs = nullptr;
  vaulder_user_info* users = nullptr;
  vaulder_share_groups* share_groups = nullptr;
  // The central interface and frame as the documents area sees them (options, folders, the
  // connection, the user's name).
  DocumentsCentral* frame = nullptr;
  // A copy of the filter tree's document folders, each a path of names.
  std::vector<std::vector<std::string>> folder_nodes;
  std::string root_path;   // mode 3
  bool recursive = false;  // mode 3, set by the wizard
  CreateWizServices* services = nullptr;
  // Where mode 0 looks for templates: empty for the user's Templates folder.
  std::string templates_folder;
  QWidget* owner = nullptr;
};

// The engine's user list and share groups (kept in `users` and `groups`) and a record for
// `mode` over `choices`, whose share list starts with the current user as Manager and which
// carries the user list's timestamp; false when either cannot be read.
bool PrepareCreateWizard(UsersKeysPort& engine, CDocInterface& docs, DocumentsCentral& central,
                         int32_t mode, CreateWizParams& choices, CreateWizDlgParams& params,
                         std::unique_ptr<vaulder_user_info>& users,
                         std::unique_ptr<vaulder_share_groups>& groups);
// Runs the wizard modally over `owner`: 12325, 2, or -2; 2 without services.
int RunCreateWizard(CreateWizDlgParams& params, QWidget* owner);

// Mode 0's new file: an empty document name becomes "New File Name"; the file is made in a new
// owner-only folder under the session's temp folder, from the template for its extension when
// there is one (none is looked for without an extension), else empty; the file list becomes
// exactly its path. False (logged, "Unable to create new file." shown) on failure.
bool PrepareNewFile(CreateWizDlgParams& params, QWidget* owner);
// The template for a new file: the named one when given (a path, or a file of the templates
// folder), else the templates folder's first file with the extension; empty when none.
std::string FindDefFile(const std::string& templates_folder, const std::string& template_name,
                        const std::string& extension);

class CCreateWizPageNames;
class CCreateWizPageFolder;
class CCreateWizPageShare;

class CCreateWizDlg final : public vaulder_gui::CResizeWizard,
                            public vaulder_gui::RegisteredPropertySheet {
 public:
  // Checks the record against its mode (a broken invariant when it does not fit).
  CCreateWizDlg(CreateWizDlgParams& params, QWidget* parent);
  ~CCreateWizDlg() override;

  // 12325 after Finish, 2 after Cancel or close, -2 when the registry closed it.
  int DoModal();

  void accept() override;  // Finish: 12325
  void reject() override;  // Cancel or close: asks first
  void SavePlacementNow();

  CCreateWizPageNames* NamesPage() const { return names_; }
  CCreateWizPageFolder* FolderPage() const { return folder_; }
  CCreateWizPageShare* SharePage() const { return share_; }
  CreateWizDlgParams& Params() { return params_; }

 protected:
  void OnInitDialog() override;

 private:
  CreateWizDlgParams& params_;
  CCreateWizPageNames* names_ = nullptr;
  CCreateWizPageFolder* folder_ = nullptr;
  CCreateWizPageShare* share_ = nullptr;
  bool prepare_failed_ = false;
};

// The folder tree and its path edit with "New Folder", shared by the names and folder pages.
class CreateWizFolderBox {
 public:
  CreateWizFolderBox(QWidget* page, const std::vector<std::vector<std::string>>& nodes);
  ~CreateWizFolderBox();
  // Builds the tree and selects `path`.
  void Initialize(const std::vector<std::string>& path);
  std::vector<std::string> SelectedPath() const;
  std::string PathText() const;
  void OnNewFolder();

  QGroupBox* group = nullptr;
  vaulder_gui::CCipherPathTreeCtrl* tree = nullptr;
  vaulder_gui::CCipherPathEditCtrl* edit = nullptr;
  QPushButton* new_folder = nullptr;

 private:
  std::unique_ptr<CreateWizFolderTree> folders_;
};

class CCreateWizPageNames final : public QWizardPage {
 public:
  CCreateWizPageNames(CCreateWizDlg& sheet, CreateWizDlgParams& params);
  ~CCreateWizPageNames() override;

  void initializePage() override;
  bool validatePage() override;  // DoExit
  int nextId() const override { return 1; }

  // The name test on the edit's text; after a refusal the edit has the focus.
  bool CheckDocumentName();
  bool DoExit();

  QLineEdit* name = nullptr;                 // 1008
  QLabel* icon = nullptr;                    // 1087
  CreateWizFolderBox folder;                 // 1169, 1170, 1418, 1186
  QLineEdit* description = nullptr;          // 1091
  QLineEdit* version_description = nullptr;  // 1281
  QComboBox* status = nullptr;               // 1006
  QCheckBox* keep_locked = nullptr;          // 1273
  QCheckBox* secure_delete = nullptr;        // 1128
  QCheckBox* read_receipt = nullptr;         // 1282
  QCheckBox* email = nullptr;                // 57674
  QCheckBox* recursive = nullptr;            // 1482

 private:
  void OnSecureDeleteToggled(bool checked);
  void OnNameChanged(const QString& text);

  CCreateWizDlg& sheet_;
  CreateWizDlgParams& params_;
  bool initialised_ = false;
};

class CCreateWizPageFolder final : public QWizardPage {
 public:
  CCreateWizPageFolder(CCreateWizDlg& sheet, CreateWizDlgParams& params);
  ~CCreateWizPageFolder() override;

  void initializePage() override;
  bool validatePage() override;  // DoExit
  int nextId() const override { return 1; }
  bool DoExit();

  CreateWizFolderBox folder;
  QPlainTextEdit* description = nullptr;  // 1091

 private:
  CCreateWizDlg& sheet_;
  CreateWizDlgParams& params_;
  bool initialised_ = false;
};

class CCreateWizPageShare final : public QWizardPage {
 public:
  CCreateWizPageShare(CCreateWizDlg& sheet, CreateWizDlgParams& params);
  ~CCreateWizPageShare() override;

  void initializePage() override;
  bool validatePage() override;  // OnWizardFinish
  int nextId() const override { return -1; }
  bool OnWizardFinish();
  void UpdateTrustLevel();
  void OnSelectionChanged();
  void OnConfirmShareGroup();
  void OnConfirmFolderUsers();
  void OnShowFlat();
  void OnShowOnlyShares();

  CreateWizUsersTree* Tree() const { return tree_.get(); }
  int TrustLevel() const { return trust_level_; }

  QComboBox* groups = nullptr;            // 1081
  QPushButton* confirm_group = nullptr;   // 1537
  QPushButton* confirm_folder = nullptr;  // 1455
  QLabel* folder_path = nullptr;          // 1538
  QPushButton* set_permission = nullptr;  // 1141
  QPushButton* details = nullptr;         // 32806
  QPushButton* fingerprint = nullptr;     // 32814
  QLabel* trust_icon = nullptr;           // 1209
  QLabel* trust_text = nullptr;           // 1210
  QCheckBox* show_flat = nullptr;         // 1394
  QCheckBox* only_shares = nullptr;       // 1391

 private:
  CCreateWizDlg& sheet_;
  CreateWizDlgParams& params_;
  std::unique_ptr<CreateWizUsersTree> tree_;
  int trust_level_ = 0;
  bool initialised_ = false;
};

}  // namespace vaulder_app

#endif  // APP_DOCUMENTS_CREATE_CREATE_WIZ_DLG_H
