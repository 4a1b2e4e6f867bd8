// What the desktop knows about files: type descriptions, "new file" templates and the user's
// special folders.
#ifndef GUI_COMPONENTS_UTILITIES_SHELL_UTILITIES_H
#define GUI_COMPONENTS_UTILITIES_SHELL_UTILITIES_H

#include <QString>

namespace vaulder_gui {

// The description of a file type by its extension (with or without the dot), from the
// shared MIME database ("BMP image", where the database says "Windows BMP image"); false for a
// type it does not know. Answers are kept for the run.
bool GetFileTypeDescription(const QString& extension, QString& description);

// Whether the user's templates folder offers a "new file" template for the extension: a file
// there with that extension. On success `template_name` is its full path and `description`
// the type's description.
bool GetShellNewTemplate(const QString& extension, QString& description, QString& template_name);
// The same with an explicit templates folder.
bool GetShellNewTemplateIn(const QString& templates_folder, const QString& extension,
                           QString& description, QString& template_name);
// XDG_TEMPLATES_DIR of the user's user-dirs.dirs, else ~/Templates.
QString TemplatesFolder();

// The Windows special-folder numbers the program asks for, mapped to the desktop's folders.
enum SpecialFolder : int {
  kCsidlDesktop = 0x00,
  kCsidlPersonal = 0x05,  // documents
  kCsidlTemplates = 0x15,
  kCsidlAppData = 0x1A,
  kCsidlLocalAppData = 0x1C,
  kCsidlMyPictures = 0x27,
  kCsidlProfile = 0x28,
};
// True with the folder's path when the desktop names one.
bool GetSpecialFolderPath(int csidl, QString& path);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_SHELL_UTILITIES_H
