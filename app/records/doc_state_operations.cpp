// The operations on CDocState's tables. Each one that changes a table ends with Store(); an id
// the caller must know to exist and that is missing is a broken invariant.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "app/records/doc_state.h"
#include "app/records/inter_office_documents.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"

// Keeps the tables behind the document list in memory and hands a changed table to Store(): work
// and upload entries, file and download iterators, and copy jobs. File names pass through
// TranslatePath on the way in and Untranslated on the way out, so an entry holds a
// folder-independent form while callers see real paths. Getters with a bool result report a
// missing id as false; the other lookups of one id end in VAULDER_FATAL. Pointers and references
// handed out still belong to the tables, and a change made through them is not stored by itself.
// The change check for work files goes through a caller-supplied checker and empties the checksum
// of a file found changed.
CDocState::DocStateInfo& CDocState::Work(uint64_t id, const char* method) {
  auto found = work_.find(id);
  if (found == work_.end()) VAULDER_FATAL(method);
  return found->second;
}

// The upload counterpart of Work(): the caller passes its own name, so the fatal error names the
// operation that was asked for and not this lookup.
CDocState::DocStateInfo& CDocState::Upload(uint64_t id, const char* method) {
  auto found = uploads_.find(id);
  if (found == uploads_.end()) VAULDER_FATAL(method);
  return found->second;
}

// ---- Work entries ---------------------------------------------------------------------------

void CDocState::SetWorkInfo(uint64_t id, int32_t version_id, bool locked,
                            const std::string& file_name, const std::vector<uint32_t>& checksum) {
  // The index operator creates the entry or reuses an existing one. On reuse only the members
  // assigned below change; anything else in the entry keeps its earlier value.
  DocStateInfo& entry = work_[id];
  entry.object_id = id;
  entry.version_id = version_id;
  entry.locked = locked;
  entry.file_name = TranslatePath(file_name);
  entry.checksum = checksum;
  Store();
}

// The output arguments are left untouched when there is no entry, so a caller may read them only
// after a true result.
bool CDocState::GetWorkInfo(uint64_t id, std::string& file_name, int32_t& version_id,
                            bool& locked) const {
  auto found = work_.find(id);
  if (found == work_.end()) return false;
  file_name = Untranslated(found->second.file_name);
  version_id = found->second.version_id;
  locked = found->second.locked;
  return true;
}

bool CDocState::GetWorkFilename(uint64_t id, std::string& file_name) const {
  auto found = work_.find(id);
  if (found == work_.end()) return false;
  file_name = Untranslated(found->second.file_name);
  return true;
}

bool CDocState::IsWorkLocked(uint64_t id, bool& locked) const {
  auto found = work_.find(id);
  // A missing entry gives locked = false, the same as an unlocked one. Only the return value tells
  // the two apart.
  locked = found != work_.end() && found->second.locked;
  return found != work_.end();
}

void CDocState::SetWorkLocked(uint64_t id, bool locked) {
  Work(id, "CDocState::SetWorkLocked").locked = locked;
  Store();
}

void CDocState::SetWorkFilename(uint64_t id, const std::string& file_name) {
  Work(id, "CDocState::SetWorkFilename").file_name = TranslatePath(file_name);
  Store();
}

void CDocState::SetWorkVersionID(uint64_t id, int32_t version_id) {
  DocStateInfo& entry = Work(id, "CDocState::SetWorkVersionID");
  // An unchanged version is not a table change, so the early return avoids a needless store. The
  // id must exist even then, because the lookup comes first.
  if (entry.version_id == version_id) return;
  entry.version_id = version_id;
  Store();
}

// The reference leads into the entry itself. It must not be used after the entry is removed, and
// an edit through it reaches storage only with a later store.
std::vector<uint32_t>& CDocState::GetWorkChecksum(uint64_t id) {
  return Work(id, "CDocState::GetWorkChecksum").checksum;
}

void CDocState::GetWorkFiles(bool locked, std::vector<uint64_t>& ids) const {
  ids.clear();
  for (const auto& [id, entry] : work_) {
    if (entry.locked == locked) ids.push_back(id);
  }
}

