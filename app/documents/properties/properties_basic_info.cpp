/*
 * Shows one document's header for editing and copies the fields back into it on OK. The
 * constructor builds the widgets and connections; OnInitDialog then loads the status texts and the
 * folder tree, and FillFields copies the header into the controls and locks those the user may not
 * change. Filling runs under SuppressScope so that it does not count as an edit, while later
 * changes call MarkModified. accept checks the name, then the folder, before it stores the fields
 * and ends with 1; reject goes through ConfirmDiscard and ends with 2.
 */
#include "app/documents/properties/properties_basic_info.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/records/document.h"
#include "engine/records/object_info.h"
#include "gui_components/balloon/balloon_help.h"
#include "gui_components/controls/read_only_field.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/path/folder_tree.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

constexpr char kBasicInfoPlacement[] = "Basic Info Dialog";
constexpr char kNameCharacters[] = "\\/:*?\"<>|";
// A folder path text: names with '/' between them, so '/' is no name's character there.
constexpr char kFolderCharacters[] = "\\:*?\"<>|";

// The characters in order, separated by single blanks, after the message's indent.
QString CharacterList(const char* characters) {
  QString out;
  for (const char* c = characters; *c != '\0'; ++c) {
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += QLatin1Char(*c);
  }
  return out;
}

bool HasAnyOf(const QString& text, const char* characters) {
  for (const char* c = characters; *c != '\0'; ++c) {
    if (text.contains(QLatin1Char(*c))) return true;
  }
  return false;
}

// The part after the last dot, without the dot: "a.tar.gz" gives "gz", while "README" and "notes."
// both give an empty string.
QString ExtensionOf(const QString& name) {
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

// Plain text is forced because a QLabel otherwise guesses the format and could render a creator
// name as markup. Mouse selection lets the user copy a value such as the document id.
QLabel* ValueLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

// The parameters are kept by reference and written through on OK, so they must outlive the dialog.
CDocBasicInfoDlg::CDocBasicInfoDlg(DocDialogParams& params)
    : CDocResizeDialog(params.parent), RegisteredDialog(this, true), params_(params) {
  setWindowTitle(QStringLiteral("Vaulder - Document Properties"));
  MakeBanner(QStringLiteral("Document properties"));
  MakeButtons();
  icon_ = new QLabel(this);
  icon_->setFixedSize(36, 36);
  name_ = new QLineEdit(this);
  auto* folder_box = new QGroupBox(QStringLiteral("Document Folder:"), this);
  tree_ = new vaulder_gui::CCipherPathTreeCtrl(folder_box);
  path_ = new vaulder_gui::CCipherPathEditCtrl(folder_box);
  new_folder_ = new QPushButton(QStringLiteral("New Folder"), folder_box);
  status_ = new QComboBox(this);
  status_->setEditable(true);
  description_ = new QPlainTextEdit(this);
  description_->setFixedHeight(64);
  email_ = new QCheckBox(QStringLiteral("Use automatic email notification"), this);
  creator_ = ValueLabel(this);
  created_ = ValueLabel(this);
  id_ = ValueLabel(this);
  modify_time_ = ValueLabel(this);

  auto* folder_layout = new QGridLayout(folder_box);
  folder_layout->addWidget(tree_, 0, 0, 1, 2);
  folder_layout->addWidget(path_, 1, 0);
  folder_layout->addWidget(new_folder_, 1, 1);

  auto* top = new QHBoxLayout;
  top->addWidget(icon_);
  top->addWidget(name_, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(OkButton());
  buttons->addWidget(CancelButton());
  buttons->addWidget(HelpButton());
  buttons->addStretch(1);
  auto* left = new QVBoxLayout;
  left->addLayout(top);
  left->addWidget(folder_box, 1);
  auto* fields = new QGridLayout;
  fields->addWidget(new QLabel(QStringLiteral("Status:"), this), 0, 0);
  fields->addWidget(status_, 0, 1, 1, 3);
  fields->addWidget(new QLabel(QStringLiteral("Description:"), this), 1, 0, Qt::AlignTop);
  fields->addWidget(description_, 1, 1, 1, 3);
  fields->addWidget(email_, 2, 1, 1, 3);
  fields->addWidget(new QLabel(QStringLiteral("Creator:"), this), 3, 0);
  fields->addWidget(creator_, 3, 1);
  fields->addWidget(new QLabel(QStringLiteral("Doc. ID:"), this), 3, 2);
  fields->addWidget(id_, 3, 3);
  // The two times in their long form take a row each, so the dialog stays narrow enough for
  // a small or scaled screen.
  fields->addWidget(new QLabel(QStringLiteral("Created:"), this), 4, 0);
  fields->addWidget(created_, 4, 1, 1, 3);
  fields->addWidget(new QLabel(QStringLiteral("Modified:"), this), 5, 0);
  fields->addWidget(modify_time_, 5, 1, 1, 3);
  fields->setColumnStretch(1, 1);
  fields->setColumnStretch(3, 1);
  left->addLayout(fields);
  auto* body = new QHBoxLayout;
  body->addLayout(left, 1);
  body->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Banner());
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(10, 6, 10, 10);
  inner->addLayout(body);
  layout->addLayout(inner, 1);
  resize(620, 540);

  // textChanged also fires for setText, so the icon follows names set by code as well as typed
  // ones.
  connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) {
    MarkModified();
    SetNameIcon(text);
  });
  connect(new_folder_, &QPushButton::clicked, this, [this] { OnNewFolder(); });
  // clicked is sent for the user's action and not for setChecked, so filling the box does not
  // raise it.
  connect(email_, &QCheckBox::clicked, this, [this] { MarkModified(); });
  connect(status_, &QComboBox::currentIndexChanged, this, [this] { MarkModified(); });
  WatchEdits(this);
}

