/*
 * Collects the choices for new, imported and copied documents and for new folders in a wizard of
 * two pages. A caller fills the parameters with PrepareCreateWizard and opens the dialog with
 * RunCreateWizard; the mode decides whether the first page asks for names or for a folder, and the
 * second page holds the share list. The pages write into the same CreateWizParams when the user
 * moves forward, so the share page can show the folder just chosen. Each page fills its controls
 * only on its first visit, which keeps the user's entries when going back and forth. The
 * parameters hold plain pointers, so what they point to must outlive the dialog.
 */
#include "app/documents/create/create_wiz_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "app/core/engine_port.h"
#include "app/documents/create/create_wiz_folder_tree.h"
#include "app/documents/create/doc_create_names.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/records/create_wiz_params.h"
#include "app/records/office_options.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/share_group.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "engine/records/user_trust_path.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/images/system_image_list.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/path/folder_name_validator.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr char kInvalidName[] = "Invalid Document Name";
constexpr char kInvalidFolder[] = "Invalid Folder";

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Callers return false right afterwards, which keeps the wizard on its page. The focus therefore
// goes to the control that has to be corrected.
void Balloon(QWidget* control, const std::string& title, const std::string& text) {
  vaulder_gui::ShowBalloonTip(control, Q(title), Q(text), control->window(),
                              control->style()->standardIcon(QStyle::SP_MessageBoxWarning));
  control->setFocus();
}

// A backslash would split a name into folders wherever the program rebuilds a path.
std::string RefusedCharactersText(const char* what) {
  // The backslash is put in front of the characters of the shared list. The argument follows "A ",
  // so it must be a word that fits this article, such as "document" or "folder".
  return std::string("A ") + what + " name cannot contain the following characters:\n\n    \\ " +
         RefusedNameCharacterList();
}