// The two lists run in parallel: file_names[i] belongs to ids[i]. Both are cleared first, so
// earlier contents are not mixed in.
void CDocState::GetWorkFiles(bool locked, std::vector<uint64_t>& ids,
                             std::vector<std::string>& file_names) const {
  ids.clear();
  file_names.clear();
  for (const auto& [id, entry] : work_) {
    if (entry.locked != locked) continue;
    ids.push_back(id);
    file_names.push_back(Untranslated(entry.file_name));
  }
}

void CDocState::RemoveWork(uint64_t id) {
  // Called only for its check: erase() alone would silently accept an unknown id.
  Work(id, "CDocState::RemoveWork");
  work_.erase(id);
  Store();
}

// Removes several entries with one store instead of one for each. Every id must have an entry, so
// an id listed twice is fatal at its second turn.
void CDocState::RemoveWorks(const std::vector<uint64_t>& ids) {
  // The earlier suspension is remembered because a caller may already hold one. In that case the
  // flag is put back as it was and the store is left to the caller's own ResumeStores().
  const bool was_suspended = store_suspended_;
  store_suspended_ = true;
  for (const uint64_t id : ids) RemoveWork(id);
  store_suspended_ = was_suspended;
  if (!was_suspended) {
    store_pending_ = true;
    ResumeStores();
  }
}

// Answers for each id, at the same position, whether its work file differs from the stored
// checksum. The answer starts as true for an id with an entry and false for one without. It is
// replaced only by a completed check, so a file that can't be opened, a failed run or a cancelled
// one leaves the file counted as changed.
void CDocState::IsWorkFilesChanged(const std::vector<uint64_t>& ids,
                                   vaulder_app::WorkFileChecker& checker,
                                   std::vector<bool>& changed, bool& cancelled,
                                   std::vector<bool>* delta_candidates) {
  changed.clear();
  if (delta_candidates != nullptr) delta_candidates->clear();
  cancelled = false;
  vaulder_app::WorkFileCheck check;
  check.want_delta = delta_candidates != nullptr;
  // Needed because the checker sees fewer files than there are ids. For ids 1, 99, 2, 3, where 99
  // has no entry and the file of 3 does not open, positions becomes {0, 2}.
  std::vector<size_t> positions;  // the output position of each checked file
  for (const uint64_t id : ids) {
    auto found = work_.find(id);
    changed.push_back(found != work_.end());
    if (delta_candidates != nullptr) delta_candidates->push_back(found != work_.end());
    if (found == work_.end()) continue;
    const std::string path = Untranslated(found->second.file_name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // An editor that saves by renaming can take the file away for a moment: the check is
      // unsuccessful and the file counts as changed.
      vaulder::WriteLogLine(
          "CDocState::IsWorkFilesChanged: open file failed, counted as changed: " + path + ": " +
          vaulder::GetLastErrorText());
      continue;
    }
    positions.push_back(changed.size() - 1);
    check.ids.push_back(id);
    check.file_names.push_back(path);
    check.files.push_back(fd);
    // The checker gets a pointer to the checksum in the table, not a copy, so the entry must stay
    // in place until Run returns.
    check.checksums.push_back(&found->second.checksum);
  }
  if (check.ids.empty()) {
    // Only ids without an entry: no dialog, all false. Files that did not open stay changed.
    return;
  }
  checker.Run(check);
  // The descriptors belong to this method. They are closed before any result is looked at, so the
  // early returns below can't leak them.
  for (const int fd : check.files) ::close(fd);
  // On this path cancelled stays false, and each id with an entry stays reported as changed.
  if (check.killed) return;
  cancelled = check.cancelled;
  // Without complete results no checksum is emptied, so the next check can still compare the
  // files.
  if (!check.succeeded || check.cancelled) return;
  // The results are read by index below, so a list of another length would pair answers with the
  // wrong files.
  if (check.changed.size() != check.ids.size() ||
      (check.want_delta && check.delta_candidates.size() != check.ids.size())) {
    VAULDER_FATAL("CDocState::IsWorkFilesChanged");
  }
  bool emptied = false;
  for (size_t i = 0; i < check.ids.size(); ++i) {
    changed[positions[i]] = check.changed[i];
    if (delta_candidates != nullptr) (*delta_candidates)[positions[i]] = check.delta_candidates[i];
    if (check.changed[i]) {
      // An empty checksum counts as changed in every later check: the file is not read again.
      std::vector<uint32_t>& checksum = work_[check.ids[i]].checksum;
      if (!checksum.empty()) emptied = true;
      checksum.clear();
    }
  }
  // One store covers all checksums emptied in this run. A file whose checksum was already empty
  // causes none.
  if (emptied) Store();
}

