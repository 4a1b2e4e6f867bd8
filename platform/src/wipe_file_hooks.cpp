#include "platform/wipe_file_hooks.h"

#include <fcntl.h>
#include <sys/vfs.h>

#include <cerrno>

namespace platform {

bool IsCopyOnWriteFileSystemType(uint64_t magic) {
  return magic == kBtrfsMagic || magic == kZfsMagic;
}

bool WipeFileHooks::TakeWriteLease(int fd) {
  if (::fcntl(fd, F_SETLEASE, F_WRLCK) != 0) return false;
  // Taking a lease makes this process the owner of the descriptor's signals, so a lease break
  // would raise SIGIO, whose default action ends the process. Without an owner nothing is
  // sent; the other opener simply waits for the lease.
  if (::fcntl(fd, F_SETOWN, 0) != 0) {
    const int saved = errno;
    static_cast<void>(::fcntl(fd, F_SETLEASE, F_UNLCK));
    errno = saved;
    return false;
  }
  return true;
}

void WipeFileHooks::ReleaseWriteLease(int fd) {
  const int saved = errno;
  static_cast<void>(::fcntl(fd, F_SETLEASE, F_UNLCK));
  errno = saved;
}

bool WipeFileHooks::FileSystemType(int fd, uint64_t* magic) {
  struct statfs info {};
  int result;
  do {
    result = ::fstatfs(fd, &info);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return false;
  *magic = static_cast<uint64_t>(info.f_type);
  return true;
}

void WipeFileHooks::AfterPass(int) {}

WipeFileHooks& GetWipeFileHooks() {
  static WipeFileHooks hooks;
  return hooks;
}

}  // namespace platform
