/*
 * Turns files on disk into queued actions that each create one document. ImportDirectory settles
 * the target folders and the wizard's choices. It then either lists the chosen folder in place or,
 * for a folder under the temp folder, first moves the files into the working folder and hands them
 * to ImportWorkFiles. Both routes store an iterator and its parameters in CDocState and go on by
 * iterator id, so the position outlives the call. ImportNextFile takes files from that iterator
 * until one can be queued, then returns; ResumeImport enters it again at the stored position.
 */
#include "app/documents/create/doc_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/engine_port.h"
#include "app/documents/create/doc_create_names.h"
#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/file_iterator.h"
#include "app/records/options.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_groups.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/records/user_key_signature.h"

namespace vaulder_app {

namespace {

constexpr char kImportDirectory[] = "CDocInterface::ImportDirectory";
constexpr char kCopyPrefix[] = "Copy of ";

// A text shorter than the prefix compares as different, so no length check is needed. An empty
// prefix matches every text.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Case-insensitive equality by ASCII letters (the planned work paths of one copy).
std::string Folded(const std::string& text) {
  std::string folded = text;
  // The cast to unsigned char matters because tolower is undefined for negative values, which
  // bytes of non-ASCII names can be where char is signed.
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The file's own name and the folders below the copy's root of `relative` ('/'-separated).
void SplitRelative(const std::string& relative, std::vector<std::string>& folders,
                   std::string& name) {
  // "a/b/c.txt" gives the folders "a" and "b" and the name "c.txt"; a text without a slash is all
  // name. A text ending in a slash leaves the name empty, which the caller treats as a fatal
  // error.
  folders.clear();
  size_t start = 0;
  for (size_t slash = relative.find('/'); slash != std::string::npos;
       slash = relative.find('/', start)) {
    folders.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  name = relative.substr(start);
}

// The status text of a file that could not be opened, by its errno.
std::string OpenFailureText(int error, const std::string& path) {
  // EBUSY, which ImportNextFile passes for a file that another program holds, and EINVAL, which
  // TakeImportFile sets for something that is not a regular file, both get the general text.
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "Import error: file not found: " + path;
    case EACCES:
    case EPERM:
      return "Import error: file access denied: " + path;
    default:
      return "Import error: unable to open file: " + path;
  }
}

}  // namespace

// Repeated calls count upwards, which lets a caller loop until a name is free: "a.txt" becomes
// "Copy of a.txt", then "Copy (2) of a.txt", then "Copy (3) of a.txt".
std::string NextCopyName(const std::string& name) {
  static const std::string kPrefix = kCopyPrefix;
  static const std::string kNumbered = "Copy (";
  static const std::string kOf = ") of ";
  if (StartsWith(name, kPrefix)) return "Copy (2) of " + name.substr(kPrefix.size());
  if (StartsWith(name, kNumbered)) {
    size_t end = kNumbered.size();
    while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])) != 0) ++end;
    // At least one digit and the closing ") of " are both needed to count as a numbered copy.
    // "Copy (3).txt" has no such ending and becomes "Copy of Copy (3).txt".
    if (end > kNumbered.size() && name.compare(end, kOf.size(), kOf) == 0) {
      const std::string digits = name.substr(kNumbered.size(), end - kNumbered.size());
      // A number too long to count is no count: the next one is 2, as for one below 1.
      uint64_t n = 0;
      // Up to 18 digits fit in 64 bits with room for the added one, so stoull cannot throw for
      // range here and the sum cannot wrap.
      bool too_long = digits.size() > 18;
      if (!too_long) n = std::stoull(digits);
      const uint64_t next = too_long || n < 1 ? 2 : n + 1;
      // The rest of the name from the closing bracket on is kept, so only the number changes.
      return kNumbered + std::to_string(next) + name.substr(end);
    }
  }
  return kPrefix + name;
}

int OpenImportFile(const std::string& path, int64_t& size) {
  return TakeImportFile(::open(path.c_str(), kImportFileFlags), size);
}

