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
