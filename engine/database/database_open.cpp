// vaulder_database: creating, opening, closing and deleting a database, rebuilding its index,
// loading the held records, and its transactions.
#include <cerrno>
#include <filesystem>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/database/database.h"
#include "engine/database/database_index.h"
#include "engine/database/database_path.h"
#include "engine/database/record_decoding.h"
#include "engine/store/local_file_helpers.h"

namespace {

constexpr char kLocked[] = "the database is locked by another instance";

// Deletes everything in `folder` but the record file, which the caller's store holds locked
// (deleting it would leave the lock on a file no later opener finds), and the store's side files.
// Logged when an entry cannot go.
void clear_folder_except_record_file(const std::string& folder, platform::FileSystem& fs) {
  std::vector<platform::DirectoryEntry> entries;
  if (!fs.ListDirectory(folder, &entries)) {
    vaulder::WriteLogLine("vaulder_database::create_database: cannot list " + folder + " - " +
                          vaulder::GetLastErrorText());
    return;
  }
  for (const platform::DirectoryEntry& entry : entries) {
    // The store's own side files start with the record file's name: the store's create has
    // just cleared stale ones, and it writes its commits to the journal it keeps open there.
    if (entry.name.rfind(vaulder_database::kRecordFileName, 0) == 0) continue;
    const std::string path = folder + "/" + entry.name;
    const bool deleted = entry.kind == platform::EntryKind::kDirectory
                             ? vaulder::DeleteAllFiles(path, fs) && fs.RemoveDirectory(path)
                             : fs.DeleteFile(path);
    if (!deleted) vaulder::WriteLogLine("vaulder_database::create_database: cannot delete " + path);
  }
}

}  // namespace

namespace {

std::unique_ptr<platform::ConfinedFileSystem> confine(platform::FileSystem& file_system) {
  if (&file_system != &platform::GetLinuxFileSystem()) return nullptr;
  auto confined = std::make_unique<platform::ConfinedFileSystem>();
  confined->SetLinkObserver([](const std::filesystem::path& link) {
    vaulder::WriteLogLine("vaulder_database: a symbolic link is refused: " + link.string());
  });
  return confined;
}

}  // namespace

vaulder_database::vaulder_database(platform::FileSystem& file_system, platform::Clock& clock)
    : confined_(confine(file_system)),
      file_system_(confined_ != nullptr ? *confined_ : file_system),
      clock_(clock),
      store_(file_system_) {
  InitializeCriticalSectionWithSpin(&section_);
}

vaulder_database::~vaulder_database() {
  current_local_user_.reset();
  close_database();
  DeleteCriticalSection(&section_);
}

bool vaulder_database::database_exists(const std::string& root, const std::string& office_name,
                                       const std::string& user_name,
                                       platform::FileSystem& file_system) {
  if (!vaulder::is_plain_folder_name(user_name) || !vaulder::is_plain_folder_name(office_name)) {
    return false;
  }
  const std::string file =
      vaulder::database_folder(vaulder::database_root(root), user_name, office_name) + "/" +
      kRecordFileName;
  return file_system.Stat(file) == platform::PathState::kExists;
}

vaulder_database::open_result vaulder_database::create_for_user(
    std::unique_ptr<vaulder_database>* out, const std::string& root, uint32_t type,
    const std::string& office_name, const std::string& user_name) {
  auto database = std::make_unique<vaulder_database>();
  const open_result result = database->create_database(root, type, office_name, user_name);
  out->reset(result == open_result::kOpened ? database.release() : nullptr);
  return result;
}

vaulder_database::open_result vaulder_database::open_for_user(
    std::unique_ptr<vaulder_database>* out, const std::string& root, uint32_t type,
    const std::string& office_name, const std::string& user_name) {
  auto database = std::make_unique<vaulder_database>();
  const open_result result = database->open_database(root, type, office_name, user_name, false);
  out->reset(result == open_result::kOpened ? database.release() : nullptr);
  return result;
}

bool vaulder_database::fail(const char* function, const std::string& reason) {
  failure_reason_ = reason;
  vaulder::WriteLogLine(std::string(function) + ": " + reason);
  return false;
}

