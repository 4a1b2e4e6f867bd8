/*
 * Keeps a whole file system in memory, with injected write and sync failures, a capacity limit,
 * separate devices and simulated power cuts. Names live in entries_ and point to shared inodes,
 * and each inode holds the current bytes beside the bytes last synced. A file sync makes contents
 * durable and a directory sync makes names durable, so code under test needs both before a new
 * file survives in DurableImage. Calls that touch files and names take one recursive mutex, while
 * held syncs wait on a separate gate. Failures are reported through errno, like the system calls
 * they stand for.
 */
#include "platform/testing/fake_file_system.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform::testing {

namespace {

// Whole files are copied and grown through memcpy: a vector's own copy, assignment and growth
// move their bytes with memmove, which the address sanitizer's runtime performs a byte at a
// time, and the crash sweeps copy files of megabytes at every sync and every image.
void CopyBytes(std::vector<uint8_t>& to, const std::vector<uint8_t>& from) {
  if (to.capacity() < from.size()) {
    // Drops the old storage first, so that reserve has no bytes to move.
    std::vector<uint8_t>().swap(to);
    to.reserve(from.size());
  }
  to.resize(from.size());
  if (!from.empty()) std::memcpy(to.data(), from.data(), from.size());
}

std::vector<uint8_t> CopyOf(const std::vector<uint8_t>& from) {
  std::vector<uint8_t> out;
  CopyBytes(out, from);
  return out;
}

// Resizes `data`, doubling its capacity when it must grow as a vector's growth would.
void Resize(std::vector<uint8_t>& data, size_t size) {
  if (size > data.capacity()) {
    std::vector<uint8_t> grown;
    // Asking for 101 bytes at a capacity of 100 reserves 200, which keeps a run of small appends
    // from copying the file each time.
    grown.reserve(std::max(size, 2 * data.capacity()));
    grown.resize(data.size());
    if (!data.empty()) std::memcpy(grown.data(), data.data(), data.size());
    data.swap(grown);
  }
  // New bytes are zero, so writing at offset 10 of a 4-byte file leaves bytes 4 to 9 reading as
  // zeros.
  data.resize(size);
}

}  // namespace

// Shared by the name tables and the open handles, so a file that is deleted or replaced while open
// stays usable through its handle.
struct FakeFileSystem::Inode {
  std::vector<uint8_t> data;
  // The contents as of the last successful sync, which are what a power cut leaves.
  std::vector<uint8_t> durable;
  // The end of the furthest range passed to Reserve. It counts against the capacity but does not
  // change the file's size.
  uint64_t reserved = 0;
  bool locked = false;
};

