/*
 * Shows the backup jobs as a table with one row per job and passes the user's actions on to the
 * backup interface. Each row carries its job's id as user data, and the methods find rows through
 * that id, since row numbers shift when rows come and go. CBackupView is the surrounding widget:
 * its Initialize sizes and sets up the list, then connects the interface. Until then there may be
 * no list, which most methods allow for by doing nothing or returning an empty result.
 */
#include "app/backup/backup_list_view.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/backup/backup_interface.h"
#include "app/backup/backup_job_rules.h"
#include "app/records/backup_job.h"
#include "engine/base/fatal_error.h"
#include "gui_components/utilities/date_time_text.h"

namespace vaulder_app {
namespace {

using vaulder_gui::ColumnDescription;
using vaulder_gui::ColumnKind;
using vaulder_gui::VaulderImageList;

// InitializeList loads the column settings under this pair and the destructor saves them there, so
// both must use the same names.
constexpr char kSettingsSection[] = "Backup Type Settings";
constexpr char kSettingsEntry[] = "Backup List";

// The titles, then the empty entry that ends the table.
const char* const kColumnTitles[] = {"Job Name",     "Local",         "Status",
                                     "Schedule",     "Files",         "Size",
                                     "Elapsed Time", "Last Run Time", ""};

// The cells hold image numbers and ask this function for the icon. An unknown number gives an
// empty icon.
QIcon BackupIcon(int32_t image) {
  // Built on the first call and kept, so that drawing a cell does not load the images again.
  static const VaulderImageList images(0);
  switch (image) {
    case kBackupHeaderImage:
    case kBackupLocalImage:
      return images.GetIcon(VaulderImageList::kIconBackupJob);
    case kBackupRemoteImage: {
      const QIcon job = images.GetIcon(VaulderImageList::kIconBackupJob);
      // A remote job gets the same icon in Qt's disabled look, which sets it apart from a local
      // one.
      return QIcon(job.pixmap(16, 16, QIcon::Disabled));
    }
    default:
      return QIcon();
  }
}

// The widest texts each column shows besides its title: every status, and the longest
// schedules (a monthly job on a two-digit day and an expired run-once job, at 10:00 PM in
// December). Names, counts and times are left at their default widths.
std::vector<std::vector<std::string>> WidestColumnTexts() {
  std::vector<std::vector<std::string>> texts(kBackupColumnCount);
  texts[kBackupLocal] = {"Local", "Remote"};
  std::vector<std::string>& status = texts[kBackupStatus];
  status = {"In progress", "Success", "Never Run", "Invalid schedule"};
  // Takes in both end codes. A status code added outside this range would not be measured and
  // could be cut off in its column.
  for (int32_t code = kBackupJobUnknownError; code <= kBackupJobRunTimeLimitExceeded; ++code) {
    status.push_back(VaulderBackupJob::StatusText(code));
  }
  std::tm parts{};
  parts.tm_year = 2026 - 1900;
  parts.tm_mon = 11;
  parts.tm_mday = 28;
  parts.tm_hour = 22;
  parts.tm_isdst = -1;
  VaulderBackupJob job;
  job.RunDate = static_cast<int64_t>(std::mktime(&parts));
  job.RunTime = job.RunDate;
  job.RunDay = 28;
  job.ScheduleKind = RunMonthly;
  texts[kBackupSchedule].push_back(job.GetJobScheduleDescription(ShownBackupTimeTexts()));
  texts[kBackupSchedule].push_back("Expired: Run Once at " +
                                   vaulder_gui::DateTimeString(job.RunDate));
  return texts;
}

}  // namespace

// Turns a job row into its cell texts, one per column. The file, size and elapsed cells are filled
// only while the job runs; they stay empty otherwise, and ToolTipText leaves empty ones out.
std::vector<std::string> BackupRowTexts(const BackupJobRow& row) {
  std::vector<std::string> texts(kBackupColumnCount);
  texts[kBackupJobName] = row.name;
  texts[kBackupLocal] = row.local ? "Local" : "Remote";
  texts[kBackupStatus] = row.running ? "In progress" : row.status;
  texts[kBackupSchedule] = row.schedule;
  if (row.running) {
    texts[kBackupFiles] = std::to_string(row.position) + "/" + std::to_string(row.files);
    // The total alone picks the unit, so both figures share it: 500 of 900 shows "500/900 bytes",
    // and 1536 of 10240 shows "1/10 KB", as the division drops the remainder.
    if (row.total_size < 1024) {
      texts[kBackupSize] =
          std::to_string(row.completed_size) + "/" + std::to_string(row.total_size) + " bytes";
    } else {
      texts[kBackupSize] = std::to_string(row.completed_size / 1024) + "/" +
                           std::to_string(row.total_size / 1024) + " KB";
    }
    // A negative time counts as 0. 135 minutes show as "02:15"; from 100 hours on the hours simply
    // take more digits, as in "100:00" for 6000 minutes.
    const int32_t minutes = std::max(row.elapsed_minutes, 0);
    char elapsed[32];
    std::snprintf(elapsed, sizeof(elapsed), "%02d:%02d", minutes / 60, minutes % 60);
    texts[kBackupElapsed] = elapsed;
  }
  // Zero stands for no time to show and leaves the cell empty; formatting it would give a date in
  // 1970 or thereabouts.
  if (row.time_shown != 0) texts[kBackupLastRun] = vaulder_gui::DateTimeString(row.time_shown);
  return texts;
}

CBackupListView::CBackupListView(QWidget* parent) : CCipherListView(parent) {}

CBackupListView::~CBackupListView() {
  // images_ is set in InitializeList, so a view that was never set up does not overwrite the
  // stored column settings.
  if (List() != nullptr && images_ != nullptr) {
    List()->SaveColumnSettings(kSettingsSection, kSettingsEntry);
  }
}

void CBackupListView::InitializeList() {
  // The entry at index kBackupColumnCount must be the empty one that ends the table. If a title is
  // added without raising the count, a real title stands there and the mismatch stops the program
  // at once.
  if (kColumnTitles[kBackupColumnCount][0] != '\0') {
    VAULDER_FATAL("CBackupListView::CBackupListView");
  }
  OnInitialUpdate();
  vaulder_gui::CCipherListCtrl* list = List();
  images_ = std::make_unique<VaulderImageList>(0);
  // Starting widths in column order; the loop below can widen a column but never narrows it.
  int32_t widths[kBackupColumnCount] = {150, 100, 100, 250, 100, 300, 100, 150};
  // A column is at least as wide as its title and its widest known text, with the cell's
  // margins (the header's font may be bolder than the rows').
  const QFontMetrics rows(list->font());
  const QFontMetrics titles(list->header()->font());
  const int32_t margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 16;
  const std::vector<std::vector<std::string>> widest = WidestColumnTexts();
  for (int32_t column = 0; column < kBackupColumnCount; ++column) {
    int32_t& width = widths[column];
    width = std::max(width, titles.horizontalAdvance(kColumnTitles[column]) + margin);
    for (const std::string& text : widest[static_cast<size_t>(column)]) {
      width = std::max(width, rows.horizontalAdvance(QString::fromStdString(text)) + margin);
    }
  }
  std::vector<ColumnDescription> columns;
  for (int32_t column = 0; column < kBackupColumnCount; ++column) {
    columns.push_back({ColumnKind::kText, kColumnTitles[column],
                       column == kBackupJobName ? VaulderImageList::kIconBackupJob : -1,
                       widths[column], true, false});
  }
  list->InitColumns(kBackupJobName, columns, kBackupJobName, true);
  list->SetImageLists(images_.get(), images_.get());
  list->Cells().SetIconLookup(BackupIcon);
  // Loaded after the columns exist, so that the user's stored settings are applied over the
  // computed widths.
  list->LoadColumnSettings(kSettingsSection, kSettingsEntry);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // A context menu event can reach either the list or its viewport, so eventFilter watches both.
  list->installEventFilter(this);
  list->viewport()->installEventFilter(this);
  // backup_ is still null while this method runs, because CBackupView::Initialize sets it
  // afterwards; both handlers therefore test it.
  QObject::connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
    if (backup_ == nullptr || !at.isValid()) return;
    backup_->EditJob(static_cast<uint64_t>(List()->Cells().GetRowUserData(at.row())));
  });
  // The connection is to the selection model in use now. Giving the list another model would
  // replace it, and the status count would no longer follow the selection.
  QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (backup_ != nullptr) backup_->UpdateStatusCount();
  });
}

