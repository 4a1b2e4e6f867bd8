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
