// Record store transactions: the journal of committed frames, the legacy committed log, and
// the two-pass application of both.
//
// Journal (".dat_journal", kept in place while the store is open):
//   journal    = { frame }
//   frame      = version:u32 LE (4) checksum:u32 LE starting-size:u64 LE frame-size:u64 LE
//                cycle:u64 LE { entry }
//   entry      = offset:u64 LE header:u32 LE [payload]    payload only when bit 31 is clear:
//                header bits 0-30 bytes, written after the header at `offset` of the main file
//   frame-size = bytes of the whole frame, its header included; 0 while its transaction is open
//   checksum   = 1 while open; at commit, Adler-32 (zlib, initial value 1) over the starting
//                size bytes, the cycle bytes, every entry's bytes in file order, then the
//                frame-size bytes
// Entries are absolute writes, so applying a frame twice gives the same main file.
//
// An open transaction's frame is appended after the committed ones. Commit order: the frame's
// header completed, space up to the new end reserved in the main file, the journal synced (the
// one sync of a commit and its point of no return), the entries written to the main file.
// Those writes become durable at the next checkpoint: the main file synced, only then the
// first frame's header zeroed and the journal synced, which retires every frame. The next
// frames, of a new random cycle, are written over the retired ones from the journal's start:
// the file keeps its size, so a commit's sync seldom has to record a new length. Until a
// checkpoint, a power cut leaves the frames that describe the main file's writes, and the next
// open applies the whole frames in order, stopping at the first that is open, cut short, fails
// its checksum (a commit that never reached its sync) or is of another cycle than the first (a
// retired frame behind the new ones); then it syncs the main file and empties the journal. An
// abort cuts the journal back to the committed frames.
//
// Frames of an earlier release (version 3, no cycle, a header of 24 bytes, the checksum without
// the cycle) came from a journal emptied at each checkpoint; an open still applies them.
//
// Committed log of an earlier release (".dat_commit_transaction", applied at open):
//   log       = version:u32 LE (2) checksum:u32 LE starting-size:u64 LE { entry }
//   checksum  = Adler-32 over the starting size bytes and then every entry's bytes
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "engine/base/adler32.h"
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
  return size == 0 ? running : vaulder::Adler32(running, bytes, size);
}

// Applying committed work, at a commit or at open, is named as one step in the fatal texts.
constexpr const char* kApplyFunction = "vaulder_datastore::apply_transaction";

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
  if (main_ == nullptr || log_ != nullptr || index_ == nullptr || journal_ == nullptr) {
    VAULDER_FATAL(kFunction);
  }
  uint64_t main_size = 0;
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  log_ = journal_.get();
  frame_start_ = journal_end_;
  uint8_t header[kFrameHeaderSize] = {};
  vaulder::byte_order::store_le32(header, kFrameVersion);
  vaulder::byte_order::store_le32(header + 4, 1);
  vaulder::byte_order::store_le64(header + 8, main_size);
  vaulder::byte_order::store_le64(header + 24, journal_cycle_);
  log_checksum_ = adler(adler(1, header + 8, 8), header + 24, 8);
  log_size_ = 0;
  log_written_ = 0;
  log_pending_size_ = 0;
  append_to_log(header, kFrameHeaderSize);
  index_->start_undo();
}

void vaulder_datastore::append_to_log(const uint8_t* bytes, uint32_t size) {
  constexpr const char* kFunction = "vaulder_datastore::add_to_transaction_log";
  if (log_pending_size_ + uint64_t{size} > kBufferSize) flush_transaction_log(kFunction);
  if (size > kBufferSize) {
    if (!log_->WriteAt(frame_start_ + log_written_, bytes, size)) {
      VAULDER_FATAL_FILE(kFunction, "write file");
    }
    log_written_ += size;
  } else if (size > 0) {
    std::memcpy(log_pending_.GetData() + log_pending_size_, bytes, size);
    log_pending_size_ += size;
  }
  log_size_ += size;
}

