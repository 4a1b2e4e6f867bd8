/*
 * Carries the frame's requests to the desktop helpers of the GUI library, turning standard strings
 * into Qt strings on the way in and the library's results into plain values on the way out. It
 * keeps no state between calls.
 */
#include "app/shell/central/central_desktop.h"

#include <QStringList>

#include "gui_components/secure_delete/secure_delete_list_box_dlg.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/shell_utilities.h"

namespace vaulder_app {

namespace {

// The program's icon among the resources.
constexpr int kProgramIconResource = 164;

// A folder the library cannot name comes back as an empty string, so callers test for empty before
// they join a file name to it.
std::string SpecialFolder(int csidl) {
  QString path;
  if (!vaulder_gui::GetSpecialFolderPath(csidl, path)) return std::string();
  return path.toStdString();
}

}  // namespace

int ConfirmSecureDeleteInDialog(QWidget* owner, const std::string& title,
                                const std::string& question,
                                const std::vector<std::string>& paths) {
  QStringList lines;
  for (const std::string& path : paths) lines << QString::fromStdString(path);
  vaulder_gui::SecureDeleteListBoxDlg dialog(owner, QString::fromStdString(title),
                                             QString::fromStdString(question), QString(), lines,
                                             true);
  // exec() runs its own event loop until the dialog ends, so timers and other events are still
  // handled during this call.
  return dialog.exec();
}

bool WriteFolderShortcut(const std::string& shortcut, const std::string& target,
                         const std::string& description) {
  // The library reports success as 0, which becomes true here.
  return vaulder_gui::CreateShortcut(
             QString(), QString::fromStdString(target), QString::fromStdString(shortcut),
             QString::fromStdString(description), kProgramIconResource) == 0;
}

std::string GetDocumentsFolder() { return SpecialFolder(vaulder_gui::kCsidlPersonal); }

std::string GetDesktopFolder() { return SpecialFolder(vaulder_gui::kCsidlDesktop); }

}  // namespace vaulder_app
