/*
 * Writes a version to a file and puts it in place as the last step. Without a given handle, the
 * first AppendData or SetEndOfData opens a temporary file, and Replace later renames it over the
 * target. For a container, an 8-byte placeholder goes out before the data and is overwritten once
 * the trailer offset is known. The pending flags make sure that placeholder and trailer are
 * written once, whichever call gets there first. A non-empty temporary_ means the file is still
 * ours to dispose of.
 */
#include "engine/streams/file_output_stream.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/serialization/byte_order.h"
#include "engine/streams/file_container.h"
#include "engine/streams/stream_files.h"

namespace {

constexpr int kTemporaryAttempts = 100;
// Shared by all sinks in the process; together with the process id it gives concurrent sinks for
// the same path different names.
std::atomic<uint32_t> g_temporary_counter{0};

}  // namespace

FileOutputStream::FileOutputStream(bool container, const std::string& path, bool secure,
                                   vaulder::SecureDeleteQueue& secure_delete, int handle)
    : container_(container),
      path_(path),
      secure_(secure),
      secure_delete_(secure_delete),
      handle_(handle),
      given_handle_(handle != vaulder::kInvalidFileHandle),
      placeholder_pending_(container),
      trailer_pending_(container) {
  if (handle_ != vaulder::kInvalidFileHandle) {
    int64_t position = -1;
    if (!vaulder::SeekFile(handle_, 0, SEEK_SET, &position) || position != 0) {
      vaulder::LogFileFailure("FileOutputStream::FileOutputStream", "file seek failed");
      Close();
    } else {
      opened_ = true;
    }
  }
}

FileOutputStream::~FileOutputStream() {
  Close();
  // Still set here when neither Replace nor Abort has dealt with the file, so an abandoned rebuild
  // is cleaned up.
  if (!temporary_.empty()) secure_delete_.EnqueueFile(temporary_);
}

void FileOutputStream::Close() {
  if (handle_ != vaulder::kInvalidFileHandle) close(handle_);
  handle_ = vaulder::kInvalidFileHandle;
}

bool FileOutputStream::Open(const char* function) {
  vaulder::CreateFolderOf(path_, secure_, function);
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name =
        path_ +
        vaulder::StringPrintf(".%d-%u.part", static_cast<int>(getpid()), g_temporary_counter++);
    const int handle = vaulder::CreateNewFile(name, secure_);
    if (handle != vaulder::kInvalidFileHandle) {
      handle_ = handle;
      temporary_ = name;
      opened_ = true;
      return true;
    }
    // A taken name is worth another try with the next counter value; other errors would just
    // repeat.
    if (errno != EEXIST) break;
  }
  vaulder::LogFileFailure(function, "open file failed");
  return false;
}

bool FileOutputStream::WritePlaceholder() {
  // Reserves the header, because the trailer offset is unknown until the data ends. The data then
  // starts at offset 8.
  const uint8_t zeros[vaulder::kContainerHeaderSize] = {};
  if (!vaulder::WriteFileFully(handle_, zeros, sizeof zeros)) {
    vaulder::LogFileFailure("FileOutputStream::WriteMetadataOffsetPlaceHolder",
                            "write file failed");
    return false;
  }
  placeholder_pending_ = false;
  return true;
}

// Relies on the position standing right after the data: that position is the trailer offset, 2508
// for 2500 data bytes. The size field and metadata follow it, then the header is filled in.
bool FileOutputStream::WriteMetadata() {
  static constexpr char kFunction[] = "FileOutputStream::WriteMetadata";
  int64_t trailer = -1;
  if (!vaulder::SeekFile(handle_, 0, SEEK_CUR, &trailer)) {
    vaulder::LogFileFailure(kFunction, "get file position failed");
    return false;
  }
  uint8_t size_field[vaulder::kContainerMetadataSizeField];
  vaulder::byte_order::store_le32(size_field, metadata_.GetSize());
  if (!vaulder::WriteFileFully(handle_, size_field, sizeof size_field) ||
      !vaulder::WriteFileFully(handle_, metadata_.GetData(), metadata_.GetSize())) {
    vaulder::LogFileFailure(kFunction, "write file failed");
    return false;
  }
  int64_t position = -1;
  if (!vaulder::SeekFile(handle_, 0, SEEK_SET, &position)) {
    vaulder::LogFileFailure(kFunction, "file seek failed");
    return false;
  }
  uint8_t offset_field[vaulder::kContainerHeaderSize];
  vaulder::byte_order::store_le64(offset_field, static_cast<uint64_t>(trailer));
  if (!vaulder::WriteFileFully(handle_, offset_field, sizeof offset_field)) {
    vaulder::LogFileFailure(kFunction, "write file failed");
    return false;
  }
  // Filling in the header left the position at offset 8; this moves it back behind the metadata.
  if (!vaulder::SeekFile(handle_, 0, SEEK_END, &position)) {
    vaulder::LogFileFailure(kFunction, "file seek failed");
    return false;
  }
  trailer_pending_ = false;
  return true;
}

