#include "gui_components/list/cipher_list_view.h"

#include <QApplication>
#include <QItemSelectionModel>

#include "engine/base/fatal_error.h"

namespace vaulder_gui {

CCipherListView::CCipherListView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
}

void CCipherListView::OnInitialUpdate() {
  if (list_ != nullptr) return;
  list_ = new CCipherListCtrl(this);
  list_->setGeometry(rect());
  list_->show();
  // The view hit-tests the point itself, as the tooltip's text request only carries where
  // the mouse is.
  list_->tooltip_text = [this](int, int) {
    return ToolTipRequest(list_->viewport()->mapTo(this, list_->ToolTipPoint()))
        .value_or(QString());
  };
}

void CCipherListView::GetToolTipText(int, int, QString&) {
  VAULDER_FATAL("CCipherListView::GetToolTipText");
}

std::optional<QString> CCipherListView::ToolTipRequest(const QPoint& pos) {
  const QWidget* focus = QApplication::focusWidget();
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
    list_->selectionModel()->setCurrentIndex(list_->Cells().index(0, 0),
                                             QItemSelectionModel::NoUpdate);
  }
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
