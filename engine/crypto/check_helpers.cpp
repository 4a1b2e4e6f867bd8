#include "engine/crypto/check_helpers.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vaulder {

namespace {

class check_helpers {
 public:
  explicit check_helpers(pid_t owner) : owner_(owner) {}

  pid_t owner() const { return owner_; }

  void run(size_t helpers, const std::function<void()>& work) {
    start(helpers, work);
    finish(work);
  }

  // The helpers serve one call at a time, from start to finish: a second call's work and
  // counts would mix with those of the first, which could return while helpers still run its
  // work. `work` lives until finish.
  void start(size_t helpers, const std::function<void()>& work) {
    call_mutex_.lock();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (threads_.size() < helpers) threads_.emplace_back([this] { serve(); });
      work_ = &work;
      wanted_ = helpers;
      ++generation_;
    }
    wake_.notify_all();
  }

  void finish(const std::function<void()>& work) {
    work();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Every item is taken: a helper that has not started yet has nothing to do.
      wanted_ = 0;
      left_.wait(lock, [this] { return running_ == 0; });
      work_ = nullptr;
    }
    call_mutex_.unlock();
  }

 private:
  void serve() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return generation_ != seen && wanted_ > 0; });
      seen = generation_;
      --wanted_;
      ++running_;
      const std::function<void()>* work = work_;
      lock.unlock();
      (*work)();
      lock.lock();
      if (--running_ == 0) left_.notify_all();
    }
  }

  const pid_t owner_;
  std::mutex call_mutex_;  // held for a whole call, start to finish
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable left_;
  std::vector<std::thread> threads_;             // guarded by mutex_; never joined
  const std::function<void()>* work_ = nullptr;  // guarded by mutex_
  uint64_t generation_ = 0;                      // guarded by mutex_
  size_t wanted_ = 0;                            // helpers still to join the current call
  size_t running_ = 0;                           // helpers inside the current call's work
};

// Made once per process and never deleted: its threads wait for the next call until the
// process ends. A child of fork has none of its parent's threads, so it makes its own.
check_helpers* g_helpers = nullptr;
std::mutex g_helpers_mutex;

}  // namespace

namespace {

check_helpers& process_helpers() {
  std::lock_guard<std::mutex> lock(g_helpers_mutex);
  if (g_helpers == nullptr || g_helpers->owner() != getpid()) {
    g_helpers = new check_helpers(getpid());
  }
  return *g_helpers;
}

}  // namespace

void RunWithCheckHelpers(size_t helpers, const std::function<void()>& work) {
  if (helpers == 0) {
    work();
    return;
  }
  process_helpers().run(helpers, work);
}

CheckHelperRun::CheckHelperRun(size_t helpers, std::function<void()> work)
    : work_(std::move(work)) {
  if (helpers == 0) return;
  check_helpers& pool = process_helpers();
  pool.start(helpers, work_);
  pool_ = &pool;
}

CheckHelperRun::~CheckHelperRun() { join(); }

void CheckHelperRun::join() {
  if (joined_) return;
  joined_ = true;
  if (pool_ != nullptr) {
    static_cast<check_helpers*>(pool_)->finish(work_);
  } else {
    work_();
  }
}

}  // namespace vaulder
