// Opening files in their native applications, the Open With choice, folders in the file
// manager, and shortcuts.
#ifndef GUI_COMPONENTS_UTILITIES_LAUNCHING_H
#define GUI_COMPONENTS_UTILITIES_LAUNCHING_H

#include <QString>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "gui_components/utilities/desktop_entries.h"

class QWidget;

namespace vaulder_gui {

// The shell's error codes that callers test.
constexpr int kShellErrorOutOfResources = 0;          // the system is out of memory or resources
constexpr int kShellErrorFileNotFound = 2;            // SE_ERR_FNF
constexpr int kShellErrorAccessDenied = 5;            // SE_ERR_ACCESSDENIED
constexpr int kShellErrorAssociationIncomplete = 27;  // SE_ERR_ASSOCINCOMPLETE
constexpr int kShellErrorNoAssociation = 31;  // SE_ERR_NOASSOC: no application is associated

// The program that opens files and folders with the desktop's default application.
void SetDesktopOpener(const std::string& program);  // "xdg-open" by default
std::string DesktopOpener();

// Opens `file` with its default application, or, with `parameters`, runs an executable `file`
// with them (split as a command line, no shell; a file that is not executable is opened and
// the parameters are dropped). Waits up to 1 s: 0 when the opener is still running or ended
// well, else the shell's code (the opener's "file not found" exit 2 gives 2, "no method" 3 and
// "action failed" 4 give 31, others 27; an opener that cannot be started gives 31), logged.
int RunExecute(const QString& file, const QString& parameters, QWidget* owner);

// Opens the file: the Open With choice when asked, else RunExecute; a file type without an
// application offers the Open With choice when no parameters were given (true) and fails with
// them (false). Open With together with parameters is a broken invariant.
bool LaunchNativeApp(const QString& file, QWidget* owner, bool open_with,
                     const QString& parameters);

// The terminal emulator that runs the programs whose entries ask for a terminal, as
// `<terminal> -e <program> <arguments>`: "x-terminal-emulator" (the system's choice) by default.
void SetTerminalProgram(const std::string& program);

// Lets the user pick one of the applications that handle the file's type and starts it on
// the file (its Exec line, no shell; in the terminal emulator when the entry says Terminal), in
// the file's folder. A program that cannot be started is named to the user with the file and
// the reason.
void OpenWithDialog(const QString& file, QWidget* owner);

// Shows the folder in the file manager; RunExecute's result.
int ExploreFolder(const QString& folder, QWidget* owner);

// Writes `link_file` as a desktop Link entry to `target` named `description` (replacing any
// file there), with the icon when one is given. 0 on success, else the errno of the failure.
// `icon_index` has no counterpart in a desktop entry and is ignored.
int CreateShortcut(const QString& icon_file, const QString& target, const QString& link_file,
                   const QString& description, int icon_index);

// The Open With choice behind a seam that tests answer.
class OpenWithChooser {
 public:
  virtual ~OpenWithChooser() = default;
  // The index of the chosen application, or nothing when cancelled.
  virtual std::optional<size_t> Choose(QWidget* owner, const QString& file,
                                       const std::vector<DesktopEntry>& applications) = 0;
};
// COpenWithDialog.
class DialogOpenWithChooser final : public OpenWithChooser {
 public:
  std::optional<size_t> Choose(QWidget* owner, const QString& file,
                               const std::vector<DesktopEntry>& applications) override;
};
class ScriptedOpenWithChooser final : public OpenWithChooser {
 public:
  void SetNextAnswer(std::optional<size_t> choice) { answers_.push_back(choice); }
  std::optional<size_t> Choose(QWidget* owner, const QString& file,
                               const std::vector<DesktopEntry>& applications) override;
  std::vector<std::vector<std::string>> offered;  // the names offered at each call

 private:
  std::deque<std::optional<size_t>> answers_;
};
OpenWithChooser& OpenWithChoosers();
void SetOpenWithChooser(OpenWithChooser* chooser);
// Where desktop entries are looked for (tests point it at a fixture; empty: the desktop's).
void SetDesktopDataFolders(std::vector<std::string> folders);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_LAUNCHING_H
