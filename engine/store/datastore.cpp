// Opening, closing, the index file, and record reads, writes and deletes of the record store.
// File grammars are in datastore.h and datastore_index.h.
#include "engine/store/datastore.h"

#include <cerrno>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/serializer.h"
#include "engine/store/datastore_index.h"
#include "engine/store/datastore_internal.h"
#include "engine/store/slot_scan.h"
#include "engine/store/store_failure.h"

using namespace vaulder::store_files;

// Each of these buffers gets its full kBufferSize once, here, so build_index and read_record use
// read_buffer_ without sizing it. Only large_read_buffer_ is sized per read.
vaulder_datastore::vaulder_datastore(platform::FileSystem& file_system)
    : file_system_(file_system) {
  read_buffer_.SetSize(kBufferSize);
  copy_buffer_.SetSize(kBufferSize);
  log_pending_.SetSize(kBufferSize);
}

// main_ is null when the store was never opened, when opening failed (fail_open resets it) and
// after close_handles, and then nothing is left to write. An owner that calls close_index itself
// must call close_handles before destruction, because close_index stops on an open main file that
// has no index.
vaulder_datastore::~vaulder_datastore() {
  if (main_ != nullptr) {
    close_index(nullptr);
    close_handles();
  }
}

std::filesystem::path vaulder_datastore::side_file(const char* suffix) const {
  return std::filesystem::path(file_name_.string() + suffix);
}

// The removal becomes durable only with a later sync_folder, which create, open and close_index
// each call after their last deletion.
void vaulder_datastore::delete_side_file(const char* suffix, const char* function) {
  if (!file_system_.DeleteFile(side_file(suffix)) && errno != ENOENT) {
    VAULDER_FATAL_FILE(function, "delete file");
  }
}

// Syncing a file does not make its directory entry durable, so creations, deletions and renames
// next to the main file need this separate sync of the parent folder.
void vaulder_datastore::sync_folder(const char* function) {
  if (!file_system_.SyncDirectory(file_name_.parent_path())) {
    VAULDER_FATAL_FILE(function, "flush file");
  }
}

// Brings the store back to the closed state that open_locked demands, so the owner can call create
// or open again on the same object after a failure.
void vaulder_datastore::fail_open(open_result* result, open_result why) {
  journal_.reset();
  journal_end_ = 0;
  main_.reset();  // releases the lock
  index_.reset();
  file_name_.clear();
  *result = why;
}

bool vaulder_datastore::open_locked(const std::filesystem::path& file_name, platform::OpenMode mode,
                                    const char* action, const char* function, open_result* result) {
  // All four must be null, so close_index alone is not enough before reopening: it leaves main_
  // open until close_handles.
  if (main_ != nullptr || log_ != nullptr || index_ != nullptr || journal_ != nullptr) {
    VAULDER_FATAL(function);
  }
  // Set before anything else because side_file and sync_folder build their paths from it;
  // fail_open clears it again.
  file_name_ = file_name;
  main_ = file_system_.Open(file_name_, mode);
  if (main_ == nullptr) {
    // What stands in the record file's place (a link, a folder, a file this user may not
    // open) is the folder's damage, reported at open rather than stopping every start.
    vaulder::WriteLogLine(std::string(function) + ": " + action + " failed - " +
                          file_name_.string() + " - " + vaulder::GetLastErrorText());
    fail_open(result, open_result::kDamaged);
    return false;
  }
  // The lock comes before any deletion, truncation or recovery in create and open, so the loser of
  // a race changes none of the winner's files.
  if (main_->TryLockExclusive()) return true;
  // EWOULDBLOCK is the one errno that means another holder has the lock; anything else is a real
  // failure of the call and is fatal.
  if (errno != EWOULDBLOCK) VAULDER_FATAL_FILE(function, "lock file");
  vaulder::WriteLogLine(std::string(function) + ": " + file_name_.string() +
                        " is in use by another process");
  fail_open(result, open_result::kLocked);
  return false;
}

