/*
 * Builds the paths of work files inside the working folder and writes document versions to disk.
 * CreateWorkingFileName checks the names, creates the folders through MakeWorkingPath and tells
 * the user about a failure. WriteDocumentToDisk runs the reconstruction dialog over a list of
 * versions, copies out its results and removes the files of a run that did not succeed;
 * WriteVersionToDisk is the same for a single version. The target paths are the caller's to
 * supply, so a work file's path has to be made before it is written.
 */
#include "app/documents/workflows/working_files.h"

#include <sys/stat.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "app/documents/doc_seams.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "gui_components/utilities/message_box.h"

namespace vaulder_app {

namespace {

// Each element must name exactly one entry in its parent folder. A slash would add a level, ".."
// would climb out of the working tree, and a NUL would cut the path short once it is passed on as
// a C string.
bool IsRefusedName(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
         name.find('\0') != std::string::npos;
}

// One folder of the working tree: there already as a real folder, or made owner-only.
WorkingPathResult EnsureFolder(const std::string& folder) {
  // The second round serves one case: the folder was missing at lstat but there at mkdir. The new
  // look then decides whether what appeared is a real folder.
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0) {
      // lstat does not follow links, so a link to a folder is reported as kNotAFolder and nothing
      // is written through it. kMade also stands for a folder that was there before.
      return S_ISDIR(info.st_mode) ? WorkingPathResult::kMade : WorkingPathResult::kNotAFolder;
    }
    if (errno == ENAMETOOLONG) return WorkingPathResult::kTooLong;
    if (errno != ENOENT) return WorkingPathResult::kCannotCreate;
    if (::mkdir(folder.c_str(), 0700) == 0) return WorkingPathResult::kMade;
    if (errno == ENAMETOOLONG) return WorkingPathResult::kTooLong;
    // Made by someone else in between: looked at again.
    if (errno != EEXIST) return WorkingPathResult::kCannotCreate;
  }
  return WorkingPathResult::kCannotCreate;
}

}  // namespace

// Names and lengths are checked in full before the first folder is created, so a refused element
// leaves no partly built tree behind. `path` is filled only on success; on failure it stays empty
// and `failed_at` holds the element or path that stopped the work.
WorkingPathResult MakeWorkingPath(const std::string& working_folder,
                                  const std::vector<std::string>& folders,
                                  const std::string& file_name, std::string& path,
                                  std::string& failed_at) {
  path.clear();
  failed_at.clear();
  std::string built = working_folder;
  if (built.empty() || built.back() != '/') built += '/';
  std::vector<const std::string*> elements;
  for (const std::string& folder : folders) elements.push_back(&folder);
  elements.push_back(&file_name);
  for (const std::string* element : elements) {
    if (IsRefusedName(*element)) {
      failed_at = "\"" + *element + "\"";
      return WorkingPathResult::kRefusedName;
    }
    // The limit counts bytes, as size() does, so a name with non-ASCII letters reaches it with
    // fewer characters.
    if (element->size() > NAME_MAX) {
      failed_at = *element;
      return WorkingPathResult::kTooLong;
    }
  }
  // Adds up the finished path before building it: "/w/" with folder "a" and file "f.txt" gives 3 +
  // 2 + 5 = 10, the length of "/w/a/f.txt". PATH_MAX includes the closing NUL, so a total equal to
  // it is already too long.
  size_t total = built.size() + file_name.size();
  for (const std::string& folder : folders) total += folder.size() + 1;
  if (total >= PATH_MAX) {
    failed_at = file_name;
    return WorkingPathResult::kTooLong;
  }
  // The closing slash is taken off because lstat would otherwise follow a link at that place and
  // see the folder behind it. Only the last level of the working folder can be created here; its
  // parent must exist.
  const WorkingPathResult root = EnsureFolder(built.substr(0, built.size() - 1));
  if (root != WorkingPathResult::kMade) {
    failed_at = built;
    return root;
  }
  // Goes from parent to child, since mkdir makes one level at a time. The slash is added only
  // after the check, for the same reason as at the root.
  for (const std::string& folder : folders) {
    built += folder;
    const WorkingPathResult made = EnsureFolder(built);
    if (made != WorkingPathResult::kMade) {
      failed_at = built;
      return made;
    }
    built += '/';
  }
  path = built + file_name;
  return WorkingPathResult::kMade;
}