// A handle on one inode. After Close the inode pointer is null and further operations fail with
// EBADF. The destructor locks the owner's mutex, so the file system must outlive its handles.
class FakeFileSystem::FakeFile final : public File {
 public:
  FakeFile(FakeFileSystem* owner, std::shared_ptr<Inode> inode, bool writable, std::string path)
      : owner_(owner), inode_(std::move(inode)), writable_(writable), path_(std::move(path)) {}
  ~FakeFile() override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    Release();
  }

  bool ReadAt(uint64_t offset, void* buffer, size_t length, size_t* read) override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    *read = 0;
    if (!Usable()) return false;
    const auto& data = inode_->data;
    // Reading at or past the end succeeds with zero bytes. In a 10-byte file, 5 bytes from offset
    // 8 gives 2.
    if (offset >= data.size()) return true;
    *read = static_cast<size_t>(std::min<uint64_t>(length, data.size() - offset));
    std::memcpy(buffer, data.data() + offset, *read);
    return true;
  }

  bool WriteAt(uint64_t offset, const void* bytes, size_t length) override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    if (!Usable() || !Writable()) return false;
    // Counted before the capacity check, so a write refused with ENOSPC uses up a number too.
    const bool fails = !owner_->CountWrite();
    // Kept aside because the resize and the hook below may change errno.
    const int error = errno;
    // An injected failure can still store a prefix: with 10 bytes to write and 4 to keep, the
    // first 4 land and the call returns false.
    const size_t stored = fails ? std::min(length, owner_->fail_write_keep_) : length;
    auto& data = inode_->data;
    const uint64_t end = offset + stored;
    if (end > data.size()) {
      if (!owner_->Fits(std::max<uint64_t>(data.size(), inode_->reserved), end)) {
        errno = ENOSPC;
        return false;
      }
      Resize(data, end);
    }
    if (stored > 0) std::memcpy(data.data() + offset, bytes, stored);
    // The hook gets a pointer to the stored bytes themselves, not a copy.
    if (owner_->write_hook_ && stored > 0) owner_->write_hook_(path_, data.data() + offset, stored);
    errno = error;
    return !fails;
  }

  bool GetSize(uint64_t* size) override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    if (!Usable()) return false;
    *size = inode_->data.size();
    return true;
  }

  bool Truncate(uint64_t size) override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    if (!Usable() || !Writable()) return false;
    // Only growth beyond what is already held or reserved needs room.
    if (size > inode_->data.size() &&
        !owner_->Fits(std::max<uint64_t>(inode_->data.size(), inode_->reserved), size)) {
      errno = ENOSPC;
      return false;
    }
    Resize(inode_->data, size);
    return true;
  }

  bool Sync() override {
    // Must come before mutex_ is taken: a sync held at the gate would otherwise block every other
    // file operation, including those a test makes while it waits.
    owner_->PassSyncGate();
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    if (!Usable()) return false;
    // A failed sync leaves the durable bytes as they were.
    if (!owner_->CountSync()) return false;
    CopyBytes(inode_->durable, inode_->data);
    return true;
  }

  bool Reserve(uint64_t offset, uint64_t length) override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    if (!Usable() || !Writable()) return false;
    const uint64_t end = offset + length;
    if (end > inode_->reserved) {
      if (!owner_->Fits(std::max<uint64_t>(inode_->data.size(), inode_->reserved), end)) {
        errno = ENOSPC;
        return false;
      }
      inode_->reserved = end;
    }
    return true;
  }

  bool TryLockExclusive() override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    if (!Usable()) return false;
    // Locking again through the same handle succeeds; another handle on the same file gets
    // EWOULDBLOCK until this one is closed.
    if (holds_lock_) return true;
    if (inode_->locked) {
      errno = EWOULDBLOCK;
      return false;
    }
    inode_->locked = holds_lock_ = true;
    return true;
  }

  bool Close() override {
    std::lock_guard<std::recursive_mutex> lock(owner_->mutex_);
    Release();
    return true;
  }

 private:
  bool Usable() const {
    if (inode_ != nullptr) return true;
    errno = EBADF;
    return false;
  }
  bool Writable() const {
    if (writable_) return true;
    errno = EBADF;
    return false;
  }
  void Release() {
    // Only the handle that took the lock may clear it, and it must do so before it lets go of the
    // inode.
    if (inode_ != nullptr && holds_lock_) inode_->locked = false;
    holds_lock_ = false;
    inode_.reset();
  }

  FakeFileSystem* owner_;
  std::shared_ptr<Inode> inode_;
  bool writable_;
  // The name at opening, passed to the write hook; a later rename does not update it.
  std::string path_;
  bool holds_lock_ = false;
};

FakeFileSystem::FakeFileSystem() { directories_.insert("/"); }

// Files from an image start out durable, so the image left by a power cut can be used as the state
// after a restart.
FakeFileSystem::FakeFileSystem(const FileSystemImage& image) : FakeFileSystem() {
  directories_.insert(image.directories.begin(), image.directories.end());
  for (const auto& [path, bytes] : image.files) SetContents(path, bytes);
}

FakeFileSystem::~FakeFileSystem() = default;

