// Test support: a wait without windows for a sending or a hand-off. It polls every 10 ms and
// cancels at the poll `cancel_at` (from 1; 0: never); it counts its polls. Header-only.
#ifndef APP_MAIL_TESTING_POLLING_WAIT_H
#define APP_MAIL_TESTING_POLLING_WAIT_H

#include <chrono>
#include <functional>
#include <thread>

#include "app/mail/mail_sender.h"

namespace vaulder::mail_test {

class PollingWait final : public SendingWait {
 public:
  explicit PollingWait(int cancel_at = 0) : cancel_at_(cancel_at) {}
  void Wait(const std::function<bool()>& finished, const std::function<void()>& cancel) override {
    while (!finished()) {
      if (++polls == cancel_at_) cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  int polls = 0;

 private:
  const int cancel_at_;
};

}  // namespace vaulder::mail_test

#endif  // APP_MAIL_TESTING_POLLING_WAIT_H
