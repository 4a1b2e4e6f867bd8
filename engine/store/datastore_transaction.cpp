// Record store transactions: the redo log, commit by rename, and the two-pass application.
//
// Transaction log (".dat_transaction" while open, ".dat_commit_transaction" once committed):
//   log       = version:u32 LE (2) checksum:u32 LE starting-size:u64 LE { entry }
//   entry     = offset:u64 LE header:u32 LE [payload]    payload only when bit 31 is clear:
//               header bits 0-30 bytes, written after the header at `offset` of the main file
//   checksum  = 1 while open; at commit, Adler-32 (zlib, initial value 1) over the starting
//               size bytes and then every entry's bytes in file order
// Entries are absolute writes, so applying a log twice gives the same main file.
//
// Commit order (each step durable before the next): checksum written, space up to the new end
// reserved in the main file, log synced, renamed to its commit name, folder synced (the point
// of no return), log verified and applied, main file synced, commit file deleted. That deletion
// becomes durable with the next folder sync, which precedes every later change of the main file.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/serialization/byte_order.h"
#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "engine/store/datastore_internal.h"
#include "engine/store/slot_scan.h"
#include "engine/store/store_failure.h"

using namespace vaulder::store_files;

namespace {

uint32_t adler(uint32_t running, const uint8_t* bytes, uint32_t size) {
  return size == 0 ? running : static_cast<uint32_t>(adler32(running, bytes, size));
}

std::string byte_text(uint64_t bytes) {
  char text[32];
  if (bytes >= 1024) {
    std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(bytes >> 10));
  } else {
    std::snprintf(text, sizeof text, "%u bytes", static_cast<unsigned>(bytes));
  }
  return text;
}

}  // namespace

