// CDocState's stored form (class tag 0x10006, versions 6..6), members in this order:
//
//   work table, then upload table: varint32 count, then per entry
//       varint64 object id, varint32 version id, string file name (stored form),
//       bool secure delete, bool keep locked, bool spare option, bool upload active,
//       bool locked, u32 values checksum, varint64 file iterator id,
//       varint64 backup job id, varint64 copy job id
//   varint64 last file iterator id
//   file iterator table: varint32 count, then per entry
//       varint64 iterator id, the iterator as an owned object (varint class tag 0x10011,
//       varint version, members), the parameters' members (create_wiz_params.h)
//   varint64 last download iterator id
//   download iterator table: varint32 count, per entry varint64 id, u64 values document ids
//   bool cached part present; when true:
//       varint64, varint64 the session identity
//       varint32 folder path count, each path a string array
//       u32 values folder path ids
//       varint32 filter record count, each varint32 filter id and u64 values object ids
//       u64 values command-mask ids, u64 values command masks
//   copy job table: varint32 count, then per job
//       varint64 job id, string copy folder, varint32 document index, varint32 version
//       index (-1 as 0xFFFFFFFF), varint64 document id, the parameters' members
//   varint32 current filter id
//
// Reading refuses nothing that only damages one entry: an entry, iterator, download or copy
// job with id 0 or an id already read is dropped, as is an iterator whose file list does not
// read back (file_iterator.h); a cached part whose counts disagree is ignored (it is only a
// cache). Each is logged. Bytes that do not follow the layout fail the read as a whole.
#include "app/records/doc_state.h"

#include <strings.h>

#include "app/records/inter_office_documents.h"
#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/serializer.h"

namespace {

constexpr size_t kMarkerLength = 9;

void LogDropped(const char* what, uint64_t id) {
  vaulder::WriteLogLine(std::string("CDocState::bufferize: ") + what + " " + std::to_string(id) +
                        " dropped (" + (id == 0 ? "id 0" : "repeated id") + ")");
}

template <class Table>
uint32_t CountOf(const Table& table) {
  if (table.size() > UINT32_MAX) VAULDER_FATAL("CDocState::bufferize");
  return static_cast<uint32_t>(table.size());
}

}  // namespace

CDocState::CopyJobState::CopyJobState() = default;
CDocState::CopyJobState::~CopyJobState() = default;

CDocState::CDocState()
    : cached_filters_(std::make_unique<CachedFilters>()),
      cached_masks_(std::make_unique<CommandMasks>()) {}

CDocState::~CDocState() = default;

void CDocState::SetSessionInfo(vaulder_app::DocStateSession* session) {
  session_ = session;
  const std::string folders[] = {session->GetUserRootFolder(), session->GetTempFolder(),
                                 session->GetWorkingFolder(), session->GetCopyFolder()};
  for (const std::string& folder : folders) {
    if (folder.empty() || folder.back() != '/') VAULDER_FATAL("CDocState::SetSessionInfo");
  }
  temp_folder_ = folders[1];
  work_folder_ = folders[2];
}

void CDocState::Store() {
  if (store_suspended_) {
    store_pending_ = true;
    return;
  }
  bool null_key = true;
  if (session_ != nullptr && session_->CurrentUserHasNullKey(null_key) && !null_key) {
    if (!session_->StoreDocumentState(*this)) {
      VAULDER_FATAL_TEXT("CCentralInterface::StoreState", "state object storage failed");
    }
  }
  store_pending_ = false;
}

void CDocState::ResumeStores() {
  store_suspended_ = false;
  if (store_pending_) Store();
}

// ---- Folder-independent file names ---------------------------------------------------------

namespace {

bool TranslateUnder(const std::string& path, const std::string& folder, const char* marker,
                    std::string& stored) {
  if (folder.empty() || path.size() <= folder.size() ||
      path.compare(0, folder.size(), folder) != 0) {
    return false;
  }
  stored = marker + path.substr(folder.size());
  return true;
}

}  // namespace

bool CDocState::TranslateTempPath(const std::string& path, std::string& stored) const {
  return TranslateUnder(path, temp_folder_, kTempMarker, stored);
}

bool CDocState::TranslateWorkPath(const std::string& path, std::string& stored) const {
  return TranslateUnder(path, work_folder_, kWorkMarker, stored);
}

bool CDocState::IsInWorkFolder(const std::string& path) const {
  std::string stored;
  return TranslateWorkPath(path, stored);
}

