#include "gui_components/utilities/launching.h"

#include <errno.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <fstream>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/utilities/open_with_dialog.h"
#include "gui_components/utilities/process_launcher.h"
#include "platform/error_text.h"

namespace vaulder_gui {
namespace {

std::string g_opener = "xdg-open";        // GUI thread only
OpenWithChooser* g_chooser = nullptr;     // GUI thread only
std::vector<std::string> g_data_folders;  // GUI thread only; empty: the desktop's

constexpr std::chrono::milliseconds kStartWait{1000};

// xdg-open's exit statuses, as the shell's error codes.
int ShellCode(int exit_code) {
  switch (exit_code) {
    case 2:
      return kShellErrorFileNotFound;
    case 3:  // no method available for opening
    case 4:  // the action failed
      return kShellErrorNoAssociation;
    default:
      return kShellErrorAssociationIncomplete;
  }
}

std::string FolderOf(const QString& file) {
  const QFileInfo info(file);
  return file.contains(QLatin1Char('/')) ? info.absolutePath().toStdString() : std::string();
}

}  // namespace

void SetDesktopOpener(const std::string& program) { g_opener = program; }
std::string DesktopOpener() { return g_opener; }

int RunExecute(const QString& file, const QString& parameters, QWidget*) {
  std::vector<std::string> argv;
  const std::string path = file.toStdString();
  if (!parameters.isEmpty() && QFileInfo(file).isExecutable() && !QFileInfo(file).isDir()) {
    const auto args = SplitExec(parameters.toStdString());
    argv.push_back(path);
    if (args) argv.insert(argv.end(), args->begin(), args->end());
  } else {
    argv = {g_opener, path};
  }
  const LaunchResult result = Launcher().Launch(argv, FolderOf(file), kStartWait);
  int code = 0;
  int detail = 0;
  if (!result.started) {
    detail = errno;
    code = kShellErrorNoAssociation;
  } else if (result.exit_code && *result.exit_code != 0) {
    detail = *result.exit_code;
    code = ShellCode(*result.exit_code);
  }
  if (code != 0) {
    // The log file's line, for whoever looks into a failure: what was run and why it failed.
    vaulder::WriteLogLine("RunExecute - " + argv.front() + " " + path +
                          (result.started
                               ? " ended with exit status " + std::to_string(detail)
                               : " could not be started: " + platform::ErrorText(detail)));
  }
  return code;
}

bool LaunchNativeApp(const QString& file, QWidget* owner, bool open_with,
                     const QString& parameters) {
  if (open_with && !parameters.isEmpty()) VAULDER_FATAL("LaunchNativeApp");
  QApplication::setOverrideCursor(Qt::WaitCursor);
  bool launched = false;
  if (open_with) {
    OpenWithDialog(file, owner);
    launched = true;
  } else {
    const int code = RunExecute(file, parameters, owner);
    if (code == 0) {
      launched = true;
    } else if (code == kShellErrorNoAssociation && parameters.isEmpty()) {
      OpenWithDialog(file, owner);
      launched = true;
    }
  }
  QApplication::restoreOverrideCursor();
  return launched;
}

void OpenWithDialog(const QString& file, QWidget* owner) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
  std::vector<std::string> types{type.name().toStdString()};
  for (const QString& parent : type.allAncestors()) types.push_back(parent.toStdString());
  const auto applications =
      FindApplicationsFor(types, g_data_folders.empty() ? DesktopDataFolders() : g_data_folders);
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const auto choice = OpenWithChoosers().Choose(owner, file, applications);
  QApplication::restoreOverrideCursor();
  if (!choice || *choice >= applications.size()) return;
  const auto argv = ExpandExec(applications[*choice], file.toStdString());
  if (!argv) {
    vaulder::WriteLogLine("OpenWithDialog: unusable Exec line in " + applications[*choice].id);
    return;
  }
  const LaunchResult result =
      Launcher().Launch(*argv, FolderOf(file), std::chrono::milliseconds(0));
  if (!result.started) {
    vaulder::WriteLogLine("OpenWithDialog: starting " + (*argv)[0] + " failed - " +
                          vaulder::GetLastErrorText());
  }
}

int ExploreFolder(const QString& folder, QWidget* owner) {
  return RunExecute(folder, QString(), owner);
}

int CreateShortcut(const QString& icon_file, const QString& target, const QString& link_file,
                   const QString& description, int) {
  const std::string link = link_file.toStdString();
  if (unlink(link.c_str()) != 0 && errno != ENOENT) return errno;
  const std::string text =
      MakeLinkEntry(description.toStdString(), target.toStdString(), icon_file.toStdString());
  std::ofstream out(link, std::ios::binary | std::ios::trunc);
  if (!out) return errno != 0 ? errno : EIO;
  out << text;
  out.close();
  if (!out) return EIO;
  return 0;
}

std::optional<size_t> DialogOpenWithChooser::Choose(QWidget* owner, const QString& file,
                                                    const std::vector<DesktopEntry>& applications) {
  COpenWithDialog dialog(owner, file, applications);
  if (dialog.exec() != QDialog::Accepted || dialog.Selected() < 0) return std::nullopt;
  return static_cast<size_t>(dialog.Selected());
}

std::optional<size_t> ScriptedOpenWithChooser::Choose(
    QWidget*, const QString&, const std::vector<DesktopEntry>& applications) {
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

void SetOpenWithChooser(OpenWithChooser* chooser) { g_chooser = chooser; }

void SetDesktopDataFolders(std::vector<std::string> folders) {
  g_data_folders = std::move(folders);
}

}  // namespace vaulder_gui