// Takes over the descriptor: on failure it is closed here, on success the same one is returned and
// the caller must close it. A negative descriptor passes straight through with errno untouched, so
// the reason open gave still reaches the caller. The size is written only on success.
int TakeImportFile(int fd, int64_t& size) {
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = S_ISREG(info.st_mode) ? errno : EINVAL;
    ::close(fd);
    // Set after close, which may itself change errno; callers build their status text from this
    // value.
    errno = error;
    return -1;
  }
  // Clears non-blocking mode and keeps the other status flags. This and the read-ahead hint below
  // are optional, so a failure of either does not reject the file.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
  static_cast<void>(::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL));
  size = static_cast<int64_t>(info.st_size);
  return fd;
}

// The name is held to a wider set of refused characters than the folders, which are refused only
// for a backslash. An empty name passes.
bool IsImportableName(const std::string& name, const std::vector<std::string>& folders) {
  if (name.find_first_of(std::string("\\") + kRefusedNameCharacters) != std::string::npos) {
    return false;
  }
  for (const std::string& folder : folders) {
    if (folder.find('\\') != std::string::npos) return false;
  }
  return true;
}

DocImport::DocImport(CDocInterface& docs, DocumentsCentral& central, DocumentActions& actions,
                     DocumentFileAccess& files, ObjectsPort& objects, UsersKeysPort& users,
                     DocImportHost& host)
    : docs_(docs),
      central_(central),
      actions_(actions),
      files_(files),
      objects_(objects),
      users_(users),
      host_(host) {}

bool DocImport::IsSessionUsable() { return docs_.IsSessionReady(true) && !host_.IsLockedOut(); }

// Asked again after the folder picker, the warning, the wizard and the skip question, because the
// connection may have changed while the user was answering.
bool DocImport::IsOnlineOrOffline() {
  const DocConnectionState state = central_.GetConnectionState();
  return state == kDocOnline || state == kDocOffline;
}

bool DocImport::OnImportDirectory() {
  std::string folder;
  if (!host_.BrowseForFolder("Select directory to import...", folder)) return false;
  if (!IsOnlineOrOffline()) return false;
  return ImportDirectory(folder, std::string());
}

// Expects the path of a file, not of a folder: the last component is dropped. A caller with only a
// folder must append a placeholder name, as ImportDirectory does, or the folder's own name is
// lost. The result is emptied first, so a case that adds nothing means the top level.
void DocImport::GetDefaultPathFolders(const std::string& file_path,
                                      std::vector<std::string>& folders) {
  folders.clear();
  const COptions* options = central_.GetUserOptions();
  // Without user options the choice is 2, the folder now selected. A value other than 0, 1 or 2 is
  // fatal.
  const int32_t option = options != nullptr ? options->NewDocumentFolder : 2;
  switch (option) {
    case 0:
      return;
    case 1: {
      // Pieces of a temp path never become document folders.
      if (StartsWith(file_path, central_.GetTempFolder())) return;
      const size_t last = file_path.rfind('/');
      const std::string folder =
          last == std::string::npos ? std::string() : file_path.substr(0, last);
      size_t start = 0;
      // Each piece is trimmed of spaces and tabs and dropped if nothing remains. "/data/ Work
      // /x.x" gives "data" and "Work", the empty piece before the first slash being dropped.
      // Running up to and including the folder's size lets the last piece through, after which the
      // start moves past the end.
      while (start <= folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        std::string piece = folder.substr(start, slash - start);
        const size_t first = piece.find_first_not_of(" \t");
        const size_t end = piece.find_last_not_of(" \t");
        piece = first == std::string::npos ? std::string() : piece.substr(first, end - first + 1);
        if (!piece.empty()) folders.push_back(piece);
        start = slash + 1;
      }
      return;
    }
    case 2:
      if (docs_.GetCurrentFilter() > 1099) folders = host_.SelectedFolderPath();
      return;
    default:
      VAULDER_FATAL("CDocInterface::GetDefaultPathFolders");
  }
}

