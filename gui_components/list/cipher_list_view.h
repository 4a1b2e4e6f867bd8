// The view that hosts one cipher list filling its area: the base of the document, message,
// backup and user directory list views.
#ifndef GUI_COMPONENTS_LIST_CIPHER_LIST_VIEW_H
#define GUI_COMPONENTS_LIST_CIPHER_LIST_VIEW_H

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui_components/list/cipher_list_ctrl.h"

namespace vaulder_gui {

class CCipherListView : public QWidget {
 public:
  explicit CCipherListView(QWidget* parent = nullptr);

  // The view's first update: creates the list once; a second call changes nothing.
  void OnInitialUpdate();
  CCipherListCtrl* List() const { return list_; }

  // Every derived view supplies its rows' tooltips; the base's is a broken invariant.
  // `column` is -1 when the point is on no column.
  virtual void GetToolTipText(int row, int column, QString& text);

  // Replaces all rows: one per id, in the given order, the id as the row's user value.
  void SetRowsUserData(const std::vector<int64_t>& ids);
  // The user value of the first selected row (lowest display position), 0 when none.
  int64_t GetSelectedRowUserData() const;
  // Selects every row and puts the current row on the first.
  void SelectAllRows();
  // The row shown at the top of the list, -1 when none is.
  int32_t TopRow() const;
  // Brings back a saved list position and selection: with `top_row` above 0 and below the row
  // count, makes the row at `top_row` + rows per page - 1 visible (the last row when that lies
  // beyond the end), so that the saved top row comes back to the top; then selects only
  // `rows` (those below 0 skipped), the first of them also the current row.
  void RestoreTopRowAndSelection(int32_t top_row, const std::vector<int32_t>& rows);
  // Where a row's context menu opens, in the list's viewport coordinates: at `click` when it is
  // on a row; from the keyboard, at the first selected row offset by half the row height in
  // both directions (at the top visible row when that row is out of view). False when no menu
  // opens: a click on no row, or the key without a selected row.
  bool ContextMenuPoint(const QPoint& click, bool from_keyboard, QPoint& at) const;

  // The tooltip's request for text: declined (nullopt) unless the focused window is this
  // view's window and `pos` (view coordinates) is inside the view; otherwise the row's text,
  // empty when the point is on no row.
  std::optional<QString> ToolTipRequest(const QPoint& pos);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  CCipherListCtrl* list_ = nullptr;  // owned through the Qt parent, made once
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_CIPHER_LIST_VIEW_H
