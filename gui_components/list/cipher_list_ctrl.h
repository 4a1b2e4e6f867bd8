// The list control of every list view: a report-style view over a CipherListModel with the
// flat header, the cell delegate, sorting by header clicks, saved column layouts and a
// tooltip for the row under the mouse.
//
// Row and cell operations (InitRows, SetText, GetItemSize...) are the model's, reached through
// Cells(); callers change any number of cells and then call Redisplay() once.
#ifndef GUI_COMPONENTS_LIST_CIPHER_LIST_CTRL_H
#define GUI_COMPONENTS_LIST_CIPHER_LIST_CTRL_H

#include <QTimer>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "gui_components/list/cipher_list_model.h"

namespace vaulder_gui {

class CFlatHeaderCtrl;
class CipherListDelegate;
class VaulderImageList;

class CCipherListCtrl : public QTreeView {
 public:
  static constexpr int kToolTipInitialDelayMs = 200;
  static constexpr int kToolTipReshowDelayMs = 200;
  static constexpr int kToolTipAutoHideMs = 20000;

  explicit CCipherListCtrl(QWidget* parent = nullptr,
                           platform::RandomSource& random = platform::SystemRandom(),
                           platform::Clock& clock = platform::SystemClock());
  ~CCipherListCtrl() override;

  CipherListModel& Cells() { return *cells_; }
  const CipherListModel& Cells() const { return *cells_; }
  CFlatHeaderCtrl* Header() const { return header_; }

  // Defines the columns once: the model's columns, each header item's width, alignment,
  // image and extra settings (image columns are fixed at twice the header image width; other
  // columns are at least that wide).
  //
  // Until a column's width is chosen (by the user's hand or a saved layout that holds one),
  // the shown list sizes its columns to their titles and the rows in view whenever the rows
  // or the list's size change, scrolling sideways when they do not fit.
  void InitColumns(int32_t tie_break_column, const std::vector<ColumnDescription>& columns,
                   int32_t first_sort_column, bool ascending);
  // The layout value (sort column and direction, display order, widths) under
  // (section, entry) of the application profile. Loading ignores a value that does not match
  // the columns. While no width was chosen the value holds the columns' own widths, so that
  // the next session sizes them to its rows again.
  void SaveColumnSettings(const std::string& section, const std::string& entry);
  void LoadColumnSettings(const std::string& section, const std::string& entry);

  // Sorts by `column`, tells the header, keeps the selection and the current row.
  void SortAndDisplay(int32_t column, bool ascending);
  // Shows what changed since the last call (re-sorting when due) and refreshes a shown
  // tooltip of a changed row.
  void Redisplay();

  // Lays the rows out now instead of at the next event loop turn (before scrolling to a row
  // right after a fill).
  void LayoutNow() { executeDelayedItemsLayout(); }

  // The list's icons (cells) and the header's; not owned.
  void SetImageLists(const VaulderImageList* cells, const VaulderImageList* header);

  // The tooltip text of a row and column (-1 when on no column), supplied by the hosting
  // view; empty shows nothing.
  std::function<QString(int row, int column)> tooltip_text;
  int ToolTipRow() const { return tooltip_row_; }
  // Where the mouse last moved over the rows (viewport coordinates).
  QPoint ToolTipPoint() const { return tooltip_pos_; }

  // Whether "Double Buffer List Drawing" under "Main Window Settings" reads exactly "true";
  // read once, on the first resize or paint. Qt always paints off screen, so it changes
  // nothing on the screen.
  bool DoubleBuffering() const { return double_buffering_; }

  // Whether the column widths are the user's (set by hand or loaded), not sized to the rows.
  bool WidthsChosen() const { return widths_chosen_; }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ScheduleFit();
  void FitColumns();
  void ReadDoubleBufferingSetting();
  void OnHeaderClicked(int logical);
  void TrackToolTip(const QPoint& pos);
  void ShowToolTip();

  CipherListModel* cells_;  // owned through the Qt parent
  CFlatHeaderCtrl* header_;
  CipherListDelegate* delegate_;
  const VaulderImageList* cell_images_ = nullptr;
  bool double_buffering_read_ = false;
  bool double_buffering_ = false;
  int tooltip_row_ = -1;
  QPoint tooltip_pos_;
  QTimer tooltip_timer_;
  std::vector<int32_t> own_widths_;  // the columns' widths as defined
  bool widths_chosen_ = false;
  int setting_widths_ = 0;  // the list itself is resizing columns
  QTimer fit_timer_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_CIPHER_LIST_CTRL_H