bool FileOutputStream::AppendData(const uint8_t* bytes, uint32_t length, bool last) {
  // No handle but opened_ set means the sink was already closed, and reopening would start a
  // second, partial file.
  if (handle_ == vaulder::kInvalidFileHandle) {
    if (opened_) VAULDER_FATAL("FileOutputStream::AppendData");
    if (!Open("FileOutputStream::AppendData")) return false;
  }
  if (placeholder_pending_ && !WritePlaceholder()) return false;
  if (!vaulder::WriteFileFully(handle_, bytes, length)) {
    vaulder::LogFileFailure("FileOutputStream::AppendData", "write file failed");
    return false;
  }
  // The trailer goes out with the last chunk; SetEndOfData writes it if no chunk was marked last,
  // as with an empty version.
  if (container_ && last && trailer_pending_) return WriteMetadata();
  return true;
}

bool FileOutputStream::Replace() {
  static constexpr char kFunction[] = "FileOutputStream::SetEndOfData";
  // File systems without renameat2's flags (some network shares) answer EINVAL: there the old
  // file goes to the secure-delete queue first and the new one is renamed into its place.
  auto unsupported = [] { return errno == EINVAL || errno == ENOSYS; };
  struct stat target {};
  bool replaced = false;
  // lstat looks at the link itself, so a link gets its own branch below instead of being judged by
  // what it points to.
  if (lstat(path_.c_str(), &target) != 0) {
    if (errno == ENOENT) {
      // RENAME_NOREPLACE makes the rename fail if something has appeared at the path since lstat,
      // rather than overwrite it unqueued.
      replaced =
          renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0 ||
          (unsupported() && rename(temporary_.c_str(), path_.c_str()) == 0);
    }
  } else if (S_ISREG(target.st_mode)) {
    // The old file moves to the temporary name in the same step, to be wiped there.
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0) {
      // After the exchange the temporary name refers to the old file, not to the new data.
      secure_delete_.EnqueueFile(temporary_);
      replaced = true;
    } else if (unsupported()) {
      secure_delete_.EnqueueFile(path_);
      replaced = rename(temporary_.c_str(), path_.c_str()) == 0;
    }
  } else if (S_ISLNK(target.st_mode)) {
    // A link holds no contents to wipe; it is replaced, never followed.
    replaced = rename(temporary_.c_str(), path_.c_str()) == 0;
  } else {
    // Directories, devices and the like are refused. lstat succeeded, so an error code has to be
    // supplied for the failure.
    errno = EISDIR;
  }
  if (!replaced) {
    vaulder::LogFileFailure(kFunction, "replace file failed");
    return false;
  }
  // The name is no longer ours; left set, the destructor would queue it again.
  temporary_.clear();
  return true;
}

bool FileOutputStream::SetEndOfData() {
  static constexpr char kFunction[] = "FileOutputStream::SetEndOfData";
  if (handle_ == vaulder::kInvalidFileHandle) {
    if (opened_) VAULDER_FATAL(kFunction);
    if (!Open(kFunction)) return false;
  }
  // With no data, AppendData may not have run, so the header and trailer are produced here: the
  // trailer offset is then 8 and the data length 0.
  if (placeholder_pending_ && !WritePlaceholder()) return false;
  if (trailer_pending_ && !WriteMetadata()) return false;
  Close();
  // When writing through a given handle temporary_ is empty: the data is already in its final file
  // and there is nothing to rename.
  if (!temporary_.empty() && !Replace()) return false;
  finished_ = true;
  return true;
}

void FileOutputStream::Abort() {
  // A finished target was verified and has replaced the old one: nothing is left to undo.
  if (finished_ || aborted_) return;
  aborted_ = true;
  Close();
  if (!temporary_.empty()) {
    secure_delete_.EnqueueFile(temporary_);
    temporary_.clear();
  } else if (given_handle_ && opened_) {
    // Data written through a given handle went straight into the file at the path, so that file
    // itself holds the partial contents.
    secure_delete_.EnqueueFile(path_);
  }
}
