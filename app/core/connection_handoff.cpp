/*
 * Passes closures between threads through one queue guarded by a mutex, with one condition
 * variable for every change. The handing thread sleeps until its item is marked done. RunPending
 * does the running, both for posted calls and inside WaitServicing.
 */
#include "app/core/connection_handoff.h"

#include <thread>
#include <utility>

namespace vaulder_app {

ConnectionHandoff& ConnectionHandoff::Instance() {
  static ConnectionHandoff handoff;
  return handoff;
}

void ConnectionHandoff::HandOver(std::function<void()> work, const std::function<void()>& post) {
  auto item = std::make_shared<Item>();
  item->work = std::move(work);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(item);
  }
  changed_.notify_all();
  post();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [&] { return item->done; });
}

int ConnectionHandoff::RunPending() {
  int ran = 0;
  for (;;) {
    std::shared_ptr<Item> item;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (pending_.empty()) return ran;
      item = std::move(pending_.front());
      pending_.pop_front();
    }
    // Runs without the mutex held, so another thread can queue work meanwhile and the work itself
    // may call PendingCount.
    item->work();
    ++ran;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      item->done = true;
    }
    changed_.notify_all();
  }
}

void ConnectionHandoff::WaitServicing(const std::function<void()>& blocking) {
  bool returned = false;  // guarded by mutex_
  std::thread waiter([&] {
    blocking();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      returned = true;
    }
    changed_.notify_all();
  });
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return returned || !pending_.empty(); });
      // Leaves only once the blocking call has returned and the queue is empty, so work queued
      // just before that return still runs.
      if (returned && pending_.empty()) break;
    }
    RunPending();
  }
  waiter.join();
}

size_t ConnectionHandoff::PendingCount() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

}  // namespace vaulder_app