// n is compared with the running count of writes, not counted from this call: after 4 writes, 5
// fails the next one, and a number already passed has no effect.
void FakeFileSystem::FailWrite(uint64_t n, size_t keep_bytes, int error) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fail_write_ = n;
  fail_write_keep_ = keep_bytes;
  fail_write_error_ = error;
}
void FakeFileSystem::FailSync(uint64_t n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  fail_sync_ = n;
}
// Holds file syncs only; SyncDirectory does not pass the gate.
void FakeFileSystem::HoldSyncs() {
  std::lock_guard<std::mutex> lock(gate_mutex_);
  syncs_held_ = true;
}
void FakeFileSystem::ReleaseSyncs() {
  std::lock_guard<std::mutex> lock(gate_mutex_);
  syncs_held_ = false;
  gate_changed_.notify_all();
}
// Returns false if fewer than count syncs have reached the gate after ten seconds, so a test fails
// instead of hanging.
bool FakeFileSystem::WaitForHeldSyncs(int count) {
  std::unique_lock<std::mutex> lock(gate_mutex_);
  return gate_changed_.wait_for(lock, std::chrono::seconds(10),
                                [&] { return syncs_waiting_ >= count; });
}
void FakeFileSystem::PassSyncGate() {
  std::unique_lock<std::mutex> lock(gate_mutex_);
  if (!syncs_held_) return;
  ++syncs_waiting_;
  // Wakes WaitForHeldSyncs, which shares this condition variable with the syncs waiting for
  // release.
  gate_changed_.notify_all();
  gate_changed_.wait(lock, [&] { return !syncs_held_; });
  --syncs_waiting_;
}
void FakeFileSystem::CutPowerAt(uint64_t operation) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  cut_power_at_ = operation;
}
void FakeFileSystem::SetCapacity(uint64_t bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  capacity_ = bytes;
}
// The order of calls gives the device numbers, starting at 1; paths below none of the prefixes are
// on device 0.
void FakeFileSystem::SetDevice(const std::string& prefix) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  devices_.push_back(Normal(prefix));
}
// Covers this exact path, not what lies below it. It stops deleting, removing and moving away, but
// not writing.
void FakeFileSystem::ProtectPath(const std::string& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  protected_.insert(Normal(path));
}

FileSystemImage FakeFileSystem::CurrentImage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FileSystemImage image;
  image.directories = directories_;
  for (const auto& [path, inode] : entries_) CopyBytes(image.files[path], inode->data);
  return image;
}

// Names and bytes are durable separately. A new file that was synced without its directory is
// absent here; one whose directory alone was synced is present but empty. Directories themselves
// count as durable as soon as they are made.
FileSystemImage FakeFileSystem::DurableImage() const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FileSystemImage image;
  image.directories = directories_;
  for (const auto& [path, inode] : durable_entries_) CopyBytes(image.files[path], inode->durable);
  return image;
}

std::vector<uint8_t> FakeFileSystem::Contents(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto found = entries_.find(Normal(path));
  return found == entries_.end() ? std::vector<uint8_t>() : CopyOf(found->second->data);
}

// The span refers to the live bytes after the lock is gone, so it must not be used once the file
// has been written, resized or removed.
std::span<const uint8_t> FakeFileSystem::View(const std::string& path) const {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto found = entries_.find(Normal(path));
  if (found == entries_.end()) return {};
  return found->second->data;
}

void FakeFileSystem::SetContents(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(path);
  // A fresh inode, so handles already open on this path keep the old contents.
  auto inode = std::make_shared<Inode>();
  CopyBytes(inode->data, bytes);
  CopyBytes(inode->durable, bytes);
  entries_[name] = inode;
  durable_entries_[name] = inode;
}

