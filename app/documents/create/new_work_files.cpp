/*
 * Finds files in the working folder that no document accounts for, and imports, deletes or leaves
 * them as the user decides. DetectNewWorkFiles drives it all: it lists the folder through
 * WorkFolderFiles, subtracts the paths the document state knows, shows the rest through the host's
 * dialog, and hands the checked ones to the create wizard and then to the import. Every exit after
 * the dialog has to answer whether a disconnect must wait, which is why most of them return
 * `held`. The session is tested again after each stretch of dialogs, because it can change while
 * they are open.
 */
#include "app/documents/create/new_work_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "app/core/engine_port.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "engine/base/log.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"
#include "gui_components/path/folder_name_validator.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/wait_cursor.h"

namespace vaulder_app {

namespace {

constexpr char kDetect[] = "CDocInterface::DetectNewWorkFiles";

}  // namespace

// A folder that can't be opened gives an empty list, and a walk that fails part way gives the
// files found up to then; nothing is thrown. The sort gives the list dialog a stable row order,
// since checked rows come back as positions.
std::vector<std::string> NewWorkFiles::WorkFolderFiles(const std::string& working_folder) {
  std::vector<std::string> files;
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(working_folder, error);
  if (error) return files;
  for (auto end = std::filesystem::recursive_directory_iterator(); walk != end;
       walk.increment(error)) {
    if (error) break;
    std::error_code kind_error;
    // is_regular_file looks through a link at its target, so a link to a regular file would pass
    // without the second test.
    if (walk->is_regular_file(kind_error) && !walk->is_symlink(kind_error)) {
      files.push_back(walk->path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The connection state and the engine session must agree: online with online, or, when allowed,
// offline with offline. A ready session of the other kind is refused.
bool NewWorkFiles::ReadySession(bool allow_offline) {
  const DocConnectionState state = central_.GetConnectionState();
  if (!session_.is_session_ready()) return false;
  if (state == kDocOnline && session_.is_online_session()) return true;
  return allow_offline && state == kDocOffline && session_.is_offline_session();
}

void NewWorkFiles::Message(const std::string& text, bool information) {
  vaulder_gui::MessageBoxes().Show(
      host_.owner, QStringLiteral("Vaulder"), QString::fromStdString(text),
      information ? QMessageBox::Information : QMessageBox::Warning, QMessageBox::Ok);
}

bool NewWorkFiles::DetectNewWorkFiles(bool report) {
  // Only an online, ready session with an idle frame is searched. In any other state the answer is
  // false even for the quiet check, so a disconnect isn't held up.
  if (central_.IsClosing() || central_.GetConnectionState() != kDocOnline ||
      !session_.is_session_ready() || !session_.is_online_session() || actions_.IsFrameBusy()) {
    return false;
  }
  // The answer for every early exit that leaves the files where they are: true for the quiet
  // check, so the disconnect waits, and false for the command.
  const bool held = !report;
  std::string working = central_.GetWorkingFolder();
  if (working.empty()) return false;
  // The slash makes `working.size()` the exact length to cut from a candidate's path to get its
  // relative part.
  if (working.back() != '/') working.push_back('/');

  std::vector<std::string> candidates;
  {
    vaulder_gui::WaitCursor wait;
    candidates = WorkFolderFiles(working);
    CDocState& state = docs_.GetStateObject();
    std::set<std::string> known;
    std::vector<uint64_t> ids;
    std::vector<std::string> names;
    state.GetWorkFiles(true, ids, names);
    known.insert(names.begin(), names.end());
    // Both lists are emptied so that the loop below pairs ids and names of the unlocked entries
    // only.
    ids.clear();
    names.clear();
    state.GetWorkFiles(false, ids, names);
    for (size_t i = 0; i < ids.size() && i < names.size(); ++i) {
      struct stat info {};
      // A viewing copy the user made writable has become a file of its own.
      if (::stat(names[i].c_str(), &info) == 0 && (info.st_mode & S_IWUSR) != 0) {
        // Dropping the entry and not adding the name to `known` is what turns the file into a
        // candidate. A copy with mode 0400 goes to the else branch and stays known; one with 0600
        // comes here. This happens before the dialog, so the entry is gone even if the user
        // cancels.
        state.RemoveWork(ids[i]);
        docs_.RefreshDocument(ids[i], false);
      } else {
        known.insert(names[i]);
      }
    }
    std::vector<std::string> iterated;
    // Paths the state's file iterator holds are already accounted for, so they are taken out as
    // well.
    state.GetFileIteratorFiles(iterated);
    known.insert(iterated.begin(), iterated.end());
    std::erase_if(candidates, [&](const std::string& path) { return known.count(path) != 0; });
  }
  if (candidates.empty()) {
    if (report) Message("There were no new work files detected.", true);
    return false;
  }

  const std::vector<std::string> own_folder = {"Users", central_.GetUserName() + "'s documents"};
  std::vector<DetectedFile> files;
  for (const std::string& path : candidates) {
    DetectedFile file;
    file.path = path;
    // With the folder "/w/", the path "/w/Projects/2004/new.txt" becomes "Projects/2004/new.txt";
    // the last slash is at 13, which gives the folder "Projects/2004" and the name "new.txt".
    // "/w/report.doc" has no slash left and counts as a root file, shown under the user's own
    // folder, where it will be moved on import.
    const std::string relative = path.substr(working.size());
    const size_t slash = relative.rfind('/');
    if (slash == std::string::npos) {
      file.name = relative;
      file.folder = vaulder_gui::ShownFolderPath(own_folder);
      file.root = true;
    } else {
      file.name = relative.substr(slash + 1);
      file.folder = relative.substr(0, slash);  // the working folder's names, '/' between
    }
    files.push_back(std::move(file));
  }

  std::vector<size_t> checked;
  const int answer = host_.run_dialog ? host_.run_dialog(files, !report, checked)
                                      : static_cast<int>(kDetectCancel);
  // A popup that was killed is no answer from the user, so nothing is deleted and the disconnect
  // isn't held.
  if (answer == vaulder_gui::kPopupKilled) return false;
  if (answer == kDetectIgnore || (answer == kDetectImport && checked.empty())) {
    // All candidates go, not just unchecked ones. From the command the same answer deletes
    // nothing.
    if (!report) central_.SecureDeleteFiles(candidates);
    return false;
  }
  if (answer != kDetectImport) return held;

  std::vector<std::string> imports;
  for (size_t index : checked) {
    if (index >= files.size()) continue;
    const DetectedFile& file = files[index];
    const int openable = host_.can_open ? host_.can_open(file.path) : 1;
    // Cancel ends the whole import, while 0 below only leaves this file out. Root files moved in
    // earlier rounds stay in the user's folder.
    if (openable < 0) return held;
    if (openable == 0) continue;
    if (!file.root) {
      imports.push_back(file.path);
      continue;
    }
    std::string moved;
    std::string failed_at;
    // Cleared so that an old error can't be reported as the cause; if the call fails without
    // setting errno, EINVAL stands in.
    errno = 0;
    if (MakeWorkingPath(working, own_folder, file.name, moved, failed_at) !=
        WorkingPathResult::kMade) {
      const int code = errno != 0 ? errno : EINVAL;
      vaulder::WriteLogLine(std::string(kDetect) +
                            " - BuildDirectoryStructure failed: " + std::to_string(code));
      Message(std::string("Unable to create directory.\n\n") + std::strerror(code), false);
      return held;
    }
    // Never over a file already in the user's folder.
    if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, moved.c_str(), RENAME_NOREPLACE) != 0) {
      // Saved at once, since building the log line and writing it may change errno. An existing
      // target gives EEXIST here.
      const int code = errno;
      vaulder::WriteLogLine(std::string(kDetect) + " - MoveFile failed: " + std::to_string(code));
      Message("Unable to move file:\n" + file.path + "\n\n" + std::strerror(code), false);
      return held;
    }
    imports.push_back(moved);
  }
  // Dialogs have run since the first test, so the frame may have become busy. The list is empty
  // when every checked file was answered with 0.
  if (actions_.IsFrameBusy() || imports.empty()) return held;
  if (host_.show_import_warning) host_.show_import_warning();
  // Offline is accepted from here on, unlike at the start of the search.
  if (!ReadySession(true)) return held;

  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  CreateWizParams choices;
  CreateWizDlgParams params;
  if (!PrepareCreateWizard(users_, docs_, central_, kCreateWizImportDetected, choices, params,
                           users, groups)) {
    return held;
  }
  // The wizard gets a pointer to this vector, so `imports` must stay alive and unchanged until it
  // returns.
  params.file_names = &imports;
  if (host_.folder_nodes) params.folder_nodes = host_.folder_nodes();
  params.services = host_.services;
  params.owner = host_.owner;
  const int result =
      host_.run_wizard ? host_.run_wizard(params) : RunCreateWizard(params, host_.owner);
  if (result != kCreateWizFinish || !ReadySession(true)) return held;
  static_cast<void>(QueueKeySignatureAction(actions_, params.key_signatures));
  // The import queues under one new group id, and the pump is posted only once the import has
  // reported a start. If it reports none, no pump is posted here.
  const int32_t group = actions_.NewActionGroupId();
  if (!host_.import_file_list || !host_.import_file_list(group, imports, choices)) return held;
  actions_.PostPumpActions();
  return true;
}

}  // namespace vaulder_app