CDocBasicInfoDlg::~CDocBasicInfoDlg() = default;

void CDocBasicInfoDlg::OnInitDialog() {
  CDocResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  {
    // The first item added to an empty combo box becomes its current one, which emits
    // currentIndexChanged and would otherwise mark an untouched page as modified.
    SuppressScope suppress(*this);
    for (const std::string& text : params_.host->GetStatusTexts()) {
      status_->addItem(QString::fromStdString(text));
    }
  }
  // Must come before FillFields, which passes folders_ to the tree. With no folders function set,
  // folders_ stays null and FillFields leaves the tree and path alone.
  if (params_.folders) folders_ = params_.folders(tree_->Items());
  // Runs after the status list is filled, since it looks the status up there, and before the
  // selection is watched below, so that the tree's first selection is no edit.
  FillFields();
  // A new selection in the folder tree is an edit of the page.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { MarkModified(); });
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kBasicInfoPlacement);
}

// Only the extension decides the icon, so the lookup uses a placeholder name: "audit.doc" asks for
// "file.doc", and a name without an extension for "file".
void CDocBasicInfoDlg::SetNameIcon(const QString& name) {
  const QString extension = ExtensionOf(name);
  const int index = vaulder_gui::CSystemImageList::GetIconIndex(
      extension.isEmpty() ? QStringLiteral("file") : QStringLiteral("file.") + extension, false,
      false);
  icon_->setPixmap(vaulder_gui::CSystemImageList::GetIcon(index, false).pixmap(32, 32));
}

void CDocBasicInfoDlg::FillFields() {
  bool propose_name = false;
  {
    SuppressScope suppress(*this);
    vaulder_object_info& info = *params_.info;
    VaulderDocument& header = PageHeader(info, "CDocBasicInfoDlg::FillFields");
    const QString name = QString::fromStdString(header.GetLeadingString());
    name_->setText(name);
    // Needed besides setText, which emits nothing when the text stays the same: an empty name in
    // the new field would leave the icon unset.
    SetNameIcon(name);
    QStringList folders;
    for (const std::string& folder : header.GetPathFolders()) {
      folders.append(QString::fromStdString(folder));
    }
    // If the tree cannot be initialized with the header's folders, the path is still shown as
    // text.
    if (folders_ != nullptr && !tree_->Initialize(path_, folders_.get(), folders, true)) {
      path_->setText(vaulder_gui::CCipherPathTreeCtrl::JoinPath(folders));
    }
    description_->setPlainText(QString::fromStdString(header.GetDescription()));
    const QString status = QString::fromStdString(header.GetStatus());
    const int found = status_->findText(status, Qt::MatchExactly);
    if (found >= 0) {
      status_->setCurrentIndex(found);
    } else {
      // A status outside the host's list is still shown. The index is cleared first because doing
      // so also empties the edit text, which would wipe the status if the order were reversed.
      status_->setCurrentIndex(-1);
      status_->setEditText(status);
    }
    email_->setChecked(header.AutomaticEmailNotification);
    creator_->setText(QString::fromStdString(info.get_create_username()));
    created_->setText(
        QString::fromStdString(vaulder_gui::LongDateTimeString(info.get_create_time())));
    modify_time_->setText(
        QString::fromStdString(vaulder_gui::LongDateTimeString(info.get_modify_time())));
    const uint64_t id = info.get_object_id();
    // Ids are padded with zeros to nine digits, so 21 reads 000000021, and a longer id is shown
    // whole. 0 and values above INT64_MAX give an empty field.
    id_->setText(id == 0 || id > static_cast<uint64_t>(INT64_MAX)
                     ? QString()
                     : QStringLiteral("%1").arg(id, 9, 10, QLatin1Char('0')));

    // The cases are in order of precedence. When the page is read-only or access is not manager,
    // every input is locked. When the document has a work entry, name and folder are fixed but
    // status, description and the email box stay editable. A proposed new name is used only when
    // neither applies, so it does not end up in a locked field.
    if (params_.read_only || params_.access != kAccessManager) {
      vaulder_gui::SetFieldReadOnly(name_, true);
      vaulder_gui::SetFieldReadOnly(path_, true);
      vaulder_gui::SetFieldReadOnly(description_, true);
      tree_->setEnabled(false);
      new_folder_->setEnabled(false);
      status_->setEnabled(false);
      email_->setEnabled(false);
    } else if (params_.host->HasWorkEntry(id)) {
      vaulder_gui::SetFieldReadOnly(name_, true);
      vaulder_gui::SetFieldReadOnly(path_, true);
      tree_->setEnabled(false);
      new_folder_->setEnabled(false);
      status_->setFocus();
    } else if (!params_.new_name.empty()) {
      name_->setText(QString::fromStdString(params_.new_name));
      propose_name = true;
    }
  }
  // The proposed name was set while changes were suppressed, so the page is marked here, after the
  // scope has ended; otherwise the proposal would not count as a change.
  if (propose_name) MarkModified();
}

