#include "gui_components/path/folder_name_validator.h"

#include <QStringList>

namespace vaulder_gui {

bool IsRefusedFolderNameCharacter(QChar c) {
  static const QString kRefused = QStringLiteral("/:*?\"<>|");
  return c.unicode() < 0x20 || c.unicode() == 0x7F || kRefused.contains(c);
}

bool IsAcceptableFolderName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  for (const QChar c : name) {
    if (IsRefusedFolderNameCharacter(c)) return false;
  }
  return true;
}

QValidator::State FolderNameValidator::validate(QString& input, int&) const {
  for (const QChar c : input) {
    if (IsRefusedFolderNameCharacter(c)) return Invalid;
  }
  for (const QString& name : input.split(QLatin1Char('\\'))) {
    const QString trimmed = name.trimmed();
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..")) return Intermediate;
  }
  return Acceptable;
}

}  // namespace vaulder_gui
