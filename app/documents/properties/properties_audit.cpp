/*
 * Two dialogs show who touched a document or message and which digital signatures cover it. The
 * audit page fills one list with audit entries and another with signatures, storing in each row a
 * number from which the handlers find the matching record again in params_.info. Selecting a row
 * enables the buttons that apply to it; the verify handlers pass the chosen signature to the host
 * for display, and an entry that changed the share list can open the second dialog, which lists
 * added and removed users. Both dialogs restore their placement and column widths on opening and
 * store them on closing.
 */
#include "app/documents/properties/properties_audit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/objects/digital_signature.h"
#include "engine/records/object_info.h"
#include "engine/records/share_list_change.h"
#include "engine/records/user.h"
#include "engine/records/user_info.h"
#include "gui_components/controls/sz_list_ctrl.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/help_request.h"

namespace vaulder_app {
namespace {

// These strings are the keys under which placements and column widths are stored. Loading and
// saving share the same constant, so changing one abandons the layout users already have saved
// under the old key.
constexpr char kAuditPlacement[] = "Audit Dialog";
constexpr char kAuditColumns[] = "Audit List";
constexpr char kSignatureColumns[] = "Audit Signature List";
constexpr char kDetailsPlacement[] = "Modify Share List Audit Details Dialog";
constexpr char kAdditionsColumns[] = "Modify Share List Audit Details Additions List";
constexpr char kRemovalsColumns[] = "Modify Share List Audit Details Removals List";
// The audit action whose entries carry a share list change worth showing. EnableButtons and
// OnDetails both test against it.
constexpr int32_t kModifyShareList = 7;

QString AuditText(const std::string& text) { return QString::fromStdString(text); }

vaulder_gui::CszListCtrl* MakeAuditList(QWidget* parent, const QStringList& columns) {
  auto* list = new vaulder_gui::CszListCtrl(parent);
  list->setColumnCount(static_cast<int>(columns.size()));
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  return list;
}

// Widths as shares of the list's client width less a vertical scroll bar.
void SetAuditShares(QTreeWidget* list, const std::vector<double>& shares) {
  // The floor of 300 keeps the widths usable when the viewport is still very narrow, as it can be
  // before the dialog has been laid out.
  const int width = std::max(list->viewport()->width(), 300) -
                    list->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  for (size_t i = 0; i < shares.size(); ++i) {
    list->setColumnWidth(static_cast<int>(i), static_cast<int>(width * shares[i]));
  }
}

// The cast is unchecked. It holds because the lists passed here come from MakeAuditList, which
// creates a CszListCtrl; a plain QTreeWidget would make it undefined behaviour.
vaulder_gui::CszListCtrl& AuditSz(QTreeWidget* list) {
  return static_cast<vaulder_gui::CszListCtrl&>(*list);
}

}  // namespace

// Matches the whole value rather than testing single bits, so only the three exact combinations
// get a role name. Any other value is shown in upper-case hexadecimal: 498 gives "0x1F2".
std::string AuditPermissionText(uint32_t permissions) {
  switch (permissions) {
    case 1:
      return "Reader";
    case 499:
      return "Author";
    case 4095:
      return "Manager";
    default: {
      // The longest result is "0x" with eight digits and the terminator, 11 characters in all, so
      // 16 is enough for any 32-bit value.
      char text[16];
      std::snprintf(text, sizeof(text), "0x%X", permissions);
      return text;
    }
  }
}

// The share-list change details.

CModifyShareListAuditDetailsDlg::CModifyShareListAuditDetailsDlg(
    const vaulder_object_share_list_change& change, const vaulder_user_info* users, QWidget* parent)
    : CResizeDialog(parent, 0x30), RegisteredDialog(this, true), change_(change), users_(users) {
  setWindowTitle(QStringLiteral("Vaulder - Modify Share List Audit Details"));
  setModal(true);
  const QStringList columns = {QStringLiteral("User"), QStringLiteral("Full Name"),
                               QStringLiteral("Permissions")};
  additions_ = MakeAuditList(this, columns);
  removals_ = MakeAuditList(this, columns);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  auto* help = new QPushButton(QStringLiteral("Help"), this);
  connect(help, &QPushButton::clicked, this, [this] { vaulder_gui::RequestHelp(this); });
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Added:"), this), 0, 0);
  layout->addWidget(additions_, 1, 0);
  layout->addWidget(new QLabel(QStringLiteral("Removed:"), this), 2, 0);
  layout->addWidget(removals_, 3, 0);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(close);
  buttons->addWidget(help);
  buttons->addStretch(1);
  // The button column spans all four grid rows, so it runs beside both lists and their labels.
  layout->addLayout(buttons, 0, 1, 4, 1);
  resize(460, 380);
  connect(close, &QPushButton::clicked, this, [this] { reject(); });
}

// Adds a row for each unflagged entry of one side of the change. The flag picks both the count and
// the getter, and the two must agree, since the count decides whether the getter is called at all.
void CModifyShareListAuditDetailsDlg::Fill(QTreeWidget* list, bool additions) {
  const auto count = static_cast<int32_t>(additions ? change_.get_additions().size()
                                                    : change_.get_removals().size());
  // The position works as a cursor: the getter moves it forward through the pointer, and a
  // negative value ends the loop. An empty side starts at -1, so the getter is never asked for an
  // entry that does not exist.
  int32_t position = count > 0 ? 0 : -1;
  while (position >= 0) {
    std::string name;
    uint32_t permissions = 0;
    bool flagged = false;
    if (additions) {
      change_.get_next_addition(&position, &name, &permissions, &flagged);
    } else {
      change_.get_next_removal(&position, &name, &permissions, &flagged);
    }
    // Skipping is possible only after the getter has run, because that call is what advances the
    // position; testing earlier would repeat the same entry forever.
    if (flagged) continue;
    // A user who left the office keeps the row, with an empty full name.
    const vaulder_user* user = users_ != nullptr ? users_->lookup(name, false) : nullptr;
    auto* row = new QTreeWidgetItem(list);
    row->setText(0, AuditText(name));
    row->setText(1, user != nullptr ? AuditText(user->get_full_name()) : QString());
    row->setText(2, AuditText(AuditPermissionText(permissions)));
  }
}

void CModifyShareListAuditDetailsDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  // A dialog killed during initialisation stops here, before any rows are added or any saved
  // layout is read.
  if (vaulder_gui::KilledOnInit(*this)) return;
  SetAuditShares(additions_, {1.0 / 3, 1.0 / 3, 1.0 / 3});
  SetAuditShares(removals_, {1.0 / 3, 1.0 / 3, 1.0 / 3});
  Fill(additions_, true);
  Fill(removals_, false);
  // The order matters: fitting needs the rows in place, and the saved widths are loaded afterwards
  // so that fitting does not overwrite them.
  vaulder_gui::FitColumnsToContent(*additions_);
  vaulder_gui::FitColumnsToContent(*removals_);
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kDetailsPlacement);
  vaulder_gui::LoadListColumnWidths(AuditSz(additions_), vaulder_gui::kDialogSettingsSection,
                                    kAdditionsColumns);
  vaulder_gui::LoadListColumnWidths(AuditSz(removals_), vaulder_gui::kDialogSettingsSection,
                                    kRemovalsColumns);
}

