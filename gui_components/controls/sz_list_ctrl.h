// The report lists of the dialogs (share lists to confirm, audits, tasks, versions, backup
// reports...), whose column widths are kept in the application profile between sessions.
#ifndef GUI_COMPONENTS_CONTROLS_SZ_LIST_CTRL_H
#define GUI_COMPONENTS_CONTROLS_SZ_LIST_CTRL_H

#include <QTreeWidget>
#include <string>

namespace vaulder_gui {

// A flat list of rows with a header: no tree decoration, whole rows selected. GUI thread only.
class CszListCtrl : public QTreeWidget {
 public:
  explicit CszListCtrl(QWidget* parent = nullptr);
};

// How FitColumnsToContent shares out a list's width when the columns' content does not fit.
enum class ColumnFit {
  // The columns share the list's width: a column wider than its content gives up the surplus,
  // which goes to the cut columns in proportion to what each lacks.
  kShareWidth,
  // The list scrolls sideways: every column gets what its content needs, at most half the
  // list's width (one long name does not push every other column out of sight) but never
  // less than its title.
  kScrollSideways,
};

// Widens the columns whose header or cells are cut while the list has room to spare. When
// every column's content fits the list's width, each column gets what its content needs and
// the last one shown the rest; otherwise `fit` says how the width is shared. Columns that
// stretch with the list, fixed ones and hidden ones keep their widths. Only the rows in view
// are measured when the header says so (QHeaderView::resizeContentsPrecision). The widths
// leave room for a vertical scroll bar the rows bring. Call once the list is filled, before
// loading the widths the user set (those win). With kShareWidth the list is fitted again
// whenever its view changes size (its window fitted to the screen, the scroll bar shown),
// until the user drags a divider or LoadListColumnWidths sets the user's widths.
void FitColumnsToContent(QTreeView& list, ColumnFit fit = ColumnFit::kShareWidth);

// The section every dialog list keeps its widths in, beside the dialogs' placements.
inline constexpr char kDialogSettingsSection[] = "Dialog Settings";

// Column widths as one binary profile value: a signed 32-bit little-endian width in pixels
// per column, in column index order (the order of insertion, whatever the display order).
//
// Load sets the widths when the value exists and holds exactly 4 bytes per column (the low 16
// bits of each width); any other value leaves the widths the dialog set, and the next save
// writes a value of the current size. A dialog loads after inserting its columns and saves
// whenever it ends.
void LoadListColumnWidths(CszListCtrl& list, const std::string& section, const std::string& entry);
void SaveListColumnWidths(CszListCtrl& list, const std::string& section, const std::string& entry);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_SZ_LIST_CTRL_H
