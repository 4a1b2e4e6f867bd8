/*
 * Each file operation first goes through enter(), which records it and decides under the mutex
 * whether it fails; a zero lets the call go on to the inner file system. A chosen error replaces
 * the inner call, except in close, which still runs it, and write adds a byte budget of its own.
 * The lock covers the bookkeeping and is released before the inner call, so inner calls are not
 * serialized. Counts start at construction and are not reset, so failures are armed against totals
 * for the object's whole life.
 */
#include "archive_format/testing/failing_file_system.h"

namespace vaulder::archive_testing {

const char* file_call_name(file_call call) {
  // Indexed by the enumerator's value, so the order must match file_call exactly; a new kind needs
  // its name at the same place here and a larger kind_counts_.
  static const char* const names[] = {"open_read", "create_beside", "read",  "write",
                                      "seek",      "position",      "size",  "sync",
                                      "close",     "rename",        "remove"};
  return names[static_cast<int>(call)];
}

failing_file_system::failing_file_system(archive::archive_file_system& inner) : inner_(inner) {}

void failing_file_system::fail_call(file_call call, int n, int error) {
  // Holds one plan: a second call replaces the first. Calls already made count towards n, so an n
  // already reached has no effect, and 0 turns the plan off.
  std::lock_guard<std::mutex> lock(mutex_);
  fail_kind_ = call;
  fail_kind_at_ = n;
  fail_kind_error_ = error;
}

void failing_file_system::fail_any_call(int n, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  fail_any_at_ = n;
  fail_any_error_ = error;
}

void failing_file_system::fail_writes_after(uint64_t bytes, int error) {
  // The mark is compared with the total written since construction, not since this call. If that
  // total is already at or past it, the next non-empty write fails at once.
  std::lock_guard<std::mutex> lock(mutex_);
  limit_writes_ = true;
  write_limit_ = bytes;
  write_error_ = error;
}

std::vector<file_call> failing_file_system::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

uint64_t failing_file_system::bytes_written() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

int failing_file_system::enter(file_call call) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The call is counted before the tests, so the first one is number 1, and calls made to fail are
  // counted too. The tests use equality, so each plan hits a single call; when both match, the
  // any-kind error is returned.
  calls_.push_back(call);
  const int kind_count = ++kind_counts_[static_cast<int>(call)];
  if (fail_any_at_ != 0 && static_cast<int>(calls_.size()) == fail_any_at_) return fail_any_error_;
  if (fail_kind_at_ != 0 && call == fail_kind_ && kind_count == fail_kind_at_) {
    return fail_kind_error_;
  }
  return 0;
}

int failing_file_system::open_read(const std::string& path, int* handle) {
  const int error = enter(file_call::open_read);
  return error != 0 ? error : inner_.open_read(path, handle);
}

int failing_file_system::create_beside(const std::string& target, unsigned mode, int* handle,
                                       std::string* temp_path) {
  const int error = enter(file_call::create_beside);
  return error != 0 ? error : inner_.create_beside(target, mode, handle, temp_path);
}

int failing_file_system::read(int handle, uint8_t* data, std::size_t size, std::size_t* done) {
  *done = 0;
  const int error = enter(file_call::read);
  return error != 0 ? error : inner_.read(handle, data, size, done);
}

int failing_file_system::write(int handle, const uint8_t* data, std::size_t size) {
  int error = enter(file_call::write);
  if (error != 0) return error;
  std::size_t allowed = size;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (limit_writes_) {
      // With a limit of 100, 90 written and a write of 25, room is 10: ten bytes go through and
      // write_error_ is returned. The next write finds room 0 and does not reach the inner system.
      const uint64_t room = write_limit_ > written_ ? write_limit_ - written_ : 0;
      if (room < size) {
        allowed = static_cast<std::size_t>(room);
        error = write_error_;
      }
    }
    // Claimed under the same lock that computed the room, so two concurrent writers cannot both
    // use it. The bytes stay counted even if the inner write then fails.
    written_ += allowed;
  }
  if (allowed > 0) {
    const int inner_error = inner_.write(handle, data, allowed);
    // An error from the inner system takes precedence over the limit's.
    if (inner_error != 0) return inner_error;
  }
  return error;
}

int failing_file_system::seek(int handle, uint64_t offset) {
  const int error = enter(file_call::seek);
  return error != 0 ? error : inner_.seek(handle, offset);
}

int failing_file_system::position(int handle, uint64_t* offset) {
  const int error = enter(file_call::position);
  return error != 0 ? error : inner_.position(handle, offset);
}

int failing_file_system::size(int handle, uint64_t* size) {
  const int error = enter(file_call::size);
  return error != 0 ? error : inner_.size(handle, size);
}

int failing_file_system::sync(int handle) {
  const int error = enter(file_call::sync);
  return error != 0 ? error : inner_.sync(handle);
}

int failing_file_system::close(int handle) {
  // The handle is released even when the close is made to fail, as Linux does.
  const int error = enter(file_call::close);
  const int inner_error = inner_.close(handle);
  return error != 0 ? error : inner_error;
}

int failing_file_system::rename(const std::string& from, const std::string& to) {
  const int error = enter(file_call::rename);
  return error != 0 ? error : inner_.rename(from, to);
}

int failing_file_system::remove(const std::string& path) {
  const int error = enter(file_call::remove);
  return error != 0 ? error : inner_.remove(path);
}

}  // namespace vaulder::archive_testing
