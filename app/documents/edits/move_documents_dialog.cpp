/*
 * Lets the user pick one destination folder in a tree and a path edit that work as a pair over the
 * dialog's own set of folders. The constructor only lays out the widgets; OnInitDialog fills the
 * tree, selects the starting folder and restores the placement. OnOk and reject each save the
 * placement and set the result, so it is kept whether the user confirms or cancels. The chosen
 * path is filled only once OnOk has passed its checks, and stays empty after a cancel.
 */
#include "app/documents/edits/move_documents_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/documents/create/create_wiz_folder_tree.h"
#include "engine/base/log.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/path/cipher_path_tree_ctrl.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

constexpr char kMoveSettings[] = "Dialog Settings";
constexpr char kMovePlacement[] = "MultiProperties Dialog";
// The characters no folder name may hold, as the warning lists them.
// The path text puts '/' between the names; a backslash would split a name where the
// program rebuilds a path.
constexpr char kMoveRefused[] = "\\:*?\"<>|";

}  // namespace

// The folder set is built on the tree's own items, so tree_ has to stay declared before folders_
// in the class: members are initialised in that order, whatever the order written here.
MoveDocumentsDialog::MoveDocumentsDialog(const std::vector<std::vector<std::string>>& folders,
                                         const std::vector<std::string>& path, bool folder_mode,
                                         QWidget* parent)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      tree_(new vaulder_gui::CCipherPathTreeCtrl(this)),
      edit_(new vaulder_gui::CCipherPathEditCtrl(this)),
      new_folder_(new QPushButton(QStringLiteral("&New Folder"), this)),
      ok_(new QPushButton(QStringLiteral("OK"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)),
      folders_(std::make_unique<CreateWizFolderTree>(tree_->Items(), folders)),
      initial_(path) {
  setWindowTitle(folder_mode ? QStringLiteral("Vaulder - Move Folder")
                             : QStringLiteral("Vaulder - Move Documents"));
  tree_->setObjectName(QStringLiteral("folder_tree"));
  edit_->setObjectName(QStringLiteral("folder_edit"));
  ok_->setDefault(true);
  auto* text =
      new QLabel(folder_mode ? QStringLiteral("Choose the folder to move the folder to:")
                             : QStringLiteral("Choose the folder to move the documents to:"),
                 this);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  buttons->addStretch(1);
  buttons->addWidget(new_folder_);
  auto* left = new QVBoxLayout;
  left->addWidget(text);
  left->addWidget(tree_, 1);
  left->addWidget(edit_);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);
  resize(420, 380);
  connect(new_folder_, &QPushButton::clicked, this, [this] { OnNewFolder(); });
  connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

// Defined here because the unique_ptr needs the complete CreateWizFolderTree to delete it, and the
// header only declares that class.
MoveDocumentsDialog::~MoveDocumentsDialog() = default;

void MoveDocumentsDialog::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  QStringList names;
  for (const std::string& name : initial_) names << QString::fromStdString(name);
  if (!tree_->Initialize(edit_, folders_.get(), names, true)) {
    vaulder::WriteLogLine("MoveDocumentsDialog: the folder tree could not be built");
  }
  tree_->setFocus();
  LoadPlacement(parentWidget(), kMoveSettings, kMovePlacement);
}

// Selecting a path that does not exist yet creates it: with A selected, the path asked for is A,
// New Folder. With nothing selected the new folder starts at the top level.
void MoveDocumentsDialog::OnNewFolder() {
  QStringList names;
  tree_->GetSelectedPath(names);
  names << QStringLiteral("New Folder");
  if (!tree_->SelectPath(names)) return;
  tree_->setFocus();
  const QModelIndex index = tree_->Items().IndexOf(tree_->SelectedItem());
  if (index.isValid()) tree_->edit(index);
}

void MoveDocumentsDialog::Warn(const QString& text) {
  vaulder_gui::MessageBoxes().Show(this, QStringLiteral("Vaulder"), text, QMessageBox::Warning,
                                   QMessageBox::Ok);
}

void MoveDocumentsDialog::OnOk() {
  QStringList names;
  tree_->GetSelectedPath(names);
  if (names.isEmpty()) {
    Warn(QStringLiteral("You must assign a folder for the documents."));
    return;
  }
  const QString typed = edit_->text();
  QStringList listed;
  bool refused = false;
  // The loop does not stop at the first hit, since the warning lists every refused character and
  // not just the one typed.
  for (const char c : std::string(kMoveRefused)) {
    listed << QString(QChar(c));
    refused = refused || typed.contains(QChar(c));
  }
  if (refused) {
    Warn(QStringLiteral("The following characters cannot be used in a folder name:\n\n    ") +
         listed.join(QChar(' ')));
    return;
  }
  path_.clear();
  for (const QString& name : names) path_.push_back(name.toStdString());
  SavePlacement(kMoveSettings, kMovePlacement);
  // accept() is overridden to call OnOk, so calling it here would recurse without end; done()
  // closes with the result directly.
  done(1);
}

// QDialog also calls this for Escape and the window's close button, so both count as Cancel. The
// base reject() would give 0 instead of the 2 that RunModal promises.
void MoveDocumentsDialog::reject() {
  SavePlacement(kMoveSettings, kMovePlacement);
  done(2);
}

}  // namespace vaulder_app
