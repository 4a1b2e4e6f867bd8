// The Linux file system behind platform::FileSystem: POSIX descriptors, pread/pwrite, fsync,
// fallocate and flock; every call retries on EINTR.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/file_system_interface.h"

namespace platform {
namespace {

class LinuxFile final : public File {
 public:
  explicit LinuxFile(int fd) : fd_(fd) {}
  ~LinuxFile() override {
    if (fd_ >= 0) {
      const int saved = errno;
      ::close(fd_);
      errno = saved;
    }
  }
  LinuxFile(const LinuxFile&) = delete;
  LinuxFile& operator=(const LinuxFile&) = delete;

  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* read) override {
    auto* out = static_cast<unsigned char*>(buffer);
    *read = 0;
    if (!ValidOffset(offset)) return false;
    while (*read < length) {
      const ssize_t got =
          ::pread(fd_, out + *read, length - *read, static_cast<off_t>(offset + *read));
      if (got < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (got == 0) break;
      *read += static_cast<size_t>(got);
    }
    return true;
  }

  bool WriteAt(uint64_t offset, const void* data, size_t length) override {
    const auto* in = static_cast<const unsigned char*>(data);
    if (!ValidOffset(offset) || length > static_cast<uint64_t>(INT64_MAX) - offset) {
      errno = EINVAL;
      return false;
    }
    size_t written = 0;
    while (written < length) {
      const ssize_t put =
          ::pwrite(fd_, in + written, length - written, static_cast<off_t>(offset + written));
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

  bool GetSize(uint64_t* size) override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return false;
    *size = static_cast<uint64_t>(info.st_size);
    return true;
  }

  bool Truncate(uint64_t size) override {
    if (!ValidOffset(size)) return false;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

  bool Sync() override { return SyncFile(fd_); }

  bool Reserve(uint64_t offset, uint64_t length) override {
    if (length == 0) return true;
    if (!ValidOffset(offset) || length > static_cast<uint64_t>(INT64_MAX) - offset) {
      errno = EINVAL;
      return false;
    }
    while (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                       static_cast<off_t>(length)) != 0) {
      if (errno == EINTR) continue;
      // A file system without reservations cannot promise the space; writing will tell.
      return errno == EOPNOTSUPP;
    }
    return true;
  }

  bool TryLockExclusive() override { return platform::TryLockExclusive(fd_); }

  bool Close() override {
    if (fd_ < 0) return true;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  static bool ValidOffset(uint64_t offset) {
    if (offset <= static_cast<uint64_t>(INT64_MAX)) return true;
    errno = EINVAL;
    return false;
  }

  int fd_;
};

class LinuxFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kReadExisting:
        flags |= O_RDONLY;
        break;
      case OpenMode::kReadWriteExisting:
        flags |= O_RDWR;
        break;
      case OpenMode::kCreateNew:
        flags |= O_RDWR | O_CREAT | O_EXCL;
        break;
      case OpenMode::kOpenOrCreate:
        flags |= O_RDWR | O_CREAT;
        break;
    }
    // The engine keeps its database, store and data files in a folder where anything may
    // stand: a symbolic link in a file's place is refused (ELOOP), never followed for a read
    // or a write outside the folder.
    flags |= O_NOFOLLOW;
    int fd;
    do {
      fd = ::open(path.c_str(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    return std::make_unique<LinuxFile>(fd);
  }

  bool DeleteFile(const std::filesystem::path& path) override {
    return ::unlink(path.c_str()) == 0;
  }

  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return ::rename(from.c_str(), to.c_str()) == 0;
  }

  bool RenameNoReplace(const std::filesystem::path& from,
                       const std::filesystem::path& to) override {
    return platform::RenameNoReplace(from, to);
  }

  bool SyncDirectory(const std::filesystem::path& directory) override {
    return platform::SyncDirectory(directory);
  }

  PathState Stat(const std::filesystem::path& path) override { return StatPath(path); }

  bool IsDirectory(const std::filesystem::path& path) override {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  }

  bool CreateDirectory(const std::filesystem::path& path) override {
    return ::mkdir(path.c_str(), 0700) == 0;
  }

  bool RemoveDirectory(const std::filesystem::path& path) override {
    return ::rmdir(path.c_str()) == 0;
  }

  bool ListDirectory(const std::filesystem::path& path,
                     std::vector<DirectoryEntry>* entries) override {
    entries->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      struct stat info {};
      if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        const int saved = errno;
        ::closedir(dir);
        errno = saved;
        return false;
      }
      EntryKind kind = EntryKind::kOther;
      if (S_ISREG(info.st_mode)) kind = EntryKind::kFile;
      if (S_ISDIR(info.st_mode)) kind = EntryKind::kDirectory;
      if (S_ISLNK(info.st_mode)) kind = EntryKind::kSymbolicLink;
      entries->push_back({name, kind});
      errno = 0;
    }
    const int saved = errno;
    ::closedir(dir);
    errno = saved;
    return saved == 0;
  }

  bool CopyFileNoReplace(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) return CopyLink(from, to);
    auto source = Open(from, OpenMode::kReadExisting);
    if (source == nullptr) return false;
    auto target = Open(to, OpenMode::kCreateNew);
    if (target == nullptr) return false;
    static constexpr size_t kBlock = 0x20000;
    std::vector<unsigned char> block(kBlock);
    for (uint64_t offset = 0;; offset += kBlock) {
      size_t got = 0;
      if (!source->ReadAt(offset, block.data(), kBlock, &got) ||
          !target->WriteAt(offset, block.data(), got)) {
        return FailCopy(to);
      }
      if (got < kBlock) break;
    }
    if (!target->Sync() || !target->Close()) return FailCopy(to);
    return true;
  }

 private:
  static bool CopyLink(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
    if (length < 0) return false;
    target.resize(static_cast<size_t>(length));
    return ::symlink(target.c_str(), to.c_str()) == 0;
  }

  // Removes a partial copy, keeping the errno of the failure.
  static bool FailCopy(const std::filesystem::path& to) {
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
  }
};

}  // namespace

FileSystem& GetLinuxFileSystem() {
  static LinuxFileSystem* const file_system = new LinuxFileSystem();
  return *file_system;
}

}  // namespace platform
