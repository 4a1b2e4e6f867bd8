// What the secure wipe asks of the system beyond plain reads and writes: an exclusive write
// lease on the file it overwrites, the kind of file system under it, and a point after each
// overwriting pass where a test may look at the file.
#ifndef PLATFORM_WIPE_FILE_HOOKS_H
#define PLATFORM_WIPE_FILE_HOOKS_H

#include <cstdint>

namespace platform {

// statfs(2) magic numbers of the copy-on-write file systems, where overwriting a file writes
// new blocks and leaves the old ones on the disk.
constexpr uint64_t kBtrfsMagic = 0x9123683E;
constexpr uint64_t kZfsMagic = 0x2FC12FC1;
bool IsCopyOnWriteFileSystemType(uint64_t magic);

class WipeFileHooks {
 public:
  virtual ~WipeFileHooks() = default;
  // A write lease (F_SETLEASE F_WRLCK) on the open file: granted only while no other open
  // file description, in any process, has the file open (EAGAIN otherwise). While it is held,
  // another open of the file waits (up to the system's lease-break time) instead of reading or
  // writing under the wipe. No lease-break signal is sent to this process.
  [[nodiscard]] virtual bool TakeWriteLease(int fd);
  virtual void ReleaseWriteLease(int fd);
  // The statfs(2) type of the file system holding the open file.
  [[nodiscard]] virtual bool FileSystemType(int fd, uint64_t* magic);
  // Called after every overwriting pass has reached the disk (fdatasync), with the wipe's own
  // descriptor (opening the file again would break the lease). The product does nothing here.
  virtual void AfterPass(int fd);
};

// The process's hooks (the product's behaviour). Lives for the whole process.
WipeFileHooks& GetWipeFileHooks();

}  // namespace platform

#endif  // PLATFORM_WIPE_FILE_HOOKS_H
