// The queue the engine's file sinks hand replaced and abandoned files to, for tests and gallery
// pages: it records each file and removes it at once (the program's manager wipes it later).
#ifndef APP_TESTING_RECORDING_WIPE_QUEUE_H
#define APP_TESTING_RECORDING_WIPE_QUEUE_H

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/streams/secure_delete_queue.h"

namespace vaulder_app::testing {

class RecordingWipeQueue final : public vaulder::SecureDeleteQueue {
 public:
  // Sinks call it from the thread that drives them.
  void EnqueueFile(const std::string& path) override {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(path);
    std::remove(path.c_str());
  }
  std::vector<std::string> Queued() {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> queued_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_RECORDING_WIPE_QUEUE_H
