// The Linux file system behind platform::FileSystem: POSIX descriptors, pread/pwrite, fsync,
// fallocate and flock; every call retries on EINTR. The confined one walks below its root
// element by element from folder descriptors.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/confined_file_system.h"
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

  bool Sync() override { return SyncFileData(fd_); }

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

// Opens `name` relative to `folder` (AT_FDCWD for a whole path). The engine keeps its
// database, store and data files in a folder where anything may stand: a symbolic link in a
// file's place is refused (ELOOP), never followed for a read or a write outside the folder.
std::unique_ptr<File> OpenAt(int folder, const char* name, OpenMode mode) {
  int flags = O_CLOEXEC | O_NOFOLLOW;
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
  int fd;
  do {
    fd = ::openat(folder, name, flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  return std::make_unique<LinuxFile>(fd);
}

// Lists the open folder `fd` (taken over; -1 fails with the open's errno) into `entries`.
bool ListOpenDirectory(int fd, std::vector<DirectoryEntry>* entries) {
  entries->clear();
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

// Copies a regular file's bytes through `fs` to a new `to`; a partial copy is removed, keeping
// the errno of the failure.
bool CopyFileBytes(FileSystem& fs, const std::filesystem::path& from,
                   const std::filesystem::path& to) {
  auto source = fs.Open(from, OpenMode::kReadExisting);
  if (source == nullptr) return false;
  auto target = fs.Open(to, OpenMode::kCreateNew);
  if (target == nullptr) return false;
  static constexpr size_t kBlock = 0x20000;
  std::vector<unsigned char> block(kBlock);
  bool copied = true;
  for (uint64_t offset = 0;; offset += kBlock) {
    size_t got = 0;
    if (!source->ReadAt(offset, block.data(), kBlock, &got) ||
        !target->WriteAt(offset, block.data(), got)) {
      copied = false;
      break;
    }
    if (got < kBlock) break;
  }
  if (copied && target->Sync() && target->Close()) return true;
  const int saved = errno;
  target.reset();
  static_cast<void>(fs.DeleteFile(to));
  errno = saved;
  return false;
}

class LinuxFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override {
    return OpenAt(AT_FDCWD, path.c_str(), mode);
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
    return ListOpenDirectory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                             entries);
  }

  bool CopyFileNoReplace(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) return false;
    if (S_ISLNK(info.st_mode)) return CopyLink(from, to);
    return CopyFileBytes(*this, from, to);
  }

 private:
  static bool CopyLink(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(from.c_str(), target.data(), target.size());
    if (length < 0) return false;
    target.resize(static_cast<size_t>(length));
    return ::symlink(target.c_str(), to.c_str()) == 0;
  }
};

}  // namespace

