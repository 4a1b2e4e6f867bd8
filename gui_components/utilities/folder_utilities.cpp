/*
 * Checks that a folder is usable, offering to create it if not, and lists the files of a folder
 * tree. The message boxes and the creating function are passed in, so the question and a failed
 * creation can be played through without a user.
 */
#include "gui_components/utilities/folder_utilities.h"

#include <filesystem>

#include "engine/base/confirm_directory.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_gui {

bool ConfirmDirectory(const std::string& path, bool prompt, MessageBoxSeam& boxes,
                      DirectoryCreator create) {
  if (vaulder::ConfirmDirectory(path)) return true;
  if (!prompt) return false;
  const QString shown = QString::fromStdString(path);
  const auto answer =
      boxes.Show(nullptr, QStringLiteral("Vaulder"),
                 QStringLiteral("The directory \"%1\" does not exist.  Create it?").arg(shown),
                 QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No);
  // Whatever is not Yes counts as No, so nothing is created without a clear answer.
  if (answer != QMessageBox::Yes) return false;
  if (create(path)) return true;
  boxes.Show(nullptr, QStringLiteral("Vaulder"),
             QStringLiteral("The directory \"%1\" could not be created.").arg(shown),
             QMessageBox::Warning, QMessageBox::Ok);
  return false;
}

void GetDirectoryFiles(const std::string& folder, bool recurse, std::vector<std::string>& out) {
  std::string base = folder;
  if (base.empty() || base.back() != '/') base.push_back('/');
  std::error_code error;
  // The error_code form keeps a missing or unreadable folder from throwing here; it then adds
  // nothing to the list.
  std::filesystem::directory_iterator it(base, error);
  if (error) return;
  for (const auto& entry : it) {
    const std::string path = base + entry.path().filename().string();
    std::error_code status_error;
    // Links are handled first because is_directory follows them: without this branch a linked
    // folder would look like a real one and be entered.
    if (entry.is_symlink(status_error)) {
      if (entry.is_directory(status_error)) continue;  // a linked folder is never entered
      if (!status_error) out.push_back(path);
      continue;
    }
    if (entry.is_directory(status_error)) {
      if (recurse) GetDirectoryFiles(path, true, out);
    } else if (!status_error) {
      out.push_back(path);
    }
  }
}

}  // namespace vaulder_gui
