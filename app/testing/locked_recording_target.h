// A message target that records every post from any thread and accepts it: the main frame of
// the tests whose workers post (the secure-delete worker, dialog workers).
#ifndef APP_TESTING_LOCKED_RECORDING_TARGET_H
#define APP_TESTING_LOCKED_RECORDING_TARGET_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/message_target.h"

namespace vaulder_app::testing {

class LockedRecordingTarget final : public platform::MessageTarget {
 public:
  struct Posted {
    uint32_t message;
    uintptr_t wparam;
    intptr_t lparam;
  };

  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      posted_.push_back({message, wparam, lparam});
    }
    changed_.notify_all();
    return true;
  }

  std::vector<Posted> posted() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return posted_;
  }
  // The message numbers posted so far, leaving out `skipped` (the wipe's progress, say).
  std::vector<uint32_t> messages(uint32_t skipped = 0) const {
    std::vector<uint32_t> numbers;
    for (const Posted& post : posted()) {
      if (post.message != skipped) numbers.push_back(post.message);
    }
    return numbers;
  }
  // True once `done` holds for the posts so far, waiting at most `patience` for it.
  bool WaitUntil(const std::function<bool(const std::vector<Posted>&)>& done,
                 std::chrono::milliseconds patience = std::chrono::seconds(120)) const {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, patience, [&] { return done(posted_); });
  }
  // True once `message` was posted `count` times.
  bool WaitForCount(uint32_t message, size_t count) const {
    return WaitUntil([&](const std::vector<Posted>& posts) {
      size_t seen = 0;
      for (const Posted& post : posts) seen += post.message == message ? 1 : 0;
      return seen >= count;
    });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Posted> posted_;  // guarded by mutex_
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_LOCKED_RECORDING_TARGET_H
