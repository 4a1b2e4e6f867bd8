// The background request thread: slow requests (re-deriving keys of managed users,
// encrypting the records of many objects) are built and sent here, one at a time and in the
// order queued, so that the caller's thread returns at once.
//
// Threads: the thread takes `lock_` only to take an item; a worker takes it itself around
// its checks, events and its send. stop_background_requests waits for the item in progress,
// so callers release `lock_` first (the failed start_online excepted: nothing is queued yet).
#include <poll.h>

#include <cerrno>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/base/string_printf.h"
#include "engine/client/vaulder_client.h"

void vaulder_client::start_background_requests() {
  critical_section_guard lock(&lock_);
  if (background_thread_.joinable()) VAULDER_FATAL("vaulder_client::start_background_requests");
  stop_event_.Reset();
  try {
    background_thread_ = std::thread([this] { background_request_thread(); });
  } catch (const std::system_error&) {
    VAULDER_FATAL("vaulder_client::start_background_requests");
  }
}

void vaulder_client::enqueue_background_request(background_request item) {
  critical_section_guard lock(&lock_);
  background_queue_.push_back(std::move(item));
  work_event_.Set();
}

void vaulder_client::stop_background_requests() {
  if (background_thread_.joinable() && background_thread_.get_id() != std::this_thread::get_id()) {
    stop_event_.Set();
    background_thread_.join();
  }
  critical_section_guard lock(&lock_);
  background_queue_.clear();
  work_event_.Reset();
}

void vaulder_client::background_request_thread() {
  for (;;) {
    // Work first in the wait order; the stop event, or a failed wait, ends the thread.
    pollfd waits[2] = {{work_event_.Descriptor(), POLLIN, 0},
                       {stop_event_.Descriptor(), POLLIN, 0}};
    const int ready = poll(waits, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (waits[1].revents & POLLIN) != 0) return;
    if ((waits[0].revents & POLLIN) == 0) return;
    background_request item;
    {
      critical_section_guard lock(&lock_);
      // The stop may have emptied the queue between the wake and the lock.
      if (stop_event_.IsSet()) return;
      if (background_queue_.empty()) VAULDER_FATAL("background_request_thread");
      item = std::move(background_queue_.front());
      background_queue_.pop_front();
      if (background_queue_.empty()) work_event_.Reset();
    }
    run_background_request(item);
  }
}

void vaulder_client::run_background_request(background_request& item) {
  if (item.kind < kManageUsers || item.kind > kModifyObjectShareLists) {
    VAULDER_FATAL("background_request_thread");
  }
  if (item.kind == kManageUsers) return run_manage_users(item);
  run_object_request(item);
}
