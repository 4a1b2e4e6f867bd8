#include "platform/file_system.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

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
  // Closes the one held (if any) and holds `fd`.
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now and reports the result (a failed close can lose written data).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// The names of `relative`; false (EINVAL) when one is empty, "." or "..".
bool SplitBelow(const std::string& relative, std::vector<std::string>* names) {
  size_t start = 0;
  while (true) {
    const size_t end = relative.find('/', start);
    std::string name = relative.substr(start, end == std::string::npos ? end : end - start);
    if (name.empty() || name == "." || name == "..") {
      errno = EINVAL;
      return false;
    }
    names->push_back(std::move(name));
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

int OpenAtRetrying(int folder, const char* name, int flags) {
  int fd;
  do {
    fd = ::openat(folder, name, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether the kernel has openat2: unknown until the first call answers.
enum class Openat2 : int { kUnknown, kPresent, kMissing };
std::atomic<Openat2> openat2_state{Openat2::kUnknown};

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

int OpenBelow(int folder, const std::string& relative, int flags) {
  std::vector<std::string> names;
  if (!SplitBelow(relative, &names)) return -1;
  if (openat2_state.load(std::memory_order_relaxed) != Openat2::kMissing) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof(how));
    } while (fd < 0 && errno == EINTR);
    // A kernel before 5.6 has no such call; a sandbox that does not know it may refuse it.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) {
      openat2_state.store(Openat2::kPresent, std::memory_order_relaxed);
      return static_cast<int>(fd);
    }
    if (errno == ENOSYS) openat2_state.store(Openat2::kMissing, std::memory_order_relaxed);
  }
  return OpenBelowElementwise(folder, relative, flags);
}

int OpenBelowElementwise(int folder, const std::string& relative, int flags) {
  std::vector<std::string> names;
  if (!SplitBelow(relative, &names)) return -1;
  int at = folder;
  Descriptor walked(-1);
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    const int next =
        OpenAtRetrying(at, names[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link where a folder was asked for answers ENOTDIR: say it was a link, as openat2 does.
      const int error = errno;
      struct stat info {};
      const bool link = error == ENOTDIR &&
                        ::fstatat(at, names[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISLNK(info.st_mode);
      errno = link ? ELOOP : error;
      return -1;
    }
    walked.Reset(next);
    at = next;
  }
  return OpenAtRetrying(at, names.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

bool TryLockExclusive(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace platform