int32_t CBackupListView::FindRow(uint64_t id) {
  if (List() == nullptr) return -1;
  // Ids are unsigned but user data is signed. The cast keeps the bits, so the largest id is held
  // as -1 and SelectedIds casts it back unchanged.
  return List()->Cells().FindRowByUserData(static_cast<int64_t>(id));
}

void CBackupListView::Clear() {
  if (List() != nullptr) List()->Cells().InitRows(0);
}

void CBackupListView::SetRowsUserData(const std::vector<uint64_t>& ids) {
  CCipherListView::SetRowsUserData(std::vector<int64_t>(ids.begin(), ids.end()));
}

void CBackupListView::SetJobRow(const BackupJobRow& row) {
  if (List() == nullptr) return;
  vaulder_gui::CipherListModel& cells = List()->Cells();
  // Updates the job's row, or adds one when the id is new. The id is attached straight after
  // adding, so the next call for the same job finds this row and makes no second one.
  int32_t at = FindRow(row.id);
  if (at < 0) {
    at = cells.AddRow();
    cells.SetRowUserData(at, static_cast<int64_t>(row.id));
  }
  const std::vector<std::string> texts = BackupRowTexts(row);
  for (int32_t column = 0; column < kBackupColumnCount; ++column) {
    cells.SetText(at, column, texts[static_cast<size_t>(column)], false);
  }
  cells.SetImage(at, kBackupJobName, row.local ? kBackupLocalImage : kBackupRemoteImage, false);
}

