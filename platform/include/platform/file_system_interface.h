// The file system as the record store, the datastream files and the local file helpers see
// it: open files with positional reads and writes, durable syncs, an exclusive lock, and the
// directory operations they need. The Linux implementation is the product's; tests substitute
// a fake (platform/testing/fake_file_system.h) that fails the N-th write or sync, fills the
// disk, or cuts the power keeping only what was synced.
//
// Every call answers false (or null) with errno describing the failure, so callers can log
// GetLastErrorText(). Nothing here follows a symbolic link at the last element of a path
// except Open; ListDirectory reports links as links.
#ifndef PLATFORM_FILE_SYSTEM_INTERFACE_H
#define PLATFORM_FILE_SYSTEM_INTERFACE_H

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace platform {

enum class OpenMode {
  kReadExisting,       // read only; the file must exist
  kReadWriteExisting,  // read and write; the file must exist
  kCreateNew,          // read and write; fails (EEXIST) when the file exists; mode 0600
  kOpenOrCreate,       // read and write; created (mode 0600) when missing, kept when present
};

// One open file. Not thread-safe; the owner serialises its use. Destruction closes it.
class File {
 public:
  virtual ~File() = default;

  // Reads from `offset` until `length` bytes are in or the file ends; *read counts them.
  [[nodiscard]] virtual bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* read) = 0;
  // Writes all `length` bytes at `offset`, growing the file as needed.
  [[nodiscard]] virtual bool WriteAt(uint64_t offset, const void* data, size_t length) = 0;
  [[nodiscard]] virtual bool GetSize(uint64_t* size) = 0;
  // Cuts or extends the file to `size`.
  [[nodiscard]] virtual bool Truncate(uint64_t size) = 0;
  // Makes the file's data and size durable (fdatasync: its times may be lost in a power cut).
  [[nodiscard]] virtual bool Sync() = 0;
  // Allocates disk space for [offset, offset + length) without changing the size
  // (fallocate FALLOC_FL_KEEP_SIZE), so that later writes there cannot meet a full disk. A file
  // system that cannot reserve answers true.
  [[nodiscard]] virtual bool Reserve(uint64_t offset, uint64_t length) = 0;
  // An exclusive lock (flock) without waiting: false (EWOULDBLOCK) while another open file
  // description, in this process or another, holds it. Released when the file is closed.
  [[nodiscard]] virtual bool TryLockExclusive() = 0;
  // Closes now and reports a failed close (which can lose written data). Idempotent.
  [[nodiscard]] virtual bool Close() = 0;
};

enum class EntryKind { kFile, kDirectory, kSymbolicLink, kOther };

struct DirectoryEntry {
  std::string name;  // never "." or ".."
  EntryKind kind;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Null on failure, errno set.
  [[nodiscard]] virtual std::unique_ptr<File> Open(const std::filesystem::path& path,
                                                   OpenMode mode) = 0;
  // Removes a file or a symbolic link (never its target); ENOENT when missing.
  [[nodiscard]] virtual bool DeleteFile(const std::filesystem::path& path) = 0;
  // Renames, replacing an existing `to`.
  [[nodiscard]] virtual bool Rename(const std::filesystem::path& from,
                                    const std::filesystem::path& to) = 0;
  // Renames only when `to` does not exist (EEXIST otherwise).
  [[nodiscard]] virtual bool RenameNoReplace(const std::filesystem::path& from,
                                             const std::filesystem::path& to) = 0;
  // Makes the entries created, renamed or removed in `directory` durable.
  [[nodiscard]] virtual bool SyncDirectory(const std::filesystem::path& directory) = 0;
  // Whether an entry exists (a dangling link exists), as StatPath.
  virtual PathState Stat(const std::filesystem::path& path) = 0;
  // Whether `path` names a directory itself (a link to one is not).
  virtual bool IsDirectory(const std::filesystem::path& path) = 0;
  // Creates one directory (mode 0700); EEXIST when an entry is there, ENOENT when the parent
  // is missing.
  [[nodiscard]] virtual bool CreateDirectory(const std::filesystem::path& path) = 0;
  // Removes an empty directory.
  [[nodiscard]] virtual bool RemoveDirectory(const std::filesystem::path& path) = 0;
  // The entries of a directory in no particular order.
  [[nodiscard]] virtual bool ListDirectory(const std::filesystem::path& path,
                                           std::vector<DirectoryEntry>* entries) = 0;
  // Copies a file's bytes to a new `to` (EEXIST when it exists); a symbolic link is copied as
  // a link to the same target.
  [[nodiscard]] virtual bool CopyFileNoReplace(const std::filesystem::path& from,
                                               const std::filesystem::path& to) = 0;
};

// The process's real file system. Lives for the whole process.
FileSystem& GetLinuxFileSystem();

}  // namespace platform

#endif  // PLATFORM_FILE_SYSTEM_INTERFACE_H
