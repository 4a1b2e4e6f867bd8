// The open and save dialogs and the folder browser, behind a seam that tests answer.
#ifndef GUI_COMPONENTS_UTILITIES_FILE_DIALOGS_H
#define GUI_COMPONENTS_UTILITIES_FILE_DIALOGS_H

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QWidget;

namespace vaulder_gui {

struct FileDialogRequest {
  QWidget* owner = nullptr;
  QString title;           // empty: the toolkit's own
  QStringList filters;     // "text (pattern)", in order
  QString initial_file;    // may be empty
  QString default_suffix;  // without the dot; empty for none
  bool save = false;       // save asks before replacing; open wants existing files
  bool multiple = false;   // open only
};

class FileDialogSeam {
 public:
  virtual ~FileDialogSeam() = default;
  // The chosen files as full paths, or nothing when cancelled.
  virtual std::optional<QStringList> RunFileDialog(const FileDialogRequest& request) = 0;
  // The chosen folder, or nothing when cancelled.
  virtual std::optional<QString> RunFolderBrowser(QWidget* owner, const QString& title,
                                                  const QString& start) = 0;
};

// QFileDialog.
class QtFileDialogs final : public FileDialogSeam {
 public:
  std::optional<QStringList> RunFileDialog(const FileDialogRequest& request) override;
  std::optional<QString> RunFolderBrowser(QWidget* owner, const QString& title,
                                          const QString& start) override;
};

// The dialogs in use: QtFileDialogs unless a test installed others (not owned; the tests'
// scripted dialogs are in gui_components/testing/scripted_file_dialogs.h).
FileDialogSeam& FileDialogs();
void SetFileDialogs(FileDialogSeam* dialogs);

// One filter per extension, in order: "*" gives "All Files (*)", "exe" "Executable files
// (*.exe)", any other X "<description>s (*.X)" when the desktop describes the type, else
// "(*.X)". No extension gives "All Files (*)" alone.
QStringList BuildFileDialogFilters(const std::vector<QString>& extensions);

// The open or save dialog. On OK `file_names` is emptied and receives every chosen file as a
// full path, and the answer is true; cancel answers false. The first entry of `file_names`,
// if any, is the initial name. A multiple selection whose names would not fit the 26,000-byte
// name buffer of the dialog is refused with "You have selected too many files.\nPlease try
// again, selecting fewer files at a time." and false.
bool GetXXXXPathFilenames(const std::vector<QString>& extensions, QWidget* owner,
                          std::vector<QString>& file_names, const QString& default_extension,
                          bool save, bool multiple);
// One file; on success `file_name` becomes the chosen one.
bool GetPathFilename(QString& file_name, const QString& default_extension,
                     const std::vector<QString>& extensions, bool save, QWidget* owner);
bool GetSavePathFilename(QString& file_name, const QString& default_extension,
                         const QString& extension, QWidget* owner);
bool GetOpenPathFilename(QString& file_name, const QString& default_extension,
                         const QString& extension, QWidget* owner);
// Open with multiple selection; an empty extension offers all files only.
bool GetOpenPathFilenames(const QString& extension, std::vector<QString>& file_names,
                          const QString& default_extension, QWidget* owner);

// The chosen folder with a trailing '/', or an empty string when cancelled. Starts at
// `start`, else at the last folder chosen in this run (remembered after every choice).
QString BrowseForFolder(const QString& title, const QString& start, QWidget* owner);
QString LastBrowsedFolder();

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_FILE_DIALOGS_H