std::string CDocState::TranslatePath(const std::string& path) const {
  std::string stored;
  if (TranslateTempPath(path, stored) || TranslateWorkPath(path, stored)) return stored;
  return path;
}

bool CDocState::UntranslatePath(std::string& path) const {
  if (path.size() <= kMarkerLength) return false;
  const std::pair<const char*, const std::string*> markers[] = {{kTempMarker, &temp_folder_},
                                                                {kWorkMarker, &work_folder_}};
  for (const auto& [marker, folder] : markers) {
    if (strncasecmp(path.c_str(), marker, kMarkerLength) == 0) {
      path = *folder + path.substr(kMarkerLength);
      return true;
    }
  }
  return false;
}

std::string CDocState::Untranslated(const std::string& stored) const {
  std::string path = stored;
  UntranslatePath(path);
  return path;
}

// ---- Stored form ---------------------------------------------------------------------------

namespace {

void BufferizeEntry(vaulder_serializer& serializer, CDocState::DocStateInfo& entry) {
  serializer.bufferize(entry.object_id);
  serializer.bufferize(entry.version_id);
  serializer.bufferize(entry.file_name);
  serializer.bufferize(entry.secure_delete);
  serializer.bufferize(entry.keep_locked);
  serializer.bufferize(entry.spare_option);
  serializer.bufferize(entry.upload_active);
  serializer.bufferize(entry.locked);
  serializer.bufferize(entry.checksum);
  serializer.bufferize(entry.file_iterator_id);
  serializer.bufferize(entry.backup_job_id);
  serializer.bufferize(entry.copy_job_id);
}

void BufferizeCopyJob(vaulder_serializer& serializer, CDocState::CopyJobState& job) {
  serializer.bufferize(job.job_id);
  serializer.bufferize(job.copy_folder);
  serializer.bufferize(job.document_index);
  serializer.bufferize(job.version_index);
  serializer.bufferize(job.document_id);
  job.parameters->BufferizeMembers(serializer);
}

}  // namespace

void CDocState::BufferizeEntries(vaulder_serializer& serializer,
                                 std::map<uint64_t, DocStateInfo>& table, const char* table_name) {
  if (serializer.is_storing()) {
    serializer.write_varint32(CountOf(table));
    for (auto& [key, entry] : table) {
      if (key == 0 || key != entry.object_id) VAULDER_FATAL("CDocState::bufferize");
      BufferizeEntry(serializer, entry);
    }
    return;
  }
  table.clear();
  const uint32_t count = serializer.read_varint32();
  for (uint32_t i = 0; i < count; ++i) {
    DocStateInfo entry;
    BufferizeEntry(serializer, entry);
    if (entry.object_id == 0 || table.count(entry.object_id) != 0) {
      LogDropped(table_name, entry.object_id);
      continue;
    }
    const uint64_t id = entry.object_id;
    table.emplace(id, std::move(entry));
  }
}

void CDocState::BufferizeFileIterators(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    serializer.write_varint32(CountOf(iterators_));
    for (auto& [key, info] : iterators_) {
      if (key == 0 || info.iterator == nullptr || info.parameters == nullptr) {
        VAULDER_FATAL("CDocState::bufferize");
      }
      uint64_t id = key;
      serializer.bufferize(id);
      serializer.bufferize(info.iterator);
      info.parameters->BufferizeMembers(serializer);
    }
    return;
  }
  iterators_.clear();
  const uint32_t count = serializer.read_varint32();
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t id = 0;
    FileIteratorInfo info;
    serializer.bufferize(id);
    serializer.bufferize(info.iterator);
    info.parameters = std::make_unique<CreateWizParams>();
    info.parameters->BufferizeMembers(serializer);
    if (id == 0 || iterators_.count(id) != 0) {
      LogDropped("file iterator", id);
      continue;
    }
    if (info.iterator->IsDamaged()) {
      vaulder::WriteLogLine("CDocState::bufferize: file iterator " + std::to_string(id) +
                            " dropped (damaged file list)");
      continue;
    }
    iterators_.emplace(id, std::move(info));
  }
}

void CDocState::BufferizeDownloads(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    serializer.write_varint32(CountOf(downloads_));
    for (auto& [key, ids] : downloads_) {
      if (key == 0) VAULDER_FATAL("CDocState::bufferize");
      uint64_t id = key;
      serializer.bufferize(id);
      serializer.bufferize(ids);
    }
    return;
  }
  downloads_.clear();
  const uint32_t count = serializer.read_varint32();
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t id = 0;
    std::vector<uint64_t> ids;
    serializer.bufferize(id);
    serializer.bufferize(ids);
    if (id == 0 || downloads_.count(id) != 0) {
      LogDropped("download iterator", id);
      continue;
    }
    downloads_.emplace(id, std::move(ids));
  }
}