vaulder_datastore::open_result vaulder_datastore::create(const std::filesystem::path& file_name) {
  constexpr const char* kFunction = "vaulder_datastore::create";
  open_result result = open_result::kOpened;
  if (!open_locked(file_name, platform::OpenMode::kOpenOrCreate, "create file", kFunction,
                   &result)) {
    return result;
  }
  // The committed suffixes and the journal are in this list too: left in place, their old work
  // would be applied to the new, empty main file at the next open.
  for (const char* suffix :
       {kTempIndexSuffix, kIndexSuffix, kTransactionSuffix, kCommitTransactionSuffix,
        kCompactSuffix, kCommitCompactSuffix, kJournalSuffix}) {
    delete_side_file(suffix, kFunction);
  }
  if (!main_->Truncate(0)) VAULDER_FATAL_FILE(kFunction, "truncate file");
  if (!main_->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  // Done before the folder sync, so that one sync covers the side file deletions and the entries
  // of the main file and the journal.
  open_empty_journal(kFunction);
  sync_folder(kFunction);
  invalidate_read_window();
  // An empty main file holds no slots, so a fresh index already describes it and no scan is
  // needed.
  index_ = std::make_unique<index>();
  return result;
}

vaulder_datastore::open_result vaulder_datastore::open(
    const std::filesystem::path& file_name, bool use_index_file,
    std::unique_ptr<vaulder_serialized_object>* attached) {
  constexpr const char* kFunction = "vaulder_datastore::open";
  // Cleared before the first possible return, so a locked or damaged result never leaves the
  // caller's earlier object in place.
  if (attached != nullptr) attached->reset();
  open_result result = open_result::kOpened;
  if (!open_locked(file_name, platform::OpenMode::kReadWriteExisting, "open file", kFunction,
                   &result)) {
    return result;
  }
  invalidate_read_window();
  // Unfinished work is dropped: an uncommitted transaction, a compaction or an index write that
  // never reached its commit name.
  for (const char* suffix : {kTempIndexSuffix, kTransactionSuffix, kCompactSuffix}) {
    // The journal and the index file are deliberately not in this list: the journal may hold
    // committed frames for recover_at_open, and open_index decides about the index file.
    delete_side_file(suffix, kFunction);
  }
  // An index file is written only at a clean close, after which no committed work is left;
  // committed work found now means the index file, if any, predates it.
  bool applied = false;
  const check_result recovered = recover_at_open(&applied);
  if (applied && use_index_file &&
      file_system_.Stat(side_file(kIndexSuffix)) == platform::PathState::kExists) {
    vaulder::WriteLogLine(
        std::string(kFunction) +
        ": the index file predates committed work applied now, rebuilding the index");
    // Clearing the flag is enough: open_index then skips loading, deletes the old file and scans
    // the main file.
    use_index_file = false;
  }
  // The order of the two operands matters. The index must be loaded or built from the main file as
  // recovery leaves it, and after a failed recovery open_index does not run, so the index file is
  // not deleted.
  if (recovered == check_result::kDamaged ||
      open_index(use_index_file, attached) == check_result::kDamaged) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + file_name_.string() + " is damaged");
    if (attached != nullptr) attached->reset();
    fail_open(&result, open_result::kDamaged);
    return result;
  }
  // The deletions above and the journal's entry are durable before the first commit, which
  // syncs the journal alone.
  sync_folder(kFunction);
  return result;
}

