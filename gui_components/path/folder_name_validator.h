// What a document folder name may hold. Folder names become file-system names when the
// dialogs create the folders, so the characters the desktop file systems refuse never enter
// a name, however they arrive (typed, pasted or dropped).
#ifndef GUI_COMPONENTS_PATH_FOLDER_NAME_VALIDATOR_H
#define GUI_COMPONENTS_PATH_FOLDER_NAME_VALIDATOR_H

#include <QString>
#include <QValidator>
#include <string>
#include <vector>

namespace vaulder_gui {

// What separates the folder names of a path a person reads or types; the logical path the
// program keeps joins them with backslashes, which no name may therefore hold either.
inline constexpr char kShownFolderSeparator = '/';

// One of "/\\:*?\"<>|", NUL or another control character.
bool IsRefusedFolderNameCharacter(QChar c);

// A name a new folder may take: not empty, not "." or "..", no refused character.
bool IsAcceptableFolderName(const QString& name);

// The validator of the path edit (a path: names with '/' between them) and of the path tree's
// label editor (one name). A text with a refused character is Invalid, so the line edit drops
// the whole change that brought it (a keystroke, a paste or a drop). A folder name "." or ".."
// between separators is only Intermediate: it may be on the way to a longer name.
class FolderNameValidator final : public QValidator {
 public:
  enum Kind { kName, kPath };
  explicit FolderNameValidator(Kind kind = kName, QObject* parent = nullptr)
      : QValidator(parent), kind_(kind) {}
  State validate(QString& input, int& pos) const override;

 private:
  Kind kind_;
};

// The folder names of a shown path joined with kShownFolderSeparator.
std::string ShownFolderPath(const std::vector<std::string>& folders);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_PATH_FOLDER_NAME_VALIDATOR_H