void vaulder_datastore::begin_transaction() {
  constexpr const char* kFunction = "vaulder_datastore::begin_transaction";
  if (main_ == nullptr || log_ != nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  // Create-new: a leftover log is never reused.
  log_ = file_system_.Open(side_file(kTransactionSuffix), platform::OpenMode::kCreateNew);
  if (log_ == nullptr) VAULDER_FATAL_FILE(kFunction, "open file");
  uint64_t main_size = 0;
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  uint8_t header[kLogHeaderSize];
  vaulder::byte_order::store_le32(header, kLogVersion);
  vaulder::byte_order::store_le32(header + 4, 1);
  vaulder::byte_order::store_le64(header + 8, main_size);
  log_checksum_ = adler(1, header + 8, 8);
  log_size_ = 0;
  log_written_ = 0;
  log_pending_size_ = 0;
  append_to_log(header, kLogHeaderSize);
}

void vaulder_datastore::append_to_log(const uint8_t* bytes, uint32_t size) {
  constexpr const char* kFunction = "vaulder_datastore::add_to_transaction_log";
  if (log_pending_size_ + uint64_t{size} > kBufferSize) flush_transaction_log(kFunction);
  if (size > kBufferSize) {
    if (!log_->WriteAt(log_written_, bytes, size)) VAULDER_FATAL_FILE(kFunction, "write file");
    log_written_ += size;
  } else if (size > 0) {
    std::memcpy(log_pending_.GetData() + log_pending_size_, bytes, size);
    log_pending_size_ += size;
  }
  log_size_ += size;
}

void vaulder_datastore::flush_transaction_log(const char* function) {
  if (log_pending_size_ == 0) return;
  if (!log_->WriteAt(log_written_, log_pending_.GetData(), log_pending_size_)) {
    VAULDER_FATAL_FILE(function, "write file");
  }
  log_written_ += log_pending_size_;
  log_pending_size_ = 0;
}

void vaulder_datastore::add_to_transaction_log(uint64_t offset, bool free_flag, const uint8_t* data,
                                               uint32_t size) {
  if (main_ == nullptr || log_ == nullptr || index_ == nullptr) {
    VAULDER_FATAL("vaulder_datastore::add_to_transaction_log");
  }
  uint8_t entry[kLogEntryHeaderSize];
  vaulder::byte_order::store_le64(entry, offset);
  vaulder::byte_order::store_le32(entry + 8, free_flag ? (size | vaulder::kSlotFreeBit) : size);
  log_checksum_ = adler(log_checksum_, entry, kLogEntryHeaderSize);
  append_to_log(entry, kLogEntryHeaderSize);
  if (!free_flag) {
    log_checksum_ = adler(log_checksum_, data, size);
    append_to_log(data, size);
  }
}

void vaulder_datastore::abort_transaction() {
  constexpr const char* kFunction = "vaulder_datastore::abort_transaction";
  if (main_ == nullptr || log_ == nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  log_.reset();
  log_pending_size_ = 0;
  delete_side_file(kTransactionSuffix, kFunction);
  clear_modified_records();
  rebuild_index(kFunction);
}

void vaulder_datastore::commit_transaction(bool* compacted) {
  constexpr const char* kFunction = "vaulder_datastore::commit_transaction";
  *compacted = false;
  if (main_ == nullptr || log_ == nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  flush_transaction_log(kFunction);
  uint8_t checksum[4];
  vaulder::byte_order::store_le32(checksum, log_checksum_);
  if (!log_->WriteAt(4, checksum, sizeof checksum)) VAULDER_FATAL_FILE(kFunction, "write file");
  // A full disk must stop the commit here, before the point of no return, and not every
  // later open while the committed log is applied.
  uint64_t main_size = 0;
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  const uint64_t end = index_->get_end_offset();
  if (end > main_size && !main_->Reserve(main_size, end - main_size)) {
    VAULDER_FATAL_FILE(kFunction, "write file");
  }
  if (!log_->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  if (!log_->Close()) VAULDER_FATAL_FILE(kFunction, "write file");
  log_.reset();
  for (int attempt = 1;; ++attempt) {
    if (file_system_.RenameNoReplace(side_file(kTransactionSuffix),
                                     side_file(kCommitTransactionSuffix))) {
      break;
    }
    if (errno != EEXIST || attempt == 3) VAULDER_FATAL_FILE(kFunction, "move file");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  sync_folder(kFunction);
  auto commit =
      file_system_.Open(side_file(kCommitTransactionSuffix), platform::OpenMode::kReadExisting);
  if (commit == nullptr) VAULDER_FATAL_FILE(kFunction, "open file");
  (void)apply_transaction(*commit, false);

  const uint32_t records = index_->get_record_count();
  const uint32_t free_blocks = index_->get_freespace_count();
  if (!is_compaction_due(index_->get_record_bytes(), index_->get_free_bytes(), records,
                         free_blocks)) {
    return;
  }
  uint32_t record_count = 0;
  uint32_t deleted = 0;
  double wasted_records = 0;
  double wasted_space = 0;
  get_compaction_statistics(&record_count, &deleted, &wasted_records, &wasted_space);
  char line[512];
  std::snprintf(line, sizeof line,
                "Automatic database compaction: %u records (%s), %u deleted records (%s), "
                "%0.2lf%% wasted records, %0.2lf%% wasted space",
                record_count, byte_text(index_->get_record_bytes()).c_str(), deleted,
                byte_text(index_->get_free_bytes()).c_str(), wasted_records, wasted_space);
  vaulder::WriteLogLine(line);
  // The commit file's deletion must be durable before the main file is rewritten, or a power
  // cut could bring the log back over the compacted file.
  sync_folder(kFunction);
  *compacted = compact();
}

vaulder_datastore::check_result vaulder_datastore::apply_transaction(platform::File& commit_file,
                                                                     bool at_open) {
  constexpr const char* kFunction = "vaulder_datastore::apply_transaction";
  if (main_ == nullptr) VAULDER_FATAL(kFunction);
  // A log that fails its checks at open is damage found in the files; during a commit it is
  // our own log, so a broken invariant.
  const auto refuse = [&](const char* text) {
    if (!at_open) VAULDER_FATAL_TEXT(kFunction, text);
    vaulder::WriteLogLine(std::string(kFunction) + ": " + text);
    return check_result::kDamaged;
  };
  uint64_t main_size = 0;
  uint64_t log_size = 0;
  if (!main_->GetSize(&main_size) || !commit_file.GetSize(&log_size)) {
    VAULDER_FATAL_FILE(kFunction, "get file size");
  }
  if (log_size < kLogHeaderSize) return refuse("invalid transaction");
  invalidate_read_window();
  vaulder::file_window window(commit_file, copy_buffer_, large_read_buffer_);
  const uint8_t* bytes = nullptr;
  const auto read = [&](uint64_t offset, uint32_t length) {
    if (window.read(offset, length, &bytes) != vaulder::file_window::result::kOk) {
      if (errno == 0) errno = EIO;
      return false;
    }
    return true;
  };
  if (!read(0, kLogHeaderSize)) VAULDER_FATAL_FILE(kFunction, "read file");
  if (vaulder::byte_order::load_le32(bytes) != kLogVersion)
    return refuse("unexpected version number");
  const uint32_t stored_checksum = vaulder::byte_order::load_le32(bytes + 4);
  const uint64_t starting_size = vaulder::byte_order::load_le64(bytes + 8);
  if (main_size < starting_size) return refuse("unexpected file size");

  // Pass 1 verifies everything before a byte of the main file changes. Beyond the checksum,
  // every entry must lie inside the file as the log grows it from its starting size, so that
  // no log, however it was made, writes far past the end.
  uint32_t checksum = adler(1, bytes + 8, 8);
  uint64_t running_end = starting_size;
  uint64_t position = kLogHeaderSize;
  while (position < log_size) {
    if (log_size - position < kLogEntryHeaderSize) return refuse("invalid transaction file format");
    if (!read(position, kLogEntryHeaderSize)) VAULDER_FATAL_FILE(kFunction, "read file");
    checksum = adler(checksum, bytes, kLogEntryHeaderSize);
    const uint64_t offset = vaulder::byte_order::load_le64(bytes);
    const uint32_t header = vaulder::byte_order::load_le32(bytes + 8);
    const uint32_t size = header & vaulder::kSlotSizeMask;
    const bool free_entry = (header & vaulder::kSlotFreeBit) != 0;
    position += kLogEntryHeaderSize;
    if (free_entry) {
      if (offset > running_end || running_end - offset < 4) {
        return refuse("invalid transaction file format");
      }
      continue;
    }
    if (size > kMaxRecordSize) return refuse("invalid transaction size");
    if (log_size - position < size || offset > running_end) {
      return refuse("invalid transaction file format");
    }
    if (!read(position, size)) VAULDER_FATAL_FILE(kFunction, "read file");
    checksum = adler(checksum, bytes, size);
    running_end = std::max(running_end, offset + 4 + size);
    position += size;
  }
  if (checksum != stored_checksum) return refuse("invalid transaction checksum");

  // Pass 2 writes each slot header and payload (contiguous in the log after the offset). A
  // failure leaves the commit file for the next open, which applies it again from the start.
  const auto incomplete = [&](const char* action) {
    const int error = errno;
    vaulder::WriteLogLine("WARNING: INCOMPLETE TRANSACTION");
    errno = error;
    VAULDER_FATAL_FILE(kFunction, action);
  };
  // Slots that follow one another in the main file (appends, above all) are gathered in the
  // read buffer and written together; any other entry first writes what is gathered, so the
  // entries still reach the file in log order.
  uint64_t gathered_offset = 0;
  uint32_t gathered = 0;
  const auto write_gathered = [&] {
    if (gathered != 0 && !main_->WriteAt(gathered_offset, read_buffer_.GetData(), gathered)) {
      incomplete("write file");
    }
    gathered = 0;
  };
  position = kLogHeaderSize;
  while (position < log_size) {
    if (!read(position, kLogEntryHeaderSize)) incomplete("read file");
    const uint64_t offset = vaulder::byte_order::load_le64(bytes);
    const uint32_t header = vaulder::byte_order::load_le32(bytes + 8);
    const uint32_t slot = 4 + ((header & vaulder::kSlotFreeBit) != 0 ? 0 : header);
    if (!read(position + 8, slot)) incomplete("read file");
    position += 8 + slot;
    if (gathered != 0 &&
        (gathered_offset + gathered != offset || uint64_t{gathered} + slot > kBufferSize)) {
      write_gathered();
    }
    if (slot > kBufferSize) {
      if (!main_->WriteAt(offset, bytes, slot)) incomplete("write file");
      continue;
    }
    if (gathered == 0) gathered_offset = offset;
    std::memcpy(read_buffer_.GetData() + gathered, bytes, slot);
    gathered += slot;
  }
  write_gathered();
  if (!main_->Sync()) incomplete("flush file");
  large_read_buffer_.Clear();
  if (!commit_file.Close()) VAULDER_FATAL_FILE(kFunction, "read file");
  delete_side_file(kCommitTransactionSuffix, kFunction);
  clear_modified_records();
  if (index_ != nullptr) {
    if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
    if (main_size != index_->get_end_offset()) VAULDER_FATAL(kFunction);
  }
  if (at_open) sync_folder(kFunction);
  return check_result::kGood;
}