bool CDocState::IsWorkFileChanged(uint64_t id, vaulder_app::WorkFileChecker& checker,
                                  bool& cancelled) {
  std::vector<bool> changed;
  // Passing no delta list also turns off want_delta. The result is false for an id without an
  // entry and true when the check fails or is cancelled.
  IsWorkFilesChanged({id}, checker, changed, cancelled, nullptr);
  if (changed.size() != 1) VAULDER_FATAL("CDocState::IsWorkFileChanged");
  return changed[0];
}

// ---- Upload entries -------------------------------------------------------------------------

void CDocState::SetUploadInfo(uint64_t id, int32_t version_id, const std::string& file_name,
                              bool keep_locked, bool secure_delete, bool spare_option,
                              uint64_t file_iterator_id, uint64_t backup_job_id,
                              uint64_t copy_job_id) {
  // Setting an id again overwrites its entry and makes it active once more, even after
  // SetUploadActive(id, false). The upload progress is not assigned here, so a reused entry keeps
  // the old value.
  DocStateInfo& entry = uploads_[id];
  entry.object_id = id;
  entry.version_id = version_id;
  entry.file_name = TranslatePath(file_name);
  entry.keep_locked = keep_locked;
  entry.secure_delete = secure_delete;
  entry.spare_option = spare_option;
  entry.file_iterator_id = file_iterator_id;
  entry.backup_job_id = backup_job_id;
  entry.copy_job_id = copy_job_id;
  entry.upload_active = true;
  Store();
}

bool CDocState::GetUploadInfo(uint64_t id, int32_t& version_id, std::string& file_name,
                              bool& keep_locked, bool& secure_delete, bool& spare_option,
                              bool& upload_active, uint64_t& file_iterator_id,
                              uint64_t& backup_job_id, uint64_t& copy_job_id) const {
  auto found = uploads_.find(id);
  if (found == uploads_.end()) return false;
  const DocStateInfo& entry = found->second;
  version_id = entry.version_id;
  file_name = Untranslated(entry.file_name);
  keep_locked = entry.keep_locked;
  secure_delete = entry.secure_delete;
  spare_option = entry.spare_option;
  upload_active = entry.upload_active;
  file_iterator_id = entry.file_iterator_id;
  backup_job_id = entry.backup_job_id;
  copy_job_id = entry.copy_job_id;
  return true;
}

void CDocState::SetUploadActive(uint64_t id, bool active) {
  Upload(id, "CDocState::SetUploadActive").upload_active = active;
  Store();
}

// The exception to the storing rule: progress changes only in memory, and no store follows.
void CDocState::SetUploadProgress(uint64_t id, double progress) {
  Upload(id, "CDocState::SetUploadProgress").upload_progress = progress;
}

bool CDocState::GetUploadProgress(uint64_t id, double& progress) const {
  auto found = uploads_.find(id);
  // For an id without an upload the progress is -1.0, not a leftover of the caller's variable.
  progress = found == uploads_.end() ? -1.0 : found->second.upload_progress;
  return found != uploads_.end();
}

void CDocState::GetUploadFiles(std::vector<uint64_t>& ids,
                               std::vector<std::string>& file_names) const {
  ids.clear();
  file_names.clear();
  for (const auto& [id, entry] : uploads_) {
    ids.push_back(id);
    file_names.push_back(Untranslated(entry.file_name));
  }
}

void CDocState::RemoveUpload(uint64_t id) {
  Upload(id, "CDocState::RemoveUpload");
  uploads_.erase(id);
  Store();
}

