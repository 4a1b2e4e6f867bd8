// Whole-file reads and writes with 64-bit positions, and a file-existence test.
//
// A handle is a POSIX file descriptor; kInvalidFileHandle (-1) is the invalid one. Failures
// answer false and leave errno for the caller to log (GetLastErrorText).
#ifndef ENGINE_BASE_FILE_UTILITIES_H
#define ENGINE_BASE_FILE_UTILITIES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vaulder {

constexpr int kInvalidFileHandle = -1;

// Moves the position (SEEK_SET, SEEK_CUR or SEEK_END). The invalid handle fails without
// touching *new_position; a failed move sets it to -1.
[[nodiscard]] bool SeekFile(int handle, int64_t distance, int move_method, int64_t* new_position);

// The size of the open file, -1 on failure; the invalid handle fails (EBADF) before any call.
[[nodiscard]] bool GetFileSize64(int handle, int64_t* size);
// The same without the invalid-handle test.
[[nodiscard]] bool GetFileSize64Raw(int handle, int64_t* size);

// Reads until `length` bytes are in or the file ends, *read counting them; false on an error.
[[nodiscard]] bool ReadFileFully(int handle, void* buffer, size_t length, size_t* read);
// Writes everything; an error or a write that accepts nothing is a failure.
[[nodiscard]] bool WriteFileFully(int handle, const void* buffer, size_t length);

// True when a directory entry exists at `path`; false when it or a folder on the way does not.
// Any other failure is logged ("FileExists - FindFile returned unexpected error: <errno>", with
// "; filename is too long" for a name the system refuses as too long) and gives false. An
// empty path is a broken invariant.
bool FileExists(const std::string& path);

}  // namespace vaulder

#endif  // ENGINE_BASE_FILE_UTILITIES_H
