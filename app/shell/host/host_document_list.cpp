/*
 * Fills a cipher list view with one row per document. Each row carries the document's object id as
 * its user data, and the methods that take an id look the row up by it, so callers never deal in
 * row numbers, which change as rows are added, deleted or sorted. The constructor has the view
 * make its list and keeps a pointer to it, and the other methods work through that pointer and its
 * cell model.
 */
#include "app/shell/host/host_document_list.h"

#include <QItemSelectionModel>
#include <algorithm>
#include <cctype>

#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/list/cipher_list_view.h"

namespace vaulder_app {

namespace {

using vaulder_gui::ColumnDescription;
using vaulder_gui::ColumnKind;

// Descriptions are placed by their enum value and not by order of writing, so a value added to
// Column needs an entry here too; without one its column keeps a default description. The helper
// makes text columns, and those that show a size, progress or date get their kind replaced
// afterwards.
std::vector<ColumnDescription> Columns() {
  const auto text = [](const char* title, int32_t width, bool resort) {
    ColumnDescription column;
    column.kind = ColumnKind::kText;
    column.title = title;
    column.width = width;
    column.resort_on_change = resort;
    return column;
  };
  std::vector<ColumnDescription> columns(HostDocumentList::kColumnCount);
  columns[HostDocumentList::kName] = text("Document Name", 150, true);
  columns[HostDocumentList::kType] = text("Type", 95, true);
  columns[HostDocumentList::kLockedBy] = text("Locked By", 90, true);
  columns[HostDocumentList::kTotalSize] = text("Total Size", 80, false);
  columns[HostDocumentList::kTotalSize].kind = ColumnKind::kSize;
  columns[HostDocumentList::kUpload] = text("Upload", 60, false);
  columns[HostDocumentList::kUpload].kind = ColumnKind::kProgress;
  columns[HostDocumentList::kDownload] = text("Download", 60, false);
  columns[HostDocumentList::kDownload].kind = ColumnKind::kProgress;
  columns[HostDocumentList::kAccessLevel] = text("Access Level", 80, true);
  columns[HostDocumentList::kLastModified] = text("Last Modified", 140, false);
  columns[HostDocumentList::kLastModified].kind = ColumnKind::kDateTime;
  columns[HostDocumentList::kModifiedBy] = text("Modified By", 80, true);
  columns[HostDocumentList::kStatus] = text("Status", 55, true);
  return columns;
}

}  // namespace

HostDocumentList::HostDocumentList(vaulder_gui::CCipherListView& view) : view_(view) {
  // Has to come before List(), since this call makes the list that the pointer then refers to.
  view_.OnInitialUpdate();
  list_ = view_.List();
  list_->SetImageLists(&images_, nullptr);
  list_->InitColumns(kName, Columns(), kName, true);
  // The base view has no tooltip of its own; a row shows its name.
  list_->tooltip_text = [this](int row, int) {
    // The row can lie outside the list, for instance when it is empty; such a row gets no text.
    if (row < 0 || row >= list_->Cells().RowCount()) return QString();
    return QString::fromStdString(list_->Cells().GetItemText(row, kName));
  };
}

// Only what follows the last dot counts: "plan.tar.gz" gives "GZ File", while "plan" and "plan."
// both give "File".
std::string HostDocumentList::TypeText(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return "File";
  std::string extension = name.substr(dot + 1);
  // toupper is undefined for negative values, which a plain char can hold in a name with non-ASCII
  // bytes, hence the cast to unsigned char first.
  for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return extension + " File";
}

void HostDocumentList::SetRows(const std::vector<int64_t>& ids) { view_.SetRowsUserData(ids); }

void HostDocumentList::Clear() { list_->Cells().InitRows(0); }

// Adds or updates: a known id has its cells overwritten in place, an unknown one gets a new row
// marked with the id at once, so that the next call for the same document finds it instead of
// adding a second row.
void HostDocumentList::SetDocumentRow(const DocumentRow& row) {
  vaulder_gui::CipherListModel& cells = list_->Cells();
  const int64_t id = static_cast<int64_t>(row.object_id);
  int32_t index = cells.FindRowByUserData(id);
  if (index < 0) {
    index = cells.AddRow();
    cells.SetRowUserData(index, id);
  }
  cells.SetRowBold(index, row.version_unread, false);
  cells.SetText(index, kName, row.name, false);
  cells.SetImage(index, kName,
                 images_.GetFileIconIndex(QString::fromStdString(row.name), true, false), false);
  cells.SetText(index, kType, TypeText(row.name), false);
  // An unlocked document gets an empty text, which also wipes the holder's name left from an
  // earlier call.
  cells.SetText(index, kLockedBy, row.locked ? row.lock_holder : std::string(), false);
  cells.SetSize(index, kTotalSize, static_cast<int64_t>(row.size), false);
  cells.SetProgress(index, kUpload, row.upload_progress[0], row.upload_progress[1], false);
  cells.SetProgress(index, kDownload, row.download_progress, -1.0, false);
  cells.SetText(index, kAccessLevel, row.access, false);
  cells.SetDate(index, kLastModified, row.modify_time, false);
  cells.SetText(index, kModifiedBy, row.modifier, false);
  cells.SetText(index, kStatus, row.status, false);
}

bool HostDocumentList::HasRow(int64_t object_id) {
  return list_->Cells().FindRowByUserData(object_id) >= 0;
}

// An id without a row is ignored.
void HostDocumentList::DeleteRow(int64_t object_id) {
  const int32_t index = list_->Cells().FindRowByUserData(object_id);
  if (index >= 0) list_->Cells().DeleteRow(index);
}

int HostDocumentList::RowCount() { return list_->Cells().RowCount(); }

std::vector<int64_t> HostDocumentList::GetSelectedIds() {
  std::vector<int> rows;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    rows.push_back(index.row());
  }
  // Qt gives the selected rows in no promised order. Sorting the row numbers first returns the ids
  // from top to bottom: rows 5 and 2 selected give the id of row 2, then that of row 5.
  std::sort(rows.begin(), rows.end());
  std::vector<int64_t> ids;
  ids.reserve(rows.size());
  for (const int row : rows) ids.push_back(list_->Cells().GetRowUserData(row));
  return ids;
}

void HostDocumentList::Redisplay() { list_->Redisplay(); }

void HostDocumentList::EnsureVisible(int64_t object_id) {
  const int32_t index = list_->Cells().FindRowByUserData(object_id);
  if (index >= 0) list_->scrollTo(list_->Cells().index(index, 0));
}

// An id without a row leaves selection, scroll position and focus as they were.
void HostDocumentList::SelectOnly(int64_t object_id) {
  const int32_t row = list_->Cells().FindRowByUserData(object_id);
  if (row < 0) return;
  const QModelIndex index = list_->Cells().index(row, 0);
  list_->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  list_->scrollTo(index);
  list_->setFocus();
}

void HostDocumentList::SelectAllRows() { view_.SelectAllRows(); }

}  // namespace vaulder_app