std::string ModeTitle(const CreateWizDlgParams& params) {
  switch (params.mode) {
    case kCreateWizNewDocument:
      return "Vaulder - New Document";
    case kCreateWizNewFolder:
      return "Vaulder - New Document Folder";
    case kCreateWizImportDocuments:
      // The singular is used for exactly one file; a missing list gets the plural.
      return params.file_names != nullptr && params.file_names->size() == 1
                 ? "Vaulder - Import Document"
                 : "Vaulder - Import Documents";
    case kCreateWizImportDirectory:
      return "Vaulder - Import Directory";
    case kCreateWizImportDetected:
      return "Vaulder - Import Detected Documents";
    case kCreateWizInterOfficeCopy:
      return "Vaulder - Inter-office Copy Documents";
    default:
      // No value is returned after this line, so the call must not come back. A new mode needs a
      // title here before the dialog can be shown in it.
      VAULDER_FATAL("CCreateWizDlg::OnInitDialog");
  }
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  // An empty prefix matches nothing, so an unset folder does not claim every path. The length is
  // compared first because std::equal reads as many characters from the text as the prefix has.
  // Thus "/TMP/a" starts with "/tmp", and "/t" does not.
  return !prefix.empty() && text.size() >= prefix.size() &&
         std::equal(
             prefix.begin(), prefix.end(), text.begin(),
             [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

QPixmap ExtensionIcon(const std::string& name) {
  const int index = vaulder_gui::CSystemImageList::GetIconIndex(Q(name), true, false);
  // The size matches the 16 by 16 pixels fixed for the icon label on the names page.
  return vaulder_gui::CSystemImageList::GetIcon(index, true).pixmap(16, 16);
}

}  // namespace

// These are defined here because destroying or moving a unique_ptr member such as key_signatures
// may need the full type, which this file has.
CreateWizDlgParams::CreateWizDlgParams() = default;
CreateWizDlgParams::~CreateWizDlgParams() = default;
CreateWizDlgParams::CreateWizDlgParams(CreateWizDlgParams&&) noexcept = default;
CreateWizDlgParams& CreateWizDlgParams::operator=(CreateWizDlgParams&&) noexcept = default;

// Loads the users and share groups and points the parameters at them. The caller owns both objects
// and must keep them, along with the choices, until the wizard is done. The services, file names
// and root path are not set here and remain the caller's task.
bool PrepareCreateWizard(UsersKeysPort& engine, CDocInterface& docs, DocumentsCentral& central,
                         int32_t mode, CreateWizParams& choices, CreateWizDlgParams& params,
                         std::unique_ptr<vaulder_user_info>& users,
                         std::unique_ptr<vaulder_share_groups>& groups) {
  // Both answers are needed before anything is changed: on failure the choices and parameters stay
  // as they were, though the users may already have been loaded.
  if (!engine.get_user_info(users) || users == nullptr || !engine.get_share_groups(groups) ||
      groups == nullptr) {
    return false;
  }
  // The current user is entered as manager before the wizard opens, so the share page starts with
  // a list that includes the creator.
  choices.share_list.set_permissions(central.GetUserName(), vaulder_object_share_list::kManager);
  choices.users_timestamp = users->get_newest_timestamp();
  params.mode = mode;
  params.params = &choices;
  params.docs = &docs;
  params.users = users.get();
  params.share_groups = groups.get();
  params.frame = &central;
  return true;
}

int RunCreateWizard(CreateWizDlgParams& params, QWidget* owner) {
  // The constructor treats missing services as fatal, so this case is turned into a cancel before
  // the dialog is built.
  if (params.services == nullptr) return kCreateWizCancel;
  CCreateWizDlg wizard(params, owner);
  return wizard.DoModal();
}

// ---- CCreateWizDlg -----------------------------------------------------------------------------

CCreateWizDlg::CCreateWizDlg(CreateWizDlgParams& params, QWidget* parent)
    : CResizeWizard(parent), RegisteredPropertySheet(this), params_(params) {
  // A missing list counts as no files, so the checks below need only the number.
  const size_t files = params.file_names != nullptr ? params.file_names->size() : 0;
  // Each mode has its own need: a new document takes at most one file, the two imports of files
  // need at least one, and a directory import needs a root path. New folders and inter-office
  // copies have no such condition.
  const char* broken = nullptr;
  if (params.mode == kCreateWizNewDocument && files >= 2) {
    broken = "CCreateWizDlg::CCreateWizDlg - create mode not initialised properly";
  } else if (params.mode == kCreateWizImportDocuments && files == 0) {
    broken = "CCreateWizDlg::CCreateWizDlg - import mode not initialised properly";
  } else if (params.mode == kCreateWizImportDirectory && params.root_path.empty()) {
    broken = "CCreateWizDlg::CCreateWizDlg - import directory mode not initialised properly";
  } else if (params.mode == kCreateWizImportDetected && files == 0) {
    broken = "CCreateWizDlg::CCreateWizDlg - check new files import mode not initialised properly";
  }
  // The pointers are checked here once, and the wizard and its pages then use them without asking
  // again. The document interface is not among them, so code using it must allow for null.
  if (broken != nullptr || params.params == nullptr || params.frame == nullptr ||
      params.services == nullptr || params.users == nullptr || params.share_groups == nullptr) {
    if (broken != nullptr) vaulder::WriteLogLine(broken);
    VAULDER_FATAL("CCreateWizDlg::CCreateWizDlg");
  }
  // The wizard follows rising page ids, so page 0 comes first and the share page second. It also
  // takes ownership of the pages, which is why nothing here deletes them.
  if (params.mode == kCreateWizNewFolder) {
    folder_ = new CCreateWizPageFolder(*this, params);
    setPage(0, folder_);
  } else {
    names_ = new CCreateWizPageNames(*this, params);
    setPage(0, names_);
  }
  share_ = new CCreateWizPageShare(*this, params);
  setPage(1, share_);
  setStartId(0);
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage, true);
  resize(620, 560);
}

CCreateWizDlg::~CCreateWizDlg() = default;

void CCreateWizDlg::OnInitDialog() {
  CResizeWizard::OnInitDialog();
  // The dialog may already have been closed by the base class's initialisation; nothing more may
  // be set up then.
  if (vaulder_gui::KilledOnInit(*this)) return;
  vaulder_gui::WaitCursor wait;
  setWindowTitle(Q(ModeTitle(params_)));
  // A title given by the caller replaces the one derived from the mode.
  if (!params_.title.empty()) setWindowTitle(Q(params_.title));
  // A new document may arrive with its file or without one. Without one, the file is prepared now,
  // while the dialog is opening.
  if (params_.mode == kCreateWizNewDocument &&
      (params_.file_names == nullptr || params_.file_names->empty())) {
    if (!PrepareNewFile(params_, this)) {
      // Ends through done() and not reject(), which would ask the user whether to discard changes
      // that were never made. DoModal later turns the rejected result into a cancel.
      prepare_failed_ = true;
      done(QDialog::Rejected);
      return;
    }
  }
  LoadPlacement(parentWidget(), kCreateWizSettings, kCreateWizPlacement);
}

int CCreateWizDlg::DoModal() {
  // Two results pass through unchanged, the finish and the kill; everything else, such as
  // QDialog::Rejected after a failed preparation, is reported as a cancel.
  const int result = exec();
  if (result == vaulder_gui::kPopupKilled || result == kCreateWizFinish) return result;
  return kCreateWizCancel;
}

void CCreateWizDlg::SavePlacementNow() { SavePlacement(kCreateWizSettings, kCreateWizPlacement); }

// Finishing must end with this code and not with QDialog::Accepted, because DoModal recognises
// only this one as a finished wizard.
void CCreateWizDlg::accept() { done(kCreateWizFinish); }

// Any answer other than Yes keeps the wizard open, including a message box that ended without a
// choice. The window placement is saved even when the user cancels.
void CCreateWizDlg::reject() {
  if (vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral("Are you sure you want to discard your changes?"), QMessageBox::Question,
          QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  SavePlacementNow();
  CResizeWizard::reject();
}

// ---- CreateWizFolderBox
// --------------------------------------------------------------------------

CreateWizFolderBox::CreateWizFolderBox(QWidget* page,
                                       const std::vector<std::vector<std::string>>& nodes)
    : group(new QGroupBox(QStringLiteral("Document Folder:"), page)),
      tree(new vaulder_gui::CCipherPathTreeCtrl(group)),
      edit(new vaulder_gui::CCipherPathEditCtrl(group)),
      new_folder(new QPushButton(QStringLiteral("New Folder"), group)),
      folders_(std::make_unique<CreateWizFolderTree>(tree->Items(), nodes)) {
  // The initialisers above depend on the order of the members: the tree, edit and button need the
  // group as parent, and the folder model needs the tree's items.
  auto* layout = new QGridLayout(group);
  layout->addWidget(tree, 0, 0, 1, 2);
  layout->addWidget(edit, 1, 0);
  layout->addWidget(new_folder, 1, 1);
  tree->setObjectName(QStringLiteral("folder_tree"));
  edit->setObjectName(QStringLiteral("folder_edit"));
  new_folder->setObjectName(QStringLiteral("new_folder"));
  // With the group as context, the connection ends when the group is destroyed. The lambda keeps a
  // pointer to this box, so the box must stay in place while the button can be clicked.
  QObject::connect(new_folder, &QPushButton::clicked, group, [this] { OnNewFolder(); });
}

CreateWizFolderBox::~CreateWizFolderBox() = default;

void CreateWizFolderBox::Initialize(const std::vector<std::string>& path) {
  QStringList names;
  for (const std::string& name : path) names << Q(name);
  // A failure is written to the log and not reported to the caller, so the page still opens.
  if (!tree->Initialize(edit, folders_.get(), names, true)) {
    vaulder::WriteLogLine("CCreateWizDlg: the folder tree could not be built");
  }
}

// Gives the folder names from the top down. An empty result means that nothing is selected, and
// the pages test for exactly that.
std::vector<std::string> CreateWizFolderBox::SelectedPath() const {
  QStringList names;
  tree->GetSelectedPath(names);
  std::vector<std::string> path;
  for (const QString& name : names) path.push_back(name.toStdString());
  return path;
}

// The text as it stands in the edit control. The pages look for refused characters in it, but take
// the folder itself from SelectedPath.
std::string CreateWizFolderBox::PathText() const { return edit->text().toStdString(); }

// Extends the selected path by one name and opens that item for renaming. With {"Users", "u"}
// selected it goes to {"Users", "u", "New Folder"}; with no selection the new name stands at the
// top level.
void CreateWizFolderBox::OnNewFolder() {
  QStringList names;
  tree->GetSelectedPath(names);
  names << QStringLiteral("New Folder");
  if (!tree->SelectPath(names)) return;
  const QModelIndex index = tree->Items().IndexOf(tree->SelectedItem());
  // Starts editing in place, so the user can replace the provisional name at once.
  if (index.isValid()) tree->edit(index);
}

// ---- CCreateWizPageNames
// ---------------------------------------------------------------------------

CCreateWizPageNames::CCreateWizPageNames(CCreateWizDlg& sheet, CreateWizDlgParams& params)
    : name(new QLineEdit(this)),
      icon(new QLabel(this)),
      folder(this, params.folder_nodes),
      description(new QLineEdit(this)),
      version_description(new QLineEdit(this)),
      status(new QComboBox(this)),
      keep_locked(new QCheckBox(QStringLiteral("Keep locked after upload"), this)),
      secure_delete(new QCheckBox(QStringLiteral("Securely delete original file(s)"), this)),
      read_receipt(new QCheckBox(QStringLiteral("Request read receipt for first version"), this)),
      email(new QCheckBox(QStringLiteral("Use automatic email notification"), this)),
      recursive(new QCheckBox(QStringLiteral("Import Directories Recursively"), this)),
      sheet_(sheet),
      params_(params) {
  setTitle(QStringLiteral("Document Names"));
  setSubTitle(QStringLiteral("Name the document, choose its folder and describe it."));
  // The status is free text, and the entries of the list are only suggestions; the exit stores
  // whatever text is shown.
  status->setEditable(true);
  auto* layout = new QGridLayout(this);
  auto* name_row = new QHBoxLayout;
  name_row->addWidget(icon);
  name_row->addWidget(name, 1);
  icon->setFixedSize(16, 16);
  auto* name_label = new QLabel(QStringLiteral("Document Name:"), this);
  // The buddy link is also how initializePage finds this label again to hide it in directory mode.
  name_label->setBuddy(name);
  layout->addWidget(name_label, 0, 0);
  layout->addLayout(name_row, 0, 1);
  layout->addWidget(folder.group, 1, 0, 1, 2);
  layout->setRowStretch(1, 1);
  layout->addWidget(new QLabel(QStringLiteral("Document Description:"), this), 2, 0);
  layout->addWidget(description, 2, 1);
  layout->addWidget(new QLabel(QStringLiteral("Version Description:"), this), 3, 0);
  layout->addWidget(version_description, 3, 1);
  layout->addWidget(new QLabel(QStringLiteral("Status:"), this), 4, 0);
  layout->addWidget(status, 4, 1);
  auto* boxes = new QGridLayout;
  boxes->addWidget(keep_locked, 0, 0);
  boxes->addWidget(read_receipt, 0, 1);
  boxes->addWidget(secure_delete, 1, 0);
  boxes->addWidget(email, 1, 1);
  boxes->addWidget(recursive, 2, 0);
  layout->addLayout(boxes, 5, 0, 1, 2);
  name->setObjectName(QStringLiteral("document_name"));
  // The clicked signal comes from the user only. With toggled, the setChecked calls in
  // initializePage would bring up the warning and the question while the page is being filled.
  connect(secure_delete, &QCheckBox::clicked, this,
          [this](bool checked) { OnSecureDeleteToggled(checked); });
  // Unlike clicked, textChanged is also sent for changes made by code, so set_name has to block
  // the signals while it fills the box.
  connect(name, &QLineEdit::textChanged, this,
          [this](const QString& text) { OnNameChanged(text); });
}

CCreateWizPageNames::~CCreateWizPageNames() = default;

void CCreateWizPageNames::initializePage() {
  // The wizard calls this again when the user goes back and then forward. A second pass would add
  // the status texts twice and overwrite what the user entered.
  if (initialised_) return;
  initialised_ = true;
  CreateWizParams& choices = *params_.params;
  folder.Initialize(choices.folder_path);
  // Without a document interface there are no suggestions, and the status can still be typed.
  for (const std::string& text :
       params_.docs != nullptr ? params_.docs->GetStatusTexts() : std::vector<std::string>()) {
    status->addItem(Q(text));
  }
  // In an editable box this sets the text even if it is not among the entries, so a status from
  // earlier is kept.
  status->setCurrentText(Q(choices.status));
  const COfficeOptions* policy = params_.frame->GetOfficeOptions();
  const COptions* options = params_.frame->GetUserOptions();
  // Missing options count as switched off, for the email notification as well as for the deletion.
  const bool email_default = policy != nullptr && policy->AutoEmailNotificationDefault;
  const bool delete_default = options != nullptr && options->SecureDeleteImportedFiles;
  const size_t files = params_.file_names != nullptr ? params_.file_names->size() : 0;
  // A disabled box holds an explanation and not a file name, so no icon is looked up for it. For a
  // real name the icon is set here, since the blocked signal would not do it.
  const auto set_name = [this](const std::string& text, bool enabled) {
    name->blockSignals(true);
    name->setText(Q(text));
    name->blockSignals(false);
    name->setEnabled(enabled);
    if (enabled) icon->setPixmap(ExtensionIcon(text));
  };
  switch (params_.mode) {
    case kCreateWizNewDocument:
      recursive->hide();
      keep_locked->setChecked(true);
      // Ticked and then hidden: the user cannot change it, and the exit reads the box like any
      // other, so a new document is stored with secure deletion on.
      secure_delete->setChecked(true);
      secure_delete->hide();
      // The page is made before the new file, which names an unnamed document.
      set_name(choices.name.empty() ? "New File Name" : choices.name, true);
      email->setChecked(email_default);
      break;
    case kCreateWizImportDocuments:
      recursive->hide();
      secure_delete->setChecked(delete_default);
      // Only a single file can be renamed here. With several, the box shows a fixed text that the
      // exit does not store.
      if (files == 1) {
        set_name(choices.name, true);
      } else {
        set_name("Multiple documents selected", false);
      }
      email->setChecked(email_default);
      break;
    case kCreateWizImportDirectory: {
      name->hide();
      icon->hide();
      // The name's label goes with it, wherever a small screen's scroll area put the page's
      // layout.
      for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == name) label->hide();
      }
      recursive->show();
      recursive->setChecked(true);
      folder.group->setTitle(QStringLiteral("Root Document Folder:"));
      secure_delete->setChecked(delete_default);
      // If the caller asked for secure deletion beforehand, it is not up for choice: the box is
      // ticked and locked, whatever the user's default says.
      if (choices.secure_delete) {
        secure_delete->setChecked(true);
        secure_delete->setEnabled(false);
      }
      // For a source inside the temporary folder both boxes disappear and their state is fixed:
      // deletion is on, and recursion keeps the tick set above. The exit still reads them although
      // they are hidden.
      if (StartsWithNoCase(params_.root_path, params_.frame->GetTempFolder())) {
        recursive->hide();
        secure_delete->setChecked(true);
        secure_delete->setEnabled(false);
        secure_delete->hide();
      }
      email->setChecked(email_default);
      break;
    }
    // Names and folders are not chosen in this mode, so the controls for them are locked, and the
    // exit stores only the common choices.
    case kCreateWizImportDetected:
      set_name("Document names(s) will be set automatically", false);
      recursive->hide();
      folder.group->setTitle(QStringLiteral("Folder will be set automatically"));
      folder.tree->setEnabled(false);
      folder.edit->setEnabled(false);
      folder.new_folder->setEnabled(false);
      email->setChecked(email_default);
      break;
    case kCreateWizInterOfficeCopy:
      // Nearly everything is locked because the exit takes only the folder in this mode. The words
      // "Set automatically" are for display and do not reach the stored choices.
      set_name("Document names(s) will be set automatically", false);
      recursive->setChecked(true);
      recursive->hide();
      folder.group->setTitle(QStringLiteral("Root Document Folder:"));
      secure_delete->setChecked(true);
      secure_delete->setEnabled(false);
      read_receipt->setEnabled(false);
      keep_locked->setEnabled(false);
      status->setCurrentText(QStringLiteral("Set automatically"));
      status->setEnabled(false);
      description->setText(QStringLiteral("Set automatically"));
      description->setEnabled(false);
      version_description->setText(QStringLiteral("Set automatically"));
      version_description->setEnabled(false);
      email->setEnabled(false);
      break;
    default:
      VAULDER_FATAL("CCreateWizPageNames::OnInitDialog");
  }
}

