// The keyboard's lock keys as the window system keeps them (the Caps Lock box beside the
// password fields shows and switches Caps Lock).
#ifndef PLATFORM_KEYBOARD_STATE_H
#define PLATFORM_KEYBOARD_STATE_H

#include <optional>

namespace platform {

// GUI thread only. The state is the window system's, shared by every program of the session.
class KeyboardState {
 public:
  virtual ~KeyboardState() = default;
  // Whether the lock keys can be read and switched at all.
  virtual bool Available() const = 0;
  // The Caps Lock toggle; nothing when it cannot be read.
  virtual std::optional<bool> GetCapsLock() = 0;
  // Locks (true) or unlocks Caps Lock, as pressing the key would; false when refused.
  [[nodiscard]] virtual bool LockCapsLock(bool on) = 0;
};

// Where the window system offers no lock-key access (Wayland without X, no display).
class UnavailableKeyboardState final : public KeyboardState {
 public:
  bool Available() const override { return false; }
  std::optional<bool> GetCapsLock() override { return std::nullopt; }
  bool LockCapsLock(bool) override { return false; }
};

}  // namespace platform

#endif  // PLATFORM_KEYBOARD_STATE_H
