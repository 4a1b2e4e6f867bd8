/*
 * Asks the user for files or a folder and turns the answer into plain paths. The single-file and
 * multiple-file helpers funnel into GetXXXXPathFilenames, which fills a request, sends it through
 * the dialogs in use and copies the choice back only on success, so a caller's names survive a
 * cancel. BrowseForFolder goes through the same seam and keeps the last choice for the next start.
 * The Qt dialogs are modal and return once they are closed.
 */
#include "gui_components/utilities/file_dialogs.h"

#include <QApplication>
#include <QFileDialog>

#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/shell_utilities.h"

namespace vaulder_gui {
namespace {

// Null selects the Qt dialogs. The pointer is not owned, so whoever installs an object has to
// reset it before destroying that object.
FileDialogSeam* g_installed = nullptr;  // GUI thread only
// Empty until a folder is chosen, afterwards that folder with its trailing slash.
QString g_last_browsed;                 // GUI thread only

constexpr size_t kNameBufferBytes = 26000;

// Falls back to the active window when the caller names no owner; that can be null too, and the
// dialog then has no parent.
QWidget* OwnerOrMain(QWidget* owner) {
  return owner != nullptr ? owner : QApplication::activeWindow();
}

}  // namespace

std::optional<QStringList> QtFileDialogs::RunFileDialog(const FileDialogRequest& request) {
  QFileDialog dialog(OwnerOrMain(request.owner));
  if (!request.title.isEmpty()) dialog.setWindowTitle(request.title);
  dialog.setNameFilters(request.filters);
  dialog.setDefaultSuffix(request.default_suffix);
  if (request.save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The option is worded negatively: false leaves the question before replacing an existing file
    // switched on.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  if (!request.initial_file.isEmpty()) dialog.selectFile(request.initial_file);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.selectedFiles();
}

std::optional<QString> QtFileDialogs::RunFolderBrowser(QWidget* owner, const QString& title,
                                                       const QString& start) {
  const QString folder = QFileDialog::getExistingDirectory(OwnerOrMain(owner), title, start);
  // Qt reports a cancelled browse as an empty string, which becomes an empty optional here to
  // match RunFileDialog.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

FileDialogSeam& FileDialogs() {
  static QtFileDialogs real;
  return g_installed != nullptr ? *g_installed : real;
}

void SetFileDialogs(FileDialogSeam* dialogs) { g_installed = dialogs; }

QStringList BuildFileDialogFilters(const std::vector<QString>& extensions) {
  // "*.*" would leave out names without a dot on this file system: all files are "*".
  const QString all_files = QStringLiteral("All Files (*)");
  QStringList filters;
  for (const QString& extension : extensions) {
    if (extension == QLatin1String("*")) {
      filters << all_files;
    } else if (extension == QLatin1String("exe")) {
      filters << QStringLiteral("Executable files (*.exe)");
    } else if (QString description; GetFileTypeDescription(extension, description)) {
      // The plural is made by adding an s: a description "Text file" for txt gives "Text files
      // (*.txt)".
      filters << description + QStringLiteral("s (*.") + extension + QLatin1Char(')');
    } else {
      filters << QStringLiteral("(*.") + extension + QLatin1Char(')');
    }
  }
  if (extensions.empty()) filters << all_files;
  return filters;
}

bool GetXXXXPathFilenames(const std::vector<QString>& extensions, QWidget* owner,
                          std::vector<QString>& file_names, const QString& default_extension,
                          bool save, bool multiple) {
  FileDialogRequest request;
  request.owner = owner;
  request.filters = BuildFileDialogFilters(extensions);
  if (!file_names.empty()) request.initial_file = file_names.front();
  request.default_suffix = default_extension;
  request.save = save;
  // Saving takes one name, so save overrides multiple, and the size check below is then skipped as
  // well.
  request.multiple = multiple && !save;
  const auto chosen = FileDialogs().RunFileDialog(request);
  if (!chosen) return false;
  if (request.multiple) {
    // The dialog hands a multiple selection back as the folder and each name, zero-separated,
    // in its fixed buffer.
    size_t bytes = 1;
    // Counts the UTF-8 bytes of each full path plus its closing zero, on top of the one zero that
    // ends the list. Two paths of 20 bytes need 1 + 21 + 21 = 43; a total of exactly 26,000 still
    // passes.
    for (const QString& file : *chosen) bytes += file.toUtf8().size() + 1;
    if (bytes > kNameBufferBytes) {
      MessageBoxes().Show(OwnerOrMain(owner), QStringLiteral("Vaulder"),
                          QStringLiteral("You have selected too many files.\nPlease try again, "
                                         "selecting fewer files at a time."),
                          QMessageBox::Warning, QMessageBox::Ok);
      // Leaves file_names as the caller passed it, just as a cancel does.
      return false;
    }
  }
  file_names.assign(chosen->begin(), chosen->end());
  return true;
}

bool GetPathFilename(QString& file_name, const QString& default_extension,
                     const std::vector<QString>& extensions, bool save, QWidget* owner) {
  std::vector<QString> names;
  if (!file_name.isEmpty()) names.push_back(file_name);
  // An accepted dialog could still hand back an empty list, and front() on an empty vector is
  // undefined.
  if (!GetXXXXPathFilenames(extensions, owner, names, default_extension, save, false) ||
      names.empty()) {
    return false;
  }
  file_name = names.front();
  return true;
}

bool GetSavePathFilename(QString& file_name, const QString& default_extension,
                         const QString& extension, QWidget* owner) {
  return GetPathFilename(file_name, default_extension, {extension}, true, owner);
}

bool GetOpenPathFilename(QString& file_name, const QString& default_extension,
                         const QString& extension, QWidget* owner) {
  return GetPathFilename(file_name, default_extension, {extension}, false, owner);
}

bool GetOpenPathFilenames(const QString& extension, std::vector<QString>& file_names,
                          const QString& default_extension, QWidget* owner) {
  std::vector<QString> extensions;
  // Adding no entry, rather than an empty one, makes the filter builder fall back to all files.
  if (!extension.isEmpty()) extensions.push_back(extension);
  return GetXXXXPathFilenames(extensions, owner, file_names, default_extension, false, true);
}

QString BrowseForFolder(const QString& title, const QString& start, QWidget* owner) {
  const auto chosen =
      FileDialogs().RunFolderBrowser(owner, title, start.isEmpty() ? g_last_browsed : start);
  if (!chosen || chosen->isEmpty()) return {};
  QString folder = *chosen;
  // The root folder already ends in a slash and stays "/".
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  // Reached only after a choice, so a cancelled browse keeps the earlier folder.
  g_last_browsed = folder;
  return folder;
}

QString LastBrowsedFolder() { return g_last_browsed; }

}  // namespace vaulder_gui
