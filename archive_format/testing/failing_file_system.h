// A file system for tests that passes every call to another one and fails the ones a test
// chooses: the n-th call of one kind, the n-th call of any kind, or writes after a number of
// bytes. It counts the calls, so a test can first count a run and then fail each call of it.
#ifndef ARCHIVE_FORMAT_TESTING_FAILING_FILE_SYSTEM_H
#define ARCHIVE_FORMAT_TESTING_FAILING_FILE_SYSTEM_H

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "archive_format/archive_file_system.h"

namespace vaulder::archive_testing {

enum class file_call {
  open_read,
  create_beside,
  read,
  write,
  seek,
  position,
  size,
  sync,
  close,
  rename,
  remove,
};

const char* file_call_name(file_call call);

class failing_file_system final : public archive::archive_file_system {
 public:
  explicit failing_file_system(archive::archive_file_system& inner = archive::posix_file_system());

  // The n-th call (from 1) of `call` fails with `error` without reaching the inner system.
  void fail_call(file_call call, int n, int error = EIO);
  // The n-th call (from 1) of any kind fails with `error`.
  void fail_any_call(int n, int error = EIO);
  // Once `bytes` bytes have been written in all, writes fail with `error`; the write that
  // crosses the mark writes the bytes below it first.
  void fail_writes_after(uint64_t bytes, int error = ENOSPC);
  // Calls of every kind so far, in order.
  std::vector<file_call> calls() const;
  // The bytes written so far by writes that reached the inner system.
  uint64_t bytes_written() const;

  int open_read(const std::string& path, int* handle) override;
  int create_beside(const std::string& target, unsigned mode, int* handle,
                    std::string* temp_path) override;
  int read(int handle, uint8_t* data, std::size_t size, std::size_t* done) override;
  int write(int handle, const uint8_t* data, std::size_t size) override;
  int seek(int handle, uint64_t offset) override;
  int position(int handle, uint64_t* offset) override;
  int size(int handle, uint64_t* size) override;
  int sync(int handle) override;
  int close(int handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;

 private:
  // Counts the call; its error when it is to fail, else 0.
  int enter(file_call call);

  archive::archive_file_system& inner_;
  mutable std::mutex mutex_;  // guards everything below
  std::vector<file_call> calls_;
  int kind_counts_[11] = {};
  file_call fail_kind_ = file_call::open_read;
  int fail_kind_at_ = 0;
  int fail_kind_error_ = 0;
  int fail_any_at_ = 0;
  int fail_any_error_ = 0;
  bool limit_writes_ = false;
  uint64_t write_limit_ = 0;
  uint64_t written_ = 0;
  int write_error_ = 0;
};

}  // namespace vaulder::archive_testing

#endif  // ARCHIVE_FORMAT_TESTING_FAILING_FILE_SYSTEM_H
