#include "platform/manual_reset_event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

ManualResetEvent::ManualResetEvent() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ManualResetEvent::~ManualResetEvent() {
  if (fd_ >= 0) close(fd_);
}

void ManualResetEvent::Set() {
  const uint64_t one = 1;
  // Only a counter at its maximum refuses the write, and that is signalled already.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof(one));
}

void ManualResetEvent::Reset() {
  uint64_t count = 0;
  // EAGAIN: it was not signalled.
  [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof(count));
}

bool ManualResetEvent::IsSet() const {
  pollfd p{fd_, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace platform