// Returns an empty list for an empty path, a missing folder or a link to a folder. Links below it
// are neither listed nor entered, so the result stays within the tree.
std::vector<std::string> RegularFilesBelow(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code error;
  if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, error))) return out;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // An error while advancing ends the walk, and what was found up to then is still returned; the
  // list may therefore be incomplete.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A separate error code, so that one entry whose status cannot be read is skipped instead of
    // ending the loop.
    std::error_code status_error;
    if (fs::is_regular_file(it->symlink_status(status_error))) out.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting gives callers the same order for the same files.
  std::sort(out.begin(), out.end());
  return out;
}

// A path that ends in a slash gives an empty name.
std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns true with `path` set and its folders in place, though the file itself is not created. On
// failure the user has already been told and `path` is empty, so the caller only needs to stop.
bool WorkingFiles::CreateWorkingFileName(QWidget* parent, std::string& path,
                                         const std::string& file_name,
                                         const std::vector<std::string>& folders) {
  std::string failed_at;
  const WorkingPathResult result =
      MakeWorkingPath(central_.GetWorkingFolder(), folders, file_name, path, failed_at);
  if (result == WorkingPathResult::kMade) return true;
  path.clear();
  QString text;
  if (result == WorkingPathResult::kTooLong) {
    text = QStringLiteral(
               "The directory path for this document is too long:\n    %1\n\nThe directory for a "
               "given document is made up a combination of\nthe database path and the document "
               "folders.\n\nIn order to view or edit this document, you must shorten one of "
               "those elements.")
               .arg(QString::fromStdString(file_name));
  } else {
    // Names come from other members: a name that cannot be a file name, or a link someone
    // placed in the working tree, refuses this document only.
    const int error = errno;
    vaulder::WriteLogLine("CDocInterface::CreateWorkingFileName - refused (" +
                          std::to_string(static_cast<int>(result)) + "): " + failed_at + ": " +
                          std::strerror(error));
    text = QStringLiteral(
               "The working folder for this document cannot be used:\n    %1\n\nThe document "
               "could not be written to disk.")
               .arg(QString::fromStdString(failed_at));
  }
  vaulder_gui::MessageBoxes().Show(parent, QStringLiteral("Vaulder"), text, QMessageBox::Warning,
                                   QMessageBox::Ok);
  return false;
}

VersionWriteResult WorkingFiles::WriteDocumentToDisk(QWidget* parent, const VersionWriteList& list,
                                                     bool want_checksums) {
  const size_t n = list.object_ids.size();
  if (list.version_ids.size() != n || list.files.size() != n) {
    VAULDER_FATAL("CDocInterface::WriteDocumentToDisk");
  }
  VersionWriteResult result;
  // An empty list succeeds without opening a dialog.
  if (n == 0) {
    result.success = true;
    return result;
  }
  size_t written = 0;
  {
    CReconstructionDialog dialog(parent, objects_, queue_, list, want_checksums);
    dialog.exec();
    result.cancelled = dialog.Cancelled();
    // A cancel overrides success, so the files of a cancelled run are removed even if some were
    // completed.
    result.success = dialog.Succeeded() && !result.cancelled;
    result.content_missing = dialog.AnyContentMissing();
    written = dialog.FilesWritten();
    // Copied only after a full success, so `checksums` is either in step with the list or empty.
    if (result.success && want_checksums) {
      for (size_t i = 0; i < n; ++i) result.checksums.push_back(dialog.GetChecksum(i));
    }
  }
  // The dialog is gone by now and its worker joined, so nothing is still writing to these files.
  // If the second of three files fails, `written` is 1 and only the first is deleted.
  if (!result.success) {
    // Only what this run put in place goes: a file it never reached may be the user's (an
    // export over files he agreed to replace), and the file it failed on was never replaced.
    std::vector<std::string> made(list.files.begin(),
                                  list.files.begin() + static_cast<std::ptrdiff_t>(written));
    if (!made.empty()) central_.SecureDeleteFiles(made);
  }
  return result;
}

// `display_names` stays empty, so the dialog shows the target file's own name. The local list may
// be passed by reference because the call returns only after the dialog has been destroyed.
VersionWriteResult WorkingFiles::WriteVersionToDisk(QWidget* parent, uint64_t object_id,
                                                    uint32_t version_id, const std::string& file,
                                                    bool container, bool secure_folder,
                                                    bool want_checksums) {
  VersionWriteList list;
  list.object_ids = {object_id};
  list.version_ids = {version_id};
  list.files = {file};
  list.container = container;
  list.secure_folder = secure_folder;
  return WriteDocumentToDisk(parent, list, want_checksums);
}

}  // namespace vaulder_app
