// The events an engine client raised, recorded for a thread that waits on them: the tests'
// sessions against the test server, and the demo office's members, whose clients make its
// content. Every wait is bounded in time.
#ifndef TESTING_SERVER_CLIENT_EVENT_RECORDER_H
#define TESTING_SERVER_CLIENT_EVENT_RECORDER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include "engine/base/post_notification.h"
#include "engine/client/vaulder_client.h"
#include "platform/message_target.h"

namespace vaulder::client_testing {

// The engine client's state as an event left it.
struct state_snapshot {
  int32_t code = 0;
  int32_t state = 0;
  int32_t online_state = 0;
  bool ready = false;
  bool operator==(const state_snapshot&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const state_snapshot& s) {
  return out << "{event " << s.code << ": state " << s.state << "." << s.online_state
             << (s.ready ? " ready}" : "}");
}

// The events that reached the "window", in order, with the client's state at each (the
// poster runs on the raising thread under the client's re-entrant lock, so reading the state
// there sees it exactly as the event left it).
class event_recorder : public platform::MessageTarget {
 public:
  void observe(vaulder_client* client) { observed_ = client; }

  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    const int32_t code = static_cast<int32_t>(message - kEngineEventMessageBase);
    state_snapshot snapshot{code};
    if (observed_ != nullptr) {
      snapshot.state = observed_->get_state();
      snapshot.online_state = observed_->get_online_state();
      snapshot.ready = observed_->is_session_ready();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(
        {code, static_cast<int32_t>(static_cast<intptr_t>(wparam)), static_cast<int32_t>(lparam)});
    if (code != kEventBytesSent && code != kEventBytesReceived && code != kEventProgress) {
      snapshots_.push_back(snapshot);
    }
    changed_.notify_all();
    return true;
  }
  std::vector<state_snapshot> snapshots() {
    std::lock_guard<std::mutex> lock(mutex_);
    return snapshots_;
  }
  std::vector<engine_event> events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  // The codes of the events, figure events (46, 47, 48) left out: how many of them pass the
  // throttle depends on timing.
  std::vector<int32_t> codes() {
    std::vector<int32_t> out;
    for (const engine_event& e : events()) {
      if (e.code != kEventBytesSent && e.code != kEventBytesReceived && e.code != kEventProgress) {
        out.push_back(e.code);
      }
    }
    return out;
  }
  std::optional<engine_event> find(int32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const engine_event& e : events_) {
      if (e.code == code) return e;
    }
    return std::nullopt;
  }
  // Waits up to `seconds` for an event of `code`.
  bool wait_for(int32_t code, int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const engine_event& e : events_) {
        if (e.code == code) return true;
      }
      return false;
    });
  }
  // Waits up to `seconds` for an event of `code` with `parameter`.
  bool wait_for_event(int32_t code, int32_t parameter, int seconds = 60) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const engine_event& e : events_) {
        if (e.code == code && e.parameter == parameter) return true;
      }
      return false;
    });
  }
  // The completion event's code (17, 18 or 20) of request `request_id`; 0 when none came
  // within `seconds`.
  int32_t completion(int32_t request_id, int seconds = 60) {
    int32_t code = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
      for (const engine_event& e : events_) {
        if ((e.code == kEventRequestSucceeded || e.code == kEventRequestFailed ||
             e.code == kEventRequestRefusedForUser) &&
            e.parameter == request_id) {
          code = e.code;
          return true;
        }
      }
      return false;
    });
    return code;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
    snapshots_.clear();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  vaulder_client* observed_ = nullptr;
  std::vector<engine_event> events_;
  std::vector<state_snapshot> snapshots_;
};

// Polls `done` every 5 ms for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, int seconds = 60) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_CLIENT_EVENT_RECORDER_H