// A true result means that a create action for a file was queued, not that the import is complete.
// False covers cancelling, a lost connection and a folder with nothing that could be queued.
bool DocImport::ImportDirectory(const std::string& given, const std::string& title) {
  if (!IsSessionUsable()) return false;
  // Later steps add their own slash or expect one right after the root's length, so trailing
  // slashes are removed here. A lone "/" is kept.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  auto parameters = std::make_unique<CreateWizParams>();
  GetDefaultPathFolders(path + "/x.x", parameters->folder_path);
  // With the slash added, the temp folder itself also matches when its stored path ends in one.
  const bool copy_mode = StartsWith(path + "/", central_.GetTempFolder());
  if (!copy_mode) {
    host_.ShowImportWarning();
    if (!IsOnlineOrOffline()) return false;
    const COptions* options = central_.GetUserOptions();
    // Under option 1 the list already ends in this folder's name, and adding it again would double
    // it. For "/data/Reports", option 0 gives "Reports" alone and option 1 gives "data",
    // "Reports".
    if (options == nullptr || options->NewDocumentFolder != 1) {
      parameters->folder_path.push_back(FileNameOfPath(path));
    }
  }
  parameters->share_list.set_permissions(central_.GetUserName(),
                                         vaulder_object_share_list::kManager);
  std::unique_ptr<vaulder_user_info> users;
  std::unique_ptr<vaulder_share_groups> groups;
  if (!users_.get_user_info(users) || users == nullptr || !users_.get_share_groups(groups) ||
      groups == nullptr) {
    vaulder::WriteLogLine(std::string(kImportDirectory) + " - users or share groups unavailable");
    return false;
  }
  // Goes into every create request of this import as the last known user timestamp, so it must
  // come from the same user list that the wizard is given.
  parameters->users_timestamp = users->get_newest_timestamp();

  ImportWizardRequest request;
  request.title = title;
  // The request only borrows the parameters, users and groups, which must stay alive until the
  // wizard returns. The choices are read back afterwards from both the request and the parameters.
  request.parameters = parameters.get();
  request.root_path = path;
  request.users = users.get();
  request.share_groups = groups.get();
  const int answer = host_.RunImportWizard(request);
  if (answer != ImportWizardRequest::kFinish || !IsOnlineOrOffline()) return false;

  const int32_t group = actions_.NewActionGroupId();
  // New key signatures are enqueued ahead of any file and share the group id with the first file's
  // create action.
  if (!request.key_signatures.empty()) {
    auto sign = std::make_unique<Action>();
    sign->type = kActionSetUserKeySignatures;
    sign->group_id = group;
    sign->progress_text = "Updating key signatures...";
    sign->completion_text = "Key signatures updated";
    sign->key_signatures = std::move(request.key_signatures);
    static_cast<void>(actions_.EnqueueAction(std::move(sign), true));
  }

  if (copy_mode) {
    std::vector<std::string> work_files;
    if (!MoveCopyIntoWorkFolder(path, request.recursive, parameters->folder_path, work_files)) {
      return false;
    }
    const bool started = ImportWorkFiles(group, work_files, std::move(parameters));
    if (started) actions_.PostPumpActions();
    return started;
  }

  // Built before the parameters are moved into the state below, since it needs their folder path.
  auto iterator =
      std::make_unique<VaulderFileIterator>(path, request.recursive, parameters->folder_path);
  if (iterator->GetFileCount() == 0) {
    host_.ShowMessage("There are no files in this directory.");
    return false;
  }
  // Only -2 stops the import. The notification has to come first, because the next statement gives
  // both objects away to the state.
  if (parameters->email_notification && host_.NotifyImport(*parameters, *iterator) == -2) {
    return false;
  }
  const uint64_t id =
      docs_.GetStateObject().AddFileIteratorInfo(std::move(iterator), std::move(parameters));
  if (ImportNextFile(id, group, false)) {
    actions_.PostPumpActions();
    return true;
  }
  // A key signature action may already be queued under this group, so the group is removed when no
  // file follows it.
  actions_.RemoveGroup(group);
  return false;
}

