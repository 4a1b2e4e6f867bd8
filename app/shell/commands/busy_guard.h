// The re-entry guard over the frame's busy flag, taken by every command handler and by the
// tray's clicks: a second command arriving while one runs (from a modal loop inside it) does
// nothing.
#ifndef APP_SHELL_COMMANDS_BUSY_GUARD_H
#define APP_SHELL_COMMANDS_BUSY_GUARD_H

namespace vaulder_app {

// Sets the flag when it was clear and clears it once when released or destroyed; a guard
// entered while the flag was set never touches it.
class BusyGuard {
 public:
  explicit BusyGuard(bool& flag) : flag_(flag), entered_(!flag) { flag_ = true; }
  ~BusyGuard() { Release(); }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
  // False when the flag was already set: the handler must return at once.
  bool Entered() const { return entered_; }
  void Release() {
    if (entered_ && !released_) flag_ = false;
    released_ = true;
  }

 private:
  bool& flag_;
  bool entered_;
  bool released_ = false;
};

}  // namespace vaulder_app

#endif  // APP_SHELL_COMMANDS_BUSY_GUARD_H