// The Close button leads here, as do Escape and the window's close box in a QDialog, so the layout
// is saved whichever way the user leaves.
void CModifyShareListAuditDetailsDlg::reject() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kDetailsPlacement);
  vaulder_gui::SaveListColumnWidths(AuditSz(additions_), vaulder_gui::kDialogSettingsSection,
                                    kAdditionsColumns);
  vaulder_gui::SaveListColumnWidths(AuditSz(removals_), vaulder_gui::kDialogSettingsSection,
                                    kRemovalsColumns);
  done(2);
}

// The page.

CObjectAuditDlg::CObjectAuditDlg(AuditDialogParams& params)
    : CDocResizeDialog(params.parent), RegisteredDialog(this, true), params_(params) {
  MakeBanner(QStringLiteral("Audit trail and signatures"));
  MakeButtons();
  // The visible "OK" closes like Cancel; the page never becomes modified, and its own OK
  // (id 1) stays hidden and disabled.
  OkButton()->hide();
  CancelButton()->setText(QStringLiteral("OK"));
  CancelButton()->setDefault(true);
  audits_ = MakeAuditList(this, {QStringLiteral("User"), QStringLiteral("Action"),
                                 QStringLiteral("Date-Time"), QStringLiteral("Version")});
  signatures_ = MakeAuditList(this, {QStringLiteral("Signature"), QStringLiteral("Signed By"),
                                     QStringLiteral("Date-Time")});
  // The two verify buttons look alike but have different mnemonics, Alt+E for the audit entry and
  // Alt+V for the signature, so the keyboard can tell them apart.
  const std::pair<int, const char*> commands[] = {
      {kDetails, "&Details..."}, {kVerifyAudit, "V&erify..."}, {kVerifySignature, "&Verify..."}};
  for (auto [id, label] : commands) {
    // The buttons must be stored before the layout and connection code below, which fetches them
    // through Button() and would get null for an id not yet added.
    buttons_.emplace_back(id, new QPushButton(QString::fromLatin1(label), this));
  }
  auto* grid = new QGridLayout;
  grid->setContentsMargins(10, 6, 10, 10);
  grid->addWidget(new QLabel(QStringLiteral("Access Audit:"), this), 0, 0);
  grid->addWidget(audits_, 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("Digital Signatures:"), this), 2, 0);
  grid->addWidget(signatures_, 3, 0);
  auto* top = new QVBoxLayout;
  top->addWidget(CancelButton());
  top->addWidget(HelpButton());
  top->addSpacing(12);
  top->addWidget(Button(kDetails));
  top->addWidget(Button(kVerifyAudit));
  top->addStretch(1);
  auto* bottom = new QVBoxLayout;
  bottom->addWidget(Button(kVerifySignature));
  bottom->addStretch(1);
  // Each button group sits in the grid row of the list it acts on, row 1 for audit entries and row
  // 3 for signatures.
  grid->addLayout(top, 1, 1);
  grid->addLayout(bottom, 3, 1);
  // Extra height is split three to two in favour of the audit list.
  grid->setRowStretch(1, 3);
  grid->setRowStretch(3, 2);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Banner());
  layout->addLayout(grid, 1);
  resize(620, 480);

  connect(Button(kDetails), &QPushButton::clicked, this, [this] { OnDetails(); });
  connect(Button(kVerifyAudit), &QPushButton::clicked, this, [this] { OnVerifyAudit(); });
  connect(Button(kVerifySignature), &QPushButton::clicked, this, [this] { OnVerifySignature(); });
  connect(audits_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
  connect(signatures_, &QTreeWidget::itemSelectionChanged, this, [this] { EnableButtons(); });
  // A double-click reaches OnDetails even while the Details button is disabled, so the handler
  // checks the entry itself.
  connect(audits_, &QTreeWidget::itemDoubleClicked, this, [this] { OnDetails(); });
}