vaulder_database::open_result vaulder_database::fail_open(open_result result, const char* function,
                                                          const std::string& reason) {
  fail(function, reason);
  return result;
}

vaulder_database::open_result vaulder_database::prepare_folder(const char* function,
                                                               const std::string& root,
                                                               uint32_t type,
                                                               const std::string& office_name,
                                                               const std::string& user_name) {
  close_database();
  failure_reason_.clear();
  if (type != kDatabaseType) VAULDER_FATAL_TEXT(function, "invalid database type");
  if (!vaulder::is_plain_folder_name(user_name) || !vaulder::is_plain_folder_name(office_name)) {
    return fail_open(open_result::kInvalidName, function, "invalid user or office name");
  }
  root_ = vaulder::database_root(root);
  if (confined_ != nullptr) confined_->SetRoot(root_);
  user_name_ = user_name;
  office_name_ = office_name;
  // The folder lies in the user's data folder, where anything may stand: what is no folder
  // there is damage to report, not a broken invariant.
  const std::string folder = vaulder::database_folder(root_, user_name_, office_name_);
  if (!vaulder::CreateDirectoryPath(folder, file_system_)) {
    const char* what = "cannot create the folder: ";
    if (errno == EEXIST || errno == ENOTDIR) what = "not a folder: ";
    if (errno == ELOOP) what = "a symbolic link on the way to the folder: ";
    return fail_open(open_result::kDamaged, function, what + folder);
  }
  return open_result::kOpened;
}

vaulder_database::open_result vaulder_database::create_database(const std::string& root,
                                                                uint32_t type,
                                                                const std::string& office_name,
                                                                const std::string& user_name) {
  static constexpr char kFunction[] = "vaulder_database::create_database";
  critical_section_guard lock(&section_);
  const open_result prepared = prepare_folder(kFunction, root, type, office_name, user_name);
  if (prepared != open_result::kOpened) return prepared;
  const std::string folder = vaulder::database_folder(root_, user_name_, office_name_);
  // The lock first: the folder is cleared only by the instance that holds it.
  switch (store_.create(folder + "/" + kRecordFileName)) {
    case vaulder_datastore::open_result::kOpened:
      break;
    case vaulder_datastore::open_result::kLocked:
      return fail_open(open_result::kLocked, kFunction, kLocked);
    case vaulder_datastore::open_result::kDamaged:
      return fail_open(open_result::kDamaged, kFunction, "the record file cannot be created");
  }
  clear_folder_except_record_file(folder, file_system_);
  datastreams_ = std::make_unique<vaulder::datastream_files>(folder, file_system_);
  if (index_ != nullptr || global_values_ != nullptr) VAULDER_FATAL(kFunction);
  index_ = std::make_unique<index>();
  index_->set_database_type(type);
  global_values_ = std::make_unique<vaulder_global_values>();
  global_values_->database_type = type;
  global_values_->set_officename(office_name_);
  global_values_->set_username(user_name_);
  if (office_data_ != nullptr || share_groups_ != nullptr) VAULDER_FATAL(kFunction);
  office_data_ = std::make_unique<vaulder_office_data>();
  share_groups_ = std::make_unique<vaulder_share_groups>();
  begin_transaction();
  store_global_values();
  write_office_data(vaulder_office_data());
  write_share_groups(vaulder_share_groups());
  commit_transaction();
  return open_result::kOpened;
}

