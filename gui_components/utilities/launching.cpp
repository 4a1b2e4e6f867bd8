/*
 * Opens files with the desktop's opener or a chosen application, runs programs with parameters and
 * writes link files. LaunchNativeApp ties the parts together: it calls RunExecute, and when that
 * reports no association it can show OpenWithDialog, which expands the chosen entry's Exec line
 * and starts the result directly. RunExecute reports through a callback guarded by a context
 * object, so a window that has been closed is not called back. The opener, terminal, chooser and
 * data folders are process-wide settings read when they are needed.
 */
#include "gui_components/utilities/launching.h"

#include <errno.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QTimer>
#include <fstream>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/open_with_dialog.h"
#include "gui_components/utilities/process_launcher.h"

namespace vaulder_gui {
namespace {

std::string g_opener = "xdg-open";               // GUI thread only
std::string g_terminal = "x-terminal-emulator";  // GUI thread only
OpenWithChooser* g_chooser = nullptr;            // GUI thread only
std::vector<std::string> g_data_folders;         // GUI thread only; empty: the desktop's

// xdg-open's exit statuses, as the shell's error codes.
int ShellCode(int exit_status) {
  switch (exit_status) {
    case 2:
      return kShellErrorFileNotFound;
    case 3:  // no method available for opening
    case 4:  // the action failed
      // This code makes LaunchNativeApp offer other applications, so statuses 3 and 4 can lead to
      // the Open With dialog while 2 goes to the failure callback.
      return kShellErrorNoAssociation;
    default:
      return kShellErrorAssociationIncomplete;
  }
}

// What an opener's exit status says, in words (xdg-open's manual page for 1 to 4).
std::string EndText(const std::string& program, int exit_status) {
  if (exit_status < 0) return program + " ended, but its exit status was lost";
  // Follows the shell's convention of 128 plus the signal number: 137 reads as signal 9. Exactly
  // 128 names no signal and is reported as a plain status.
  if (exit_status > 128)
    return program + " was ended by signal " + std::to_string(exit_status - 128);
  std::string text = program + " ended with exit status " + std::to_string(exit_status);
  switch (exit_status) {
    case 1:
      return text + " (error in its command line)";
    case 2:
      return text + " (the file does not exist)";
    case 3:
      return text + " (no program was found to open the file)";
    case 4:
      return text + " (the action failed)";
    default:
      return text;
  }
}

// Gives the folder that a started program is handed along with its arguments: "/home/u/a.txt"
// gives "/home/u". A bare name such as "a.txt" gives an empty string instead of this process's
// current folder.
std::string FolderOf(const QString& file) {
  const QFileInfo info(file);
  return file.contains(QLatin1Char('/')) ? info.absolutePath().toStdString() : std::string();
}

// Hands `done` its answer from the event loop while `context` lives.
void Answer(const QObject* context, const RunExecuteDone& done, int code, const std::string& why) {
  if (!done) return;
  // A zero timer delays the call until control is back in the event loop, so the caller has
  // finished its own work first. Qt drops the call if the context is destroyed before then.
  QTimer::singleShot(0, context,
                     [done, code, why = QString::fromStdString(why)] { done(code, why); });
}

}  // namespace

void SetDesktopOpener(const std::string& program) { g_opener = program; }
std::string DesktopOpener() { return g_opener; }

void RunExecute(const QString& file, const QString& parameters, const QObject* context,
                RunExecuteDone done) {
  // A callback needs an object whose lifetime limits it. Without a callback the context may be
  // null, as ExploreFolder relies on.
  if (done && context == nullptr) VAULDER_FATAL("RunExecute");
  std::vector<std::string> argv;
  const std::string path = file.toStdString();
  // Folders normally carry the execute permission as well, so they are ruled out explicitly.
  // Without parameters even an executable file goes to the opener.
  const bool program =
      !parameters.isEmpty() && QFileInfo(file).isExecutable() && !QFileInfo(file).isDir();
  if (program) {
    const auto args = SplitExec(parameters.toStdString());
    argv.push_back(path);
    if (args) argv.insert(argv.end(), args->begin(), args->end());
  } else {
    argv = {g_opener, path};
  }
  // The log line for whoever looks into a failure: what was run and why it failed.
  const auto failure = [path, program = argv.front()](const std::string& why) {
    vaulder::WriteLogLine("RunExecute - " + program + " " + path + ": " + why);
  };
  // A program run with parameters is the application itself: it has started, and its exit
  // status, whenever it comes, is its own business.
  ProgramEnded ended;
  if (!program) {
    // The opener may end long after the call, when the window that asked is gone. The QPointer is
    // null by then and the callback is skipped, but a failure is still logged.
    ended = [failure, opener = argv.front(), context = QPointer<const QObject>(context),
             done](int exit_status) {
      const int code = exit_status == 0 ? 0 : ShellCode(exit_status);
      const std::string why = code == 0 ? std::string() : EndText(opener, exit_status);
      if (code != 0) failure(why);
      if (done && context) done(code, QString::fromStdString(why));
    };
  }
  if (!Launcher().Start(argv, FolderOf(file), QCoreApplication::instance(), std::move(ended))) {
    const std::string why = argv.front() + " could not be started: " + vaulder::GetLastErrorText();
    failure(why);
    // A program that cannot be started reports the same code as a missing association, so a
    // missing opener also brings LaunchNativeApp to the Open With dialog.
    Answer(context, done, kShellErrorNoAssociation, why);
    return;
  }
  // No end handler was set for a program, so success is reported here, as soon as it has started.
  if (program) Answer(context, done, 0, std::string());
}

void LaunchNativeApp(const QString& file, QWidget* owner, bool open_with, const QString& parameters,
                     const QObject& context, LaunchFailed failed) {
  if ((open_with && !parameters.isEmpty()) || !failed) VAULDER_FATAL("LaunchNativeApp");
  // The wait cursor covers only the start: RunExecute does not wait for the opener to end, and its
  // callback comes after the cursor is restored or from outside this function.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (open_with) {
    OpenWithDialog(file, owner);
  } else {
    RunExecute(file, parameters, &context,
               [file, owner = QPointer<QWidget>(owner), offer = parameters.isEmpty(),
                failed = std::move(failed)](int code, const QString& why) {
                 if (code == 0) return;
                 // Open With is offered only when no parameters were given, since the chosen
                 // application would not receive them. If the owner has been closed meanwhile, the
                 // dialog gets a null owner.
                 if (code == kShellErrorNoAssociation && offer) {
                   OpenWithDialog(file, owner, why);
                 } else {
                   failed(why);
                 }
               });
  }
  QApplication::restoreOverrideCursor();
}

