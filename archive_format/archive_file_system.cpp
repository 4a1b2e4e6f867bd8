/*
 * Carries out the file operations with POSIX calls and returns errno on failure. A handle is the
 * descriptor itself and its offset lives in the kernel, so reads, writes and seeks on one handle
 * affect one another. A file from create_beside lies in the target's folder, which lets rename put
 * it in the target's place within one directory.
 */
#include "archive_format/archive_file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace vaulder::archive {
namespace {

class posix_files final : public archive_file_system {
 public:
  int open_read(const std::string& path, int* handle) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    *handle = fd;
    return 0;
  }

  // For target "out/a", process 42 and counter 0 the name is "out/.a.42.<nanoseconds in
  // hex>.0.tmp". On success the caller has both the handle to close and the file to rename or
  // remove.
  int create_beside(const std::string& target, unsigned mode, int* handle,
                    std::string* temp_path) override {
    const std::size_t slash = target.rfind('/');
    // The slash stays in the folder, so "/a" gives "/", while a bare "a" gives an empty folder and
    // thus a relative name.
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Shared by all threads, so two calls within the same nanosecond still get different names.
    static std::atomic<unsigned> counter{0};
    // EEXIST lets the loop start; another error ends it at once.
    int error = EEXIST;
    // O_EXCL refuses an existing name, a link included; a name taken by another process is
    // retried under the next one.
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      char suffix[64];
      std::snprintf(suffix, sizeof suffix, ".%ld.%lx.%u.tmp", static_cast<long>(getpid()),
                    static_cast<unsigned long>(now.tv_nsec), counter.fetch_add(1));
      // The dot, 180 bytes of the name and a suffix of at most 63 stay below the usual Linux limit
      // of 255 bytes.
      std::string candidate = folder + "." + name.substr(0, 180) + suffix;
      const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      if (fd >= 0) {
        *handle = fd;
        *temp_path = std::move(candidate);
        return 0;
      }
      error = errno;
    }
    return error;
  }

  int read(int handle, uint8_t* data, std::size_t size, std::size_t* done) override {
    *done = 0;
    // One read may deliver less than asked, so it is repeated until the buffer is full or 0 marks
    // the end.
    while (*done < size) {
      const ssize_t n = ::read(handle, data + *done, size - *done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (n == 0) break;
      *done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int write(int handle, const uint8_t* data, std::size_t size) override {
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = ::write(handle, data + written, size - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // Without this a write that makes no progress would loop forever.
      if (n == 0) return EIO;
      written += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int seek(int handle, uint64_t offset) override {
    // off_t is signed, so a larger offset would turn negative in the cast.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return EINVAL;
    return ::lseek(handle, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int position(int handle, uint64_t* offset) override {
    const off_t at = ::lseek(handle, 0, SEEK_CUR);
    if (at < 0) return errno;
    *offset = static_cast<uint64_t>(at);
    return 0;
  }

  int size(int handle, uint64_t* size) override {
    struct stat st {};
    if (::fstat(handle, &st) != 0) return errno;
    *size = static_cast<uint64_t>(st.st_size);
    return 0;
  }

  int sync(int handle) override { return ::fsync(handle) != 0 ? errno : 0; }

  int close(int handle) override {
    // Linux releases the descriptor even when close reports an error; it is never retried.
    return ::close(handle) != 0 && errno != EINTR ? errno : 0;
  }

  int rename(const std::string& from, const std::string& to) override {
    return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
  }

  int remove(const std::string& path) override { return ::unlink(path.c_str()) != 0 ? errno : 0; }
};

}  // namespace

// Made on the first call, which C++ guarantees to be thread-safe, and shared by all callers.
archive_file_system& posix_file_system() {
  static posix_files files;
  return files;
}

}  // namespace vaulder::archive