vaulder_database::open_result vaulder_database::open_database(const std::string& root,
                                                              uint32_t type,
                                                              const std::string& office_name,
                                                              const std::string& user_name,
                                                              bool rebuild) {
  static constexpr char kFunction[] = "vaulder_database::open_database";
  critical_section_guard lock(&section_);
  const open_result prepared = prepare_folder(kFunction, root, type, office_name, user_name);
  if (prepared != open_result::kOpened) return prepared;
  const std::string folder = vaulder::database_folder(root_, user_name_, office_name_);
  std::unique_ptr<vaulder_serialized_object> attached;
  switch (store_.open(folder + "/" + kRecordFileName, !rebuild, &attached)) {
    case vaulder_datastore::open_result::kOpened:
      break;
    case vaulder_datastore::open_result::kLocked:
      return fail_open(open_result::kLocked, kFunction, kLocked);
    case vaulder_datastore::open_result::kDamaged:
      return fail_open(open_result::kDamaged, kFunction, "the record store is damaged");
  }
  if ((rebuild && attached != nullptr) || index_ != nullptr) VAULDER_FATAL(kFunction);
  datastreams_ = std::make_unique<vaulder::datastream_files>(folder, file_system_);
  if (!datastreams_->check_folder()) {
    const std::string damage = datastreams_->damage();
    abandon_open();
    return fail_open(open_result::kDamaged, kFunction, damage);
  }
  const bool loaded =
      attached != nullptr ? adopt_attached_index(std::move(attached)) : try_rebuild_index(type);
  if (!loaded) {
    abandon_open();
    return fail_open(open_result::kDamaged, kFunction, failure_reason_);
  }
  // The files must be this user's in this office, of this type: names compare exactly.
  if (global_values_ == nullptr || index_->peek_database_type() != type ||
      global_values_->database_type != type || global_values_->user_name != user_name_ ||
      global_values_->office_name != office_name_) {
    abandon_open();
    return fail_open(open_result::kInvalidDatabase, kFunction, "invalid database");
  }
  return open_result::kOpened;
}

namespace {

// Every record's envelope (its adler32) and decoding, as the rebuild checks them: a stored
// index names the records but vouches for none of their bytes, and a record read later is
// trusted. Damage found here is reported at open, not met as a broken invariant at the first
// read, at every start.
bool records_decode(vaulder_datastore& store, std::string* failure) {
  return vaulder::decode_store_records(
      store, [](uint32_t, vaulder_serialized_object&) -> const char* { return nullptr; }, failure);
}

}  // namespace

bool vaulder_database::adopt_attached_index(std::unique_ptr<vaulder_serialized_object> attached) {
  auto* candidate = dynamic_cast<index*>(attached.get());
  if (candidate == nullptr) {
    failure_reason_ = "the stored index is not an index";
    return false;
  }
  if (!candidate->check_against_store(*store_.get_index(), &failure_reason_)) return false;
  if (!records_decode(store_, &failure_reason_)) return false;
  index_.reset(candidate);
  static_cast<void>(attached.release());
  return preload_cache_values();
}

void vaulder_database::abandon_open() {
  // No index file: the next open builds the index from the records again.
  store_.close_handles();
  clear_trust_cache();
  drop_cached_values();
  index_.reset();
  datastreams_.reset();
}

std::string vaulder_database::get_files_damage() {
  critical_section_guard lock(&section_);
  return datastreams_ != nullptr ? datastreams_->damage() : std::string();
}

void vaulder_database::close_database() {
  critical_section_guard lock(&section_);
  if (index_ != nullptr) cut_chunk_written_ahead_locked();
  if (index_ != nullptr && progress_open_) flush_progress_locked();
  if (store_.is_open()) {
    store_.close_index(index_.get());
    store_.close_handles();
  }
  clear_trust_cache();
  drop_cached_values();
  index_.reset();
  datastreams_.reset();
}

void vaulder_database::delete_database_files() {
  critical_section_guard lock(&section_);
  if (user_name_.empty()) {
    vaulder::WriteLogLine(
        "vaulder_database::delete_database_files: no database was created or opened");
    return;
  }
  // The folder of the names this object was given, never of names read from its files.
  const std::string folder = vaulder::database_folder(root_, user_name_, office_name_);
  close_database();
  if (!vaulder::DeleteAllFiles(folder, file_system_)) {
    vaulder::WriteLogLine("vaulder_database::delete_database_files: cannot delete every file in " +
                          folder);
  }
}

void vaulder_database::clear_trust_cache() {
  trust_cache_.ForEach([](const std::string&, vaulder_user_trust_path* path) { delete path; });
  trust_cache_.RemoveAll();
}

void vaulder_database::drop_cached_values() {
  global_values_.reset();
  office_data_.reset();
  share_groups_.reset();
  office_data_verified_ = false;
  share_groups_verified_ = false;
  user_cache_.clear();
  safe_users_.clear();
  opened_own_passphrase_key_ = vaulder_passphrase_key();
  object_cache_.clear();
  private_data_cache_.clear();
  cached_version_cache_.clear();
  checked_objects_.clear();
  verdicts_.clear();
}