vaulder_datastore::check_result vaulder_datastore::recover_at_open(bool* applied) {
  constexpr const char* kFunction = "vaulder_datastore::open";
  *applied = false;
  // A committed file that cannot be opened (a link in its place) holds work the main file
  // needs: the store is damaged, not a broken invariant.
  const auto unopened = [&](const char* suffix) {
    vaulder::WriteLogLine(std::string(kFunction) + ": open file failed - " +
                          side_file(suffix).string() + " - " + vaulder::GetLastErrorText());
    return check_result::kDamaged;
  };
  auto commit =
      file_system_.Open(side_file(kCommitTransactionSuffix), platform::OpenMode::kReadExisting);
  // Only ENOENT means there is nothing to apply. errno has to be read right after the Open that
  // set it, before another call can change it.
  if (commit == nullptr && errno != ENOENT) return unopened(kCommitTransactionSuffix);
  if (commit != nullptr) {
    if (apply_transaction(*commit, true) == check_result::kDamaged) return check_result::kDamaged;
    *applied = true;
  }
  commit = file_system_.Open(side_file(kCommitCompactSuffix), platform::OpenMode::kReadExisting);
  if (commit == nullptr && errno != ENOENT) return unopened(kCommitCompactSuffix);
  if (commit != nullptr) {
    if (apply_compact(*commit) == check_result::kDamaged) return check_result::kDamaged;
    sync_folder(kFunction);
    *applied = true;
  }
  // A compaction starts only with the journal empty, so its frames are newer than any copy.
  return recover_journal(applied);
}

vaulder_datastore::check_result vaulder_datastore::open_index(
    bool use_index_file, std::unique_ptr<vaulder_serialized_object>* attached) {
  constexpr const char* kFunction = "vaulder_datastore::open_index";
  if (main_ == nullptr) VAULDER_FATAL(kFunction);
  if (attached != nullptr) attached->reset();
  index_.reset();
  // Taken after recovery, so the index file is checked against the size the main file has now.
  uint64_t main_size = 0;
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  if (use_index_file) index_ = load_index_file(main_size, attached);
  // The index file never outlives the opening: a run that ends without closing leaves none,
  // so a stale index can never be mistaken for a current one. The open's folder sync makes
  // this deletion durable before the main file changes.
  delete_side_file(kIndexSuffix, kFunction);
  // Every recoverable problem with the index file arrives here as null and falls through to the
  // scan; only the main file itself can make this method answer kDamaged.
  if (index_ != nullptr) return check_result::kGood;
  return build_index();
}