// A linear search by command id. It returns null for an unknown id, and callers use the result
// unchecked, so each id they pass must be in the constructor's table.
QPushButton* CObjectAuditDlg::Button(int id) const {
  for (const auto& [key, button] : buttons_) {
    if (key == id) return button;
  }
  return nullptr;
}

// Type 1 is a document and type 2 a message; any other type is a fatal error. The answer selects
// the window title and the wording shown with a signature.
bool CObjectAuditDlg::IsDocument() const {
  const uint32_t type = params_.info->get_type();
  if (type != 1 && type != 2) VAULDER_FATAL("CObjectAuditDlg::OnInitDialog");
  return type == 1;
}

void CObjectAuditDlg::OnInitDialog() {
  CDocResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  setWindowTitle(IsDocument() ? QStringLiteral("Vaulder - Document Audit")
                              : QStringLiteral("Vaulder - Message Audit"));
  UpdateCaption();
  SetAuditShares(audits_, {0.20, 0.25, 0.40, 0.15});
  SetAuditShares(signatures_, {2.0 / 7, 2.0 / 7, 3.0 / 7});
  Fill();
  vaulder_gui::FitColumnsToContent(*audits_);
  vaulder_gui::FitColumnsToContent(*signatures_);
  // Nothing is selected yet, so all commands start disabled; EnableButtons takes over at the first
  // selection change.
  for (auto& [id, button] : buttons_) button->setEnabled(false);
  LoadPlacement(parentWidget(), vaulder_gui::kDialogSettingsSection, kAuditPlacement);
  vaulder_gui::LoadListColumnWidths(AuditSz(audits_), vaulder_gui::kDialogSettingsSection,
                                    kAuditColumns);
  vaulder_gui::LoadListColumnWidths(AuditSz(signatures_), vaulder_gui::kDialogSettingsSection,
                                    kSignatureColumns);
}