// Takes ownership of the parameters; null stands for default ones. The files must already lie in
// the working folder, whose path is passed to the iterator without trailing slashes.
bool DocImport::ImportWorkFiles(int32_t group_id, const std::vector<std::string>& work_files,
                                std::unique_ptr<CreateWizParams> parameters) {
  std::string working = central_.GetWorkingFolder();
  while (working.size() > 1 && working.back() == '/') working.pop_back();
  auto iterator = std::make_unique<VaulderFileIterator>(work_files, working);
  if (parameters == nullptr) parameters = std::make_unique<CreateWizParams>();
  if (parameters->email_notification && host_.NotifyImport(*parameters, *iterator) == -2) {
    return false;
  }
  const uint64_t id =
      docs_.GetStateObject().AddFileIteratorInfo(std::move(iterator), std::move(parameters));
  return ImportNextFile(id, group_id, false);
}

// Moves every listed file to the working folder, below the target folders and its own subfolders,
// and returns true only if all of them arrived. The first failure ends the loop and hands the
// files moved so far to AbandonCopy. The resulting paths are in listing order.
bool DocImport::MoveCopyIntoWorkFolder(const std::string& root, bool recursive,
                                       const std::vector<std::string>& folders,
                                       std::vector<std::string>& work_files) {
  const std::string working = central_.GetWorkingFolder();
  std::string target;
  std::string failed_at;
  // The placeholder name "x.x" makes the folders get created and yields a path from which the
  // folder part can be cut.
  if (MakeWorkingPath(working, folders, "x.x", target, failed_at) != WorkingPathResult::kMade) {
    AbandonCopy(
        "Unable to import new files because one of the work directories could not be "
        "created.",
        "BuildRestrictedDirectoryStructure", errno, work_files);
    return false;
  }
  target.resize(target.size() - 3);  // "x.x"

  const VaulderFileIterator listing(root, recursive, folders);
  std::set<std::string> planned;
  for (const std::string& file : listing.files) {
    // A listed path must be the root, a slash and something more. With root "/t/c", the file
    // "/t/c/a/b.txt" gives "a/b.txt", hence the subfolder "a" and the name "b.txt".
    if (file.size() <= root.size() + 1 || file[root.size()] != '/') VAULDER_FATAL(kImportDirectory);
    const std::string relative = file.substr(root.size() + 1);
    std::vector<std::string> below;
    std::string name;
    SplitRelative(relative, below, name);
    if (name.empty()) VAULDER_FATAL(kImportDirectory);
    std::vector<std::string> document_folders = folders;
    document_folders.insert(document_folders.end(), below.begin(), below.end());
    std::string relative_folder;
    for (const std::string& element : below) relative_folder += element + "/";

    std::string current = name;
    // Tries names until one is free both among stored documents and among the files this copy has
    // already placed. The second test ignores ASCII case: after "a.txt", an "A.txt" in the same
    // folder becomes "Copy of A.txt". A failed lookup counts as free here; ImportNextFile looks
    // again and stops if it fails there.
    for (;;) {
      std::vector<std::string> key;
      VaulderDocument::BuildUniqueID(current, document_folders, key);
      vaulder_object_unique_id unique_id;
      uint64_t stored = 0;
      const bool taken_by_document = objects_.make_object_unique_id(key, unique_id) &&
                                     objects_.fetch_matching_object_unique_id(unique_id, stored) &&
                                     stored != 0;
      const bool taken_by_copy = planned.count(Folded(target + relative_folder + current)) != 0;
      if (!taken_by_document && !taken_by_copy) break;
      current = NextCopyName(current);
    }

    std::string work_path;
    if (MakeWorkingPath(working, document_folders, current, work_path, failed_at) !=
        WorkingPathResult::kMade) {
      AbandonCopy(
          "Unable to import new files because one of the work directories could not be "
          "created.",
          "BuildRestrictedDirectoryStructure", errno, work_files);
      return false;
    }
    struct stat existing {};
    // Something left at the work path from before would block the move. lstat does not follow
    // links, so even a dangling link is noticed. The second lstat, rather than a result from the
    // deletion, decides whether the path is now free.
    if (::lstat(work_path.c_str(), &existing) == 0) {
      files_.SecureDeleteFiles({work_path}, false);
      if (::lstat(work_path.c_str(), &existing) == 0) {
        AbandonCopy(
            "Unable to import new files because the following file already exists on "
            "disk and could not be removed:\n\n" +
                work_path,
            "DoSecureDelete", EEXIST, work_files);
        return false;
      }
    }
    // Renamed as it moves: a first rename in place would fail on a name that another file of
    // the copy still holds.
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, work_path.c_str(), RENAME_NOREPLACE) != 0) {
      AbandonCopy(
          "Unable to import new files because one of the files could not be moved to its "
          "work location.",
          "MoveFile", errno, work_files);
      return false;
    }
    // Recorded only after the move succeeded, so that AbandonCopy is never given a path this copy
    // did not fill.
    planned.insert(Folded(work_path));
    work_files.push_back(work_path);
  }
  return true;
}