// Ids may be missing from either table or from both, unlike in RemoveWork and RemoveUpload. One
// store follows if at least one entry was erased.
void CDocState::RemoveFromAllStates(const std::vector<uint64_t>& ids) {
  bool removed = false;
  for (const uint64_t id : ids) {
    // The erase stands before the || on purpose. With removed first, the short circuit would skip
    // every erase after the first successful one.
    removed = work_.erase(id) != 0 || removed;
    removed = uploads_.erase(id) != 0 || removed;
  }
  if (removed) Store();
}

// ---- File iterators -------------------------------------------------------------------------

uint64_t CDocState::AddFileIteratorInfo(std::unique_ptr<VaulderFileIterator> iterator,
                                        std::unique_ptr<CreateWizParams> parameters) {
  if (iterator == nullptr) VAULDER_FATAL("CDocState::AddFileIteratorInfo");
  // Numbering restarts only when the table is empty, so a new id can't meet a live one. With ids 1
  // and 2 handed out and 1 removed, the next is 3; after all are removed it is 1 again.
  if (iterators_.empty()) last_file_iterator_id_ = 0;
  const uint64_t id = ++last_file_iterator_id_;
  FileIteratorInfo& info = iterators_[id];
  info.iterator = std::move(iterator);
  // A null argument becomes a default object, so parameters from GetFileIteratorInfo can be used
  // without a null check for entries added here.
  info.parameters =
      parameters != nullptr ? std::move(parameters) : std::make_unique<CreateWizParams>();
  Store();
  return id;
}

// The entry keeps ownership of both objects, and the pointers end with RemoveFileIteratorInfo. A
// caller that edits them calls FileIteratorChanged afterwards to have the edit stored.
void CDocState::GetFileIteratorInfo(uint64_t id, VaulderFileIterator*& iterator,
                                    CreateWizParams*& parameters) {
  auto found = iterators_.find(id);
  if (found == iterators_.end()) VAULDER_FATAL("CDocState::GetFileIteratorInfo");
  iterator = found->second.iterator.get();
  parameters = found->second.parameters.get();
}

void CDocState::FileIteratorChanged(uint64_t id) {
  if (iterators_.count(id) == 0) VAULDER_FATAL("CDocState::FileIteratorChanged");
  Store();
}

void CDocState::RemoveFileIteratorInfo(uint64_t id) {
  if (iterators_.erase(id) == 0) VAULDER_FATAL("CDocState::RemoveFileIteratorInfo");
  Store();
}

void CDocState::GetFileIteratorIDs(std::vector<uint64_t>& ids) const {
  ids.clear();
  for (const auto& entry : iterators_) ids.push_back(entry.first);
}

// Appends to files without clearing it, unlike the id getters, so a caller can collect from
// several sources into one list.
void CDocState::GetFileIteratorFiles(std::vector<std::string>& files) const {
  for (const auto& entry : iterators_) {
    const std::vector<std::string>& more = entry.second.iterator->files;
    files.insert(files.end(), more.begin(), more.end());
  }
}

// ---- Download iterators ---------------------------------------------------------------------

uint64_t CDocState::AddDownloadIteratorInfo(const std::vector<uint64_t>& ids) {
  if (downloads_.empty()) last_download_iterator_id_ = 0;
  const uint64_t id = ++last_download_iterator_id_;
  downloads_[id] = ids;
  Store();
  return id;
}

std::vector<uint64_t>& CDocState::GetDownloadIteratorInfo(uint64_t id) {
  auto found = downloads_.find(id);
  if (found == downloads_.end()) VAULDER_FATAL("CDocState::GetDownloadIteratorInfo");
  return found->second;
}

void CDocState::RemoveDownloadIteratorInfo(uint64_t id) {
  if (downloads_.erase(id) == 0) VAULDER_FATAL("CDocState::RemoveDownloadIteratorInfo");
  Store();
}

void CDocState::GetDownloadIteratorIDs(std::vector<uint64_t>& ids) const {
  ids.clear();
  for (const auto& entry : downloads_) ids.push_back(entry.first);
}

// With current_only just the first document of each list counts. For a list {20, 21}, document 21
// is found only when current_only is false.
bool CDocState::IsDownloading(uint64_t document_id, bool current_only) const {
  for (const auto& [id, documents] : downloads_) {
    if (current_only) {
      if (!documents.empty() && documents.front() == document_id) return true;
    } else if (std::find(documents.begin(), documents.end(), document_id) != documents.end()) {
      return true;
    }
  }
  return false;
}