void OpenWithDialog(const QString& file, QWidget* owner, const QString& why) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
  std::vector<std::string> types{type.name().toStdString()};
  // Parent types widen the choice: a C source file of type text/x-csrc descends from text/plain,
  // so plain text editors are offered too.
  for (const QString& parent : type.allAncestors()) types.push_back(parent.toStdString());
  const auto applications =
      FindApplicationsFor(types, g_data_folders.empty() ? DesktopDataFolders() : g_data_folders);
  // LaunchNativeApp may have set the wait cursor. Qt stacks override cursors, so the arrow shows
  // during the choice and the restore below brings back the earlier one.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const auto choice = OpenWithChoosers().Choose(owner, file, why, applications);
  QApplication::restoreOverrideCursor();
  // The chooser can be replaced, so its index is checked against the list before use.
  if (!choice || *choice >= applications.size()) return;
  const DesktopEntry& application = applications[*choice];
  auto argv = ExpandExec(application, file.toStdString());
  const auto fail = [&](const QString& why) {
    MessageBoxes().Show(owner, QStringLiteral("Vaulder"),
                        QStringLiteral("%1 could not be started to open the file\n%2\n\n%3")
                            .arg(QString::fromStdString(application.name), file, why),
                        QMessageBox::Warning, QMessageBox::Ok);
  };
  if (!argv || argv->empty()) {
    vaulder::WriteLogLine("OpenWithDialog: unusable Exec line in " + application.id);
    fail(QStringLiteral("Its desktop entry (%1) has a command line that cannot be read.")
             .arg(QString::fromStdString(application.id)));
    return;
  }
  // The terminal runs the rest as its command: {"vim", "/a"} becomes {"x-terminal-emulator", "-e",
  // "vim", "/a"} with the default terminal. A failed start then names the terminal, not the
  // application.
  if (application.terminal) argv->insert(argv->begin(), {g_terminal, "-e"});
  if (!Launcher().Start(*argv, FolderOf(file), nullptr, {})) {
    const std::string reason = vaulder::GetLastErrorText();
    vaulder::WriteLogLine("OpenWithDialog: starting " + (*argv)[0] + " failed - " + reason);
    fail(QStringLiteral("The program %1 could not be run: %2")
             .arg(QString::fromStdString((*argv)[0]), QString::fromStdString(reason)));
  }
}