void CDocState::BufferizeCachedPart(vaulder_serializer& serializer) {
  bool present = serializer.is_storing() && cached_filters_valid_ && cached_filters_ != nullptr &&
                 cached_masks_ != nullptr;
  serializer.bufferize(present);
  if (!present) return;
  if (serializer.is_storing()) {
    CachedFilters& cache = *cached_filters_;
    if (cache.folder_paths.size() != cache.folder_path_ids.size() ||
        cached_masks_->ids.size() != cached_masks_->masks.size()) {
      VAULDER_FATAL("CDocState::bufferize");
    }
    serializer.bufferize(cache.session_identity[0]);
    serializer.bufferize(cache.session_identity[1]);
    serializer.write_varint32(CountOf(cache.folder_paths));
    for (auto& path : cache.folder_paths) serializer.bufferize(path);
    serializer.bufferize(cache.folder_path_ids);
    serializer.write_varint32(CountOf(cache.filters));
    for (CachedFilterInfo& filter : cache.filters) {
      serializer.bufferize(filter.filter_id);
      serializer.bufferize(filter.ids);
    }
    serializer.bufferize(cached_masks_->ids);
    serializer.bufferize(cached_masks_->masks);
    return;
  }
  auto cache = std::make_unique<CachedFilters>();
  auto masks = std::make_unique<CommandMasks>();
  serializer.bufferize(cache->session_identity[0]);
  serializer.bufferize(cache->session_identity[1]);
  const uint32_t paths = serializer.read_varint32();
  for (uint32_t i = 0; i < paths; ++i) {
    std::vector<std::string> path;
    serializer.bufferize(path);
    cache->folder_paths.push_back(std::move(path));
  }
  serializer.bufferize(cache->folder_path_ids);
  const uint32_t filters = serializer.read_varint32();
  for (uint32_t i = 0; i < filters; ++i) {
    CachedFilterInfo filter;
    serializer.bufferize(filter.filter_id);
    serializer.bufferize(filter.ids);
    cache->filters.push_back(std::move(filter));
  }
  serializer.bufferize(masks->ids);
  serializer.bufferize(masks->masks);
  if (cache->folder_paths.size() != cache->folder_path_ids.size() ||
      masks->ids.size() != masks->masks.size()) {
    vaulder::WriteLogLine("CDocState::bufferize: cached filters ignored (counts disagree)");
    return;
  }
  cached_filters_ = std::move(cache);
  cached_masks_ = std::move(masks);
  cached_part_read_ = true;
}

void CDocState::BufferizeCopyJobs(vaulder_serializer& serializer) {
  if (serializer.is_storing()) {
    serializer.write_varint32(CountOf(copy_jobs_));
    for (auto& [key, job] : copy_jobs_) {
      if (key == 0 || key != job->job_id || job->parameters == nullptr) {
        VAULDER_FATAL("CDocState::bufferize");
      }
      BufferizeCopyJob(serializer, *job);
    }
    return;
  }
  copy_jobs_.clear();
  const uint32_t count = serializer.read_varint32();
  for (uint32_t i = 0; i < count; ++i) {
    auto job = std::make_unique<CopyJobState>();
    job->parameters = std::make_unique<CreateWizParams>();
    BufferizeCopyJob(serializer, *job);
    if (job->job_id == 0 || copy_jobs_.count(job->job_id) != 0) {
      LogDropped("copy job", job->job_id);
      continue;
    }
    const uint64_t id = job->job_id;
    copy_jobs_.emplace(id, std::move(job));
  }
}

void CDocState::bufferize(vaulder_serializer& serializer) {
  if (!serializer.is_storing()) cached_part_read_ = false;
  BufferizeEntries(serializer, work_, "work entry");
  BufferizeEntries(serializer, uploads_, "upload entry");
  serializer.bufferize(last_file_iterator_id_);
  BufferizeFileIterators(serializer);
  serializer.bufferize(last_download_iterator_id_);
  BufferizeDownloads(serializer);
  BufferizeCachedPart(serializer);
  BufferizeCopyJobs(serializer);
  serializer.bufferize(current_filter_);
}
