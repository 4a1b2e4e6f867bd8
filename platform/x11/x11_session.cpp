/*
 * Reads and sets the Caps Lock toggle through the X keyboard extension, and tells whether a
 * compositing manager runs on the default screen. Each entry point opens its own connection; the
 * keyboard object keeps its connection for life, while the compositor query drops it on return.
 */
#include "platform/x11_session.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <string>

namespace platform {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

class XkbKeyboardState final : public KeyboardState {
 public:
  explicit XkbKeyboardState(DisplayPtr display) : display_(std::move(display)) {}

  bool Available() const override { return true; }

  std::optional<bool> GetCapsLock() override {
    XkbStateRec state{};
    if (XkbGetState(display_.get(), XkbUseCoreKbd, &state) != Success) return std::nullopt;
    // Tests the locked modifiers, so the result is the toggle and not a key being held down.
    return (state.locked_mods & LockMask) != 0;
  }

  // Caps Lock is the core Lock modifier; locking it sets the toggle directly instead of
  // synthesising a key press, which another client's grab could swallow.
  bool LockCapsLock(bool on) override {
    // The mask limits the change to Lock, leaving other locked modifiers such as Num Lock alone.
    if (!XkbLockModifiers(display_.get(), XkbUseCoreKbd, LockMask, on ? LockMask : 0)) {
      return false;
    }
    // Waits until the server has handled the request, so a later read on another connection sees
    // it too; False keeps queued events.
    XSync(display_.get(), False);
    return true;
  }

 private:
  DisplayPtr display_;
};

DisplayPtr Open(const char* display_name) { return DisplayPtr(XOpenDisplay(display_name)); }

}  // namespace

std::unique_ptr<KeyboardState> OpenXkbKeyboardState(const char* display_name) {
  DisplayPtr display = Open(display_name);
  if (!display) return nullptr;
  int opcode = 0, event = 0, error = 0;
  int major = XkbMajorVersion, minor = XkbMinorVersion;
  if (!XkbQueryExtension(display.get(), &opcode, &event, &error, &major, &minor)) return nullptr;
  return std::make_unique<XkbKeyboardState>(std::move(display));
}

bool IsCompositingManagerRunning(const char* display_name) {
  DisplayPtr display = Open(display_name);
  if (!display) return false;
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
  const Atom selection = XInternAtom(display.get(), name.c_str(), False);
  return XGetSelectionOwner(display.get(), selection) != None;
}

}  // namespace platform