void SetTerminalProgram(const std::string& program) { g_terminal = program; }

// With empty parameters the folder goes to the opener. No callback is passed, so a failure appears
// in the log only.
void ExploreFolder(const QString& folder, QWidget*) { RunExecute(folder, QString(), nullptr, {}); }

int CreateShortcut(const QString& icon_file, const QString& target, const QString& link_file,
                   const QString& description, int) {
  const std::string link = link_file.toStdString();
  // Removing the old file first means that a symbolic link of this name is replaced rather than
  // written through to its target. A file that does not exist is no error.
  if (unlink(link.c_str()) != 0 && errno != ENOENT) return errno;
  const std::string text =
      MakeLinkEntry(description.toStdString(), target.toStdString(), icon_file.toStdString());
  std::ofstream out(link, std::ios::binary | std::ios::trunc);
  // Zero means success to the caller, so EIO is returned when errno holds no error.
  if (!out) return errno != 0 ? errno : EIO;
  out << text;
  // Closing flushes the buffered text, so the check after it also catches a write that fails late,
  // for example on a full disk.
  out.close();
  if (!out) return EIO;
  return 0;
}

std::optional<size_t> DialogOpenWithChooser::Choose(QWidget* owner, const QString& file,
                                                    const QString& why,
                                                    const std::vector<DesktopEntry>& applications) {
  COpenWithDialog dialog(owner, file, why, applications);
  // A negative selection means that no application was picked and is treated like a cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.Selected() < 0) return std::nullopt;
  return static_cast<size_t>(dialog.Selected());
}

std::optional<size_t> ScriptedOpenWithChooser::Choose(
    QWidget*, const QString&, const QString& why, const std::vector<DesktopEntry>& applications) {
  // The reason and the offered names are recorded before the answer is looked up, so a test can
  // inspect them even when an empty queue makes this a cancel.
  reasons.push_back(why);
  std::vector<std::string> names;
  for (const auto& a : applications) names.push_back(a.name);
  offered.push_back(names);
  if (answers_.empty()) return std::nullopt;
  const auto answer = answers_.front();
  answers_.pop_front();
  return answer;
}

OpenWithChooser& OpenWithChoosers() {
  static DialogOpenWithChooser real;
  return g_chooser != nullptr ? *g_chooser : real;
}

// The chooser is not owned: it has to outlive its installation, and null brings back the real
// dialog.
void SetOpenWithChooser(OpenWithChooser* chooser) { g_chooser = chooser; }

void SetDesktopDataFolders(std::vector<std::string> folders) {
  g_data_folders = std::move(folders);
}

}  // namespace vaulder_gui