// Rows hold positions in the info object's arrays, not pointers, so those arrays must keep their
// order and length while the page is open.
void CObjectAuditDlg::Fill() {
  vaulder_object_info& info = *params_.info;
  auto& audits = info.get_audits();
  for (int i = 0; i < audits.GetSize(); ++i) {
    const vaulder_object_audit_info& audit = *audits[i];
    auto* row = new QTreeWidgetItem(audits_);
    row->setText(0, AuditText(audit.user_name));
    row->setText(1, AuditText(audit.action_text));
    row->setText(2, AuditText(vaulder_gui::DateTimeString(audit.time)));
    row->setText(3, AuditText(audit.version_text));
    // The position is stored plus one, so the first entry holds 1. Readers subtract one to get the
    // index back.
    row->setData(0, Qt::UserRole, static_cast<int>(i + 1));
  }
  // The data argument tells OnVerifySignature which signature the row stands for. Zero must not be
  // used: it is also what an unset role reads as, and it is treated as a fatal error there.
  auto add = [this](const QString& text, const vaulder_digital_signature& signature, int32_t data) {
    auto* row = new QTreeWidgetItem(signatures_);
    row->setText(0, text);
    row->setText(1, AuditText(signature.get_signer_name()));
    row->setText(2, AuditText(vaulder_gui::DateTimeString(signature.get_time())));
    row->setData(0, Qt::UserRole, data);
  };
  // These two rows are added for every object, whether or not it has versions. Their constants
  // must differ from every positive or negative version number used below, because
  // OnVerifySignature tests for them first.
  add(QStringLiteral("Metadata"), info.get_header_metadata_unique_id_signature(), kMetadataRow);
  add(QStringLiteral("Share List"), info.get_share_list_signature(), kShareListRow);
  auto& versions = info.get_versions();
  for (int i = 0; i < versions.GetSize(); ++i) {
    const vaulder_object_version_info& version = *versions[i];
    // The sign separates the two signatures of one version: the version at index 2 stores 3 for
    // its metadata and -3 for its datastream. The label shows version_id instead, which need not
    // match the position.
    const auto data = static_cast<int32_t>(i + 1);
    add(QStringLiteral("Version %1 Metadata").arg(version.version_id),
        version.get_metadata_signature(), data);
    // A version not marked complete gets only its metadata row.
    if (version.complete) {
      add(QStringLiteral("Version %1 Datastream").arg(version.version_id),
          version.get_datastream_signature(), -data);
    }
  }
}

// Runs on selection changes in either list and recomputes all three buttons. Any audit entry can
// be verified, but Details also needs the entry's action to be a share list change.
void CObjectAuditDlg::EnableButtons() {
  const QList<QTreeWidgetItem*> audit = audits_->selectedItems();
  Button(kVerifyAudit)->setEnabled(!audit.isEmpty());
  bool details = false;
  if (!audit.isEmpty()) {
    const int index = audit.front()->data(0, Qt::UserRole).toInt() - 1;
    details = params_.info->get_audits()[index]->action == kModifyShareList;
  }
  Button(kDetails)->setEnabled(details);
  Button(kVerifySignature)->setEnabled(!signatures_->selectedItems().isEmpty());
}

