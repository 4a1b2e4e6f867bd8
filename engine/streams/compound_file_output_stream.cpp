/*
 * Splits one byte stream over several files, using the file list held as metadata. The first
 * AppendData or SetEndOfData runs Initialize, so the metadata must be set before either.
 * Initialize gives each file a contiguous range of the stream and an open handle; AppendData then
 * moves position_ and cursor_ forward through those ranges. SetEndOfData accepts only a stream
 * that filled them exactly. A failure latches failed_, after which both calls return false at
 * once.
 */
#include "engine/streams/compound_file_output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "engine/base/fatal_error.h"
#include "engine/base/file_utilities.h"
#include "engine/base/folder_utilities.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/streams/compound_file_list.h"
#include "engine/streams/stream_files.h"
#include "engine/streams/stream_path.h"

namespace {

constexpr char kInitialize[] = "CompoundFileOutputStream::CFOSInitialize";

}  // namespace

CompoundFileOutputStream::CompoundFileOutputStream(bool secure,
                                                   vaulder::SecureDeleteQueue& secure_delete,
                                                   const std::vector<uint32_t>& selection,
                                                   const std::string& base_folder,
                                                   const std::vector<int>& handles)
    : secure_(secure),
      secure_delete_(secure_delete),
      selection_(selection),
      base_folder_(base_folder),
      given_handles_(handles) {
  // Has to come first, since back() on an empty string is undefined.
  if (base_folder_.empty()) VAULDER_FATAL("CompoundFileOutputStream::CompoundFileOutputStream");
  if (base_folder_.back() != '/') base_folder_ += '/';
}

CompoundFileOutputStream::~CompoundFileOutputStream() {
  CloseAll(true);
  // Closes only descriptors that Initialize never took over; the ones it took were replaced by the
  // invalid value and are closed through targets_.
  for (int handle : given_handles_) {
    if (handle != vaulder::kInvalidFileHandle) close(handle);
  }
}

// Closes nothing itself: Initialize calls it only before any target has a handle, and the other
// callers follow it with Abort.
bool CompoundFileOutputStream::Fail(const char* function, const std::string& reason) {
  vaulder::WriteLogLine(std::string(function) + ": " + reason);
  failed_ = true;
  return false;
}

// Works in two passes: the first checks the whole list and computes ranges, the second opens
// files. Merging them would leave files behind when a later entry has a bad name.
bool CompoundFileOutputStream::Initialize() {
  std::vector<vaulder::compound_file_entry> entries;
  const char* reason = nullptr;
  if (!vaulder::ParseCompoundFileList(metadata_.GetData(), metadata_.GetSize(), entries, reason)) {
    return Fail(kInitialize, reason);
  }
  std::vector<uint32_t> selected = selection_;
  if (selected.empty()) {
    for (uint32_t i = 0; i < entries.size(); ++i) selected.push_back(i);
  }
  // Only a whole list can be written back: ranges are counted over every entry.
  if (selected.size() != entries.size() ||
      (!given_handles_.empty() && given_handles_.size() != selected.size())) {
    return Fail(kInitialize, "illegal array size");
  }
  uint64_t start = 0;
  for (uint32_t i = 0; i < entries.size(); ++i) {
    // With the counts already equal, this admits only 0, 1, 2 and so on; for two entries, {1, 0}
    // is refused here.
    if (selected[i] != i) return Fail(kInitialize, "illegal array size");
    std::string relative;
    if (!vaulder::RelativeNameToPath(entries[i].name, relative, reason))
      return Fail(kInitialize, reason);
    target t;
    t.path = base_folder_ + relative;
    t.read_only = entries[i].read_only;
    t.start = start;
    t.length = entries[i].size;
    // Sizes 3, 0 and 5 give starts 0, 3 and 3 and a total of 8. The sum can't wrap because the
    // parser has checked it.
    start += entries[i].size;
    targets_.push_back(std::move(t));
  }
  total_ = start;
  for (size_t i = 0; i < targets_.size(); ++i) {
    target& t = targets_[i];
    if (!given_handles_.empty()) {
      // Moves ownership into the target and leaves the invalid value behind, so the destructor
      // doesn't close the descriptor twice.
      t.handle = std::exchange(given_handles_[i], vaulder::kInvalidFileHandle);
      int64_t position = -1;
      if (!vaulder::SeekFile(t.handle, 0, SEEK_SET, &position) || position != 0) {
        vaulder::LogFileFailure(kInitialize, "file seek failed");
        failed_ = true;
        return false;
      }
      continue;
    }
    vaulder::CreateFolderOf(t.path, secure_, kInitialize);
    t.handle = vaulder::CreateNewFile(t.path, secure_);
    if (t.handle == vaulder::kInvalidFileHandle) {
      // Fetched before logging, which could itself change the last system error.
      const std::string system_text = vaulder::GetLastErrorText();
      vaulder::LogFileFailure(kInitialize, "open file failed");
      error_text_ = vaulder::StringPrintf(
          "Unable to create the following file, probably because a conflicting file is at the "
          "same location:\n\n%s\n\nError message: %s\n\nOperation aborted.",
          t.path.c_str(), system_text.c_str());
      failed_ = true;
      // Queues the files created before this one. The current target has no handle, so whatever
      // already occupies its path is left alone.
      Abort();
      return false;
    }
  }
  initialized_ = true;
  return true;
}

