// A secure-delete queue for tests that moves each file into a folder of its own, as the
// manager does before it wipes, and records what it was given. Failures can be scripted.
#ifndef APP_TESTING_MOVING_SECURE_DELETE_QUEUE_H
#define APP_TESTING_MOVING_SECURE_DELETE_QUEUE_H

#include <cerrno>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "app/shell/central/secure_delete_queue.h"

namespace vaulder_app {

class MovingSecureDeleteQueue final : public SecureDeleteQueue {
 public:
  explicit MovingSecureDeleteQueue(std::string folder) : folder_(std::move(folder)) {}

  // The next calls fail with these errors (0: the real move) in order.
  void FailNext(int error) { failures_.push_back(error); }

  [[nodiscard]] bool EnqueueFile(const std::string& path) override {
    offered.push_back(path);
    if (!failures_.empty()) {
      const int error = failures_.front();
      failures_.pop_front();
      if (error != 0) {
        errno = error;
        return false;
      }
    }
    const std::string target = folder_ + "/" + std::to_string(queued.size()) + ".wipe";
    if (std::rename(path.c_str(), target.c_str()) != 0) return false;
    queued.push_back(path);
    return true;
  }

  std::vector<std::string> offered;  // every call
  std::vector<std::string> queued;   // the files moved

 private:
  std::string folder_;
  std::deque<int> failures_;
};

}  // namespace vaulder_app

#endif  // APP_TESTING_MOVING_SECURE_DELETE_QUEUE_H
