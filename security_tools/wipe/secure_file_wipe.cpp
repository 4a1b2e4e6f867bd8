/*
 * Overwrites a regular file through an open descriptor, then renames and deletes it, giving the
 * caller a result code and a message. WipeFile screens the path and makes the file writable,
 * SecureDelete reopens the same inode under a lease, and the overwrite functions narrow the work
 * down to WritePass, which writes, syncs and checks for an abort. Failures travel up as result
 * codes while Fail leaves their text in message_text. The name is touched only after the
 * overwriting and the final size check have succeeded. The generator must be set even for the
 * fixed patterns, because renaming draws on it.
 */
#include "security_tools/wipe/secure_file_wipe.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/throttled_post.h"
#include "security_tools/wipe/secure_wipe_prng.h"
#include "security_tools/wipe/wipe_file_name.h"

namespace {

constexpr size_t kBufferSize = 262144;
constexpr uint64_t kLargestPiece = 0x7FFFFFFF;
constexpr int kRandomPattern = -1;
constexpr size_t kMessageLimit = 511;  // the record's text holds 512 bytes with its NUL
constexpr int kProgressSteps = 50;

// The text of a failure ("%s" is the system's text of errno), as the record keeps it.
std::string SystemText() { return vaulder::GetLastErrorText(); }

// Closes a descriptor on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close (which can lose written data).
  [[nodiscard]] bool Close() {
    // The member is cleared before the close, so the destructor cannot close the same number again
    // after the system has given it to another file.
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// An inode number is unique only within its device, so both fields must match.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

void SecureFileWipe::Fail(std::string text) {
  if (text.size() > kMessageLimit) text.resize(kMessageLimit);
  message_text = std::move(text);
}

void SecureFileWipe::PostProgress(uintptr_t value) {
  if (progress_window != nullptr) {
    vaulder::ThrottledPostMessage(progress_window, kWipeProgressMessage, value, 0);
  }
}

// Counts the written bytes down and posts once for each tick crossed, so one large write can post
// several times. The counter is signed because a write may overshoot it. With tick_size 3, a
// 100-byte file under one DoD repetition writes 300 bytes and reaches 100 ticks; the cap at 50
// holds the posted value at 1000.
void SecureFileWipe::Progress(uint64_t written) {
  bytes_left -= static_cast<int64_t>(written);
  while (bytes_left <= 0) {
    bytes_left += static_cast<int64_t>(tick_size);
    ++ticks;
    PostProgress(static_cast<uintptr_t>(std::min(ticks, kProgressSteps)) * 20);
  }
}

// One pass over [offset, offset + length): `pattern` is a byte, or kRandomPattern for bytes
// drawn from the generator before every write. The pass ends on the disk (fdatasync).
int32_t SecureFileWipe::WritePass(int fd, uint64_t offset, uint64_t length, int pattern,
                                  uint8_t* buffer, size_t buffer_size) {
  // A fixed pattern fills the buffer once for the whole pass, while random bytes are drawn anew
  // for each piece below.
  if (pattern != kRandomPattern) std::fill(buffer, buffer + buffer_size, pattern);
  uint64_t done = 0;
  while (done < length) {
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(buffer_size, length - done));
    if (pattern == kRandomPattern) generator->FillBuffer(buffer, piece);
    size_t written = 0;
    // One zero-byte write per piece is tolerated and retried; a second one in the same piece
    // fails, which keeps the loop from spinning forever.
    bool zero_once = false;
    while (written < piece) {
      // Checked before each write, retries included, so at most one buffer is written after the
      // event is set. Once the last write is done, nothing checks the event again.
      if (abort_event != nullptr && abort_event->IsSet()) {
        Fail("Secure delete aborted.");
        return kWipeAborted;
      }
      const ssize_t n = ::pwrite(fd, buffer + written, piece - written,
                                 static_cast<off_t>(offset + done + written));
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("WriteFile failed. File not erased nor deleted.\n" + SystemText());
        return kWipeFailed;
      }
      if (n == 0) {
        if (zero_once) {
          Fail("WriteFile failed (wrote zero bytes). File not erased nor deleted.\n");
          return kWipeFailed;
        }
        zero_once = true;
        continue;
      }
      written += static_cast<size_t>(n);
      Progress(static_cast<uint64_t>(n));
    }
    done += piece;
  }
  // Without a sync per pass, the next pattern could replace this one in the page cache and only
  // the last would reach the disk.
  if (::fdatasync(fd) != 0) {
    Fail("WriteFile failed. File not erased nor deleted.\n" + SystemText());
    return kWipeFailed;
  }
  hooks->AfterPass(fd);
  return kWipeSucceeded;
}

