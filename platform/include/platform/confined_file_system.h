// The real file system with no symbolic link followed below one folder, the root: a path
// below it is reached from a descriptor of the root one element at a time, each folder opened
// without following a link (openat with O_NOFOLLOW | O_DIRECTORY), and its last element is
// handled relative to its folder's descriptor (openat with O_NOFOLLOW, unlinkat, renameat2,
// mkdirat, fstatat without following). A link met on the way, or opened as the last element,
// fails the call with ELOOP and is handed to the link observer.
//
// The root itself and paths outside it are served as GetLinuxFileSystem() serves them: the
// root is a folder its user chose (it may be a link they made), what lies below it is the
// program's. Without a root nothing is confined.
//
// Thread-safe: the root and the observer are read under a lock at every call.
#ifndef PLATFORM_CONFINED_FILE_SYSTEM_H
#define PLATFORM_CONFINED_FILE_SYSTEM_H

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/file_system_interface.h"

namespace platform {

class ConfinedFileSystem final : public FileSystem {
 public:
  // Called with the path of a link that was refused, from the thread of the refused call.
  using LinkObserver = std::function<void(const std::filesystem::path&)>;

  ConfinedFileSystem() = default;
  explicit ConfinedFileSystem(std::filesystem::path root);

  // The folder below which no link is followed (lexically normalised); empty confines nothing.
  void SetRoot(const std::filesystem::path& root);
  void SetLinkObserver(LinkObserver observer);

  [[nodiscard]] std::unique_ptr<File> Open(const std::filesystem::path& path,
                                           OpenMode mode) override;
  [[nodiscard]] bool DeleteFile(const std::filesystem::path& path) override;
  [[nodiscard]] bool Rename(const std::filesystem::path& from,
                            const std::filesystem::path& to) override;
  [[nodiscard]] bool RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) override;
  [[nodiscard]] bool SyncDirectory(const std::filesystem::path& directory) override;
  PathState Stat(const std::filesystem::path& path) override;
  bool IsDirectory(const std::filesystem::path& path) override;
  [[nodiscard]] bool CreateDirectory(const std::filesystem::path& path) override;
  [[nodiscard]] bool RemoveDirectory(const std::filesystem::path& path) override;
  [[nodiscard]] bool ListDirectory(const std::filesystem::path& path,
                                   std::vector<DirectoryEntry>* entries) override;
  // Below the root a link is not copied but refused (ELOOP).
  [[nodiscard]] bool CopyFileNoReplace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) override;

 private:
  class Place;
  // Where `path` lies: outside the root (or the root itself), or below it with its folder's
  // descriptor walked from the root and its last element; false (errno set) when the walk
  // fails, a link on the way reported.
  [[nodiscard]] bool Locate(const std::filesystem::path& path, Place* place);
  void ReportLink(const std::filesystem::path& path);
  // After a call on `name` in `folder` failed with ELOOP or ENOTDIR: when a link stands there,
  // reports `path` and leaves errno ELOOP; otherwise errno is kept.
  void NoteLink(int folder, const char* name, const std::filesystem::path& path);

  std::mutex mutex_;
  std::filesystem::path root_;
  LinkObserver observer_;
};

}  // namespace platform

#endif  // PLATFORM_CONFINED_FILE_SYSTEM_H
