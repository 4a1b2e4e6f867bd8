/*
 * Decides which characters and names a folder may have, and applies this to text as it is edited.
 * The validator shares the character test with the check for finished names but is more lenient
 * about "." and "..", which may still grow.
 */
#include "gui_components/path/folder_name_validator.h"

#include <QStringList>

namespace vaulder_gui {

bool IsRefusedFolderNameCharacter(QChar c) {
  static const QString kRefused = QStringLiteral("/\\:*?\"<>|");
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
  const QChar separator = QLatin1Char(kShownFolderSeparator);
  for (const QChar c : input) {
    if (IsRefusedFolderNameCharacter(c) && !(kind_ == kPath && c == separator)) return Invalid;
  }
  // For kName no separator gets past the loop above, so the split yields the whole text as one
  // name.
  for (const QString& name : input.split(separator)) {
    const QString trimmed = name.trimmed();
    if (trimmed == QLatin1String(".") || trimmed == QLatin1String("..")) return Intermediate;
  }
  return Acceptable;
}

std::string ShownFolderPath(const std::vector<std::string>& folders) {
  std::string path;
  for (size_t i = 0; i < folders.size(); ++i) {
    // The separator goes before every name but the first: "a" and "b" give "a/b", no folders an
    // empty string.
    if (i > 0) path += kShownFolderSeparator;
    path += folders[i];
  }
  return path;
}

}  // namespace vaulder_gui
