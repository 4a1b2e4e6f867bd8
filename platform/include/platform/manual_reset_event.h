// A manual-reset event that poll(2) can wait on: an eventfd whose counter is the state.
//
// Set makes the descriptor readable and it stays readable, however many waiters see it, until
// Reset. The kernel counter is the only state, so Set and Reset from different threads never
// leave the descriptor and the answer of IsSet disagreeing. All operations are thread-safe.
#ifndef PLATFORM_MANUAL_RESET_EVENT_H
#define PLATFORM_MANUAL_RESET_EVENT_H

namespace platform {

class ManualResetEvent {
 public:
  // Non-signalled. Valid() is false when the system gave no eventfd.
  ManualResetEvent();
  ~ManualResetEvent();
  ManualResetEvent(const ManualResetEvent&) = delete;
  ManualResetEvent& operator=(const ManualResetEvent&) = delete;

  bool Valid() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  void Set();
  void Reset();
  bool IsSet() const;

 private:
  int fd_;
};

}  // namespace platform

#endif  // PLATFORM_MANUAL_RESET_EVENT_H