void CBackupListView::DeleteRow(uint64_t id) {
  const int32_t row = FindRow(id);
  // FindRow also gives -1 when there is no list, so a row of 0 or more means List() can be used.
  if (row >= 0) List()->Cells().DeleteRow(row);
}

bool CBackupListView::HasRow(uint64_t id) { return FindRow(id) >= 0; }

std::vector<uint64_t> CBackupListView::SelectedIds() {
  std::vector<uint64_t> ids;
  if (List() == nullptr) return ids;
  QModelIndexList rows = List()->selectionModel()->selectedRows();
  // selectedRows promises no order; sorting by row returns the ids from top to bottom as the user
  // sees them.
  std::sort(rows.begin(), rows.end(),
            [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : rows) {
    ids.push_back(static_cast<uint64_t>(List()->Cells().GetRowUserData(index.row())));
  }
  return ids;
}

int32_t CBackupListView::RowCount() { return List() != nullptr ? List()->Cells().RowCount() : 0; }

std::vector<std::string> CBackupListView::GetJobNames() {
  std::vector<std::string> names;
  const int32_t rows = RowCount();
  for (int32_t row = 0; row < rows; ++row) {
    names.push_back(List()->Cells().GetItemText(row, kBackupJobName));
  }
  return names;
}

void CBackupListView::Redisplay() {
  if (List() != nullptr) List()->Redisplay();
}

void CBackupListView::EnsureRowVisible(uint64_t id) {
  const int32_t row = FindRow(id);
  if (row < 0) return;
  // Qt may put off laying out new rows. Without the layout first, scrollTo could work from old
  // positions and miss a row just added.
  List()->LayoutNow();
  List()->scrollTo(List()->Cells().index(row, 0));
}

void CBackupListView::SelectAll() {
  if (List() != nullptr) SelectAllRows();
}

BackupFilterStateData CBackupListView::GetFilterStateData() const {
  BackupFilterStateData state;
  if (List() == nullptr) return state;
  state.top_index = TopRow();
  // The selection is kept as ids, not row numbers, so it can be found again after the rows have
  // been rebuilt. The cast is needed because SelectedIds is not const, though it just reads the
  // list.
  state.selected_ids = const_cast<CBackupListView*>(this)->SelectedIds();
  return state;
}

void CBackupListView::SetFilterStateData(const BackupFilterStateData& state) {
  // A state kept for another filter holds ids that do not belong to this list, so it is refused
  // before anything is restored.
  if (state.filter_id != kBackupJobsFilter) {
    vaulder::FatalErrorText(__FILE__, "CBackupListView::SetFilterStateData", __LINE__,
                            "mismatched filter and filter state");
  }
  if (List() == nullptr) return;
  std::vector<int32_t> rows;
  // The rows must be back in the list before this call. A job that has gone since gives -1, which
  // is passed on with the rest.
  for (const uint64_t id : state.selected_ids) rows.push_back(FindRow(id));
  RestoreTopRowAndSelection(state.top_index, rows);
}

void CBackupListView::GetToolTipText(int row, int, QString& text) { text = ToolTipText(row); }

// Builds the tip from the cells as displayed, for example "Job Name: Docs (Local)", then "Status:
// Success" and the schedule on lines of their own. A row outside the table gives an empty text.
QString CBackupListView::ToolTipText(int row) const {
  if (row < 0 || List() == nullptr || row >= List()->Cells().RowCount()) return QString();
  const vaulder_gui::CipherListModel& cells = List()->Cells();
  const auto cell = [&cells, row](int32_t column) { return cells.GetItemText(row, column); };
  std::string out = std::string(kColumnTitles[kBackupJobName]) + ": " + cell(kBackupJobName) +
                    " (" + cell(kBackupLocal) + ")\n";
  for (const int32_t column : {kBackupStatus, kBackupSchedule}) {
    out += std::string(kColumnTitles[column]) + ": " + cell(column) + "\n";
  }
  for (const int32_t column : {kBackupFiles, kBackupSize, kBackupElapsed, kBackupLastRun}) {
    if (!cell(column).empty())
      out += std::string(kColumnTitles[column]) + ": " + cell(column) + "\n";
  }
  // Each line was added with a line break, so the last one would leave a blank line at the bottom
  // of the tip.
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ' || out.back() == '\t')) {
    out.pop_back();
  }
  return QString::fromStdString(out);
}

