/*
 * Hosts one cipher list as a child widget that fills the view, and translates the list's state
 * into row numbers, ids and points. OnInitialUpdate creates the list and has to run before
 * SetRowsUserData, GetSelectedRowUserData or SelectAllRows, which use the pointer unchecked; the
 * other methods that touch the list test it for null first. Tooltip text travels from the list's
 * callback through ToolTipRequest to the virtual GetToolTipText, which a derived view overrides.
 */
#include "gui_components/list/cipher_list_view.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <algorithm>

#include "engine/base/fatal_error.h"

namespace vaulder_gui {

CCipherListView::CCipherListView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void CCipherListView::OnInitialUpdate() {
  if (list_ != nullptr) return;
  list_ = new CCipherListCtrl(this);
  // A resize that came before the list existed did not reach it, so the current size is applied
  // here as well as in resizeEvent.
  list_->setGeometry(rect());
  list_->show();
  // The view hit-tests the point itself, as the tooltip's text request only carries where
  // the mouse is.
  list_->tooltip_text = [this](int, int) {
    // ToolTipRequest works in view coordinates, hence the mapping out of the viewport. A declined
    // request and an empty text both reach the list as an empty string.
    return ToolTipRequest(list_->viewport()->mapTo(this, list_->ToolTipPoint()))
        .value_or(QString());
  };
}

void CCipherListView::GetToolTipText(int, int, QString&) {
  VAULDER_FATAL("CCipherListView::GetToolTipText");
}

std::optional<QString> CCipherListView::ToolTipRequest(const QPoint& pos) {
  const QWidget* focus = QApplication::focusWidget();
  // Top-level windows are compared, so focus on any widget of the same window is enough.
  if (focus == nullptr || focus->window() != window() || !rect().contains(pos) ||
      list_ == nullptr) {
    return std::nullopt;
  }
  const QPoint in_list = list_->viewport()->mapFrom(this, pos);
  const QModelIndex index = list_->indexAt(in_list);
  QString text;
  if (index.isValid() && index.row() < list_->Cells().RowCount()) {
    GetToolTipText(index.row(), index.column(), text);
  }
  return text;
}

void CCipherListView::SetRowsUserData(const std::vector<int64_t>& ids) {
  CipherListModel& cells = list_->Cells();
  cells.InitRows(static_cast<int32_t>(ids.size()));
  for (size_t i = 0; i < ids.size(); ++i) cells.SetRowUserData(static_cast<int32_t>(i), ids[i]);
}

// The selection model promises no display order, so the lowest row is searched for: with rows 2
// and 1 selected, row 1's value is returned. A row whose own value is 0 looks the same as no
// selection.
int64_t CCipherListView::GetSelectedRowUserData() const {
  int lowest = -1;
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) {
    if (lowest < 0 || index.row() < lowest) lowest = index.row();
  }
  return lowest < 0 ? 0 : list_->Cells().GetRowUserData(lowest);
}

void CCipherListView::SelectAllRows() {
  list_->selectAll();
  if (list_->Cells().RowCount() > 0) {
    // NoUpdate moves the current row alone; a selecting command here could undo selectAll.
    list_->selectionModel()->setCurrentIndex(list_->Cells().index(0, 0),
                                             QItemSelectionModel::NoUpdate);
  }
}

int32_t CCipherListView::TopRow() const {
  if (list_ == nullptr) return -1;
  const QModelIndex top = list_->indexAt(QPoint(0, 0));
  return top.isValid() ? top.row() : -1;
}

void CCipherListView::RestoreTopRowAndSelection(int32_t top_row, const std::vector<int32_t>& rows) {
  if (list_ == nullptr) return;
  const int32_t count = list_->Cells().RowCount();
  if (top_row > 0 && top_row < count) {
    list_->LayoutNow();
    // The lower bounds of 1 prevent a division by zero and a page of no rows.
    const int row_height = std::max(1, list_->sizeHintForRow(0));
    const int32_t per_page = std::max(1, list_->viewport()->height() / row_height);
    // Scrolling down to the page's last row leaves the saved row on top: top_row 10 with 10 rows
    // per page makes row 19 visible.
    const int32_t last = std::min(top_row + per_page - 1, count - 1);
    list_->scrollTo(list_->Cells().index(last, 0));
  }
  QItemSelectionModel* selection = list_->selectionModel();
  selection->clearSelection();
  bool first = true;
  for (const int32_t row : rows) {
    if (row < 0 || row >= count) continue;
    const QModelIndex index = list_->Cells().index(row, 0);
    selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Skipped rows do not count as the first: {-1, 4, 2} makes row 4 current.
    if (first) selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    first = false;
  }
}

bool CCipherListView::ContextMenuPoint(const QPoint& click, bool from_keyboard, QPoint& at) const {
  if (list_ == nullptr) return false;
  if (!from_keyboard) {
    at = click;
    return list_->indexAt(click).isValid();
  }
  QModelIndexList rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return false;
  const auto first = std::min_element(
      rows.begin(), rows.end(),
      [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  QRect rect = list_->visualRect(*first);
  // Scrolled out of view, the selected row would put the menu outside the list.
  if (!list_->viewport()->rect().intersects(rect)) {
    rect = list_->visualRect(list_->indexAt(QPoint(0, 0)));
  }
  const int half = rect.height() / 2;
  at = QPoint(rect.left() + half, rect.top() + half);
  return true;
}

void CCipherListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (list_ != nullptr) list_->setGeometry(rect());
}

void CCipherListView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  if (list_ != nullptr) list_->setFocus();
}

}  // namespace vaulder_gui
