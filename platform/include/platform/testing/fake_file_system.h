// Test support: an in-memory platform::FileSystem that fails on request, deterministically.
//
// Model. Every file has its current bytes (what reads see and what a crash of the process
// leaves) and its durable bytes (what File::Sync last made durable). Directory entries are
// current at once and durable once SyncDirectory ran on their directory, so a file created or
// renamed without a folder sync vanishes (or keeps its old name) at a power cut, exactly as on a
// journalling file system that promises nothing more than POSIX. Directories themselves are
// durable when created.
//
// Faults. Writes (File::WriteAt) and syncs (File::Sync, SyncDirectory) are counted from 1, each
// kind on its own and both together as operations:
//   FailWrite(n, k, e)  the n-th write stores its first k bytes, then fails with errno e
//                       (EIO; ENOSPC for a full disk);
//   FailSync(n)         the n-th sync fails (EIO) and makes nothing durable;
//   CutPowerAt(n)       just before the n-th operation, the durable state is kept as the power
//                       cut image; the run goes on so that a test can compare;
//   SetCapacity(b)      writes, truncations and reservations that would take the bytes of all
//                       files past b fail with ENOSPC;
//   SetDevice(prefix)   paths below prefix are another device: renames across fail (EXDEV);
//   ProtectPath(p)      deleting or renaming p fails with EPERM.
// Timing. HoldSyncs() makes every File::Sync wait, before it takes the lock, until
// ReleaseSyncs(); WaitForHeldSyncs(n) returns once n syncs are waiting (false after 10 s), so that
// a test sees what another thread does while a sync is slow. Thread-safe: every operation takes one
// lock (hooks and observers run under it).
#ifndef PLATFORM_TESTING_FAKE_FILE_SYSTEM_H
#define PLATFORM_TESTING_FAKE_FILE_SYSTEM_H

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system_interface.h"

namespace platform::testing {

// The files and folders a crash or a power cut leaves behind, by normalised absolute path.
struct FileSystemImage {
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> directories;
};

class FakeFileSystem final : public FileSystem {
 public:
  // An empty file system with the root folder "/".
  FakeFileSystem();
  // The file system as an image left it; everything in it is durable.
  explicit FakeFileSystem(const FileSystemImage& image);
  ~FakeFileSystem() override;
  FakeFileSystem(const FakeFileSystem&) = delete;
  FakeFileSystem& operator=(const FakeFileSystem&) = delete;

  void FailWrite(uint64_t n, size_t keep_bytes, int error);
  void FailSync(uint64_t n);
  void CutPowerAt(uint64_t operation);
  void SetCapacity(uint64_t bytes);
  void SetDevice(const std::string& prefix);
  void ProtectPath(const std::string& path);
  void HoldSyncs();
  void ReleaseSyncs();
  // False when fewer than `count` syncs wait after 10 seconds.
  [[nodiscard]] bool WaitForHeldSyncs(int count);

  // Called with the operation's number just before each write or sync is carried out.
  void SetOperationObserver(std::function<void(uint64_t operation)> observer) {
    observer_ = std::move(observer);
  }

  // Called with each write's file path and bytes before they are stored; may change the bytes
  // (a disk that corrupts silently).
  using WriteHook = std::function<void(const std::string& path, uint8_t* bytes, size_t size)>;
  void SetWriteHook(WriteHook hook) { write_hook_ = std::move(hook); }

  uint64_t writes() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return writes_;
  }
  uint64_t syncs() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return syncs_;
  }
  uint64_t operations() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return writes_ + syncs_;
  }

  // What a crash of the process leaves now: every byte written, every entry as it stands.
  FileSystemImage CurrentImage() const;
  // What a power cut now leaves: synced bytes under durable entries.
  FileSystemImage DurableImage() const;
  // The image taken by CutPowerAt, once the run reached that operation.
  const std::optional<FileSystemImage>& PowerCutImage() const { return power_cut_image_; }

  // Convenience for tests: the current bytes of a file (empty when missing) and a file set
  // outright (current and durable).
  std::vector<uint8_t> Contents(const std::string& path) const;
  // The current bytes of a file without a copy (empty when missing); valid until the file
  // next changes.
  std::span<const uint8_t> View(const std::string& path) const;
  void SetContents(const std::string& path, const std::vector<uint8_t>& bytes);

  std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override;
  bool DeleteFile(const std::filesystem::path& path) override;
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool SyncDirectory(const std::filesystem::path& directory) override;
  PathState Stat(const std::filesystem::path& path) override;
  bool IsDirectory(const std::filesystem::path& path) override;
  bool CreateDirectory(const std::filesystem::path& path) override;
  bool RemoveDirectory(const std::filesystem::path& path) override;
  bool ListDirectory(const std::filesystem::path& path,
                     std::vector<DirectoryEntry>* entries) override;
  bool CopyFileNoReplace(const std::filesystem::path& from,
                         const std::filesystem::path& to) override;

  struct Inode;
  class FakeFile;

 private:
  friend class FakeFile;

  static std::string Normal(const std::filesystem::path& path);
  static std::string Parent(const std::string& path);
  bool ParentExists(const std::string& path) const;
  int DeviceOf(const std::string& path) const;
  bool Protected(const std::string& path) const;
  bool MoveEntry(const std::string& from, const std::string& to, bool replace);
  // Counts one write or sync; takes the power cut image when its number comes up. Answers
  // false (errno set) when this write or sync is to fail.
  bool CountWrite();
  bool CountSync();
  void CountOperation();
  uint64_t UsedBytes() const;
  // Whether growing a file from `old_size` to `new_size` bytes fits the capacity.
  bool Fits(uint64_t old_size, uint64_t new_size) const;

  std::map<std::string, std::shared_ptr<Inode>> entries_;
  std::map<std::string, std::shared_ptr<Inode>> durable_entries_;
  std::set<std::string> directories_;
  std::vector<std::string> devices_;
  std::set<std::string> protected_;
  uint64_t writes_ = 0;
  uint64_t syncs_ = 0;
  uint64_t fail_write_ = 0;
  size_t fail_write_keep_ = 0;
  int fail_write_error_ = 0;
  uint64_t fail_sync_ = 0;
  uint64_t cut_power_at_ = 0;
  uint64_t capacity_ = UINT64_MAX;
  std::optional<FileSystemImage> power_cut_image_;
  std::function<void(uint64_t)> observer_;
  WriteHook write_hook_;
  // Every operation holds it: one thread may sync a file while another reads (the local
  // database syncs a batch's data files on a helper thread).
  mutable std::recursive_mutex mutex_;
  // The gate of HoldSyncs, apart from mutex_ so that a held sync blocks nothing else.
  std::mutex gate_mutex_;
  std::condition_variable gate_changed_;
  bool syncs_held_ = false;
  int syncs_waiting_ = 0;
  void PassSyncGate();
};

}  // namespace platform::testing

#endif  // PLATFORM_TESTING_FAKE_FILE_SYSTEM_H