// ---- Copy jobs ------------------------------------------------------------------------------

uint64_t CDocState::AddCopyJob(const std::string& copy_folder,
                               std::unique_ptr<VaulderInterOfficeDocuments> master,
                               std::unique_ptr<CreateWizParams> parameters) {
  if (copy_folder.empty() || master == nullptr || parameters == nullptr) {
    VAULDER_FATAL("CDocState::AddCopyJob");
  }
  // The new id is one above the largest in the table, or 1 for an empty table. With jobs 1 and 2,
  // removing 1 leads to 3 next, while removing 2 would let 2 be used again.
  int64_t largest = 0;
  for (const auto& entry : copy_jobs_)
    largest = std::max(largest, static_cast<int64_t>(entry.first));
  const uint64_t id = static_cast<uint64_t>(largest) + 1;
  if (id == 0 || copy_jobs_.count(id) != 0) VAULDER_FATAL("CDocState::AddCopyJob");
  auto job = std::make_unique<CopyJobState>();
  job->job_id = id;
  job->copy_folder = copy_folder;
  job->master = std::move(master);
  job->parameters = std::move(parameters);
  copy_jobs_.emplace(id, std::move(job));
  Store();
  return id;
}

void CDocState::GetCopyJobInfo(uint64_t id, std::string& copy_folder,
                               VaulderInterOfficeDocuments*& master, CreateWizParams*& parameters,
                               int32_t& document_index, int32_t& version_index,
                               uint64_t& document_id) {
  auto found = copy_jobs_.find(id);
  if (found == copy_jobs_.end()) VAULDER_FATAL("CDocState::GetCopyJobInfo");
  const CopyJobState& job = *found->second;
  copy_folder = job.copy_folder;
  // The job keeps ownership of master and parameters. For a job read from storage, master is null
  // until LoadCopyJobMasterObjects has loaded it.
  master = job.master.get();
  parameters = job.parameters.get();
  document_index = job.document_index;
  version_index = job.version_index;
  document_id = job.document_id;
}

// Both indexes go out in one store, so a stored state can't pair a new document index with an old
// version index.
void CDocState::UpdateCopyJobInfo(uint64_t id, int32_t document_index, int32_t version_index) {
  auto found = copy_jobs_.find(id);
  if (found == copy_jobs_.end()) VAULDER_FATAL("CDocState::UpdateCopyJobInfo");
  found->second->document_index = document_index;
  found->second->version_index = version_index;
  Store();
}

void CDocState::SetCopyJobDocID(uint64_t id, uint64_t document_id) {
  auto found = copy_jobs_.find(id);
  if (found == copy_jobs_.end()) VAULDER_FATAL("CDocState::SetCopyJobDocID");
  found->second->document_id = document_id;
  Store();
}

void CDocState::RemoveCopyJob(uint64_t id) {
  if (copy_jobs_.erase(id) == 0) VAULDER_FATAL("CDocState::RemoveCopyJob");
  Store();
}

void CDocState::GetCopyJobIDs(std::vector<uint64_t>& ids) const {
  ids.clear();
  for (const auto& entry : copy_jobs_) ids.push_back(entry.first);
}

// Loads the master object of each job from its copy folder, as the step after reading a stored
// state. A job that already has one is fatal, so this must not run after AddCopyJob or a second
// time once a load has succeeded. One failed load does not stop the others; it only makes the
// result false.
bool CDocState::LoadCopyJobMasterObjects() {
  bool all = true;
  for (auto& [id, job] : copy_jobs_) {
    if (job->master != nullptr || job->copy_folder.empty()) {
      VAULDER_FATAL("CDocState::LoadCopyJobMasterObjects");
    }
    if (!VaulderInterOfficeDocuments::LoadFromFile(job->copy_folder, job->master)) all = false;
  }
  return all;
}

void CDocState::SetCachedFilters(std::unique_ptr<CachedFilters> filters) {
  // Null is replaced by an empty object, so cached_filters_ is never null after this call. Nothing
  // is stored here.
  cached_filters_ = filters != nullptr ? std::move(filters) : std::make_unique<CachedFilters>();
}