// The error comes in as a value because showing the message may change errno before the log line
// is written. Files already moved are deleted, not put back, while those not yet moved stay in the
// source folder.
void DocImport::AbandonCopy(const std::string& message, const char* log, int error,
                            const std::vector<std::string>& moved) {
  host_.ShowMessage(message);
  vaulder::WriteLogLine(std::string(kImportDirectory) + " - " + log +
                        " failed, GetLastError = " + std::to_string(error));
  if (IsOnlineOrOffline() && !moved.empty()) files_.SecureDeleteFiles(moved, false);
}

// Returns true even if nothing was queued. The group id is 0, as the group of the earlier run is
// not kept with the iterator.
bool DocImport::ResumeImport(uint64_t iterator_id) {
  static_cast<void>(ImportNextFile(iterator_id, 0, true));
  return true;
}

// Returns true as soon as one create action is queued. False means that the files ran out, the
// user ended the import, or an id lookup or the connection failed; only the first two remove the
// iterator from the state.
bool DocImport::ImportNextFile(uint64_t iterator_id, int32_t group_id, bool resume) {
  CDocState& state = docs_.GetStateObject();
  // Each turn takes one file; a file passed over starts the next turn, never a nested call.
  for (;; resume = false) {
    VaulderFileIterator* iterator = nullptr;
    CreateWizParams* parameters = nullptr;
    state.GetFileIteratorInfo(iterator_id, iterator, parameters);
    // A position stored before the first file was reached is no position to re-run.
    if (!resume || iterator->current_index < 0) ++iterator->current_index;
    // A resumed import standing at index 3 tries 3 again. If that file is passed over, the loop
    // header clears the resume flag and the next turn takes 4.
    const int32_t index = iterator->current_index;
    const int32_t count = iterator->GetFileCount();
    if (index >= count) {
      // Emptied source folders are removed only when the originals are to be deleted and the
      // iterator walked a folder tree. This must come before the iterator's removal from the
      // state, because its root directory is read here.
      if (parameters->secure_delete && iterator->kind == kFileIteratorFolderTree) {
        if (iterator->root_directory.empty())
          VAULDER_FATAL("CCentralInterface::RemoveEmptyFolders");
        host_.RemoveEmptyFolders(iterator->root_directory);
      }
      state.RemoveFileIteratorInfo(iterator_id);
      return false;
    }
    const std::string path = iterator->GetCurrentFileLocalPath();
    std::vector<std::string> folders;
    std::string name;
    iterator->GetFileVaulderPath(index, folders, name);
    // A name set in the parameters replaces the file's own for each file of the iterator, while
    // the folders still come from the iterator.
    if (!parameters->name.empty()) name = parameters->name;
    if (!IsImportableName(name, folders)) {
      central_.SetStatusMessage("Import error: invalid file name: " + path);
      continue;
    }

    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    vaulder_object_unique_id unique_id;
    // A failed lookup stops the import but leaves the iterator stored at this index, so a resume
    // can try the same file again.
    if (!objects_.make_object_unique_id(key, unique_id)) return false;
    uint64_t existing = 0;
    if (!objects_.fetch_matching_object_unique_id(unique_id, existing)) return false;
    // A resumed run passes over an existing document without asking, since the earlier run may
    // already have created it. Otherwise the user chooses: yes skips this file and goes on, no
    // ends the import and drops the iterator.
    if (existing != 0) {
      if (!resume) {
        vaulder_object_info info;
        // Affects only the note in the question. If the document's information cannot be read, the
        // note is left out.
        const bool hidden =
            docs_.GetObjectInfo(info, existing, vaulder_object_info::kPrivateData, true) &&
            docs_.IsDocumentHidden(&info, existing);
        const bool skip = host_.AskYesNo(
            "A document already exists at the same path and name as this file:\n\n" + name +
            (hidden ? "\n\n(Note that the existing document is marked as deleted and can be found "
                      "in your Deleted Documents filter.)"
                    : "") +
            "\n\nDo you wish to skip this file and continuing importing the remaining files?");
        if (!IsOnlineOrOffline()) return false;
        if (!skip) {
          state.RemoveFileIteratorInfo(iterator_id);
          return false;
        }
      }
      state.FileIteratorChanged(iterator_id);
      continue;
    }

    int64_t size = 0;
    int fd = OpenImportFile(path, size);
    if (fd < 0) {
      central_.SetStatusMessage(OpenFailureText(errno, path));
      continue;
    }
    // From here the handle owns the descriptor, so each way of passing over the file also closes
    // it.
    FileHandle handle(fd);
    // Another program writing the file (or holding it at all, when the original is to be
    // deleted) is what a Windows share mode would have refused. The exclusive test is made
    // without this process's own descriptor, which would count as another holder.
    if (parameters->secure_delete) {
      handle.Close();
      if (!files_.CanOpenFile(DocumentFileAccess::kExclusive, path)) {
        central_.SetStatusMessage(OpenFailureText(EBUSY, path));
        continue;
      }
      // The file may have been changed or removed during the test, so both the descriptor and the
      // size are taken from this second open.
      fd = OpenImportFile(path, size);
      if (fd < 0) {
        central_.SetStatusMessage(OpenFailureText(errno, path));
        continue;
      }
      handle = FileHandle(fd);
    } else if (!files_.CanOpenFile(DocumentFileAccess::kRead, path)) {
      central_.SetStatusMessage(OpenFailureText(EBUSY, path));
      continue;
    }

    // The state is told of the position before the action is queued. A resume therefore starts at
    // this file, and the check for an existing document catches the case where it was already
    // created.
    state.FileIteratorChanged(iterator_id);
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders(folders);
    header->SetStatus(parameters->status);
    header->SetDescription(parameters->description);
    header->AutomaticEmailNotification = parameters->email_notification;
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    // Moving the owning pointers into the request later does not move the document itself, so the
    // address given here stays valid.
    metadata->SetHeader(header.get());
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = size;
    version->SetDescription(parameters->version_description);
    version->ReadReceiptRequested = parameters->request_read_receipt ? 1 : 0;

    std::vector<vaulder_client_create_object_parameters> create(1);
    vaulder_client_create_object_parameters& p = create[0];
    p.last_known_user_timestamp = parameters->users_timestamp;
    p.object_type = kDocumentObject;
    p.skip_unique_id_check = false;
    p.first_version = true;
    unique_id.copy_to(p.unique_id);
    // Copied, not moved, because the same parameters serve the later files of the iterator.
    parameters->share_list.copy_to(p.share_list);
    p.version_count = 1;
    p.first_version_metadata = std::move(version);
    p.header = std::move(header);
    p.metadata = std::move(metadata);

    auto action = std::make_unique<Action>();
    action->InitCreateObjects(group_id, kDocumentObject, std::move(create));
    action->file_iterator_id = iterator_id;
    action->first_file = index < 1;
    // The count shown starts at 1: index 2 of 5 files reads "3 of 5".
    action->progress_text = "Creating new document (" + std::to_string(index < 0 ? 1 : index + 1) +
                            " of " + std::to_string(count) + "): " + name + "...";
    action->file_names = {path};
    // The open file moves into the action, so it stays open after this call returns. The iterator
    // id stored above ties the action to the import it belongs to.
    action->open_handles.push_back(std::move(handle));
    action->version_ids = {1};
    action->keep_locked = parameters->keep_locked;
    action->second_upload = parameters->spare_option;
    action->secure_delete_source = parameters->secure_delete;
    static_cast<void>(actions_.EnqueueAction(std::move(action), true));
    actions_.PostPumpActions();
    // One file per call: the rest wait in the stored iterator until this method is called again
    // with its id.
    return true;
  }
}

}  // namespace vaulder_app
