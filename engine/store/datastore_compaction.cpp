// Record store compaction: the record slots copied without the free ones into a side file,
// checked, committed by rename and copied over the main file, which is then cut to its length.
//
// Compaction file (".dat_compact" while built, ".dat_commit_compact" once complete):
//   compact   = { record slot }     the main file's record slots in file order, no free slot,
//                                   no header of its own (slot grammar in datastore.h)
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/store/datastore.h"
#include "engine/store/datastore_index.h"
#include "engine/store/datastore_internal.h"
#include "engine/store/slot_scan.h"
#include "engine/store/store_failure.h"

using namespace vaulder::store_files;

bool vaulder_datastore::is_compaction_due(uint64_t record_bytes, uint64_t free_bytes,
                                          uint32_t records, uint32_t free_blocks) {
  return (free_bytes >= 0x400000 && free_bytes >= (record_bytes >> 1)) ||
         (free_blocks >= 0x4000 && free_blocks >= records / 2);
}

bool vaulder_datastore::compact() {
  constexpr const char* kFunction = "vaulder_datastore::compact";
  if (main_ == nullptr || index_ == nullptr) VAULDER_FATAL(kFunction);
  auto out = file_system_.Open(side_file(kCompactSuffix), platform::OpenMode::kCreateNew);
  if (out == nullptr) VAULDER_FATAL_FILE(kFunction, "create file");
  uint64_t main_size = 0;
  if (!main_->GetSize(&main_size)) VAULDER_FATAL_FILE(kFunction, "get file size");

  // Record slots are gathered in the copy buffer and written a buffer at a time.
  uint64_t written = 0;
  uint32_t staged = 0;
  const auto flush = [&] {
    if (staged == 0) return;
    if (!out->WriteAt(written, copy_buffer_.GetData(), staged)) {
      VAULDER_FATAL_FILE(kFunction, "write file");
    }
    written += staged;
    staged = 0;
  };
  invalidate_read_window();
  vaulder::file_window window(*main_, read_buffer_, large_read_buffer_);
  const char* reason = nullptr;
  const auto result = vaulder::scan_slots(
      window, main_size,
      [&](uint64_t offset, uint32_t header, const char**) {
        if ((header & vaulder::kSlotFreeBit) != 0) return true;
        const uint8_t* slot = nullptr;
        if (window.read(offset, 4 + header, &slot) != vaulder::file_window::result::kOk) {
          if (errno == 0) errno = EIO;
          VAULDER_FATAL_FILE(kFunction, "read file");
        }
        if (staged + uint64_t{4} + header > kBufferSize) flush();
        if (uint64_t{4} + header > kBufferSize) {
          if (!out->WriteAt(written, slot, 4 + header)) VAULDER_FATAL_FILE(kFunction, "write file");
          written += 4 + header;
        } else {
          std::memcpy(copy_buffer_.GetData() + staged, slot, 4 + header);
          staged += 4 + header;
        }
        return true;
      },
      &reason);
  if (result == vaulder::slot_scan_result::kReadError) VAULDER_FATAL_FILE(kFunction, "read file");
  if (result == vaulder::slot_scan_result::kDamaged) VAULDER_FATAL_TEXT(kFunction, "invalid data");
  flush();

  // The copy replaces the store only when it reads back as exactly the index's records.
  uint32_t count = 0;
  uint64_t bytes = 0;
  vaulder::file_window check(*out, read_buffer_, large_read_buffer_);
  const auto checked = vaulder::scan_slots(
      check, written,
      [&](uint64_t, uint32_t header, const char**) {
        ++count;
        bytes += header & vaulder::kSlotSizeMask;
        return (header & vaulder::kSlotFreeBit) == 0;
      },
      &reason);
  large_read_buffer_.Clear();
  if (checked == vaulder::slot_scan_result::kReadError) VAULDER_FATAL_FILE(kFunction, "read file");
  if (checked != vaulder::slot_scan_result::kGood || count != index_->get_record_count() ||
      bytes != index_->get_record_bytes()) {
    vaulder::WriteLogLine(std::string(kFunction) +
                          ": the compacted copy fails its check and is dropped");
    out.reset();
    delete_side_file(kCompactSuffix, kFunction);
    return false;
  }
  if (!out->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  if (!out->Close()) VAULDER_FATAL_FILE(kFunction, "write file");
  out.reset();
  if (!file_system_.RenameNoReplace(side_file(kCompactSuffix), side_file(kCommitCompactSuffix))) {
    VAULDER_FATAL_FILE(kFunction, "move file");
  }
  sync_folder(kFunction);
  auto commit =
      file_system_.Open(side_file(kCommitCompactSuffix), platform::OpenMode::kReadExisting);
  if (commit == nullptr) VAULDER_FATAL_FILE(kFunction, "open file");
  if (apply_compact(*commit) == check_result::kDamaged)
    VAULDER_FATAL_TEXT(kFunction, "invalid data");
  // The commit file's deletion is durable before any later commit changes the main file: no
  // commit syncs the folder, and a power cut must not bring the copy back over them.
  sync_folder(kFunction);
  rebuild_index(kFunction);
  return true;
}

vaulder_datastore::check_result vaulder_datastore::apply_compact(platform::File& commit_file) {
  constexpr const char* kFunction = "vaulder_datastore::apply_compact";
  if (main_ == nullptr) VAULDER_FATAL(kFunction);
  uint64_t size = 0;
  if (!commit_file.GetSize(&size)) VAULDER_FATAL_FILE(kFunction, "get file size");
  invalidate_read_window();
  vaulder::file_window window(commit_file, read_buffer_, large_read_buffer_);
  const char* reason = nullptr;
  const auto checked = vaulder::scan_slots(
      window, size,
      [](uint64_t, uint32_t header, const char** why) {
        *why = "free slot in the compaction file";
        return (header & vaulder::kSlotFreeBit) == 0;
      },
      &reason);
  large_read_buffer_.Clear();
  if (checked == vaulder::slot_scan_result::kReadError) VAULDER_FATAL_FILE(kFunction, "read file");
  if (checked == vaulder::slot_scan_result::kDamaged) {
    vaulder::WriteLogLine(std::string(kFunction) + ": " + reason);
    return check_result::kDamaged;
  }
  for (uint64_t position = 0; position < size;) {
    const uint32_t block = static_cast<uint32_t>(std::min<uint64_t>(kBufferSize, size - position));
    size_t got = 0;
    if (!commit_file.ReadAt(position, copy_buffer_.GetData(), block, &got) || got != block) {
      if (errno == 0) errno = EIO;
      VAULDER_FATAL_FILE(kFunction, "read file");
    }
    if (!main_->WriteAt(position, copy_buffer_.GetData(), block)) {
      VAULDER_FATAL_FILE(kFunction, "write file");
    }
    position += block;
  }
  if (!main_->Truncate(size)) VAULDER_FATAL_FILE(kFunction, "truncate file");
  if (!main_->Sync()) VAULDER_FATAL_FILE(kFunction, "flush file");
  if (!commit_file.Close()) VAULDER_FATAL_FILE(kFunction, "read file");
  delete_side_file(kCommitCompactSuffix, kFunction);
  return check_result::kGood;
}