void CBackupListView::ContextMenuAt(const QPoint& list_point, bool from_keyboard) {
  if (List() == nullptr) return;
  QPoint at;
  if (!ContextMenuPoint(list_point, from_keyboard, at)) {
    // No row there (or none selected): the menu still opens, for its New Backup Job, at the
    // click or at the list's top left corner below the header.
    const int margin = List()->fontMetrics().height() / 2;
    at = from_keyboard ? QPoint(margin, margin) : list_point;
  }
  // The point is relative to the viewport up to here, while a menu is opened at a screen position.
  // context_menu is a callback that may not be set.
  if (context_menu) context_menu(List()->viewport()->mapToGlobal(at));
}

bool CBackupListView::eventFilter(QObject* watched, QEvent* event) {
  vaulder_gui::CCipherListCtrl* list = List();
  if (list != nullptr && event->type() == QEvent::ContextMenu &&
      (watched == list || watched == list->viewport())) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    const bool keyboard = menu->reason() == QContextMenuEvent::Keyboard;
    // The event's own position is relative to whichever widget received it, so the screen position
    // is mapped to the viewport instead. A keyboard request has no click point and passes an empty
    // one.
    const QPoint at = keyboard ? QPoint() : list->viewport()->mapFromGlobal(menu->globalPos());
    ContextMenuAt(at, keyboard);
    // Ends the event here, so that the list does not handle the same request again.
    return true;
  }
  return CCipherListView::eventFilter(watched, event);
}

// ---- CBackupView --------------------------------------------------------------------------------

CBackupView::CBackupView(QWidget* parent) : QWidget(parent) {
  // Initialize takes its size from the parent widget and could not do so without one.
  if (parent == nullptr) VAULDER_FATAL("CBackupView::InitializeView");
  list_ = new CBackupListView(this);
}

void CBackupView::Initialize(CBackupInterface* backup) {
  if (backup == nullptr) VAULDER_FATAL("CBackupView::Initialize");
  resize(parentWidget()->size());
  list_->setGeometry(rect());
  // InitializeList has to come before the filter below is installed, as that needs List(). Qt
  // calls the filter installed last first, so this view sees the list's keys before
  // CBackupListView does.
  list_->InitializeList();
  list_->SetBackupInterface(backup);
  list_->List()->installEventFilter(this);
  hide();
}

void CBackupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the list, so it is fitted to the view by hand at each resize.
  list_->setGeometry(rect());
}

void CBackupView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The view shows nothing of its own to work with, so the keyboard goes straight on to the list.
  if (list_->List() != nullptr) list_->List()->setFocus();
}

bool CBackupView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->List() && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Tab and Shift+Tab (Backtab) both leave the list for the host's tree, and the key is used up.
    // With no callback set, the key takes its normal way.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && focus_host_tree) {
      focus_host_tree();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace vaulder_app
