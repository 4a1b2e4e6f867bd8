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

// Widens the columns whose header or cells are cut while the list has room to spare. When
// every column's content fits the list's width, each column gets what its content needs and
// the last one the rest; otherwise a column wider than its content gives up the surplus, which
// goes to the cut columns in proportion to what each lacks. Columns that stretch with the
// list, and hidden ones, keep their widths. Call once the list is filled, before
// LoadListColumnWidths (the widths the user set win).
void FitColumnsToContent(QTreeWidget& list);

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
