// What the frame's side of the central interface asks of the desktop: the secure delete
// confirmation list, the working-folder shortcuts and the folders they go to.
#ifndef APP_SHELL_CENTRAL_CENTRAL_DESKTOP_H
#define APP_SHELL_CENTRAL_CENTRAL_DESKTOP_H

#include <string>
#include <vector>

class QWidget;

namespace vaulder_app {

// Shows the confirmation list (Yes/No) modally over `owner`: 0 for Yes, 1 for No or a closed
// window, -2 when the popup registry killed it.
int ConfirmSecureDeleteInDialog(QWidget* owner, const std::string& title,
                                const std::string& question, const std::vector<std::string>& paths);

// Writes a desktop entry at `shortcut` that opens the folder `target`; false when it could not
// be written.
bool WriteFolderShortcut(const std::string& shortcut, const std::string& target,
                         const std::string& description);

// The user's documents and desktop folders; empty when the desktop names none.
std::string GetDocumentsFolder();
std::string GetDesktopFolder();

}  // namespace vaulder_app

#endif  // APP_SHELL_CENTRAL_CENTRAL_DESKTOP_H
