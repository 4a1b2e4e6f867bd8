// The file operations the archive writer and reader use, behind an interface so that tests
// can fail any one of them (testing/failing_file_system.h).
#ifndef ARCHIVE_FORMAT_ARCHIVE_FILE_SYSTEM_H
#define ARCHIVE_FORMAT_ARCHIVE_FILE_SYSTEM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace vaulder::archive {

// Every operation returns 0 or the system error number (errno) of its failure. Handles are
// the implementation's; -1 is never a valid one. One object may serve several threads when
// they use different handles.
class archive_file_system {
 public:
  virtual ~archive_file_system() = default;

  // Opens an existing file for reading.
  virtual int open_read(const std::string& path, int* handle) = 0;
  // Creates a new file, read and write, in the folder of `target` under a name no other file
  // has (never `target` itself, never an existing file or link), with permission bits `mode`
  // less the process's umask. Its path goes to *temp_path.
  virtual int create_beside(const std::string& target, unsigned mode, int* handle,
                            std::string* temp_path) = 0;
  // Reads up to `size` bytes, fewer only at the end of the file; *done is the count read.
  virtual int read(int handle, uint8_t* data, std::size_t size, std::size_t* done) = 0;
  // Writes all `size` bytes or fails.
  virtual int write(int handle, const uint8_t* data, std::size_t size) = 0;
  virtual int seek(int handle, uint64_t offset) = 0;
  virtual int position(int handle, uint64_t* offset) = 0;
  virtual int size(int handle, uint64_t* size) = 0;
  // Waits until the file's data is on the disk.
  virtual int sync(int handle) = 0;
  virtual int close(int handle) = 0;
  // Replaces `to` with `from` in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
};

// The process's file system through POSIX calls.
archive_file_system& posix_file_system();

}  // namespace vaulder::archive

#endif  // ARCHIVE_FORMAT_ARCHIVE_FILE_SYSTEM_H