// Gives each path one spelling, since the tables are searched by string: "/a/./b/../c/" becomes
// "/a/c". Relative paths start from the process's working directory, and the root keeps its slash.
std::string FakeFileSystem::Normal(const std::filesystem::path& path) {
  std::string text = std::filesystem::absolute(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string FakeFileSystem::Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool FakeFileSystem::ParentExists(const std::string& path) const {
  return directories_.count(Parent(path)) != 0;
}

int FakeFileSystem::DeviceOf(const std::string& path) const {
  int device = 0;
  size_t longest = 0;
  for (size_t i = 0; i < devices_.size(); ++i) {
    const std::string& prefix = devices_[i];
    // The slash test keeps "/ab" from counting as below "/a".
    const bool below =
        path == prefix || (path.compare(0, prefix.size(), prefix) == 0 &&
                           path.size() > prefix.size() && path[prefix.size()] == '/');
    // The longest prefix wins, as with nested mounts: with "/a" and then "/a/b" set, "/a/b/c" is
    // on device 2 and "/a/x" on device 1.
    if (below && prefix.size() >= longest) {
      device = static_cast<int>(i) + 1;
      longest = prefix.size();
    }
  }
  return device;
}

bool FakeFileSystem::Protected(const std::string& path) const {
  if (protected_.count(path) == 0) return false;
  errno = EPERM;
  return true;
}

// Runs after the counter is raised but before the write or sync takes effect, so a power cut at a
// sync yields the state without that sync. The first image taken is kept.
void FakeFileSystem::CountOperation() {
  if (observer_) observer_(operations());
  if (cut_power_at_ != 0 && operations() == cut_power_at_ && !power_cut_image_) {
    power_cut_image_ = DurableImage();
  }
}

bool FakeFileSystem::CountWrite() {
  ++writes_;
  CountOperation();
  if (writes_ != fail_write_) return true;
  errno = fail_write_error_;
  return false;
}

bool FakeFileSystem::CountSync() {
  ++syncs_;
  CountOperation();
  if (syncs_ != fail_sync_) return true;
  errno = EIO;
  return false;
}

uint64_t FakeFileSystem::UsedBytes() const {
  uint64_t used = 0;
  for (const auto& [path, inode] : entries_) {
    // Reserved space and data overlap, so a file takes the larger of the two.
    used += std::max<uint64_t>(inode->data.size(), inode->reserved);
  }
  return used;
}

// UsedBytes already includes old_size, so only the difference is added. With a capacity of 100 and
// 90 used, a file may grow from 40 to 50 but not to 51. UINT64_MAX stands for no limit.
bool FakeFileSystem::Fits(uint64_t old_size, uint64_t new_size) const {
  if (capacity_ == UINT64_MAX || new_size <= old_size) return true;
  return UsedBytes() + (new_size - old_size) <= capacity_;
}

std::unique_ptr<File> FakeFileSystem::Open(const std::filesystem::path& path, OpenMode mode) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(path);
  if (directories_.count(name) != 0) {
    errno = EISDIR;
    return nullptr;
  }
  if (!ParentExists(name)) {
    errno = ENOENT;
    return nullptr;
  }
  auto found = entries_.find(name);
  const bool exists = found != entries_.end();
  if (mode == OpenMode::kCreateNew && exists) {
    errno = EEXIST;
    return nullptr;
  }
  if (!exists) {
    if (mode == OpenMode::kReadExisting || mode == OpenMode::kReadWriteExisting) {
      errno = ENOENT;
      return nullptr;
    }
    // The name is not durable until its directory is synced.
    found = entries_.emplace(name, std::make_shared<Inode>()).first;
  }
  // Existing contents are kept in every mode that opens them, and handles on the same name share
  // one inode.
  return std::make_unique<FakeFile>(this, found->second, mode != OpenMode::kReadExisting, name);
}

bool FakeFileSystem::DeleteFile(const std::filesystem::path& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(path);
  if (directories_.count(name) != 0) {
    errno = EISDIR;
    return false;
  }
  if (Protected(name)) return false;
  if (entries_.erase(name) == 0) {
    errno = ENOENT;
    return false;
  }
  return true;
}

bool FakeFileSystem::MoveEntry(const std::string& from, const std::string& to, bool replace) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const auto found = entries_.find(from);
  if (found == entries_.end() || !ParentExists(to)) {
    errno = ENOENT;
    return false;
  }
  if (Protected(from)) return false;
  // As with rename(2), a move between devices fails, so callers have to copy instead.
  if (DeviceOf(from) != DeviceOf(to)) {
    errno = EXDEV;
    return false;
  }
  if (directories_.count(to) != 0 || (!replace && entries_.count(to) != 0)) {
    errno = EEXIST;
    return false;
  }
  // Taken out before the erase, which invalidates found. A replaced target's inode lives on in
  // open handles and, until the directory is synced, under its durable name.
  auto inode = found->second;
  entries_.erase(found);
  entries_[to] = std::move(inode);
  return true;
}