void CObjectAuditDlg::OnDetails() {
  const QList<QTreeWidgetItem*> selected = audits_->selectedItems();
  if (selected.isEmpty()) return;
  const int index = selected.front()->data(0, Qt::UserRole).toInt() - 1;
  const vaulder_object_audit_info& audit = *params_.info->get_audits()[index];
  if (audit.action != kModifyShareList) return;
  CModifyShareListAuditDetailsDlg details(audit.share_list_change, params_.users, this);
  RunChild(details);
}

// Common end of both verify handlers. The host does the showing; only an unknown signer brings
// control back for a log line and a message, and every other outcome ends quietly.
void CObjectAuditDlg::Show(const std::string& text, const vaulder_digital_signature& signature) {
  const AuditPageHost::SignatureShown shown = params_.host->ShowSignature(this, text, signature);
  if (shown != AuditPageHost::SignatureShown::kUnknownSigner) return;
  // The signer's record comes from the office's database; one it does not hold is told, and
  // the page stays.
  vaulder::WriteLogLine("CObjectAuditDlg::OnVerifySignature: the signer " +
                        signature.get_signer_name() + " is not in the database");
  ShowPageMessage(this,
                  QStringLiteral("The signer of this signature, %1, is not known to this "
                                 "office, so the signature cannot be shown.")
                      .arg(AuditText(signature.get_signer_name())),
                  QMessageBox::Information);
}

void CObjectAuditDlg::OnVerifyAudit() {
  const QList<QTreeWidgetItem*> selected = audits_->selectedItems();
  if (selected.isEmpty()) return;
  const int index = selected.front()->data(0, Qt::UserRole).toInt() - 1;
  Show("This digital signature applies to the audit entry.",
       params_.info->get_audits()[index]->signature);
}

// Decodes the number stored by Fill and picks the matching text and signature. The two fixed rows
// are tested before the sign, since their constants could otherwise be taken for version numbers.
void CObjectAuditDlg::OnVerifySignature() {
  const QList<QTreeWidgetItem*> selected = signatures_->selectedItems();
  if (selected.isEmpty()) return;
  const int32_t data = selected.front()->data(0, Qt::UserRole).toInt();
  const bool document = IsDocument();
  vaulder_object_info& info = *params_.info;
  if (data == kMetadataRow) {
    Show(document ? "This digital signature applies to the document properties.  This includes "
                    "document name, document path, notes, and tasks."
                  : "This digital signature applies to the message properties.  This includes "
                    "mesage subject and body, sender name, recipient names, message thread info, "
                    "and attachment names.",
         info.get_header_metadata_unique_id_signature());
  } else if (data == kShareListRow) {
    Show(document ? "This digital signature applies to the document share list."
                  : "This digital signature applies to the message share list.",
         info.get_share_list_signature());
  } else if (data > 0) {
    Show(document ? "This digital signature applies to the document version properties, "
                    "including description."
                  : "This digital signature applies to the message version (attachments) "
                    "properties.",
         info.get_versions()[data - 1]->get_metadata_signature());
  } else if (data < 0) {
    Show(document ? "This digital signature applies to the document version content."
                  : "This digital signature applies to the message version (attachments) "
                    "content.",
         info.get_versions()[-data - 1]->get_datastream_signature());
  } else {
    VAULDER_FATAL("CObjectAuditDlg::OnVerifySignature");
  }
}

// Writes under the same keys that OnInitDialog reads. Both accept and reject call it before done()
// ends the dialog.
void CObjectAuditDlg::SaveLayout() {
  SavePlacement(vaulder_gui::kDialogSettingsSection, kAuditPlacement);
  vaulder_gui::SaveListColumnWidths(AuditSz(audits_), vaulder_gui::kDialogSettingsSection,
                                    kAuditColumns);
  vaulder_gui::SaveListColumnWidths(AuditSz(signatures_), vaulder_gui::kDialogSettingsSection,
                                    kSignatureColumns);
}

void CObjectAuditDlg::accept() {
  SaveLayout();
  done(1);
}

void CObjectAuditDlg::reject() {
  SaveLayout();
  done(2);
}

}  // namespace vaulder_app
