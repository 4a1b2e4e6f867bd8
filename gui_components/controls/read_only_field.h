// Fields a person may read but not change look it: the window's background behind their text,
// as the desktop draws read-only boxes, so that a read-only page is never mistaken for an
// editable one. The text stays selectable for copying. GUI thread only.
#ifndef GUI_COMPONENTS_CONTROLS_READ_ONLY_FIELD_H
#define GUI_COMPONENTS_CONTROLS_READ_ONLY_FIELD_H

class QLineEdit;
class QPlainTextEdit;
class QTextEdit;
class QWidget;

namespace vaulder_gui {

// Makes the field read-only (or editable again, with its ordinary background).
void SetFieldReadOnly(QLineEdit* field, bool read_only);
void SetFieldReadOnly(QPlainTextEdit* field, bool read_only);
void SetFieldReadOnly(QTextEdit* field, bool read_only);

// True when the field shows the read-only look: its base colour is its window colour.
bool LooksReadOnly(const QWidget* field);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_CONTROLS_READ_ONLY_FIELD_H