int32_t SecureFileWipe::OverwritePasses(int fd, uint64_t offset, uint64_t length,
                                        std::initializer_list<int> patterns) {
  const size_t buffer_size = static_cast<size_t>(std::min<uint64_t>(length, kBufferSize));
  if (buffer_size == 0) return kWipeSucceeded;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[buffer_size]);
  int32_t result = kWipeSucceeded;
  // The result is tested here as well, because the break below leaves only the loop over the
  // patterns.
  for (int32_t r = 0; r < repetitions && result == kWipeSucceeded; ++r) {
    for (int pattern : patterns) {
      result = WritePass(fd, offset, length, pattern, buffer.get(), buffer_size);
      if (result != kWipeSucceeded) break;
    }
  }
  // Reached on failure and abort too. Unlike memset before a free, this call is not removed by the
  // compiler as a dead store.
  explicit_bzero(buffer.get(), buffer_size);
  return result;
}

int32_t SecureFileWipe::OverwriteDoD(int fd, uint64_t offset, uint64_t length) {
  return OverwritePasses(fd, offset, length, {0x55, 0xAA, kRandomPattern});
}

int32_t SecureFileWipe::OverwritePseudorandom(int fd, uint64_t offset, uint64_t length) {
  return OverwritePasses(fd, offset, length, {kRandomPattern});
}

int32_t SecureFileWipe::OverwriteWithMethod(int fd, uint64_t offset, uint64_t length) {
  if (method == kWipeMethodDoD) return OverwriteDoD(fd, offset, length);
  if (method == kWipeMethodPseudorandom) return OverwritePseudorandom(fd, offset, length);
  VAULDER_FATAL("SecureFileWipe::SecureDelete");
}

// The last byte first, then the rest from the start in pieces of at most 0x7FFFFFFF bytes.
int32_t SecureFileWipe::OverwriteFile(int fd, uint64_t size) {
  if (size == 0) return kWipeSucceeded;
  // One tick is a fiftieth of all the bytes to be written, counting each pass. For 5001 bytes, two
  // repetitions and DoD it is 100 * 2 * 3 = 600, and the 30006 bytes written give 50 ticks. The
  // minimum of 1 matters for small files: with a tick of 0 the loop in Progress would not end.
  tick_size = std::max<uint64_t>(1, (size - 1) / kProgressSteps) *
              static_cast<uint64_t>(repetitions) * (method == kWipeMethodDoD ? 3 : 1);
  bytes_left = static_cast<int64_t>(tick_size);
  ticks = 0;
  int32_t result = OverwriteWithMethod(fd, size - 1, 1);
  if (result != kWipeSucceeded) return result;
  PostProgress(0);
  // Each piece gets the complete scheme before the next one starts. The last byte is already done,
  // so a one-byte file skips this loop and a five-byte file has one piece of four bytes.
  for (uint64_t offset = 0; offset < size - 1; offset += kLargestPiece) {
    result = OverwriteWithMethod(fd, offset, std::min(kLargestPiece, size - 1 - offset));
    if (result != kWipeSucceeded) return result;
  }
  return kWipeSucceeded;
}

int32_t SecureFileWipe::RenameAndDelete(const std::string& file_name) {
  std::string wiped_name;
  if (!vaulder::WipeFileName(file_name, *generator, &wiped_name, *file_system)) {
    Fail("Couldn't overwrite file name: MoveFile failed: " + SystemText());
    return kWipeFailed;
  }
  if (file_system->DeleteFile(wiped_name)) return kWipeSucceeded;
  // Taken before the rename below, which may replace errno.
  const std::string delete_error = SystemText();
  // The no-replace rename spares a file that has taken the original name meanwhile. If it fails,
  // the message is the caller's only pointer to the random name.
  if (file_system->RenameNoReplace(wiped_name, file_name)) {
    Fail("Unable to delete file: DeleteFile failed: " + delete_error);
  } else {
    Fail("Unable to delete file: " + delete_error +
         "\nUnable to rename file back to original name. File is now named: " + wiped_name + "\n");
  }
  return kWipeFailed;
}

