// Opening files in their native applications, the Open With choice, folders in the file
// manager, and shortcuts.
#ifndef GUI_COMPONENTS_UTILITIES_LAUNCHING_H
#define GUI_COMPONENTS_UTILITIES_LAUNCHING_H

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_components/utilities/desktop_entries.h"

class QObject;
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

// RunExecute's answer: 0 when the file was opened, else the shell's code, with `why` saying in
// words what failed (empty on success).
using RunExecuteDone = std::function<void(int code, const QString& why)>;

// Opens `file` with its default application through the desktop opener, or, with `parameters`,
// runs an executable `file` with them (split as a command line, no shell; a file that is not
// executable is opened and the parameters are dropped). Returns at once; the GUI thread never
// waits for the opener. The opener's exit status decides whenever it comes (xdg-open returns
// at once for some applications and stays until the application ends for others): 0 is
// success; "file not found" (exit 2) gives 2, "no method" (3) and "action failed" (4) give 31,
// any other status 27. An opener that cannot be started gives 31; an executable run with
// parameters succeeds once started. A failure is logged with what was run and why. `done`
// (may be empty) gets the outcome on the GUI thread, never before this returns, unless
// `context` has been destroyed by then; `done` without a context is a broken invariant.
void RunExecute(const QString& file, const QString& parameters, const QObject* context,
                RunExecuteDone done);

// What a caller shows when nothing could be launched; `why` says what failed.
using LaunchFailed = std::function<void(const QString& why)>;

// Opens the file and returns at once. With `open_with`, the Open With choice, before this
// returns. Otherwise RunExecute, and when its answer is a failure: "no application" (31)
// without parameters offers the Open With choice, saying why the default application did not
// open the file; any other failure, and 31 with parameters, calls `failed` with the reason.
// Once `context` has been destroyed the answer is only logged, so that nothing is shown for a
// window or a session that is gone. Open With together with parameters, and an empty `failed`,
// are broken invariants.
void LaunchNativeApp(const QString& file, QWidget* owner, bool open_with, const QString& parameters,
                     const QObject& context, LaunchFailed failed);

// The terminal emulator that runs the programs whose entries ask for a terminal, as
// `<terminal> -e <program> <arguments>`: "x-terminal-emulator" (the system's choice) by default.
void SetTerminalProgram(const std::string& program);

// Lets the user pick one of the applications that handle the file's type and starts it on
// the file (its Exec line, no shell; in the terminal emulator when the entry says Terminal), in
// the file's folder. `why`, when not empty, tells why the default application did not open
// it. A program that cannot be started is named to the user with the file and the reason.
void OpenWithDialog(const QString& file, QWidget* owner, const QString& why = QString());

// Shows the folder in the file manager (RunExecute; a failure is logged).
void ExploreFolder(const QString& folder, QWidget* owner);

// Writes `link_file` as a desktop Link entry to `target` named `description` (replacing any
// file there), with the icon when one is given. 0 on success, else the errno of the failure.
// `icon_index` has no counterpart in a desktop entry and is ignored.
int CreateShortcut(const QString& icon_file, const QString& target, const QString& link_file,
                   const QString& description, int icon_index);

// The Open With choice behind a seam that tests answer.
class OpenWithChooser {
 public:
  virtual ~OpenWithChooser() = default;
  // The index of the chosen application, or nothing when cancelled; `why` as OpenWithDialog.
  virtual std::optional<size_t> Choose(QWidget* owner, const QString& file, const QString& why,
                                       const std::vector<DesktopEntry>& applications) = 0;
};
// COpenWithDialog.
class DialogOpenWithChooser final : public OpenWithChooser {
 public:
  std::optional<size_t> Choose(QWidget* owner, const QString& file, const QString& why,
                               const std::vector<DesktopEntry>& applications) override;
};
class ScriptedOpenWithChooser final : public OpenWithChooser {
 public:
  void SetNextAnswer(std::optional<size_t> choice) { answers_.push_back(choice); }
  std::optional<size_t> Choose(QWidget* owner, const QString& file, const QString& why,
                               const std::vector<DesktopEntry>& applications) override;
  std::vector<std::vector<std::string>> offered;  // the names offered at each call
  std::vector<QString> reasons;                   // the `why` of each call

 private:
  std::deque<std::optional<size_t>> answers_;
};
OpenWithChooser& OpenWithChoosers();
void SetOpenWithChooser(OpenWithChooser* chooser);
// Where desktop entries are looked for (tests point it at a fixture; empty: the desktop's).
void SetDesktopDataFolders(std::vector<std::string> folders);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_LAUNCHING_H
