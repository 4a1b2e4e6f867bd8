/*
 * Passes file work on to the platform layer and reports failure as false with errno set. Seeking
 * and the checked size query refuse the invalid handle themselves, while the raw size query, reads
 * and writes hand it on unchecked.
 */
#include "engine/base/file_utilities.h"

#include <cerrno>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "platform/file_system.h"

namespace vaulder {

bool SeekFile(int handle, int64_t distance, int move_method, int64_t* new_position) {
  if (handle == kInvalidFileHandle) {
    errno = EBADF;
    return false;
  }
  return platform::Seek(handle, distance, move_method, new_position);
}

bool GetFileSize64(int handle, int64_t* size) {
  if (handle == kInvalidFileHandle) {
    *size = -1;
    errno = EBADF;
    return false;
  }
  return GetFileSize64Raw(handle, size);
}

bool GetFileSize64Raw(int handle, int64_t* size) { return platform::FileSize(handle, size); }

bool ReadFileFully(int handle, void* buffer, size_t length, size_t* read) {
  return platform::ReadFully(handle, buffer, length, read);
}

bool WriteFileFully(int handle, const void* buffer, size_t length) {
  return platform::WriteFully(handle, buffer, length);
}

bool FileExists(const std::string& path) {
  if (path.empty()) VAULDER_FATAL("FileExists");
  // A missing path is an ordinary answer and is not logged; kError alone leaves the switch and
  // reaches the logging below.
  switch (platform::StatPath(path)) {
    case platform::PathState::kExists:
      return true;
    case platform::PathState::kMissing:
      return false;
    case platform::PathState::kError:
      break;
  }
  // Saved at once, because formatting and logging may change errno, and put back before returning
  // so the caller still sees the original cause.
  const int error = errno;
  WriteLogLine(StringPrintf("FileExists - FindFile returned unexpected error: %d%s", error,
                            error == ENAMETOOLONG ? "; filename is too long" : ""));
  errno = error;
  return false;
}

}  // namespace vaulder
