/*
 * Switches a text field between read-only and editable and changes its background to match, with
 * one shared helper doing the colours for the three field types.
 */
#include "gui_components/controls/read_only_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vaulder_gui {
namespace {

void ShowLook(QWidget* field, bool read_only) {
  QPalette palette = field->palette();
  // The application's palette for this kind of widget still has the ordinary base colour after the
  // field's own was overwritten. The Disabled group is left alone.
  const QPalette plain = QApplication::palette(field);
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(
        group, QPalette::Base,
        read_only ? palette.color(group, QPalette::Window) : plain.color(group, QPalette::Base));
  }
  field->setPalette(palette);
}

}  // namespace

void SetFieldReadOnly(QLineEdit* field, bool read_only) {
  field->setReadOnly(read_only);
  ShowLook(field, read_only);
}

void SetFieldReadOnly(QPlainTextEdit* field, bool read_only) {
  field->setReadOnly(read_only);
  ShowLook(field, read_only);
}

void SetFieldReadOnly(QTextEdit* field, bool read_only) {
  field->setReadOnly(read_only);
  ShowLook(field, read_only);
}

// Judges by colour alone and does not ask the field's isReadOnly().
bool LooksReadOnly(const QWidget* field) {
  return field->palette().color(QPalette::Active, QPalette::Base) ==
         field->palette().color(QPalette::Active, QPalette::Window);
}

}  // namespace vaulder_gui