void vaulder_datastore::flush_transaction_log(const char* function) {
  if (log_pending_size_ == 0) return;
  if (!log_->WriteAt(frame_start_ + log_written_, log_pending_.GetData(), log_pending_size_)) {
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
  log_ = nullptr;
  log_pending_size_ = 0;
  // The open frame never counts (its size field is 0); cutting it off keeps the journal a run of
  // committed frames for the next one.
  if (!journal_->Truncate(journal_end_)) VAULDER_FATAL_FILE(kFunction, "truncate file");
  clear_modified_records();
  // The index goes back to what it was, numbers included: the main file never saw the
  // transaction, and a reopened store (its index file) matches the one before it byte for byte.
  index_->undo();
}

void vaulder_datastore::checkpoint(const char* function) {
  if (journal_ == nullptr || journal_end_ == 0) return;
  // The main file first: once the frames are retired, it alone holds the commits. A zeroed
  // first header ends every reading of the journal at its start, and the file keeps its blocks
  // for the next cycle's frames.
  if (!main_->Sync()) VAULDER_FATAL_FILE(function, "flush file");
  const uint8_t retired[kFrameHeaderSize] = {};
  if (!journal_->WriteAt(0, retired, sizeof retired)) VAULDER_FATAL_FILE(function, "write file");
  if (!journal_->Sync()) VAULDER_FATAL_FILE(function, "flush file");
  journal_end_ = 0;
  start_journal_cycle();
}

void vaulder_datastore::start_journal_cycle() {
  uint64_t cycle = 0;
  ssize_t got = -1;
  do {
    got = getrandom(&cycle, sizeof cycle, 0);
  } while (got < 0 && errno == EINTR);
  if (got != static_cast<ssize_t>(sizeof cycle)) {
    // Without the kernel's generator the cycles still differ from one another; only their
    // unpredictability is lost.
    cycle = journal_cycle_ * 6364136223846793005u +
            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  }
  journal_cycle_ = cycle;
}

void vaulder_datastore::commit_transaction(bool* compacted) {
  constexpr const char* kFunction = "vaulder_datastore::commit_transaction";
  *compacted = false;
  if (main_ == nullptr || log_ == nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  // A frame that never left the pending buffer is still whole there after this flush: the
  // main file's writes below take its entries from memory instead of reading them back.
  const bool frame_in_memory = log_written_ == 0;
  flush_transaction_log(kFunction);
  uint8_t frame_size[8];
  vaulder::byte_order::store_le64(frame_size, log_size_);
  uint8_t checksum[4];
  vaulder::byte_order::store_le32(checksum, adler(log_checksum_, frame_size, 8));
  if (!log_->WriteAt(frame_start_ + 4, checksum, sizeof checksum) ||
      !log_->WriteAt(frame_start_ + 16, frame_size, sizeof frame_size)) {
    VAULDER_FATAL_FILE(kFunction, "write file");
  }
  // A full disk must stop the commit here, before the point of no return, and not every
  // later open while the committed frame is applied.
  uint64_t main_size = 0;
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  const uint64_t end = index_->get_end_offset();
  if (end > main_size && !main_->Reserve(main_size, end - main_size)) {
    VAULDER_FATAL_FILE(kFunction, "write file");
  }
  if (!log_->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  index_->drop_undo();
  log_ = nullptr;
  const uint64_t frame_end = frame_start_ + log_size_;
  invalidate_read_window();
  if (frame_in_memory) {
    vaulder::file_window window(*journal_, copy_buffer_, large_read_buffer_,
                                frame_start_ + kFrameHeaderSize,
                                log_pending_.GetData() + kFrameHeaderSize,
                                static_cast<uint32_t>(log_size_ - kFrameHeaderSize));
    write_entries(window, frame_start_ + kFrameHeaderSize, frame_end, kApplyFunction);
  } else {
    vaulder::file_window window(*journal_, copy_buffer_, large_read_buffer_);
    write_entries(window, frame_start_ + kFrameHeaderSize, frame_end, kApplyFunction);
  }
  large_read_buffer_.Clear();
  journal_end_ = frame_end;
  clear_modified_records();
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  if (main_size != index_->get_end_offset()) VAULDER_FATAL(kFunction);
  if (journal_end_ >= checkpoint_bytes_) checkpoint(kFunction);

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
  // The journal must be empty before the main file is rewritten, or a power cut could bring
  // its frames back over the compacted file.
  checkpoint(kFunction);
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
  if (window.read(0, kLogHeaderSize, &bytes) != vaulder::file_window::result::kOk) {
    if (errno == 0) errno = EIO;
    VAULDER_FATAL_FILE(kFunction, "read file");
  }
  if (vaulder::byte_order::load_le32(bytes) != kLogVersion)
    return refuse("unexpected version number");
  const uint32_t stored_checksum = vaulder::byte_order::load_le32(bytes + 4);
  const uint64_t starting_size = vaulder::byte_order::load_le64(bytes + 8);
  if (main_size < starting_size) return refuse("unexpected file size");
  uint32_t checksum = adler(1, bytes + 8, 8);
  if (const char* fault =
          verify_entries(window, kLogHeaderSize, log_size, starting_size, &checksum, kFunction)) {
    return refuse(fault);
  }
  if (checksum != stored_checksum) return refuse("invalid transaction checksum");
  write_entries(window, kLogHeaderSize, log_size, kFunction);
  if (!main_->Sync()) {
    const int error = errno;
    vaulder::WriteLogLine("WARNING: INCOMPLETE TRANSACTION");
    errno = error;
    VAULDER_FATAL_FILE(kFunction, "flush file");
  }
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

const char* vaulder_datastore::verify_entries(vaulder::file_window& window, uint64_t begin,
                                              uint64_t end, uint64_t starting_size,
                                              uint32_t* checksum, const char* function) {
  // Pass 1 verifies everything before a byte of the main file changes. Beyond the checksum,
  // every entry must lie inside the file as the log grows it from its starting size, so that
  // no log, however it was made, writes far past the end.
  const uint8_t* bytes = nullptr;
  const auto read = [&](uint64_t offset, uint32_t length) {
    if (window.read(offset, length, &bytes) != vaulder::file_window::result::kOk) {
      if (errno == 0) errno = EIO;
      VAULDER_FATAL_FILE(function, "read file");
    }
  };
  uint64_t running_end = starting_size;
  uint64_t position = begin;
  while (position < end) {
    if (end - position < kLogEntryHeaderSize) return "invalid transaction file format";
    read(position, kLogEntryHeaderSize);
    *checksum = adler(*checksum, bytes, kLogEntryHeaderSize);
    const uint64_t offset = vaulder::byte_order::load_le64(bytes);
    const uint32_t header = vaulder::byte_order::load_le32(bytes + 8);
    const uint32_t size = header & vaulder::kSlotSizeMask;
    const bool free_entry = (header & vaulder::kSlotFreeBit) != 0;
    position += kLogEntryHeaderSize;
    if (free_entry) {
      if (offset > running_end || running_end - offset < 4) {
        return "invalid transaction file format";
      }
      continue;
    }
    if (size > kMaxRecordSize) return "invalid transaction size";
    if (end - position < size || offset > running_end) return "invalid transaction file format";
    read(position, size);
    *checksum = adler(*checksum, bytes, size);
    running_end = std::max(running_end, offset + 4 + size);
    position += size;
  }
  return nullptr;
}

void vaulder_datastore::write_entries(vaulder::file_window& window, uint64_t begin, uint64_t end,
                                      const char* function) {
  // A failure leaves the committed work for the next open, which applies it again from the
  // start.
  const auto incomplete = [&](const char* action) {
    const int error = errno;
    vaulder::WriteLogLine("WARNING: INCOMPLETE TRANSACTION");
    errno = error;
    VAULDER_FATAL_FILE(function, action);
  };
  const uint8_t* bytes = nullptr;
  const auto read = [&](uint64_t offset, uint32_t length) {
    if (window.read(offset, length, &bytes) != vaulder::file_window::result::kOk) {
      if (errno == 0) errno = EIO;
      incomplete("read file");
    }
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
  invalidate_read_window();
  uint64_t position = begin;
  while (position < end) {
    read(position, kLogEntryHeaderSize);
    const uint64_t offset = vaulder::byte_order::load_le64(bytes);
    const uint32_t header = vaulder::byte_order::load_le32(bytes + 8);
    const uint32_t slot = 4 + ((header & vaulder::kSlotFreeBit) != 0 ? 0 : header);
    read(position + 8, slot);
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
  invalidate_read_window();
}

void vaulder_datastore::open_empty_journal(const char* function) {
  journal_ = file_system_.Open(side_file(kJournalSuffix), platform::OpenMode::kOpenOrCreate);
  if (journal_ == nullptr) VAULDER_FATAL_FILE(function, "create file");
  if (!journal_->Truncate(0)) VAULDER_FATAL_FILE(function, "truncate file");
  if (!journal_->Sync()) VAULDER_FATAL_FILE(function, "flush file");
  journal_end_ = 0;
  start_journal_cycle();
}

vaulder_datastore::check_result vaulder_datastore::recover_journal(bool* applied) {
  constexpr const char* kFunction = "vaulder_datastore::open";
  auto journal = file_system_.Open(side_file(kJournalSuffix), platform::OpenMode::kOpenOrCreate);
  if (journal == nullptr) {
    // A link or anything else in the journal's place may hide committed work.
    vaulder::WriteLogLine(std::string(kFunction) + ": open file failed - " +
                          side_file(kJournalSuffix).string() + " - " + vaulder::GetLastErrorText());
    return check_result::kDamaged;
  }
  uint64_t size = 0;
  if (!journal->GetSize(&size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  invalidate_read_window();
  vaulder::file_window window(*journal, copy_buffer_, large_read_buffer_);
  const uint8_t* bytes = nullptr;
  const auto read = [&](uint64_t offset, uint32_t length) {
    if (window.read(offset, length, &bytes) != vaulder::file_window::result::kOk) {
      if (errno == 0) errno = EIO;
      VAULDER_FATAL_FILE(kFunction, "read file");
    }
  };
  uint64_t position = 0;
  bool any = false;
  // The first frame fixes the version and the cycle of those that may follow it.
  uint32_t first_version = 0;
  uint64_t first_cycle = 0;
  // Bytes too few for a header after the last whole frame are a frame cut short.
  bool unfinished = true;
  while (size - position >= kCycleFreeFrameHeaderSize) {
    read(position, kCycleFreeFrameHeaderSize);
    const uint32_t version = vaulder::byte_order::load_le32(bytes);
    const uint32_t header_size = version == kFrameVersion            ? kFrameHeaderSize
                                 : version == kCycleFreeFrameVersion ? kCycleFreeFrameHeaderSize
                                                                     : 0;
    // Only a frame of this journal's kind is an unfinished commit; anything else here is the
    // checkpoint's zeroed header or the bytes of retired frames written over.
    unfinished = header_size != 0;
    if (header_size == 0 || size - position < header_size ||
        (first_version != 0 && version != first_version)) {
      break;
    }
    read(position, header_size);
    uint8_t header[kFrameHeaderSize] = {};
    std::memcpy(header, bytes, header_size);
    const uint64_t cycle = vaulder::byte_order::load_le64(header + 24);
    if (first_version != 0 && cycle != first_cycle) {
      unfinished = false;  // a retired frame of an earlier cycle
      break;
    }
    const uint64_t frame_size = vaulder::byte_order::load_le64(header + 16);
    if (frame_size < header_size || frame_size > size - position) break;
    // The checksum first: a frame whose commit never reached its sync may hold anything.
    uint32_t checksum = adler(1, header + 8, 8);
    if (header_size == kFrameHeaderSize) checksum = adler(checksum, header + 24, 8);
    for (uint64_t at = position + header_size; at < position + frame_size;) {
      const uint32_t block =
          static_cast<uint32_t>(std::min<uint64_t>(kBufferSize, position + frame_size - at));
      read(at, block);
      checksum = adler(checksum, bytes, block);
      at += block;
    }
    checksum = adler(checksum, header + 16, 8);
    if (checksum != vaulder::byte_order::load_le32(header + 4)) break;
    first_version = version;
    first_cycle = cycle;
    // A whole committed frame that does not fit the main file is damage.
    const uint64_t starting_size = vaulder::byte_order::load_le64(header + 8);
    uint64_t main_size = 0;
    if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");
    const char* fault = main_size < starting_size ? "unexpected file size" : nullptr;
    uint32_t ignored = 1;
    if (fault == nullptr) {
      fault = verify_entries(window, position + header_size, position + frame_size, starting_size,
                             &ignored, kFunction);
    }
    if (fault != nullptr) {
      vaulder::WriteLogLine(std::string("vaulder_datastore::recover_journal: ") + fault);
      large_read_buffer_.Clear();
      return check_result::kDamaged;
    }
    write_entries(window, position + header_size, position + frame_size, kApplyFunction);
    any = true;
    unfinished = true;
    position += frame_size;
  }
  large_read_buffer_.Clear();
  if (unfinished && position < size) {
    vaulder::WriteLogLine(std::string(kFunction) +
                          ": an unfinished transaction in the journal is dropped");
  }
  if (any) {
    if (!main_->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
    *applied = true;
  }
  if (size > 0) {
    if (!journal->Truncate(0)) VAULDER_FATAL_FILE(kFunction, "truncate file");
    if (!journal->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  }
  journal_ = std::move(journal);
  journal_end_ = 0;
  start_journal_cycle();
  return check_result::kGood;
}
