// What a document folder name may hold. Folder names become file-system names when the
// dialogs create the folders, so the characters the desktop file systems refuse never enter
// a name, however they arrive (typed, pasted or dropped).
#ifndef GUI_COMPONENTS_PATH_FOLDER_NAME_VALIDATOR_H
#define GUI_COMPONENTS_PATH_FOLDER_NAME_VALIDATOR_H

#include <QString>
#include <QValidator>

namespace vaulder_gui {

// One of "/:*?\"<>|", NUL or another control character.
bool IsRefusedFolderNameCharacter(QChar c);

// A name a new folder may take: not empty, not "." or "..", no refused character.
bool IsAcceptableFolderName(const QString& name);

// The validator of the path edit and of the path tree's label editor. A text with a refused
// character is Invalid, so the line edit drops the whole change that brought it (a keystroke,
// a paste or a drop). A folder name "." or ".." between backslashes is only Intermediate:
// it may be on the way to a longer name.
class FolderNameValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_PATH_FOLDER_NAME_VALIDATOR_H