bool vaulder_database::try_rebuild_index(uint32_t type) {
  drop_cached_values();
  index_ = std::make_unique<index>();
  index_->set_database_type(type);
  if (!index_->build_indexes(store_, &failure_reason_)) return false;
  return preload_cache_values();
}

void vaulder_database::rebuild_index(uint32_t type) {
  critical_section_guard lock(&section_);
  // The store held these records at open and changed them only through our writes.
  if (!try_rebuild_index(type)) {
    VAULDER_FATAL_TEXT("vaulder_database::rebuild_index", failure_reason_.c_str());
  }
}

template <class T>
bool vaulder_database::preload_single(uint32_t record_number, const char* what,
                                      std::unique_ptr<T>& out) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  store_.read_record(record_number, &data, &size);
  std::unique_ptr<vaulder_serialized_object> record = vaulder::decode_store_record(data, size);
  auto* single = dynamic_cast<T*>(record.get());
  if (single == nullptr) {
    failure_reason_ = std::string("preload_cache_values: the ") + what + " record is not one";
    return false;
  }
  static_cast<void>(record.release());
  out.reset(single);
  return true;
}

bool vaulder_database::preload_cache_values() {
  static constexpr char kFunction[] = "vaulder_database::preload_cache_values";
  if (index_ == nullptr) VAULDER_FATAL(kFunction);
  return preload_single(index_->global_values_record, "global values", global_values_) &&
         preload_single(index_->office_data_record, "office data", office_data_) &&
         preload_single(index_->share_groups_record, "share groups", share_groups_);
}

// ---- Transactions ---------------------------------------------------------------------------

void vaulder_database::begin_transaction() {
  critical_section_guard lock(&section_);
  require_open("vaulder_database::begin_transaction");
  // Pending transfer progress commits on its own first, so that no other change depends on
  // whether its data files sync.
  if (progress_open_) flush_progress_locked();
  store_.begin_transaction();
}

void vaulder_database::begin_progress_locked() {
  if (batch_sync_.valid()) finish_batch_sync_locked();
  if (progress_open_) return;
  store_.begin_transaction();
  progress_open_ = true;
  progress_bytes_ = 0;
  progress_files_.clear();
}

void vaulder_database::flush_transfer_progress() {
  critical_section_guard lock(&section_);
  if (index_ != nullptr) cut_chunk_written_ahead_locked();
  if (index_ != nullptr && progress_open_) flush_progress_locked();
}

void vaulder_database::flush_progress_locked() {
  // No chunk joined the transaction since its batch began to sync: finishing ends it, and
  // opens the next one only for pieces stored ahead meanwhile.
  if (batch_sync_.valid()) {
    finish_batch_sync_locked();
    if (!progress_open_) return;
  }
  bool synced = true;
  for (const auto& [object_id, created] : progress_files_) {
    synced = datastreams_->sync_version_datastream(object_id, created) && synced;
  }
  end_progress_locked(synced);
}

void vaulder_database::start_batch_sync_locked() {
  std::vector<std::pair<std::filesystem::path, bool>> files;
  for (const auto& [object_id, created] : progress_files_) {
    std::filesystem::path path;
    if (!datastreams_->make_version_datastream_file_path(object_id, &path)) {
      flush_progress_locked();  // which fails the same way, logs and drops the batch
      return;
    }
    files.emplace_back(std::move(path), created);
  }
  const vaulder::datastream_files* streams = datastreams_.get();
  try {
    batch_sync_ = std::async(std::launch::async, [streams, files = std::move(files)] {
      bool synced = true;
      for (const auto& [path, created] : files) {
        synced = streams->sync_version_datastream_file(path, created) && synced;
      }
      return synced;
    });
  } catch (const std::system_error&) {
    flush_progress_locked();  // no thread to spare: synced here
    return;
  }
  progress_files_.clear();
  progress_bytes_ = 0;
}

