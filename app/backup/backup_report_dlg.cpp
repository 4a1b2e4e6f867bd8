/*
 * Builds the two dialogs that show a backup job's runs and one run's files, both working on a
 * single BackupReportParams that the caller owns and must keep alive. Each constructor creates its
 * controls and connections, while OnInitDialog adds the title, the rows, the anchors and the saved
 * layout. Opening the details first writes the chosen run's index to SelectedReport; the details
 * dialog reads it back when it initialises. Both ways of closing, accept and reject, save the
 * layout before the base class ends the dialog.
 */
#include "app/backup/backup_report_dlg.h"

#include <QHeaderView>
#include <QLabel>
#include <string>

#include "app/backup/backup_banner.h"
#include "app/backup/backup_job_rules.h"

namespace vaulder_app {
namespace {

constexpr char kDialogSettings[] = "Dialog Settings";

// Builds the common frame: banner, label, list, buttons on the right; anchors as the dialogs
// want them (the list stretches, the buttons follow the right edge, the banner spans).
vaulder_gui::CszListCtrl* BuildFrame(vaulder_gui::CResizeDialog& dialog, const QString& label_text,
                                     int list_id,
                                     const std::vector<std::pair<int, const char*>>& labels,
                                     std::vector<std::pair<int, QPushButton*>>& buttons) {
  // The fixed positions below belong to this size and leave margins of 11: the list ends at 11 +
  // 440 = 451, the buttons run from 462 to 549 of 560, and the list's bottom is at 369 of 380
  // whatever the banner's height.
  dialog.resize(560, 380);
  auto* banner = new BackupBanner(QStringLiteral("Backup Report"), &dialog);
  banner->setGeometry(0, 0, 560, BackupBanner::kHeight);
  auto* label = new QLabel(label_text, &dialog);
  label->setObjectName(QStringLiteral("1299"));
  label->setGeometry(11, BackupBanner::kHeight + 8, 300, 18);
  auto* list = new vaulder_gui::CszListCtrl(&dialog);
  list->setObjectName(QString::number(list_id));
  list->setGeometry(11, BackupBanner::kHeight + 30, 440, 380 - BackupBanner::kHeight - 41);
  int y = BackupBanner::kHeight + 30;
  for (const auto& [id, text] : labels) {
    auto* button = new QPushButton(QString::fromUtf8(text), &dialog);
    button->setGeometry(462, y, 87, 25);
    // The dialog owns the button as its Qt parent; the vector only keeps the pointer under its id
    // for FindButton and Anchor.
    buttons.emplace_back(id, button);
    // A button is 25 high, so a step of 31 leaves a gap of 6.
    y += 31;
  }
  return list;
}

// An unknown id answers null, so the constructors may only dereference ids they passed to
// BuildFrame themselves.
QPushButton* FindButton(const std::vector<std::pair<int, QPushButton*>>& buttons, int id) {
  for (const auto& [number, button] : buttons) {
    if (number == id) return button;
  }
  return nullptr;
}

void Anchor(vaulder_gui::CResizeDialog& dialog, QWidget* list,
            const std::vector<std::pair<int, QPushButton*>>& buttons) {
  dialog.AnchorControl(dialog.findChild<QWidget*>(QStringLiteral("1201")), 0, 0, 1, 0);
  dialog.AnchorControl(list, 0, 0, 1, 1);
  for (const auto& [id, button] : buttons) dialog.AnchorControl(button, 1, 0, 1, 0);
}

QString Caption(const char* caption, const std::string& name) {
  return QString::fromUtf8(caption) + QStringLiteral(": ") + QString::fromStdString(name);
}

}  // namespace

// ---- CBackupReportDlg ---------------------------------------------------------------------------

CBackupReportDlg::CBackupReportDlg(BackupReportParams& params)
    : CResizeDialog(params.parent), RegisteredDialog(this, true), params_(params) {
  list_ = BuildFrame(*this, QStringLiteral("Job Runs:"), 1298,
                     {{2, "OK"}, {57670, "Help"}, {1555, "&Details..."}}, buttons_);
  list_->setHeaderLabels({"Run", "Status", "Start Time", "End Time"});
  Button(2)->setDefault(true);
  connect(Button(2), &QPushButton::clicked, this, [this] { accept(); });
  connect(Button(1555), &QPushButton::clicked, this, [this] { OnDetails(); });
  // The double click goes through the selection, not the clicked item, so it opens the same run as
  // the Details button would.
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { OnDetails(); });
  // The default runner blocks in exec until the details are closed; it can be replaced once the
  // constructor has returned.
  details_runner = [](BackupReportParams& p) {
    CBackupReportDetailsDlg details(p);
    details.exec();
  };
}

QPushButton* CBackupReportDlg::Button(int id) const { return FindButton(buttons_, id); }

void CBackupReportDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  // A dialog ended during initialisation stops here, with no title, rows or loaded layout.
  if (vaulder_gui::KilledOnInit(*this)) return;
  setWindowTitle(Caption("Vaulder - Backup Report", params_.Name));
  const int widths[] = {50, 75, 125, 125};
  for (int column = 0; column < 4; ++column) list_->setColumnWidth(column, widths[column]);
  // Status is the proportional column: it takes what the window gains.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  for (size_t i = 0; i < params_.Reports.size(); ++i) {
    const VaulderBackupJobRunReport& report = *params_.Reports[i];
    std::string status, start, end;
    // Only the start and end times are used from this call; the Status cell comes from
    // GetRunStatusText, so a run closed as succeeded still shows its failed files.
    report.GetJobReport(status, start, end, ShownBackupTimeTexts());
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::number(static_cast<int>(i) + 1));
    row->setText(1, QString::fromStdString(report.GetRunStatusText()));
    row->setText(2, QString::fromStdString(start));
    row->setText(3, QString::fromStdString(end));
    // The zero-based index travels with the row, while the cell shows it plus one: run 2 holds 1.
    // OnDetails relies on this value to index Reports.
    row->setData(0, Qt::UserRole, static_cast<int>(i));
  }
  Anchor(*this, list_, buttons_);
  LoadPlacement(parentWidget(), kDialogSettings, "Backup Report Dialog");
  vaulder_gui::LoadListColumnWidths(*list_, kDialogSettings, "Backup Report List");
}

void CBackupReportDlg::OnDetails() {
  // With nothing selected SelectedReport keeps its former value and no dialog opens.
  const QList<QTreeWidgetItem*> selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  params_.SelectedReport = selected.front()->data(0, Qt::UserRole).toInt();
  // Calling an empty std::function would throw, so a cleared runner simply opens nothing.
  if (details_runner) details_runner(params_);
}

void CBackupReportDlg::SaveLayout() {
  SavePlacement(kDialogSettings, "Backup Report Dialog");
  vaulder_gui::SaveListColumnWidths(*list_, kDialogSettings, "Backup Report List");
}

void CBackupReportDlg::accept() {
  SaveLayout();
  CResizeDialog::accept();
}

// Escape and the window's close button also end a QDialog through reject, so the layout is kept
// then too.
void CBackupReportDlg::reject() {
  SaveLayout();
  CResizeDialog::reject();
}

// ---- CBackupReportDetailsDlg --------------------------------------------------------------------

CBackupReportDetailsDlg::CBackupReportDetailsDlg(BackupReportParams& params)
    : CResizeDialog(params.parent), RegisteredDialog(this, true), params_(params) {
  list_ = BuildFrame(*this, QStringLiteral("Run Details:"), 1529, {{2, "OK"}, {57670, "Help"}},
                     buttons_);
  list_->setHeaderLabels({"File Name", "Status", "Time"});
  Button(2)->setDefault(true);
  connect(Button(2), &QPushButton::clicked, this, [this] { accept(); });
}

QPushButton* CBackupReportDetailsDlg::Button(int id) const { return FindButton(buttons_, id); }

void CBackupReportDetailsDlg::OnInitDialog() {
  CResizeDialog::OnInitDialog();
  if (vaulder_gui::KilledOnInit(*this)) return;
  setWindowTitle(Caption("Vaulder - Backup Report Details", params_.Name));
  const int widths[] = {200, 75, 125};
  for (int column = 0; column < 3; ++column) list_->setColumnWidth(column, widths[column]);
  // File Name is the proportional column.
  list_->header()->setStretchLastSection(false);
  list_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // at() checks the range: the default SelectedReport of -1 becomes the largest size_t and throws
  // std::out_of_range instead of reading outside the vector.
  const VaulderBackupJobRunReport& report =
      *params_.Reports.at(static_cast<size_t>(params_.SelectedReport));
  const int32_t files = report.GetFileReportCount();
  for (int32_t i = 0; i < files; ++i) {
    std::string name, status, time;
    report.GetFileReport(i, name, status, time, ShownBackupTimeTexts());
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdString(name));
    row->setText(1, QString::fromStdString(status));
    row->setText(2, QString::fromStdString(time));
    row->setData(0, Qt::UserRole, i);
  }
  Anchor(*this, list_, buttons_);
  LoadPlacement(parentWidget(), kDialogSettings, "Backup Report Details Dialog");
  vaulder_gui::LoadListColumnWidths(*list_, kDialogSettings, "Backup Report Details List");
}

// The keys differ from those of the run list, so neither dialog overwrites the other's placement
// or widths.
void CBackupReportDetailsDlg::SaveLayout() {
  SavePlacement(kDialogSettings, "Backup Report Details Dialog");
  vaulder_gui::SaveListColumnWidths(*list_, kDialogSettings, "Backup Report Details List");
}

void CBackupReportDetailsDlg::accept() {
  SaveLayout();
  CResizeDialog::accept();
}

void CBackupReportDetailsDlg::reject() {
  SaveLayout();
  CResizeDialog::reject();
}

}  // namespace vaulder_app
