/*
 * Backs up the files of a job one after another, each as an upload of a new document, of a new
 * version or of a version left incomplete. BackupNextFile searches from the iterator's position
 * for a file that passes the document and file checks, then queues actions marked with the job and
 * the iterator. When such an upload has finished, ContinueDocumentJob leads to FileUploaded, which
 * records the file and calls BackupNextFile again, so the chain runs on finished uploads and not
 * on a loop over the whole job. The position and the recorded failures live in shared state and
 * have to be stored together.
 */
#include "app/documents/create/backup_file_step.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/core/backup_state_port.h"
#include "app/core/engine_port.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_action_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_seams.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/file_iterator.h"
#include "app/records/options.h"
#include "engine/base/log.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version_info.h"
#include "engine/records/share_list.h"
#include "engine/records/user_info.h"
#include "engine/streams/file_constructor_input_stream.h"
#include "engine/streams/output_stream.h"
#include "platform/file_system.h"

namespace vaulder_app {

namespace {

constexpr uint32_t kBackupPermission = 0x40;

// The failure code of a file that does not open, by its errno.
int32_t OpenFailureCode(int error) {
  // ELOOP, for a link below a folder, and EINVAL, for a path outside the job, both take the
  // default.
  switch (error) {
    case EACCES:
    case EPERM:
      return kBackupFileLocked;
    case ENOENT:
    case ENOTDIR:
      return kBackupFileNotFound;
    default:
      return kBackupFileAccessFailed;
  }
}

}  // namespace

int OpenBackupFile(const std::string& path, const BackupSources& sources, int64_t& size) {
  // Whole paths are compared, and before the folders, so a file the job names itself opens this
  // way even when it also lies below one of the job's folders.
  for (const std::string& file : sources.files) {
    if (file == path) return OpenImportFile(path, size);
  }
  const std::string* root = nullptr;
  std::string rest;
  for (const std::string& folder : sources.folders) {
    std::string below;
    if (!PathBelowFolder(path, folder, below)) continue;
    // The longest folder wins in either order of the list: for /home/a/docs/x.txt, /home/a/docs
    // (12 characters) replaces /home/a (7), and /home/a never replaces it.
    if (root != nullptr && folder.size() <= root->size()) continue;
    root = &folder;
    rest = std::move(below);
  }
  if (root == nullptr) {
    // No system call has failed here, so errno is set by hand for the caller, which picks the
    // failure code from it.
    errno = EINVAL;
    return -1;
  }
  // The folder as the job names it (a link its user chose is followed); nothing below it is.
  const int folder = ::open(root->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return -1;
  const int fd = platform::OpenBelow(folder, rest, kImportFileFlags);
  // Closing the folder may change errno, so the value OpenBelow left is put back before
  // TakeImportFile gets the descriptor, which may be negative.
  const int error = errno;
  ::close(folder);
  errno = error;
  return TakeImportFile(fd, size);
}

// The next file of a run that can be backed up, open, and what the document of its path holds.
struct BackupFileStep::NextFile {
  FileHandle file;
  int64_t size = 0;
  // 0 when no document stands for the file; QueueBackupFile then creates one.
  uint64_t document = 0;
  int64_t document_timestamp = 0;
  uint32_t current_version = 0;
  // The document's newest version when a run cut off by the end of a session left it
  // incomplete: no version can follow it, so its upload goes on from the file instead.
  uint32_t incomplete_version = 0;
  std::vector<std::string> folders;
  std::string name;
  vaulder_object_unique_id unique_id;
};

void BackupFileStep::BackupNextFile(uint64_t job_id) {
  const uint64_t iterator_id = backup_.GetBackupIteratorID(job_id);
  CDocState& state = docs_.GetStateObject();
  VaulderFileIterator* iterator = nullptr;
  CreateWizParams* parameters = nullptr;
  state.GetFileIteratorInfo(iterator_id, iterator, parameters);

  NextFile next;
  bool failures = false;
  const FileSearch search = FindNextFile(job_id, iterator_id, *iterator, next, failures);
  // Nothing to store here: the search has already put the position back and saved the failures it
  // recorded.
  if (search == FileSearch::kStopped) return;
  state.FileIteratorChanged(iterator_id);
  // Saved after the position is announced, so the stored state never holds the failures without
  // the position that follows them.
  if (failures) backup_.SaveStateNow();
  if (search == FileSearch::kNone) {
    // No file is left, so nothing is queued and the chain of uploads ends with the report.
    backup_.UploadBackupReport(job_id, -1);
    return;
  }
  // The search leaves the iterator on the file it found, so the current local path is that file's.
  QueueBackupFile(job_id, iterator_id, iterator->GetCurrentFileLocalPath(), next);
}

// Moves the run to its next file that can be backed up, recording each one passed over.
BackupFileStep::FileSearch BackupFileStep::FindNextFile(uint64_t job_id, uint64_t iterator_id,
                                                        VaulderFileIterator& run, NextFile& next,
                                                        bool& failures) {
  CDocState& state = docs_.GetStateObject();
  VaulderFileIterator* const iterator = &run;
  // Records the file at the position and moves on to the next.
  auto fail = [&](const std::string& path, int32_t code) {
    backup_.ReportFileFailure(job_id, path, code);
    failures = true;
  };
  // The engine could not answer for the file at `index`: the run stays before that file, so the
  // next start tries it again; failures recorded before it are kept with their position.
  auto stop_before = [&](int32_t index) {
    // The loop advances before it reads: a stop at index 4 leaves 3, and the next call starts with
    // 4 again.
    iterator->current_index = index - 1;
    // Without failures no file was passed over, so the position is back where this call found it
    // and there is no change to store.
    if (failures) {
      state.FileIteratorChanged(iterator_id);
      backup_.SaveStateNow();
    }
  };

  FileHandle& file = next.file;
  int64_t& size = next.size;
  uint64_t& document = next.document;
  std::vector<std::string>& folders = next.folders;
  std::string& name = next.name;
  // Where the run may read: without it, nothing is.
  BackupSources sources;
  // Read once for the whole search. When it fails, the loop still runs and records a failure for
  // each remaining file, unless the engine stops it.
  const bool sources_known = backup_.GetBackupSources(job_id, sources);
  if (!sources_known) {
    vaulder::WriteLogLine("CDocInterface::BackupNextFile - backup job " + std::to_string(job_id) +
                          " cannot be read: its files are not read");
  }
  while (true) {
    // The position rests on the file handled last, so the step comes first; file 0 is reached from
    // -1.
    ++iterator->current_index;
    const int32_t index = iterator->current_index;
    if (index >= iterator->GetFileCount()) break;
    // Failures are reported under the untranslated path, while the local path is the one opened
    // and uploaded.
    const std::string& path = iterator->GetCurrentFileUntranslatedPath();
    const std::string& local = iterator->GetCurrentFileLocalPath();
    iterator->GetFileVaulderPath(index, folders, name, desktop_folder_);
    if (!IsImportableName(name, folders)) {
      fail(path, kBackupFileAccessFailed);
      continue;
    }
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    // What the previous file's document said must not carry over to this file.
    document = 0;
    next.document_timestamp = 0;
    next.current_version = 0;
    next.incomplete_version = 0;
    // False means that no answer came, which stops the run; an answer of document 0 means that no
    // document matches, and the file goes on as a new one.
    if (!objects_.make_object_unique_id(key, next.unique_id) ||
        !objects_.fetch_matching_object_unique_id(next.unique_id, document)) {
      stop_before(index);
      return FileSearch::kStopped;
    }
    if (document != 0) {
      vaulder_object_info info;
      // The parts asked for are the ones the checks below read: the lock, the user's permissions
      // and the state of the versions.
      if (!docs_.GetObjectInfo(info, document,
                               vaulder_object_info::kLock | vaulder_object_info::kPermissions |
                                   vaulder_object_info::kVersionSummary,
                               true)) {
        stop_before(index);
        return FileSearch::kStopped;
      }
      // The first check that fails decides the code: a document that is neither locked here nor
      // fully downloaded is reported as not locked.
      if (!info.get_is_locked_locally()) {
        fail(path, kBackupDocumentNotLocked);
        continue;
      }
      if (info.get_is_unsynchronized()) {
        fail(path, kBackupDocumentNotDownloaded);
        continue;
      }
      if ((info.get_current_user_permissions() & kBackupPermission) == 0) {
        fail(path, kBackupInsufficientPermissions);
        continue;
      }
      next.document_timestamp = static_cast<int64_t>(info.get_timestamp());
      next.current_version = info.get_current_version_id();
      // With current version 7 incomplete this is 7, and the upload of version 7 is queued again;
      // otherwise it is 0.
      next.incomplete_version = info.get_has_incomplete_version() ? next.current_version : 0;
    }
    // Tested after the document checks, so a file whose document fails one of them keeps that more
    // exact code even when the job cannot be read.
    if (!sources_known) {
      fail(path, kBackupFileAccessFailed);
      continue;
    }
    const int fd = OpenBackupFile(local, sources, size);
    if (fd < 0) {
      fail(path, OpenFailureCode(errno));
      continue;
    }
    // The handle lives in next, which outlasts this turn of the loop, so each failure below closes
    // it before going on.
    file = FileHandle(fd);
    // The incomplete version describes the file as it was: a file that has changed size since
    // cannot complete it.
    if (next.incomplete_version != 0 && size != IncompleteVersionFileSize(document)) {
      file.Close();
      vaulder::WriteLogLine("CDocInterface::BackupNextFile - the size of " + local +
                            " differs from its incomplete version's");
      fail(path, kBackupFileAccessFailed);
      continue;
    }
    // A file another program is writing would be backed up half written.
    if (!files_.CanOpenFile(DocumentFileAccess::kRead, local)) {
      file.Close();
      fail(path, kBackupFileAccessFailed);
      continue;
    }
    // The file stays open in next, so the upload reads the very file that was checked and not
    // whatever its path names later.
    return FileSearch::kFound;
  }
  return FileSearch::kNone;
}

// The file's upload: the incomplete version's upload goes on, a new version of the document,
// or a new document at the file's path.
void BackupFileStep::QueueBackupFile(uint64_t job_id, uint64_t iterator_id,
                                     const std::string& local, NextFile& next) {
  CDocState& state = docs_.GetStateObject();
  FileHandle& file = next.file;
  const uint64_t document = next.document;
  const uint32_t incomplete_version = next.incomplete_version;
  // One group for the file's work, shared by the create and the upload when both are queued.
  const int32_t group = actions_.NewActionGroupId();
  if (incomplete_version != 0) {
    // The upload's end continues the run through the upload entry, as after a create.
    auto upload = std::make_unique<Action>();
    // The descriptor is released to the stream, so the handle in next no longer owns it.
    upload->InitUploadVersion(group, kDocumentObject, document, incomplete_version, false,
                              FileStream(document, incomplete_version, local, file.Release()),
                              local, true, false, false, false);
    upload->backup_marker = job_id;
    upload->file_iterator_id = iterator_id;
    static_cast<void>(actions_.EnqueueAction(std::move(upload), true));
    // Only this branch writes the upload entry itself, as no create action runs ahead of its
    // upload. The entry needs both the iterator and the job, or the run would not go on after it.
    state.SetUploadInfo(document, static_cast<int32_t>(incomplete_version), local, true, false,
                        false, iterator_id, job_id, 0);
  } else if (document != 0) {
    auto metadata = std::make_unique<VaulderDocumentVersionMetadata>();
    // This is the size a later run compares with the file if this version is left incomplete.
    metadata->FileSize = next.size;
    auto create = std::make_unique<Action>();
    // The timestamp and the current version come from the same GetObjectInfo answer as the checks,
    // so they describe the document as it was when it passed them.
    create->InitCreateVersion(group, kDocumentObject, document, next.document_timestamp, 1,
                              static_cast<int32_t>(next.current_version), std::move(metadata),
                              nullptr, true);
    create->file_path = local;
    create->keep_locked = true;
    create->backup_marker = job_id;
    create->file_iterator_id = iterator_id;

    auto upload = std::make_unique<Action>();
    // Version 0 here and in the stream, where the branch above has a real number: the create
    // queued ahead has not made the version yet.
    upload->InitUploadVersion(group, kDocumentObject, document, 0, false,
                              FileStream(document, 0, local, file.Release()), local, true, false,
                              false, true);
    upload->backup_marker = job_id;
    upload->file_iterator_id = iterator_id;
    // The create has to be queued first, since the upload fills the version it makes.
    static_cast<void>(actions_.EnqueueAction(std::move(create), true));
    static_cast<void>(actions_.EnqueueAction(std::move(upload), true));
  } else {
    std::unique_ptr<vaulder_user_info> users;
    if (!users_.get_user_info(users) || users == nullptr) {
      vaulder::WriteLogLine("CDocInterface::BackupNextFile - the user list could not be read");
      return;
    }
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(next.name);
    header->SetPathFolders(next.folders);
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    // Takes the raw pointer while the local variable still owns the header; the later move into
    // the parameters hands over the same object, so its address stays valid.
    metadata->SetHeader(header.get());
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = next.size;

    std::vector<vaulder_client_create_object_parameters> create(1);
    vaulder_client_create_object_parameters& p = create[0];
    p.last_known_user_timestamp = users->get_newest_timestamp();
    p.object_type = kDocumentObject;
    p.skip_unique_id_check = false;
    p.first_version = true;
    next.unique_id.copy_to(p.unique_id);
    // The current user is the one member entered here, as manager.
    p.share_list.set_permissions(central_.GetUserName(), vaulder_object_share_list::kManager);
    p.version_count = 1;
    p.first_version_metadata = std::move(version);
    p.header = std::move(header);
    p.metadata = std::move(metadata);

    auto action = std::make_unique<Action>();
    action->InitCreateObjects(group, kDocumentObject, std::move(create));
    // The names, the open handles and the version ids run in parallel, one entry each for the
    // single object created.
    action->file_names = {local};
    action->open_handles.push_back(std::move(file));
    action->version_ids = {1};
    action->keep_locked = true;
    action->backup_marker = job_id;
    action->file_iterator_id = iterator_id;
    static_cast<void>(actions_.EnqueueAction(std::move(action), true));
  }
  // Posted after the queueing, so the pump finds the file's actions complete.
  actions_.PostPumpActions();
}

std::unique_ptr<ConstructorInputStream> BackupFileStep::FileStream(uint64_t document,
                                                                   uint32_t version,
                                                                   const std::string& path,
                                                                   int fd) {
  const COptions* options = central_.GetUserOptions();
  // The option counts in KB: 512 gives 524288 bytes. Without options, or with a value of 0 or
  // less, 256 KB is used, which is 262144 bytes.
  const uint32_t chunk = static_cast<uint32_t>(options != nullptr && options->UploadChunkKB > 0
                                                   ? options->UploadChunkKB
                                                   : 256) *
                         1024u;
  vaulder::stream_identity identity;
  identity.object_id = document;
  identity.version_id = version;
  return std::make_unique<FileConstructorInputStream>(
      chunk, identity, std::make_unique<OutputStreamArray>(), path, fd, false);
}

int64_t BackupFileStep::IncompleteVersionFileSize(uint64_t document) {
  vaulder_object_info info;
  if (!docs_.GetObjectInfo(info, document,
                           vaulder_object_info::kVersions | vaulder_object_info::kVersionMetadata,
                           true)) {
    return -1;
  }
  auto& versions = info.get_versions();
  // Tested before the last entry is taken, as an empty list has none.
  if (versions.GetSize() == 0) return -1;
  // The cast gives null both for a missing metadata object and for one of another type, and either
  // ends as -1.
  const auto* metadata = dynamic_cast<const VaulderDocumentVersionMetadata*>(
      versions[versions.GetUpperBound()]->metadata_object.get());
  return metadata != nullptr ? metadata->FileSize : -1;
}

void BackupFileStep::FileUploaded(uint64_t job_id, const std::string& path, uint32_t version_id) {
  backup_.ReportFileSuccess(job_id, path, version_id);
  // Stored before the next file is taken, so a session that ends during the next upload keeps the
  // record of this one.
  backup_.SaveStateNow();
  backup_.UpdateJob(job_id, false);
  BackupNextFile(job_id);
}

bool ContinueDocumentJob(BackupFileStep& backup, DocImport& import, uint64_t file_iterator_id,
                         uint64_t backup_job_id, uint64_t /*copy_job_id*/, const Action& upload) {
  // The backup job has to be tested first: its uploads carry an iterator id as well, and the test
  // below would hand them to the import.
  if (backup_job_id != 0) {
    // An upload without version ids is recorded as version 0.
    const uint32_t version = upload.version_ids.empty() ? 0 : upload.version_ids.front();
    backup.FileUploaded(backup_job_id, upload.file_path, version);
    return true;
  }
  if (file_iterator_id != 0) {
    static_cast<void>(import.ImportNextFile(file_iterator_id, upload.group_id, false));
    return true;
  }
  return false;
}

}  // namespace vaulder_app