// Returns true if the wizard may go on with the typed name. Refusals are explained beside the name
// box, while a changed extension is only a question.
bool CCreateWizPageNames::CheckDocumentName() {
  const std::string text = name->text().toStdString();
  // The member function hides the free function of the same name, hence the qualifier. The second
  // argument is the name stored last: going from "report.txt" to "report.doc" asks, and once that
  // name is stored a later pass compares with it and does not ask again.
  switch (vaulder_app::CheckDocumentName(text, params_.params->name)) {
    case DocumentNameCheck::kAccepted:
      return true;
    case DocumentNameCheck::kEmpty:
      Balloon(name, kInvalidName, "The document name cannot be empty");
      return false;
    case DocumentNameCheck::kRefusedCharacter:
      Balloon(name, kInvalidName, RefusedCharactersText("document"));
      return false;
    case DocumentNameCheck::kExtensionChanged:
      if (vaulder_gui::MessageBoxes().Show(
              this, QStringLiteral("Vaulder - Rename"),
              QStringLiteral("If you change a filename extension, the file may become "
                             "unusable.\n\nAre you sure you want to change it?"),
              QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        return true;
      }
      name->setFocus();
      return false;
  }
  return false;
}

bool CCreateWizPageNames::validatePage() { return DoExit(); }

// Checks first and stores afterwards, so a refused page leaves the earlier choices untouched. The
// return value decides whether the wizard leaves the page.
bool CCreateWizPageNames::DoExit() {
  CreateWizParams& choices = *params_.params;
  const size_t files = params_.file_names != nullptr ? params_.file_names->size() : 0;
  const std::vector<std::string> path = folder.SelectedPath();
  const auto check_folder = [&]() {
    // The selection is tested before the characters, so a missing folder is reported as missing
    // and not as badly named.
    if (path.empty()) {
      Balloon(folder.edit, kInvalidFolder,
              "You must assign a folder location for the new document");
      return false;
    }
    if (HasRefusedFolderCharacter(folder.PathText())) {
      Balloon(folder.edit, kInvalidFolder, RefusedCharactersText("folder"));
      return false;
    }
    return true;
  };
  // Reads boxes whether they are visible, hidden or locked. This is why initializePage has to put
  // even the hidden ones into the state that should be stored.
  const auto store_common = [&]() {
    choices.status = status->currentText().toStdString();
    choices.description = description->text().toStdString();
    choices.version_description = version_description->text().toStdString();
    choices.request_read_receipt = read_receipt->isChecked();
    choices.keep_locked = keep_locked->isChecked();
    choices.spare_option = false;
    choices.secure_delete = secure_delete->isChecked();
    choices.email_notification = email->isChecked();
  };
  switch (params_.mode) {
    case kCreateWizNewDocument:
    case kCreateWizImportDocuments: {
      // A new document counts as named even without a file in the list. An import is named only if
      // it has exactly one file.
      const bool named = params_.mode == kCreateWizNewDocument || files == 1;
      if (named && !CheckDocumentName()) return false;
      if (!check_folder()) return false;
      if (named) choices.name = name->text().toStdString();
      choices.folder_path = path;
      store_common();
      break;
    }
    case kCreateWizImportDirectory:
      if (path.empty()) {
        Balloon(folder.edit, kInvalidFolder,
                "You must assign a folder location for the new document");
        return false;
      }
      choices.folder_path = path;
      // Recursion goes into the dialog's parameters and not into the choices, so the caller has to
      // read it from there.
      params_.recursive = recursive->isChecked();
      store_common();
      break;
    case kCreateWizImportDetected:
      store_common();
      break;
    case kCreateWizInterOfficeCopy:
      // The other controls hold display texts in this mode, so calling store_common here would
      // save "Set automatically" as status and descriptions.
      choices.folder_path = path;
      break;
    default:
      VAULDER_FATAL("CCreateWizPageNames::DoExit");
  }
  sheet_.SavePlacementNow();
  return true;
}

// Runs only when the user clicks the box. Removing the tick needs no confirmation, and the mode
// for detected documents asks nothing at all.
void CCreateWizPageNames::OnSecureDeleteToggled(bool checked) {
  if (!checked || params_.mode == kCreateWizImportDetected) return;
  // The warning comes in every connection state; the question below follows only if the state is
  // online or offline.
  params_.services->ShowSecureDeleteWarning(this);
  const DocConnectionState state = params_.frame->GetConnectionState();
  if (state != kDocOnline && state != kDocOffline) return;
  const size_t files = params_.file_names != nullptr ? params_.file_names->size() : 0;
  // One file gives "this file when it is done uploading". Any other count gives the plural, and so
  // does a directory import without a file list.
  const std::string which = files == 1 ? "this file when it is" : "these files when they are";
  if (vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          Q("Are you sure you want to securely delete " + which + " done uploading?"),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    // Setting the box from code sends no clicked signal, so this does not call the method again.
    secure_delete->setChecked(false);
  }
}

void CCreateWizPageNames::OnNameChanged(const QString& text) {
  const size_t files = params_.file_names != nullptr ? params_.file_names->size() : 0;
  // With several files the box does not hold a file name. With one or none, the icon follows the
  // extension as it is typed.
  if (files > 1) return;
  icon->setPixmap(ExtensionIcon(text.toStdString()));
}

// ---- CCreateWizPageFolder
// ------------------------------------------------------------------------

CCreateWizPageFolder::CCreateWizPageFolder(CCreateWizDlg& sheet, CreateWizDlgParams& params)
    : folder(this, params.folder_nodes),
      description(new QPlainTextEdit(this)),
      sheet_(sheet),
      params_(params) {
  setTitle(QStringLiteral("New Document Folder"));
  setSubTitle(QStringLiteral("Choose where the new folder goes and describe it."));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(folder.group, 2);
  layout->addWidget(new QLabel(QStringLiteral("New Folder Description:"), this));
  layout->addWidget(description, 1);
  description->setObjectName(QStringLiteral("folder_description"));
}

CCreateWizPageFolder::~CCreateWizPageFolder() = default;

void CCreateWizPageFolder::initializePage() {
  if (initialised_) return;
  initialised_ = true;
  // The page makes sense in a single mode; the wizard's constructor creates it only for that one.
  if (params_.mode != kCreateWizNewFolder) VAULDER_FATAL("CCreateWizPageFolder::OnInitDialog");
  folder.Initialize(params_.params->folder_path);
}

bool CCreateWizPageFolder::validatePage() { return DoExit(); }

// Stores the path and description of the new folder once all three checks have passed. They run in
// the order of selection, existence and characters, and the first failure is the one shown.
bool CCreateWizPageFolder::DoExit() {
  const std::vector<std::string> path = folder.SelectedPath();
  if (path.empty()) {
    Balloon(folder.edit, kInvalidFolder, "You must select a new folder location");
    return false;
  }
  // Here the selected path must be new, whereas on the names page an existing folder is a normal
  // choice. Selecting a folder and pressing Next without adding a name below it is therefore
  // refused.
  if (CreateWizFolderTree::Contains(params_.folder_nodes, path)) {
    Balloon(folder.edit, kInvalidFolder, "This folder already exists");
    return false;
  }
  if (HasRefusedFolderCharacter(folder.PathText())) {
    Balloon(folder.edit, kInvalidFolder, RefusedCharactersText("folder"));
    return false;
  }
  params_.params->folder_path = path;
  params_.params->description = description->toPlainText().toStdString();
  sheet_.SavePlacementNow();
  return true;
}

// ---- CCreateWizPageShare
// -------------------------------------------------------------------------

CCreateWizPageShare::CCreateWizPageShare(CCreateWizDlg& sheet, CreateWizDlgParams& params)
    : groups(new QComboBox(this)),
      confirm_group(new QPushButton(QStringLiteral("&Confirm and Add..."), this)),
      confirm_folder(new QPushButton(QStringLiteral("Confirm and &Add..."), this)),
      folder_path(new QLabel(this)),
      set_permission(new QPushButton(QStringLiteral("&Set Permission..."), this)),
      details(new QPushButton(QStringLiteral("&Details..."), this)),
      fingerprint(new QPushButton(QStringLiteral("&Fingerprint..."), this)),
      trust_icon(new QLabel(this)),
      trust_text(new QLabel(this)),
      show_flat(new QCheckBox(QStringLiteral("Show flat list"), this)),
      only_shares(new QCheckBox(QStringLiteral("Show selected shares only (read-only)"), this)),
      sheet_(sheet),
      params_(params) {
  setTitle(QStringLiteral("Share List"));
  setSubTitle(QStringLiteral("Choose who shares the new documents."));
  setFinalPage(true);
}

CCreateWizPageShare::~CCreateWizPageShare() = default;

void CCreateWizPageShare::initializePage() {
  // Placed before the guard on purpose: the user may go back and choose another folder, and the
  // label has to follow on each visit.
  folder_path->setText(Q(vaulder_gui::ShownFolderPath(params_.params->folder_path)));
  if (initialised_) return;
  initialised_ = true;
  const vaulder_share_groups& share_groups = *params_.share_groups;
  if (!share_groups.is_set()) VAULDER_FATAL("vaulder_share_groups::get_share_group");
  for (size_t i = 0; i < share_groups.get_groups().size(); ++i) {
    // The entry carries its index in the list of groups, which is what ConfirmShareGroup receives
    // later.
    groups->addItem(Q(share_groups.get_groups()[i]->get_name()), static_cast<int>(i));
  }
  // A combo box selects the first entry added to it. The selection is removed so that no group
  // looks chosen, in line with the button that is disabled below.
  groups->setCurrentIndex(-1);
  const bool folder_mode = params_.mode == kCreateWizNewFolder;
  // The tree is made on the first visit and not in the constructor, so the layout, which needs its
  // widget, is also built here.
  tree_ = params_.services->MakeUsersTree(this, *params_.users, params_.frame->GetUserName(),
                                          folder_mode);

  auto* layout = new QGridLayout(this);
  auto* group_row = new QHBoxLayout;
  group_row->addWidget(new QLabel(QStringLiteral("Share Group:"), this));
  group_row->addWidget(groups, 1);
  group_row->addWidget(confirm_group);
  layout->addLayout(group_row, 0, 0, 1, 2);
  auto* folder_row = new QHBoxLayout;
  folder_row->addWidget(new QLabel(QStringLiteral("Users of folder:"), this));
  folder_row->addWidget(folder_path, 1);
  folder_row->addWidget(confirm_folder);
  layout->addLayout(folder_row, 1, 0, 1, 2);
  layout->addWidget(tree_->Widget(), 2, 0);
  layout->setRowStretch(2, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(set_permission);
  buttons->addWidget(details);
  buttons->addWidget(fingerprint);
  buttons->addStretch(1);
  layout->addLayout(buttons, 2, 1);
  auto* trust_row = new QHBoxLayout;
  trust_row->addWidget(trust_icon);
  trust_row->addWidget(trust_text, 1);
  layout->addLayout(trust_row, 3, 0, 1, 2);
  layout->addWidget(show_flat, 4, 0);
  layout->addWidget(only_shares, 5, 0);
  trust_icon->setFixedSize(16, 16);

  tree_->ApplyShareList(params_.params->share_list, false);
  // If the first item is already a user there is no hierarchy to flatten, and an empty tree has
  // nothing to show either way.
  show_flat->setEnabled(!tree_->IsEmpty() && !tree_->FirstItemIsUser());
  confirm_group->setEnabled(false);
  // Permissions are not set for a new folder. OnSelectionChanged checks the mode again, otherwise
  // the next selection would enable the button.
  if (folder_mode) {
    set_permission->setEnabled(false);
    set_permission->hide();
  }
  // An index of -1 means no group is chosen, so the button is available only for a real entry.
  connect(groups, &QComboBox::currentIndexChanged, this,
          [this](int index) { confirm_group->setEnabled(index >= 0); });
  connect(confirm_group, &QPushButton::clicked, this, [this] { OnConfirmShareGroup(); });
  connect(confirm_folder, &QPushButton::clicked, this, [this] { OnConfirmFolderUsers(); });
  connect(set_permission, &QPushButton::clicked, this,
          [this] { tree_->PermissionMenu(set_permission); });
  connect(details, &QPushButton::clicked, this, [this] { tree_->Details(); });
  connect(fingerprint, &QPushButton::clicked, this, [this] { tree_->Fingerprint(); });
  connect(show_flat, &QCheckBox::toggled, this, [this] { OnShowFlat(); });
  connect(only_shares, &QCheckBox::toggled, this, [this] { OnShowOnlyShares(); });
  // The listeners are attached after the share list has been applied, so the two calls below bring
  // the buttons and the trust display to their first state.
  tree_->SetListeners([this] { UpdateTrustLevel(); }, [this] { OnSelectionChanged(); });
  OnSelectionChanged();
  UpdateTrustLevel();
}

// Rates the list as it stands in the tree, not the stored one, so the display follows each change
// before anything is saved.
void CCreateWizPageShare::UpdateTrustLevel() {
  vaulder_object_share_list list;
  tree_->GetShareList(list);
  trust_level_ = list.get_trust_level(*params_.users);
  trust_icon->setPixmap(params_.services->TrustImage(trust_level_));
  trust_text->setText(Q(vaulder::get_trust_level_text(trust_level_)));
}

void CCreateWizPageShare::OnSelectionChanged() {
  const bool folder_mode = params_.mode == kCreateWizNewFolder;
  // The read-only state comes from the view of selected shares, so switching that view must be
  // followed by this method.
  set_permission->setEnabled(!folder_mode && tree_->HasSelection() && !tree_->IsReadOnly());
  details->setEnabled(tree_->SelectedIsUser());
  fingerprint->setEnabled(tree_->SelectedIsUser());
}

void CCreateWizPageShare::OnConfirmShareGroup() {
  if (groups->currentIndex() < 0) return;
  vaulder_object_share_list confirmed;
  // The confirmed list is filled by the dialog. Any result other than 1 leaves the tree as it was.
  if (params_.services->ConfirmShareGroup(this, *params_.share_groups,
                                          groups->currentData().toInt(), *params_.users,
                                          confirmed) != 1) {
    return;
  }
  // The tree must leave the read-only view before shares are applied. Clearing the box sends a
  // signal only if it was ticked, so the next line sets the tree's view directly in either case.
  only_shares->setChecked(false);
  tree_->ShowOnlyShares(false);
  tree_->ApplyShareList(confirmed, true);
  UpdateTrustLevel();
}

// Adds the users who share the documents of the chosen folder, after the current user has
// confirmed them. It depends on the folder stored by the first page.
void CCreateWizPageShare::OnConfirmFolderUsers() {
  vaulder_object_share_list users;
  {
    // The inner block ends the wait cursor before a message or the confirmation dialog appears.
    vaulder_gui::WaitCursor wait;
    if (params_.docs != nullptr) {
      static_cast<void>(params_.docs->GetFolderShareList(users, params_.params->folder_path));
    }
    // The current user is taken out so as not to confirm their own entry, and is put back as
    // manager after the confirmation. The results of both calls are dropped, since the count of
    // remaining shares decides what happens next.
    static_cast<void>(users.remove(params_.frame->GetUserName()));
  }
  if (users.get_share_count() == 0) {
    vaulder_gui::MessageBoxes().Show(this, QStringLiteral("Vaulder"),
                                     QStringLiteral("There are no users to add."),
                                     QMessageBox::Information, QMessageBox::Ok);
    return;
  }
  vaulder_object_share_list confirmed;
  if (params_.services->ConfirmShareList(this, users, *params_.users, confirmed) != 1) return;
  confirmed.set_manager(params_.frame->GetUserName());
  only_shares->setChecked(false);
  tree_->ShowOnlyShares(false);
  tree_->ApplyShareList(confirmed, true);
  UpdateTrustLevel();
}

void CCreateWizPageShare::OnShowFlat() {
  tree_->ShowFlatTree(show_flat->isChecked());
  // Rearranging the tree can change what is selected, so the buttons are brought up to date by
  // hand.
  OnSelectionChanged();
}

void CCreateWizPageShare::OnShowOnlyShares() {
  tree_->ShowOnlyShares(only_shares->isChecked());
  OnSelectionChanged();
}

bool CCreateWizPageShare::validatePage() { return OnWizardFinish(); }

// Finishing writes the tree's list straight into the choices, before the trust check. If the page
// is then refused, the list is simply written again at the next attempt.
bool CCreateWizPageShare::OnWizardFinish() {
  vaulder_object_share_list& list = params_.params->share_list;
  tree_->GetShareList(list);
  // Only a list rated 1 goes through the signing dialog. Other levels finish without it, and the
  // page is released after signing only if the result is 1.
  if (list.get_trust_level(*params_.users) == 1) {
    // Remembers whether the holder for signatures was made in this call. If signing is not
    // completed, only such a new holder is dropped, and signatures from before are kept.
    const bool created = params_.key_signatures == nullptr;
    if (created) params_.key_signatures = std::make_unique<CreateWizSignatures>();
    const int result =
        params_.services->KeySigningOnDemand(this, *params_.users, list, *params_.key_signatures);
    if (result == vaulder_gui::kPopupKilled) return false;
    if (result != 1) {
      if (created) params_.key_signatures.reset();
      return false;
    }
  }
  sheet_.SavePlacementNow();
  return true;
}

}  // namespace vaulder_app
