// Where worker threads post messages for the user-interface thread.
#ifndef PLATFORM_MESSAGE_TARGET_H
#define PLATFORM_MESSAGE_TARGET_H

#include <cstdint>

namespace platform {

// A window-like receiver owned by the user interface. Post() queues the message for the
// receiver's thread and returns at once; false means it was not queued (queue full, or the
// receiver is gone). Implementations must be callable from any thread.
class MessageTarget {
 public:
  virtual ~MessageTarget() = default;
  [[nodiscard]] virtual bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

}  // namespace platform

#endif  // PLATFORM_MESSAGE_TARGET_H