// Opens the file found at `path_fd` for writing through the descriptor itself (so the file
// overwritten is the one that was checked, whatever replaces its name meanwhile), holds the
// write lease while it overwrites, checks the size again, then wipes the name and deletes.
int32_t SecureFileWipe::SecureDelete(const std::string& file_name, int path_fd,
                                     const struct stat& info, bool* copy_on_write) {
  // A descriptor opened with O_PATH cannot write, but opening its /proc link yields a writable
  // descriptor to the same inode without looking the name up again.
  const std::string through = "/proc/self/fd/" + std::to_string(path_fd);
  Descriptor file(::open(through.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat opened {};
  const auto may_be_open = [&] {
    Fail("Error opening file for delete: " + SystemText() +
         "The file may be open in native application.");
    return kWipeFailed;
  };
  if (file.get() < 0) return may_be_open();
  if (::fstat(file.get(), &opened) != 0 || !SameFile(opened, info)) return may_be_open();
  if (!hooks->TakeWriteLease(file.get())) return may_be_open();
  uint64_t magic = 0;
  *copy_on_write =
      hooks->FileSystemType(file.get(), &magic) && platform::IsCopyOnWriteFileSystemType(magic);

  const uint64_t size = static_cast<uint64_t>(opened.st_size);
  int32_t result = OverwriteFile(file.get(), size);
  if (result == kWipeSucceeded) {
    // A writer that reached the file before the lease, or after the system broke it, may have
    // grown it: a tail that was never overwritten must not be reported as wiped.
    struct stat after {};
    if (::fstat(file.get(), &after) != 0) {
      Fail("Error checking file size: " + SystemText() + "\nFile not deleted.");
      result = kWipeFailed;
    } else if (static_cast<uint64_t>(after.st_size) != size || after.st_nlink != 1) {
      Fail("File changed while it was overwritten.\nFile not deleted.");
      result = kWipeFailed;
    }
  }
  hooks->ReleaseWriteLease(file.get());
  if (result != kWipeSucceeded) return result;
  // Closed explicitly before the rename, so that a write error reported only at close still leaves
  // the file under its own name.
  if (!file.Close()) {
    Fail("WriteFile failed. File not erased nor deleted.\n" + SystemText());
    return kWipeFailed;
  }
  return RenameAndDelete(file_name);
}

int32_t SecureFileWipe::WipeFile(const std::string& file_name) {
  message_text.clear();
  int32_t result = kWipeSucceeded;
  bool copy_on_write = false;
  // O_PATH needs no read permission on the file and does not block on a FIFO. Together with
  // O_NOFOLLOW it yields the link itself, so fstat reports a link and the regular-file check below
  // refuses it.
  Descriptor path_fd(::open(file_name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (path_fd.get() < 0 || ::fstat(path_fd.get(), &info) != 0) {
    const int error = errno;
    Fail((error == ENOENT || error == ENOTDIR ? "File to be deleted could not be found: "
                                              : "Error opening file for delete: ") +
         SystemText());
    result = error == ENOENT || error == ENOTDIR ? kWipeNotFound : kWipeFailed;
  } else if (S_ISDIR(info.st_mode)) {
    Fail("Specified file is a directory\n");
    result = kWipeIsFolder;
  } else if (!S_ISREG(info.st_mode)) {
    // A link may lead out of the folder being cleaned; a FIFO would block, a device would be
    // overwritten.
    Fail("Specified file is not a regular file\nFile not deleted.");
    result = kWipeFailed;
  } else if (info.st_nlink != 1) {
    // Another name keeps the content alive after this one is gone.
    Fail("Specified file has other hard links\nFile not deleted.");
    result = kWipeFailed;
  } else {
    const mode_t writable = info.st_mode | S_IRUSR | S_IWUSR;
    // True when the owner lacks read or write: mode 0400 becomes 0600 for the wipe, while 0644 is
    // left alone.
    const bool made_writable = (info.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR);
    const std::string through = "/proc/self/fd/" + std::to_string(path_fd.get());
    // The change goes through the /proc path because fchmod rejects an O_PATH descriptor.
    if (made_writable && ::chmod(through.c_str(), writable & 07777) != 0) {
      Fail("Error setting file attributes: " + SystemText() + "\nFile not deleted.");
      result = kWipeFailed;
    } else {
      result = SecureDelete(file_name, path_fd.get(), info, &copy_on_write);
      // The path leads to the inode, so the old mode is restored even if the file is left under a
      // random name.
      if (result != kWipeSucceeded && made_writable) {
        static_cast<void>(::chmod(through.c_str(), info.st_mode & 07777));
      }
    }
  }
  // Runs before the success check, so a completed deletion on such a file system still reports
  // code 3 and can show the error box.
  if (result == kWipeSucceeded && copy_on_write) {
    result = kWipeCopyOnWrite;
    Fail(
        "File was not securely deleted.\nIt was deleted, however some trace of the file may "
        "still exist on your disk.\nThis is because the file is on a copy-on-write file system "
        "(btrfs or ZFS),\nwhich writes the overwriting data to new blocks.\nPlease contact your "
        "system administrator for a full disk wipe utility.");
  }
  if (result == kWipeSucceeded) {
    message_text = "Secure Delete successful.";
  } else if (show_errors && owner_window) {
    owner_window("Vaulder Secure Delete", "Error: " + message_text);
  }
  return result;
}