bool CompoundFileOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool) {
  if (failed_) return false;
  if (!initialized_ && !Initialize()) return false;
  // position_ never exceeds total_, so the subtraction can't wrap, whereas position_ + length
  // might. Nothing of an oversized chunk is written.
  if (length > total_ - position_) {
    Fail("CompoundFileOutputStream::AppendData", "the stream is longer than its file list");
    Abort();
    return false;
  }
  const uint64_t end = position_ + length;
  // With lengths 3, 0 and 5, a first chunk of 4 bytes writes 3 to the first file, passes the empty
  // one with n = 0 and writes 1 to the third; the next 4 bytes complete it.
  while (cursor_ < targets_.size() && position_ < end) {
    target& t = targets_[cursor_];
    const uint64_t target_end = t.start + t.length;
    const uint64_t n = std::min(end, target_end) - position_;
    if (n != 0 && !vaulder::WriteFileFully(t.handle, bytes, static_cast<size_t>(n))) {
      vaulder::LogFileFailure("CompoundFileOutputStream::AppendData", "write file failed");
      failed_ = true;
      return false;
    }
    bytes += n;
    position_ += n;
    if (position_ == target_end) ++cursor_;
  }
  return true;
}

bool CompoundFileOutputStream::SetEndOfData() {
  if (failed_) return false;
  // A stream without bytes may never reach AppendData, yet its empty files must still be created.
  if (!initialized_ && !Initialize()) return false;
  if (position_ != total_) {
    Fail("CompoundFileOutputStream::SetEndOfData", "the stream is shorter than its file list");
    Abort();
    return false;
  }
  CloseAll(true);
  return true;
}

// Skips targets without a handle, so the destructor's call after SetEndOfData does nothing. The
// read-only state is set by path after closing, and a failure there is logged without failing the
// rebuild.
void CompoundFileOutputStream::CloseAll(bool apply_read_only) {
  for (target& t : targets_) {
    if (t.handle == vaulder::kInvalidFileHandle) continue;
    close(t.handle);
    t.handle = vaulder::kInvalidFileHandle;
    if (apply_read_only && t.read_only && !vaulder::SetFileReadOnly(t.path, true)) {
      vaulder::LogFileFailure("CompoundFileOutputStream::SetEndOfData", "set read-only failed");
    }
  }
}

// Acts only on targets that still have a handle, so files already closed by SetEndOfData are not
// queued for deletion.
void CompoundFileOutputStream::Abort() {
  for (target& t : targets_) {
    if (t.handle == vaulder::kInvalidFileHandle) continue;
    close(t.handle);
    t.handle = vaulder::kInvalidFileHandle;
    secure_delete_.EnqueueFile(t.path);
  }
}