void vaulder_database::finish_batch_sync_locked() {
  const bool synced = batch_sync_.get();
  if (!synced) {
    // What was stored ahead follows what the records no longer count: it is fetched or sent
    // again from there (the server refuses an upload's next chunk, and the upload resumes).
    // Gone before the records are read again, so that no merged record outlives its batch.
    stored_ahead_.clear();
    uploads_stored_ahead_.clear();
  }
  end_progress_locked(synced);
  record_stored_ahead_locked();
}

void vaulder_database::record_stored_ahead_locked() {
  if (stored_ahead_.empty() && uploads_stored_ahead_.empty()) return;
  const std::vector<piece_stored_ahead> pieces = std::move(stored_ahead_);
  stored_ahead_.clear();
  std::map<uint64_t, upload_stored_ahead> uploads = std::move(uploads_stored_ahead_);
  uploads_stored_ahead_.clear();
  store_.begin_transaction();
  progress_open_ = true;
  progress_bytes_ = 0;
  progress_files_.clear();
  // Uploads first: a download piece of the same object is then counted on the merged record.
  for (auto& [object_id, upload] : uploads) {
    write_object(*upload.merged);
    if (upload.timestamp > 0 && upload.timestamp > fetch_last_known_object_timestamp()) {
      write_last_known_object_timestamp(upload.timestamp);
    }
    progress_files_[object_id] |= upload.created;
    progress_bytes_ += upload.bytes;
  }
  std::unique_ptr<vaulder_object> clone;
  const auto write_clone = [&] {
    if (clone) write_object(*clone);
    clone.reset();
  };
  for (const piece_stored_ahead& piece : pieces) {
    if (clone && clone->get_object_id() != piece.object_id) write_clone();
    if (!clone) {
      const vaulder_record_pointer<vaulder_object> stored = fetch_object_cached(piece.object_id);
      if (!stored) continue;
      clone = stored->clone();
    }
    int32_t position = 0;
    vaulder_object_version* version = clone->fetch_version(piece.version_id, &position, false);
    // Every other transaction records them first, so nothing should have moved the held
    // size; a piece that no longer follows it is left out and fetched again.
    if (version == nullptr ||
        piece.offset != static_cast<uint64_t>(version->get_synchronized_size())) {
      vaulder::WriteLogLine(
          "vaulder_database::flush_transfer_progress: a piece stored ahead no longer follows "
          "the held bytes");
      continue;
    }
    version->set_synchronized_datastream_size(version->get_synchronized_size() +
                                              int64_t{piece.length});
    progress_files_[piece.object_id] |= piece.created;
    progress_bytes_ += piece.length;
  }
  write_clone();
}

void vaulder_database::end_progress_locked(bool synced) {
  static constexpr char kFunction[] = "vaulder_database::flush_transfer_progress";
  progress_open_ = false;
  progress_files_.clear();
  progress_bytes_ = 0;
  if (!synced) {
    // Records must not count bytes the files may not hold: the batch is dropped, and what it
    // held is fetched or sent again.
    vaulder::WriteLogLine(std::string(kFunction) + ": a data file did not sync, batch dropped");
    store_.abort_transaction();
    rebuild_index(index_->get_database_type());
    return;
  }
  bool compacted = false;
  store_.commit_transaction(&compacted);
  if (compacted) rebuild_index(index_->get_database_type());
}

void vaulder_database::commit_transaction() {
  static constexpr char kFunction[] = "vaulder_database::commit_transaction";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  bool compacted = false;
  store_.commit_transaction(&compacted);
  if (compacted) rebuild_index(index_->get_database_type());
}

void vaulder_database::abort_transaction() {
  static constexpr char kFunction[] = "vaulder_database::abort_transaction";
  critical_section_guard lock(&section_);
  require_open(kFunction);
  // Transfer progress is the open store transaction only while no other is (beginning one
  // commits the progress first). A caller aborting "the open transaction" at a connection's end
  // has then no change of its own to undo, and the progress batch commits as it would at close.
  if (progress_open_) {
    flush_progress_locked();
    return;
  }
  store_.abort_transaction();
  rebuild_index(index_->get_database_type());
}

bool vaulder_database::in_transaction() {
  critical_section_guard lock(&section_);
  return index_ != nullptr && store_.in_transaction();
}

void vaulder_database::require_open(const char* function) const {
  if (index_ == nullptr) VAULDER_FATAL(function);
}
