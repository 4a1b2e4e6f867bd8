// Work that a connection's event thread hands to the GUI thread and waits for: the engine's
// store-all-states callback, whose steps touch what only the GUI thread may touch (the action
// queue, the request map, the areas' states).
//
// A plain hand-over would deadlock when the GUI thread itself waits for that connection's
// thread (the engine port's wait for the event thread, at a reconnect or when the port goes):
// the event thread would wait for the GUI thread, which waits for the event thread. So every
// GUI-thread wait for a connection's thread goes through WaitServicing, which runs the work
// handed over meanwhile on the GUI thread while it waits. Neither thread then ever waits for
// the other: the hand-over finishes as soon as the GUI thread either returns to its event loop
// or starts such a wait.
#ifndef APP_CORE_CONNECTION_HANDOFF_H
#define APP_CORE_CONNECTION_HANDOFF_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace vaulder_app {

class ConnectionHandoff {
 public:
  // The process's one hand-over (the engine client's callbacks are plain functions).
  static ConnectionHandoff& Instance();

  ConnectionHandoff() = default;
  ConnectionHandoff(const ConnectionHandoff&) = delete;
  ConnectionHandoff& operator=(const ConnectionHandoff&) = delete;

  // A connection's thread: queues `work`, calls `post` (which must arrange a later call of
  // RunPending on the GUI thread, and must not wait for it), and returns once `work` has run
  // on the GUI thread.
  void HandOver(std::function<void()> work, const std::function<void()>& post);
  // GUI thread: runs the work handed over and not yet started, in order; the number run.
  int RunPending();
  // GUI thread: runs `blocking` (a wait for a connection's thread) on a helper thread and
  // returns when it has returned, running the work handed over meanwhile.
  void WaitServicing(const std::function<void()>& blocking);
  // Work handed over and not yet started.
  size_t PendingCount();

 private:
  struct Item {
    std::function<void()> work;
    bool done = false;  // guarded by mutex_
  };

  std::mutex mutex_;
  std::condition_variable changed_;  // an item queued or done, or a blocking call returned
  std::deque<std::shared_ptr<Item>> pending_;  // guarded by mutex_
};

}  // namespace vaulder_app

#endif  // APP_CORE_CONNECTION_HANDOFF_H
