/*
 * Shows detected files in a checkable list and turns the user's answer into a result code plus,
 * for an import, the indexes of the checked rows. The constructor fills the list once, in the
 * order of the vector it is given, and nothing here reorders it, so a row's index is also the
 * file's index in that vector. Import, Ignore and Cancel all end in Close, whose code RunModal
 * then returns. The dialog itself neither imports nor deletes a file.
 */
#include "app/documents/create/detect_new_files_dialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "gui_components/images/system_image_list.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

constexpr char kSettings[] = "Dialog Settings";
constexpr char kPlacement[] = "Detect New Work Files Dialog";

}  // namespace

CDetectNewFilesDialog::CDetectNewFilesDialog(const std::vector<DetectedFile>& files,
                                             bool ignore_allowed, QWidget* parent)
    : CResizeDialog(parent),
      RegisteredDialog(this, true),
      list_(new QTreeWidget(this)),
      select_all_(new QPushButton(QStringLiteral("Select &All"), this)),
      select_none_(new QPushButton(QStringLiteral("Select &None"), this)),
      import_(new QPushButton(QStringLiteral("&Import"), this)),
      ignore_(new QPushButton(QStringLiteral("I&gnore"), this)),
      cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Vaulder - Detect New Work Files"));
  auto* text = new QLabel(QStringLiteral("The following files were detected as possibly being new "
                                         "files that you may want to import as documents."),
                          this);
  text->setWordWrap(true);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QStringLiteral("Document Name"), QStringLiteral("Work Folder")});
  list_->setRootIsDecorated(false);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  for (const DetectedFile& file : files) {
    // Building the item with the list as parent appends it as the last row and gives the list
    // ownership, so nothing here has to delete it.
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdString(file.name));
    row->setText(1, QString::fromStdString(file.folder));
    row->setToolTip(0, QString::fromStdString(file.path));
    row->setToolTip(1, QString::fromStdString(file.path));
    row->setIcon(0, vaulder_gui::CSystemImageList::GetIcon(
                        vaulder_gui::CSystemImageList::GetIconIndex(
                            QString::fromStdString(file.name), true, false),
                        true));
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // A check box is drawn only for an item that has a check state, so this call also makes the
    // box appear.
    row->setCheckState(0, Qt::Checked);
  }
  ignore_->setEnabled(ignore_allowed);
  import_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(select_all_);
  buttons->addWidget(select_none_);
  buttons->addStretch(1);
  buttons->addWidget(import_);
  buttons->addWidget(ignore_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  resize(560, 360);
  connect(select_all_, &QPushButton::clicked, this, [this] { SetAll(true); });
  connect(select_none_, &QPushButton::clicked, this, [this] { SetAll(false); });
  connect(import_, &QPushButton::clicked, this, [this] { OnImport(); });
  connect(ignore_, &QPushButton::clicked, this, [this] { OnIgnore(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
}

void CDetectNewFilesDialog::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  // The product is formed before the division, as 2 / 5 alone would be 0 in integers: a viewport
  // 500 wide gives the name column 200.
  list_->header()->resizeSection(0, list_->viewport()->width() * 2 / 5);
  LoadPlacement(parentWidget(), kSettings, kPlacement);
}

int CDetectNewFilesDialog::RunModal() { return exec(); }

void CDetectNewFilesDialog::SetAll(bool checked) {
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    list_->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Every answer leaves through here so that the placement is saved before done() ends the exec()
// loop in RunModal.
void CDetectNewFilesDialog::Close(int result) {
  SavePlacement(kSettings, kPlacement);
  done(result);
}

void CDetectNewFilesDialog::OnImport() {
  // Cleared first so that a repeated call cannot add the same rows twice. With three rows and the
  // middle one unchecked the result is {0, 2}; with none checked the dialog still ends with
  // kDetectImport and an empty list.
  checked_.clear();
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    if (list_->topLevelItem(i)->checkState(0) == Qt::Checked) {
      checked_.push_back(static_cast<size_t>(i));
    }
  }
  Close(kDetectImport);
}

void CDetectNewFilesDialog::OnIgnore() {
  // The method is public, so a direct call can arrive while the button is disabled; this keeps the
  // rule of ignore_allowed for such calls too.
  if (!ignore_->isEnabled()) return;
  if (vaulder_gui::MessageBoxes().Show(
          this, QStringLiteral("Vaulder"),
          QStringLiteral(
              "This will result in the new files being deleted.\nDo you wish to continue?"),
          QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  Close(kDetectIgnore);
}

// Escape and the window's close button arrive here as well as Cancel, so they save the placement
// and give the same code.
void CDetectNewFilesDialog::reject() { Close(kDetectCancel); }

}  // namespace vaulder_app
