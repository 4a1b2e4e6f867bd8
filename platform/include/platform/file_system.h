// File access on POSIX descriptors: whole reads and writes, 64-bit positions, durable saves.
//
// Every call retries on EINTR and leaves errno describing the failure when it answers false,
// so callers can log GetLastErrorText(). Descriptors are the caller's; nothing here closes one
// it did not open.
#ifndef PLATFORM_FILE_SYSTEM_H
#define PLATFORM_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Reads until `length` bytes are in or the file ends; *read counts what arrived. False only on
// a read error (then *read counts the bytes read before it).
[[nodiscard]] bool ReadFully(int fd, void* buffer, size_t length, size_t* read);

// Writes all `length` bytes. A write error, or a write that accepts nothing, is a failure.
[[nodiscard]] bool WriteFully(int fd, const void* buffer, size_t length);

// lseek with SEEK_SET / SEEK_CUR / SEEK_END; *position receives the new offset, -1 on failure.
[[nodiscard]] bool Seek(int fd, int64_t distance, int whence, int64_t* position);

// The size of the open file; -1 on failure.
[[nodiscard]] bool FileSize(int fd, int64_t* size);

enum class PathState { kExists, kMissing, kError };
// Whether a directory entry exists at `path` (a dangling symbolic link exists). kMissing when
// the entry or a folder on the way does not exist; kError for any other failure (errno set).
PathState StatPath(const std::filesystem::path& path);

// fsync of an open file, and of a folder so that entries created or renamed in it persist.
[[nodiscard]] bool SyncFile(int fd);
// fdatasync of an open file: its data and size, not its times, which nothing reads back after
// a power cut; a write over existing blocks then needs no journal commit of the file system.
[[nodiscard]] bool SyncFileData(int fd);
[[nodiscard]] bool SyncDirectory(const std::filesystem::path& directory);

// Replaces `path` with `size` bytes so that a crash leaves either the old or the new content:
// a temporary file beside it (mode 0600) is written, synced and renamed over `path`, then the
// folder is synced. On failure the temporary file is removed and `path` is untouched.
[[nodiscard]] bool WriteFileAtomically(const std::filesystem::path& path, const void* data,
                                       size_t size);

// Renames `from` to `to` only when `to` does not exist (renameat2 RENAME_NOREPLACE); EEXIST
// otherwise.
[[nodiscard]] bool RenameNoReplace(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

// An exclusive advisory lock (flock) on the open file, without waiting: false (EWOULDBLOCK)
// while another open file description holds it. Released when the descriptor is closed.
[[nodiscard]] bool TryLockExclusive(int fd);

// Opens `relative` below the folder open as `folder` without following a symbolic link at any
// of its elements, so that nothing outside the folder is reached whatever is renamed or linked
// below it meanwhile: a link on the way or at the end fails with ELOOP, and `relative` must be
// names joined by '/' (none empty, "." or "..": EINVAL otherwise). `flags` are open(2)'s for
// an existing file; O_NOFOLLOW and O_CLOEXEC are added. The kernel resolves it in one call
// (openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS) where it has that call, else the walk of
// OpenBelowElementwise does. -1 with errno on failure.
[[nodiscard]] int OpenBelow(int folder, const std::string& relative, int flags);
// The same one element at a time, for kernels without openat2: each folder on the way is opened
// from the one before with openat(O_PATH | O_DIRECTORY | O_NOFOLLOW).
[[nodiscard]] int OpenBelowElementwise(int folder, const std::string& relative, int flags);

}  // namespace platform

#endif  // PLATFORM_FILE_SYSTEM_H
