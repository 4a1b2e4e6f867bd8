/*
 * Lists the policy's texts, one row per slot, and lets the user view, import, export or reset the
 * selected one. A row's position is its slot number, and that number is all the handlers use to
 * find a text, its name and its file extension. Import and reset store into the policy at once,
 * then refresh the list and mark the page as changed, while view and export only read. An empty
 * stored text means that the slot has its default. Button states follow from the selection and the
 * stored text, so they are recomputed whenever either changes here.
 */
#include "app/policy/office_options_text_page.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSaveFile>
#include <QVBoxLayout>

#include "app/policy/office_policy_texts.h"
#include "app/policy/policy_controls.h"
#include "app/policy/policy_seams.h"
#include "app/records/office_options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/utilities/file_dialogs.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {
namespace {

// Failed puts these before the operation's name, so a file that cannot be opened for import logs
// "COfficeOptionsTextCustomizationPage::OnImportWarning - CreateFile failed - " and the system's
// text.
constexpr const char* kImport = "COfficeOptionsTextCustomizationPage::OnImportWarning - ";
constexpr const char* kExport = "COfficeOptionsTextCustomizationPage::OnExportWarning - ";

// The result matters only to callers that pass Yes and No; the others show a plain OK box and
// ignore it.
QMessageBox::StandardButton Box(QWidget* owner, const QString& text, QMessageBox::Icon icon,
                                QMessageBox::StandardButtons buttons = QMessageBox::Ok) {
  return vaulder_gui::MessageBoxes().Show(owner, QStringLiteral("Vaulder"), text, icon, buttons);
}

// The box with the system's text and the log line of a failed file operation.
void Failed(QWidget* owner, const char* what, const char* log_prefix, const char* operation,
            const QString& error) {
  // Trimming keeps a trailing line break of the system's text out of the box and the log line.
  const QString text = error.trimmed();
  Box(owner, QString::fromUtf8(what) + QStringLiteral(":\n\n") + text, QMessageBox::Warning);
  vaulder::WriteLogLine(std::string(log_prefix) + operation + " failed - " + text.toStdString());
}

}  // namespace