bool FakeFileSystem::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveEntry(Normal(from), Normal(to), true);
}

bool FakeFileSystem::RenameNoReplace(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  return MoveEntry(Normal(from), Normal(to), false);
}

bool FakeFileSystem::SyncDirectory(const std::filesystem::path& directory) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(directory);
  if (directories_.count(name) == 0) {
    errno = ENOENT;
    return false;
  }
  if (!CountSync()) return false;
  // Old names go first so that deletions and moves become durable too. After a move from /a to /b,
  // syncing only /b leaves the file durable under both names until /a is synced.
  for (auto it = durable_entries_.begin(); it != durable_entries_.end();) {
    it = Parent(it->first) == name ? durable_entries_.erase(it) : std::next(it);
  }
  for (const auto& [path, inode] : entries_) {
    if (Parent(path) == name) durable_entries_[path] = inode;
  }
  return true;
}

PathState FakeFileSystem::Stat(const std::filesystem::path& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(path);
  return entries_.count(name) != 0 || directories_.count(name) != 0 ? PathState::kExists
                                                                    : PathState::kMissing;
}

bool FakeFileSystem::IsDirectory(const std::filesystem::path& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return directories_.count(Normal(path)) != 0;
}

bool FakeFileSystem::CreateDirectory(const std::filesystem::path& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(path);
  if (directories_.count(name) != 0 || entries_.count(name) != 0) {
    errno = EEXIST;
    return false;
  }
  if (!ParentExists(name)) {
    errno = ENOENT;
    return false;
  }
  directories_.insert(name);
  return true;
}

bool FakeFileSystem::RemoveDirectory(const std::filesystem::path& path) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string name = Normal(path);
  if (directories_.count(name) == 0) {
    errno = ENOENT;
    return false;
  }
  if (Protected(name)) return false;
  std::vector<DirectoryEntry> children;
  // Locks mutex_ again on the same thread, which works because the mutex is recursive.
  if (!ListDirectory(name, &children)) return false;
  if (!children.empty()) {
    errno = ENOTEMPTY;
    return false;
  }
  directories_.erase(name);
  return true;
}

bool FakeFileSystem::ListDirectory(const std::filesystem::path& path,
                                   std::vector<DirectoryEntry>* entries) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  entries->clear();
  const std::string name = Normal(path);
  if (directories_.count(name) == 0) {
    errno = ENOENT;
    return false;
  }
  const auto leaf = [](const std::string& child) {
    return child.substr(child.find_last_of('/') + 1);
  };
  for (const auto& [child, inode] : entries_) {
    if (Parent(child) == name) entries->push_back({leaf(child), EntryKind::kFile});
  }
  for (const std::string& child : directories_) {
    // The root is its own parent and would otherwise be listed as its own child.
    if (child != "/" && Parent(child) == name) {
      entries->push_back({leaf(child), EntryKind::kDirectory});
    }
  }
  return true;
}

bool FakeFileSystem::CopyFileNoReplace(const std::filesystem::path& from,
                                       const std::filesystem::path& to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const std::string source = Normal(from);
  const std::string target = Normal(to);
  const auto found = entries_.find(source);
  if (found == entries_.end() || !ParentExists(target)) {
    errno = ENOENT;
    return false;
  }
  if (entries_.count(target) != 0 || directories_.count(target) != 0) {
    errno = EEXIST;
    return false;
  }
  if (!Fits(0, found->second->data.size())) {
    errno = ENOSPC;
    return false;
  }
  auto copy = std::make_shared<Inode>();
  CopyBytes(copy->data, found->second->data);
  // The copied bytes are durable at once, but the new name still needs a sync of its directory.
  CopyBytes(copy->durable, found->second->data);
  entries_[target] = std::move(copy);
  return true;
}

}  // namespace platform::testing