// The new folder goes under the selected one: with A/B selected the path becomes A/B/New Folder.
// SelectPath has to make that entry current, because the edit below opens on currentIndex() for
// the user to type the real name; if it fails, no edit starts.
void CDocBasicInfoDlg::OnNewFolder() {
  QStringList path;
  tree_->GetSelectedPath(path);
  path.append(QStringLiteral("New Folder"));
  if (!tree_->SelectPath(path)) return;
  tree_->setFocus();
  tree_->edit(tree_->currentIndex());
}

bool CDocBasicInfoDlg::ValidateName() {
  const QString name = name_->text();
  const QString title = QStringLiteral("Invalid Document Name");
  if (name.isEmpty()) {
    vaulder_gui::ShowBalloonTip(name_, title, QStringLiteral("The document name cannot be empty"),
                                this, WarningIcon(this));
    return false;
  }
  if (HasAnyOf(name, kNameCharacters)) {
    vaulder_gui::ShowBalloonTip(
        name_, title,
        QStringLiteral("A document name cannot contain the following characters:\n\n    ") +
            CharacterList(kNameCharacters),
        this, WarningIcon(this));
    return false;
  }
  VaulderDocument& header = PageHeader(*params_.info, "CDocBasicInfoDlg::ValidateName");
  // Case is ignored: with "doc" in the header, "DOC" passes without a question, while "txt" or a
  // dropped extension asks. Answering No returns false without a balloon, and accept then puts the
  // focus back on the name.
  if (ExtensionOf(name).compare(QString::fromStdString(header.GetExtension()),
                                Qt::CaseInsensitive) != 0) {
    if (vaulder_gui::MessageBoxes().Show(
            this, QStringLiteral("Vaulder - Rename"),
            QStringLiteral("If you change a filename extension, the file may become "
                           "unusable.\n\nAre you sure you want to change it?"),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
      return false;
    }
    header.SetDocumentName(name.toStdString());
  }
  return true;
}

void CDocBasicInfoDlg::accept() {
  // done() hides the dialog, so an OK that arrives after it has ended does nothing.
  if (!isVisible()) return;
  if (!ValidateName()) {
    name_->setFocus();
    return;
  }
  const QString name = name_->text();
  const QString description = description_->toPlainText();
  QStringList path;
  // The folders stored below come from the tree's selection; the path text is read only for the
  // character check.
  tree_->GetSelectedPath(path);
  const QString title = QStringLiteral("Invalid Folder");
  if (path.isEmpty()) {
    vaulder_gui::ShowBalloonTip(
        path_, title, QStringLiteral("You must assign a folder location for the document"), this,
        WarningIcon(this));
    path_->setFocus();
    return;
  }
  if (HasAnyOf(path_->text(), kFolderCharacters)) {
    vaulder_gui::ShowBalloonTip(
        path_, title,
        QStringLiteral("A folder name cannot contain the following characters:\n\n    ") +
            CharacterList(kNameCharacters),
        this, WarningIcon(this));
    path_->setFocus();
    return;
  }
  VaulderDocument& header = PageHeader(*params_.info, "CDocBasicInfoDlg::OnOK");
  header.SetDocumentName(name.toStdString());
  std::vector<std::string> folders;
  for (const QString& folder : path) folders.push_back(folder.toStdString());
  header.SetPathFolders(folders);
  header.SetDescription(description.toStdString());
  header.AutomaticEmailNotification = email_->isChecked();
  header.SetStatus(status_->currentText().toStdString());
  SavePlacement(vaulder_gui::kDialogSettingsSection, kBasicInfoPlacement);
  done(1);
}

void CDocBasicInfoDlg::reject() {
  // A refused discard keeps the page open with its edits, so the placement is saved only once the
  // page really closes.
  if (!ConfirmDiscard()) return;
  SavePlacement(vaulder_gui::kDialogSettingsSection, kBasicInfoPlacement);
  done(2);
}

}  // namespace vaulder_app
