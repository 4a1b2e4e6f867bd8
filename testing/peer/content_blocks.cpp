/*
 * Hands out memory blocks and keeps a small stock of large ones whose pages are already present.
 * take_content_block sends requests for exactly kLarge bytes to one shared supply and allocates
 * the others directly. In the supply, takers and a detached helper thread share ready_ under
 * mutex_, and each take wakes the helper to refill it.
 */
#include "testing/peer/content_blocks.h"

#include <sys/mman.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace vaulder::test_peer {

content_block::content_block(size_t capacity) : capacity_(capacity) {
  if (capacity >= kLarge) {
    // MAP_POPULATE makes the pages during the call instead of at first touch. If the mapping
    // fails, the block comes from new[] below.
    void* mapping = mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapping != MAP_FAILED) {
      data_ = static_cast<uint8_t*>(mapping);
      mapped_ = true;
      return;
    }
  }
  data_ = new uint8_t[capacity];
}

content_block::~content_block() {
  // The two kinds of memory need different releases, and capacity_ alone cannot tell them apart,
  // since a large block may have come from new[].
  if (mapped_) {
    munmap(data_, capacity_);
  } else {
    delete[] data_;
  }
}

namespace {

// The large blocks made ahead, and the helper that makes them.
class large_block_supply {
 public:
  std::unique_ptr<content_block> take() {
    std::unique_ptr<content_block> block;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      start_locked();
      if (!ready_.empty()) {
        block = std::move(ready_.front());
        ready_.pop_front();
      }
    }
    wanted_.notify_one();
    // The fallback block is made after the lock is released, so other takers need not wait for it.
    // The first take usually ends here, as the helper has only just started.
    return block != nullptr ? std::move(block)
                            : std::make_unique<content_block>(content_block::kLarge);
  }

 private:
  static constexpr size_t kReady = 2;

  void start_locked() {
    if (started_) return;
    // Set before the attempt, so a failed thread start is not tried again.
    started_ = true;
    try {
      std::thread([this] { make_blocks(); }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: every large block is made when it is taken.
    }
  }

  void make_blocks() {
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_.wait(lock, [this] { return ready_.size() < kReady; });
      }
      // Made without the lock, so takers are not held up. Only this thread adds blocks, so the
      // stock cannot pass kReady in the meantime.
      auto block = std::make_unique<content_block>(content_block::kLarge);
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.push_back(std::move(block));
    }
  }

  std::mutex mutex_;
  std::condition_variable wanted_;
  std::deque<std::unique_ptr<content_block>> ready_;
  bool started_ = false;
};

}  // namespace

std::unique_ptr<content_block> take_content_block(size_t capacity) {
  if (capacity != content_block::kLarge) return std::make_unique<content_block>(capacity);
  // Never destroyed: its helper waits on it until the process ends.
  static auto* supply = new large_block_supply;
  return supply->take();
}

}  // namespace vaulder::test_peer
