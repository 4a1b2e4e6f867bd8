#include "platform/file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      const int saved = errno;
      close(fd_);
      errno = saved;
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result (a failed close can lose written data).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

}  // namespace

bool ReadFully(int fd, void* buffer, size_t length, size_t* read) {
  auto* out = static_cast<unsigned char*>(buffer);
  *read = 0;
  while (*read < length) {
    const ssize_t got = ::read(fd, out + *read, length - *read);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) break;
    *read += static_cast<size_t>(got);
  }
  return true;
}

bool WriteFully(int fd, const void* buffer, size_t length) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  size_t written = 0;
  while (written < length) {
    const ssize_t put = ::write(fd, in + written, length - written);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (put == 0) {
      errno = EIO;
      return false;
    }
    written += static_cast<size_t>(put);
  }
  return true;
}

bool Seek(int fd, int64_t distance, int whence, int64_t* position) {
  const off_t result = lseek(fd, static_cast<off_t>(distance), whence);
  *position = static_cast<int64_t>(result);
  return result != static_cast<off_t>(-1);
}

bool FileSize(int fd, int64_t* size) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    *size = -1;
    return false;
  }
  *size = static_cast<int64_t>(info.st_size);
  return true;
}

PathState StatPath(const std::filesystem::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0) return PathState::kExists;
  return errno == ENOENT || errno == ENOTDIR ? PathState::kMissing : PathState::kError;
}

bool SyncFile(int fd) {
  while (fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool SyncFileData(int fd) {
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool SyncDirectory(const std::filesystem::path& directory) {
  const std::filesystem::path name = directory.empty() ? "." : directory;
  Descriptor fd(open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return false;
  return SyncFile(fd.get()) && fd.Close();
}

bool WriteFileAtomically(const std::filesystem::path& path, const void* data, size_t size) {
  std::string temporary = path.string() + ".tmp-XXXXXX";
  Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
  if (fd.get() < 0) return false;
  const bool saved = WriteFully(fd.get(), data, size) && SyncFile(fd.get()) && fd.Close() &&
                     ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!saved) {
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
  }
  return SyncDirectory(path.parent_path());
}

bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool TryLockExclusive(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace platform