COfficeOptionsTextCustomizationPage::COfficeOptionsTextCustomizationPage(PageSheet& sheet,
                                                                         COfficeOptions& policy,
                                                                         PolicyServices& services)
    : COfficeOptionsPropertyPage(sheet, policy), services_(services) {
  auto* layout = new QVBoxLayout(this);
  list_ = new QTreeWidget;
  list_->setHeaderLabels({QStringLiteral("Text"), QStringLiteral("Custom")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->header()->setSectionsClickable(false);
  list_->setColumnWidth(0, 260);
  layout->addWidget(list_, 1);
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (const auto& [id, text] : {std::pair{kPolicyViewText, "View"},
                                 {kPolicyImportText, "Import..."},
                                 {kPolicyExportText, "Export..."},
                                 {kPolicyResetText, "Reset"}}) {
    // Every click marks the page, as on the other pages; the policy itself changes only by
    // an import or a reset.
    auto* button = Keep(id, new QPushButton(QString::fromUtf8(text)));
    // The connections below find their buttons through Button(), so this list has to be filled
    // first.
    buttons_.emplace_back(id, button);
    row->addWidget(button);
  }
  layout->addLayout(row);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
  connect(Button(kPolicyViewText), &QPushButton::clicked, this, [this] { OnViewWarning(); });
  connect(Button(kPolicyImportText), &QPushButton::clicked, this, [this] { OnImportWarning(); });
  connect(Button(kPolicyExportText), &QPushButton::clicked, this, [this] { OnExportWarning(); });
  connect(Button(kPolicyResetText), &QPushButton::clicked, this, [this] { OnResetWarning(); });
}

// Returns null for an id not created in the constructor. The callers here use the result
// unchecked, so they may pass only those four ids.
QPushButton* COfficeOptionsTextCustomizationPage::Button(int id) const {
  for (const auto& [button_id, button] : buttons_) {
    if (button_id == id) return button;
  }
  return nullptr;
}

void COfficeOptionsTextCustomizationPage::OnInitDialog() {
  for (int slot = 0; slot < COfficeOptions::kTextSlots; ++slot) {
    // Giving the tree as parent appends the row and hands its ownership to the tree. The second
    // column stays empty until RefreshCustomWarningsStatus fills it.
    new QTreeWidgetItem(list_, QStringList{QString::fromUtf8(TextSlotName(slot)), QString()});
  }
  // Rows left from an earlier run would shift the numbering, and a row's index would no longer be
  // its slot.
  if (list_->topLevelItemCount() != COfficeOptions::kTextSlots) {
    VAULDER_FATAL("COfficeOptionsTextCustomizationPage::OnInitDialog");
  }
  RefreshCustomWarningsStatus();
}

// There is nothing to collect, since imports and resets have already changed the policy. Problem()
// is always empty on this page, so the check holds.
void COfficeOptionsTextCustomizationPage::HarvestData() {
  if (Problem()) VAULDER_FATAL("COfficeOptionsTextCustomizationPage::HarvestData");
}

// Gives -1 when no row is selected, which each caller has to test before using the slot. An index
// outside the slots means that the list and the policy disagree, and that is fatal.
int COfficeOptionsTextCustomizationPage::SelectedSlot() const {
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return -1;
  const int slot = list_->indexOfTopLevelItem(selected.first());
  if (slot < 0 || slot >= COfficeOptions::kTextSlots) {
    VAULDER_FATAL("COfficeOptionsTextCustomizationPage::SelectedSlot");
  }
  return slot;
}

void COfficeOptionsTextCustomizationPage::RefreshCustomWarningsStatus() {
  for (int slot = 0; slot < COfficeOptions::kTextSlots; ++slot) {
    // The warnings come first in the slot order and have their own test; the welcome texts behind
    // them count as custom once their stored text is not empty.
    const bool custom = slot < COfficeOptions::kWarningKinds ? IsWarningCustom(&policy_, slot)
                                                             : !policy_.GetCustomText(slot).empty();
    list_->topLevelItem(slot)->setText(1, custom ? QStringLiteral("yes") : QStringLiteral("no"));
  }
  // Reset depends on the stored text, which may have changed without any change of selection.
  EnableButtons();
}

void COfficeOptionsTextCustomizationPage::EnableButtons() {
  const int slot = SelectedSlot();
  const bool selected = slot >= 0;
  Button(kPolicyImportText)->setEnabled(selected);
  Button(kPolicyExportText)->setEnabled(selected);
  Button(kPolicyViewText)->setEnabled(selected && slot < COfficeOptions::kWarningKinds);
  // The order of the operands matters: with nothing selected the slot is -1 and must not reach
  // GetCustomText. View is limited to warnings, so the welcome document in slot 18 gets Import and
  // Export but no View.
  Button(kPolicyResetText)->setEnabled(selected && !policy_.GetCustomText(slot).empty());
}

void COfficeOptionsTextCustomizationPage::OnViewWarning() {
  const int slot = SelectedSlot();
  if (slot < 0 || slot >= COfficeOptions::kWarningKinds) return;
  services_.ShowWarningText(slot, policy_, this);
}

// The policy is written only after the file has been read whole; every earlier return leaves the
// stored text as it was.
void COfficeOptionsTextCustomizationPage::OnImportWarning() {
  const int slot = SelectedSlot();
  if (slot < 0) return;
  // Fixed texts are refused before the user is asked to choose a file.
  if (IsTextSlotFixed(slot)) {
    Box(this, QStringLiteral("This warning cannot be customized."), QMessageBox::Information);
    return;
  }
  vaulder_gui::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Choose a file to import");
  request.filters =
      vaulder_gui::BuildFileDialogFilters({QString::fromUtf8(TextSlotExtension(slot))});
  request.default_suffix = QString::fromUtf8(TextSlotExtension(slot));
  const std::optional<QStringList> chosen = vaulder_gui::FileDialogs().RunFileDialog(request);
  if (!chosen || chosen->isEmpty()) return;
  QFile file(chosen->first());
  if (!file.open(QIODevice::ReadOnly)) {
    Failed(this, "Unable to open file", kImport, "CreateFile", file.errorString());
    return;
  }
  const qint64 size = file.size();
  if (size == 0) {
    Box(this, QStringLiteral("File is empty."), QMessageBox::NoIcon);
    return;
  }
  // The size is checked before reading, so an oversized file is never loaded. A file of exactly
  // kLargestText bytes is accepted, one byte more is not.
  if (size > kLargestText) {
    Box(this, QStringLiteral("The file is too large."), QMessageBox::Warning);
    return;
  }
  const QByteArray bytes = file.read(size);
  // A short read would otherwise store a truncated text as if it were complete.
  if (bytes.size() != size) {
    Failed(this, "Read file failed", kImport, "ReadFile64", file.errorString());
    return;
  }
  file.close();
  // A zero byte ends the text, as the exported files end with one.
  const int end = bytes.indexOf('\0');
  // The four bytes "abc" and zero give end = 3 and store "abc"; without a zero, end is -1 and all
  // bytes are kept. A file that starts with a zero stores the empty text, just as a reset does.
  policy_.SetCustomText(slot, bytes.left(end < 0 ? bytes.size() : end).toStdString());
  RefreshCustomWarningsStatus();
  MarkPageChanged();
}

// Exports the text in force, so a slot without a custom text yields its default.
void COfficeOptionsTextCustomizationPage::OnExportWarning() {
  const int slot = SelectedSlot();
  if (slot < 0) return;
  // The question is put only for fixed slots, because the first operand ends the test for the
  // rest.
  if (IsTextSlotFixed(slot) &&
      Box(this,
          QStringLiteral(
              "This warning cannot be customized.\n\nDo you wish to export the warning anyway?"),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  const QString extension = QString::fromUtf8(TextSlotExtension(slot));
  vaulder_gui::FileDialogRequest request;
  request.owner = this;
  request.title = QStringLiteral("Choose save file");
  request.filters = vaulder_gui::BuildFileDialogFilters({extension});
  request.initial_file = QString::fromUtf8(TextSlotName(slot)) + QStringLiteral(".") + extension;
  request.default_suffix = extension;
  request.save = true;
  const std::optional<QStringList> chosen = vaulder_gui::FileDialogs().RunFileDialog(request);
  if (!chosen || chosen->isEmpty()) return;
  QSaveFile file(chosen->first());
  if (!file.open(QIODevice::WriteOnly)) {
    Failed(this, "Unable to create file", kExport, "CreateFile", file.errorString());
    return;
  }
  std::string text;
  if (slot < COfficeOptions::kWarningKinds) {
    text = GetWarningText(&policy_, slot);
  } else if (slot == COfficeOptions::kWelcomeDocumentSlot) {
    text = GetWelcomeDocumentText(&policy_);
  } else {
    text = GetWelcomeMessageText(&policy_);
  }
  QByteArray bytes = QByteArray::fromStdString(text);
  // The text "abc" thus becomes a file of four bytes.
  bytes.append('\0');
  // commit() runs only after a full write, and only commit() puts the new file in the target's
  // place.
  if (file.write(bytes) != bytes.size() || !file.commit()) {
    // The message is fetched first because cancelWriting() changes the file's error state.
    const QString error = file.errorString();
    file.cancelWriting();
    Failed(this, "Unable to write file", kExport, "WriteFile64", error);
    return;
  }
  Box(this, QStringLiteral("Export complete."), QMessageBox::Information);
}

void COfficeOptionsTextCustomizationPage::OnResetWarning() {
  const int slot = SelectedSlot();
  if (slot < 0) return;
  if (Box(this,
          QStringLiteral("Are you sure you want to reset the text for the selected item to its "
                         "default value?"),
          QMessageBox::Question, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
    return;
  }
  // Storing the empty text is what brings the default back; no default is copied into the policy.
  policy_.SetCustomText(slot, "");
  RefreshCustomWarningsStatus();
  MarkPageChanged();
}

}  // namespace vaulder_app