std::unique_ptr<vaulder_datastore::index> vaulder_datastore::load_index_file(
    uint64_t main_size, std::unique_ptr<vaulder_serialized_object>* attached) {
  constexpr const char* kFunction = "vaulder_datastore::open_index";
  auto file = file_system_.Open(side_file(kIndexSuffix), platform::OpenMode::kReadExisting);
  if (file == nullptr) {
    // A link or anything else in the index file's place is deleted with it after the rebuild.
    if (errno != ENOENT) {
      vaulder::WriteLogLine(std::string(kFunction) + ": index file cannot be opened - " +
                            vaulder::GetLastErrorText() + ", rebuilding the index");
    }
    return nullptr;
  }
  uint64_t size = 0;
  if (!file->GetSize(&size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  const auto rebuild = [&](const char* why) -> std::unique_ptr<index> {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + why + ", rebuilding the index");
    return nullptr;
  };
  // The size is checked before the buffer is allocated from it, so an oversized file costs a
  // rebuild and not a huge allocation.
  if (size > kMaxIndexFileSize) return rebuild("index file too large");
  ClearBuffer bytes;
  bytes.SetSize(static_cast<uint32_t>(size));
  size_t got = 0;
  // A failed read is a file-system error and fatal, while a read that succeeds with too few bytes
  // only costs a rebuild.
  if (!file->ReadAt(0, bytes.GetData(), bytes.GetSize(), &got)) {
    VAULDER_FATAL_FILE(kFunction, "read file");
  }
  if (got != size) return rebuild("index file shorter than its size");
  std::unique_ptr<index> loaded;
  vaulder_serialization_buffer buffer;
  buffer.assign_for_reading(bytes.GetData(), bytes.GetSize());
  vaulder_serializer serializer(buffer, &vaulder_engine_serializer::object_builder);
  try {
    serializer.deserialize();
    serializer.bufferize(loaded);
  } catch (const vaulder_serialization_exception&) {
    return rebuild("index file does not decode");
  }
  if (!loaded->is_consistent(main_size)) return rebuild("index file disagrees with the main file");
  // Taken out of the index in either case, so the live index does not keep the object; when the
  // caller passed no `attached`, it is destroyed here.
  std::unique_ptr<vaulder_serialized_object> object = loaded->take_attached_object();
  if (attached != nullptr) *attached = std::move(object);
  return loaded;
}

// Walks the slot headers from offset 0 and sorts each slot by bit 31. A header of 0x00000064 is a
// record of 100 payload bytes, 0x80000064 a free block of 100. The caller must have reset index_
// first. The new index is installed only after a complete scan, so damage leaves index_ null.
vaulder_datastore::check_result vaulder_datastore::build_index() {
  constexpr const char* kFunction = "vaulder_datastore::build_index";
  if (main_ == nullptr || index_ != nullptr) VAULDER_FATAL(kFunction);
  uint64_t size = 0;
  if (!main_->GetSize(&size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  auto built = std::make_unique<index>();
  built->set_end_offset(size);
  // The scan window borrows read_buffer_ and overwrites it, so the bytes cached there for
  // read_record no longer count.
  invalidate_read_window();
  vaulder::file_window window(*main_, read_buffer_, large_read_buffer_);
  const char* reason = nullptr;
  const auto result = vaulder::scan_slots(
      window, size,
      [&built](uint64_t offset, uint32_t header, const char**) {
        const uint32_t payload = header & vaulder::kSlotSizeMask;
        if ((header & vaulder::kSlotFreeBit) != 0) {
          built->add_freespace_data(offset, payload);
        } else {
          built->add_record_data(built->get_next_record_number(), offset, payload);
        }
        return true;
      },
      &reason);
  large_read_buffer_.Clear();
  if (result == vaulder::slot_scan_result::kReadError) VAULDER_FATAL_FILE(kFunction, "read file");
  if (result == vaulder::slot_scan_result::kDamaged) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + reason);
    return check_result::kDamaged;
  }
  index_ = std::move(built);
  return check_result::kGood;
}

void vaulder_datastore::rebuild_index(const char* function) {
  index_.reset();
  // The main file passed its checks at open and changes only through verified work, so damage
  // found now is a broken invariant.
  if (build_index() == check_result::kDamaged) VAULDER_FATAL_TEXT(function, "invalid data");
}

void vaulder_datastore::close_index(vaulder_serialized_object* attached) {
  constexpr const char* kFunction = "vaulder_datastore::close_index";
  if (main_ == nullptr) {
    if (index_ != nullptr) VAULDER_FATAL(kFunction);
    return;
  }
  if (index_ == nullptr) VAULDER_FATAL(kFunction);
  if (log_ != nullptr) {
    vaulder::WriteLogLine(std::string(kFunction) + ": the open transaction is aborted");
    abort_transaction();
  }
  // The index describes the main file alone: its commits are made durable there first, and the
  // emptied journal goes (its deletion durable with the folder sync below).
  checkpoint(kFunction);
  // Must follow the checkpoint: until the main file is synced, the journal may be the only durable
  // copy of a commit.
  journal_.reset();
  delete_side_file(kJournalSuffix, kFunction);
  // kCreateNew expects the name to be free, which holds because both create and open delete a
  // leftover temporary index.
  auto file = file_system_.Open(side_file(kTempIndexSuffix), platform::OpenMode::kCreateNew);
  if (file == nullptr) VAULDER_FATAL_FILE(kFunction, "create file");
  ClearBuffer bytes;
  // The index borrows the caller's object just for the serialization and is detached from it
  // before being destroyed, so ownership stays with the caller.
  index_->attach_object(attached);
  vaulder::serialize_object_to_array(*index_, bytes);
  index_->detach_object();
  if (!file->WriteAt(0, bytes.GetData(), bytes.GetSize())) {
    VAULDER_FATAL_FILE(kFunction, "write file");
  }
  // Content is synced before the rename, so the final name never stands for a half-written index
  // after a power cut. Close is checked as well, since a write error can surface as late as that.
  if (!file->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  if (!file->Close()) VAULDER_FATAL_FILE(kFunction, "write file");
  if (!file_system_.Rename(side_file(kTempIndexSuffix), side_file(kIndexSuffix))) {
    VAULDER_FATAL_FILE(kFunction, "move file");
  }
  sync_folder(kFunction);
  // main_ stays open and locked until close_handles, but without an index reads and writes now
  // stop as misuse.
  index_.reset();
}

// Writes nothing: the index is dropped unsaved and the pending entries of an open transaction are
// forgotten. log_ is cleared first because it only points at the file journal_ owns. Resetting
// main_ releases the lock.
void vaulder_datastore::close_handles() {
  // A journal left open keeps its committed frames on disk for the next open.
  log_ = nullptr;
  journal_.reset();
  journal_end_ = 0;
  log_pending_size_ = 0;
  main_.reset();
  index_.reset();
  clear_modified_records();
  large_read_buffer_.Clear();
  invalidate_read_window();
}

// With the size at 0 only an empty payload can still match the window, and that needs no bytes.
// UINT64_MAX equals no slot offset, so the next read is not mistaken for the continuation of a
// scan.
void vaulder_datastore::invalidate_read_window() {
  window_size_ = 0;
  last_read_end_ = UINT64_MAX;
}

// Serves a payload from one of three places: the log for a record written in the open transaction,
// the cached window of main-file bytes, or a fresh read. The fresh read goes to read_buffer_, or
// to large_read_buffer_ for a payload over kBufferSize.
void vaulder_datastore::read_record(uint32_t number, const uint8_t** data, uint32_t* size) {
  constexpr const char* kFunction = "vaulder_datastore::read_record";
  if (main_ == nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  const index::record_data record = index_->lookup_record_data(number);
  *size = record.size;
  large_read_buffer_.Clear();
  platform::File* source = main_.get();
  // A slot's offset points at its 4-byte header; the payload starts right after it.
  uint64_t position = record.offset + 4;
  // Entries still in log_pending_ are flushed first because the payload is read back from the
  // file. Logged offsets count from the start of the frame, hence the added frame_start_. The
  // window is dropped since the log's bytes may overwrite read_buffer_.
  if (const uint64_t* logged = modified_records_.find(number)) {
    // Written in the open transaction: its newest bytes are in the log.
    flush_transaction_log(kFunction);
    source = log_;
    position = frame_start_ + *logged;
    invalidate_read_window();
  } else if (position >= window_offset_ && position - window_offset_ <= window_size_ &&
             window_size_ - (position - window_offset_) >= record.size) {
    *data = read_buffer_.GetData() + (position - window_offset_);
    // The whole payload lies in the window. With 1000 bytes cached from offset 5000, 100 bytes at
    // 5900 fit (1000 - 900 = 100), but at 5901 they do not. Subtracting instead of adding keeps
    // the test from overflowing.
    last_read_end_ = position + record.size;
    return;
  }
  uint8_t* target = read_buffer_.GetData();
  size_t wanted = record.size;
  if (record.size > kBufferSize) {
    // A large main-file record leaves read_buffer_ untouched, so the cached window remains valid
    // across this read.
    large_read_buffer_.SetSize(record.size);
    target = large_read_buffer_.GetData();
  } else if (source == main_.get()) {
    // A read that continues where the last one ended is taken as a scan: fill the whole
    // buffer so that the following records come from memory.
    if (record.offset == last_read_end_) wanted = kBufferSize;
    window_size_ = 0;
  }
  size_t got = 0;
  if (!source->ReadAt(position, target, wanted, &got)) VAULDER_FATAL_FILE(kFunction, "read file");
  // Fewer bytes than wanted is normal when a scan fills the buffer near the end of the file; only
  // missing bytes of this record are an error. A short read sets no errno, so EIO is supplied for
  // the fatal text.
  if (got < record.size) {
    errno = EIO;
    VAULDER_FATAL_FILE(kFunction, "read file");
  }
  if (source == main_.get() && record.size <= kBufferSize) {
    window_offset_ = position;
    window_size_ = static_cast<uint32_t>(got);
  }
  last_read_end_ = source == main_.get() ? position + record.size : UINT64_MAX;
  *data = target;
}

void vaulder_datastore::mark_record_modified(uint32_t number, uint64_t log_payload_offset) {
  modified_records_.set(number, log_payload_offset);
}

// Picks the slot by size: the record's own slot when the size is unchanged, else a free block that
// fits exactly or can be split, else the end of the file. The index changes at once, while the
// bytes go to the log only, so every index change here is paired with a log entry.
void vaulder_datastore::write_record(uint32_t* number, uint32_t size, const uint8_t* data) {
  constexpr const char* kFunction = "vaulder_datastore::write_record";
  if (main_ == nullptr || log_ == nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  // Bit 31 of a slot header marks a free slot, so a size that uses it could not be stored as a
  // record.
  if ((size & vaulder::kSlotFreeBit) != 0) VAULDER_FATAL(kFunction);
  if (size > kMaxRecordSize) VAULDER_FATAL_TEXT(kFunction, "invalid size");
  uint32_t record_number = *number;
  if (record_number != kNoRecord) {
    const index::record_data old = index_->lookup_record_data(record_number);
    if (old.size == size) {
      // The payload will start at the current log size plus the entry header, so the position must
      // be taken before add_to_transaction_log makes the log grow.
      mark_record_modified(record_number, log_size_ + kLogEntryHeaderSize);
      add_to_transaction_log(old.offset, false, data, size);
      return;
    }
    // The old slot is released first, so its space, merged with free neighbours, is already a
    // candidate for the search below.
    free_slot(record_number);
  } else {
    record_number = index_->get_next_record_number();
  }
  // Comes after free_slot for two reasons: that call logs an entry of its own, which moves
  // log_size_, and it marks the number as deleted, which this mark replaces.
  mark_record_modified(record_number, log_size_ + kLogEntryHeaderSize);
  uint64_t block_offset = 0;
  uint32_t block_size = 0;
  const bool found = index_->get_best_fit_freespace_data(size, &block_offset, &block_size);
  if (found && block_size == size) {
    index_->add_record_data(record_number, block_offset, size);
    index_->remove_freespace_data(block_offset, block_size);
    add_to_transaction_log(block_offset, false, data, size);
  } else if (found && block_size > size + 4) {
    index_->add_record_data(record_number, block_offset, size);
    add_to_transaction_log(block_offset, false, data, size);
    index_->remove_freespace_data(block_offset, block_size);
    // The remainder's header does not exist in the main file yet, so it is logged as a free slot
    // of its own; without it a later scan would read old payload bytes as a header.
    const uint64_t rest_offset = block_offset + size + 4;
    const uint32_t rest_size = block_size - size - 4;
    index_->add_freespace_data(rest_offset, rest_size);
    add_to_transaction_log(rest_offset, true, nullptr, rest_size);
  } else {
    // No block, or one larger by 1 to 4 bytes (too small to split off a slot): append.
    const uint64_t end = index_->get_end_offset();
    const uint64_t new_end = end + size + 4;
    // Catches a sum that wrapped around 64 bits.
    if (new_end <= end) VAULDER_FATAL(kFunction);
    index_->add_record_data(record_number, end, size);
    // Moved at once, so a second append in the same transaction lands behind this one.
    index_->set_end_offset(new_end);
    add_to_transaction_log(end, false, data, size);
  }
  *number = record_number;
}

// Turns a record's slot into free space and joins it with free neighbours. With free blocks of 50
// bytes at 0 and 20 at 158 around a record of 100 at 54, the first merge gives offset 0 and 50 + 4
// + 100 = 154, the second 154 + 4 + 20 = 178.
void vaulder_datastore::free_slot(uint32_t number) {
  const index::record_data record = index_->lookup_record_data(number);
  mark_record_modified(number, kDeletedMark);
  index_->remove_record_data(number);
  uint64_t offset = record.offset;
  uint64_t size = record.size;
  uint64_t before_offset = 0;
  uint32_t before_size = 0;
  // A merge is skipped when the joined payload would reach bit 31, which the header needs for the
  // free flag; the blocks then stay separate neighbours.
  if (index_->get_end_adjacent_freespace_data(offset, &before_offset, &before_size) &&
      before_size + 4 + size < vaulder::kSlotFreeBit) {
    index_->remove_freespace_data(before_offset, before_size);
    offset = before_offset;
    size = before_size + 4 + size;
  }
  uint32_t after_size = 0;
  // offset + size + 4 is the start of the next slot whether or not the block before was merged,
  // since both values were updated together.
  if (index_->get_start_adjacent_freespace_data(offset + size + 4, &after_size) &&
      size + 4 + after_size < vaulder::kSlotFreeBit) {
    index_->remove_freespace_data(offset + size + 4, after_size);
    size = size + 4 + after_size;
  }
  index_->add_freespace_data(offset, static_cast<uint32_t>(size));
  // One entry for the first header is enough: the headers of the merged slots become part of the
  // free payload, which no scan reads as slots. The end of the file does not move, even when the
  // last slot is freed.
  add_to_transaction_log(offset, true, nullptr, static_cast<uint32_t>(size));
}

void vaulder_datastore::delete_record(uint32_t number) {
  if (main_ == nullptr || log_ == nullptr || index_ == nullptr) {
    VAULDER_FATAL("vaulder_datastore::delete_record");
  }
  free_slot(number);
}

uint64_t vaulder_datastore::get_record_number_iterator() const {
  if (main_ == nullptr || index_ == nullptr) {
    VAULDER_FATAL("vaulder_datastore::get_record_number_iterator");
  }
  return index_->get_record_number_iterator();
}

// Not to be confused with the index's overload without arguments, which build_index and
// write_record use to obtain the number for a new record; this one walks the existing numbers.
uint32_t vaulder_datastore::get_next_record_number(uint64_t& position) const {
  if (main_ == nullptr || index_ == nullptr) {
    VAULDER_FATAL("vaulder_datastore::get_next_record_number");
  }
  return index_->get_next_record_number(position);
}

void vaulder_datastore::get_compaction_statistics(uint32_t* records, uint32_t* deleted_records,
                                                  double* wasted_records,
                                                  double* wasted_space) const {
  if (main_ == nullptr || index_ == nullptr) {
    VAULDER_FATAL("vaulder_datastore::get_compaction_statistics");
  }
  *records = index_->get_record_count();
  *deleted_records = index_->get_freespace_count();
  // Converted to double before the addition, so two large 32-bit counts cannot wrap. 30 records
  // and 10 free blocks give 100 * 10 / 40 = 25 percent.
  const double blocks = static_cast<double>(*records) + *deleted_records;
  *wasted_records = blocks == 0 ? 0.0 : 100.0 * *deleted_records / blocks;
  // Sums payload bytes without the 4-byte headers: 900 record bytes and 100 free bytes give 10
  // percent.
  const double bytes = static_cast<double>(index_->get_record_bytes()) +
                       static_cast<double>(index_->get_free_bytes());
  *wasted_space = bytes == 0 ? 0.0 : 100.0 * static_cast<double>(index_->get_free_bytes()) / bytes;
}