// A path as the confined calls reach it: below the root, a descriptor of its folder and its
// last element; outside, AT_FDCWD and the whole path.
class ConfinedFileSystem::Place {
 public:
  Place() = default;
  ~Place() {
    if (folder_ >= 0) {
      const int saved = errno;
      ::close(folder_);
      errno = saved;
    }
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  bool below() const { return below_; }
  int folder() const { return below_ ? folder_ : AT_FDCWD; }
  const char* name() const { return name_.c_str(); }
  const std::filesystem::path& path() const { return path_; }

  void SetOutside(const std::filesystem::path& path) {
    below_ = false;
    path_ = path;
    name_ = path.string();
  }
  void SetBelow(int folder, std::string name, const std::filesystem::path& path) {
    below_ = true;
    folder_ = folder;
    name_ = std::move(name);
    path_ = path;
  }

 private:
  bool below_ = false;
  int folder_ = -1;
  std::string name_;
  std::filesystem::path path_;
};

ConfinedFileSystem::ConfinedFileSystem(std::filesystem::path root) { SetRoot(root); }

void ConfinedFileSystem::SetRoot(const std::filesystem::path& root) {
  std::lock_guard<std::mutex> lock(mutex_);
  root_ = root.empty() ? root : root.lexically_normal();
  // "/data/" names the folder "/data": no empty last element.
  if (!root_.empty() && !root_.has_filename() && root_ != root_.root_path()) {
    root_ = root_.parent_path();
  }
}

void ConfinedFileSystem::SetLinkObserver(LinkObserver observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void ConfinedFileSystem::ReportLink(const std::filesystem::path& path) {
  LinkObserver observer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    observer = observer_;
  }
  const int saved = errno;
  if (observer) observer(path);
  errno = saved;
}

void ConfinedFileSystem::NoteLink(int folder, const char* name, const std::filesystem::path& path) {
  int saved = errno;
  struct stat info {};
  if ((saved == ENOTDIR || saved == ELOOP) &&
      ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
    saved = ELOOP;
    ReportLink(path);
  }
  errno = saved;
}

bool ConfinedFileSystem::Locate(const std::filesystem::path& path, Place* place) {
  std::filesystem::path root;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    root = root_;
  }
  std::vector<std::string> elements;
  if (!root.empty() && path.is_absolute() == root.is_absolute()) {
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(root);
    for (const auto& element : relative) {
      if (!element.empty() && element != ".") elements.push_back(element.string());
    }
    if (!elements.empty() && elements.front() == "..") elements.clear();
  }
  if (elements.empty()) {
    place->SetOutside(path);
    return true;
  }
  int folder;
  do {
    folder = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (folder < 0 && errno == EINTR);
  if (folder < 0) return false;
  std::filesystem::path reached = root;
  for (size_t i = 0; i + 1 < elements.size(); ++i) {
    reached /= elements[i];
    int next;
    do {
      next = ::openat(folder, elements[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (next < 0 && errno == EINTR);
    if (next < 0) {
      NoteLink(folder, elements[i].c_str(), reached);
      const int saved = errno;
      ::close(folder);
      errno = saved;
      return false;
    }
    ::close(folder);
    folder = next;
  }
  place->SetBelow(folder, elements.back(), path);
  return true;
}

std::unique_ptr<File> ConfinedFileSystem::Open(const std::filesystem::path& path, OpenMode mode) {
  Place place;
  if (!Locate(path, &place)) return nullptr;
  std::unique_ptr<File> file = OpenAt(place.folder(), place.name(), mode);
  if (file == nullptr && place.below()) NoteLink(place.folder(), place.name(), path);
  return file;
}

bool ConfinedFileSystem::DeleteFile(const std::filesystem::path& path) {
  Place place;
  return Locate(path, &place) && ::unlinkat(place.folder(), place.name(), 0) == 0;
}

bool ConfinedFileSystem::Rename(const std::filesystem::path& from,
                                const std::filesystem::path& to) {
  Place source;
  Place target;
  return Locate(from, &source) && Locate(to, &target) &&
         ::renameat(source.folder(), source.name(), target.folder(), target.name()) == 0;
}

bool ConfinedFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
  Place source;
  Place target;
  return Locate(from, &source) && Locate(to, &target) &&
         ::renameat2(source.folder(), source.name(), target.folder(), target.name(),
                     RENAME_NOREPLACE) == 0;
}

bool ConfinedFileSystem::SyncDirectory(const std::filesystem::path& directory) {
  Place place;
  if (!Locate(directory, &place)) return false;
  if (!place.below()) return platform::SyncDirectory(directory);
  int fd;
  do {
    fd = ::openat(place.folder(), place.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    NoteLink(place.folder(), place.name(), directory);
    return false;
  }
  const bool synced = SyncFile(fd);
  const int saved = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced) errno = saved;
  return synced && closed;
}

PathState ConfinedFileSystem::Stat(const std::filesystem::path& path) {
  Place place;
  if (!Locate(path, &place)) {
    return errno == ENOENT || errno == ENOTDIR ? PathState::kMissing : PathState::kError;
  }
  if (!place.below()) return StatPath(path);
  struct stat info {};
  if (::fstatat(place.folder(), place.name(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    return PathState::kExists;
  }
  return errno == ENOENT || errno == ENOTDIR ? PathState::kMissing : PathState::kError;
}

bool ConfinedFileSystem::IsDirectory(const std::filesystem::path& path) {
  Place place;
  struct stat info {};
  return Locate(path, &place) &&
         ::fstatat(place.folder(), place.name(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode);
}

bool ConfinedFileSystem::CreateDirectory(const std::filesystem::path& path) {
  Place place;
  return Locate(path, &place) && ::mkdirat(place.folder(), place.name(), 0700) == 0;
}

bool ConfinedFileSystem::RemoveDirectory(const std::filesystem::path& path) {
  Place place;
  return Locate(path, &place) && ::unlinkat(place.folder(), place.name(), AT_REMOVEDIR) == 0;
}

bool ConfinedFileSystem::ListDirectory(const std::filesystem::path& path,
                                       std::vector<DirectoryEntry>* entries) {
  entries->clear();
  Place place;
  if (!Locate(path, &place)) return false;
  const int fd =
      ::openat(place.folder(), place.name(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && place.below()) NoteLink(place.folder(), place.name(), path);
  return ListOpenDirectory(fd, entries);
}

bool ConfinedFileSystem::CopyFileNoReplace(const std::filesystem::path& from,
                                           const std::filesystem::path& to) {
  Place source;
  if (!Locate(from, &source)) return false;
  if (!source.below()) return GetLinuxFileSystem().CopyFileNoReplace(from, to);
  struct stat info {};
  if (::fstatat(source.folder(), source.name(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(info.st_mode)) {
    ReportLink(from);
    errno = ELOOP;
    return false;
  }
  return CopyFileBytes(*this, from, to);
}

FileSystem& GetLinuxFileSystem() {
  static LinuxFileSystem* const file_system = new LinuxFileSystem();
  return *file_system;
}

}  // namespace platform
