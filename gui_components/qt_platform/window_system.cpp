/*
 * Picks what the session's window system can do by the name of the Qt platform in use. Caps Lock
 * changes go through SessionKeyboard, so an installed keyboard takes the place of the session's
 * there too.
 */
#include "gui_components/qt_platform/window_system.h"

#include <QGuiApplication>
#include <memory>

#include "engine/base/log.h"
#include "platform/x11_session.h"

namespace vaulder_gui {
namespace {

platform::KeyboardState* g_installed = nullptr;  // GUI thread only

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

}  // namespace

platform::KeyboardState& SessionKeyboard() {
  if (g_installed != nullptr) return *g_installed;
  // Opened at the first call that finds none installed, then kept. Where XKB cannot be opened the
  // unavailable keyboard stands in, so the returned reference has an object behind it.
  static const std::unique_ptr<platform::KeyboardState> session = [] {
    std::unique_ptr<platform::KeyboardState> xkb;
    if (OnX11()) xkb = platform::OpenXkbKeyboardState(nullptr);
    if (xkb) return xkb;
    return std::unique_ptr<platform::KeyboardState>(new platform::UnavailableKeyboardState);
  }();
  return *session;
}

void SetSessionKeyboard(platform::KeyboardState* keyboard) { g_installed = keyboard; }

void SetCapsLock(bool on) {
  platform::KeyboardState& keyboard = SessionKeyboard();
  const std::optional<bool> state = keyboard.GetCapsLock();
  if (!state || *state == on) return;
  if (!keyboard.LockCapsLock(on))
    vaulder::WriteLogLine("SetCapsLock: the keyboard refused the change");
}

bool WindowOpacityShows() {
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return true;
  return OnX11() && platform::IsCompositingManagerRunning(nullptr);
}

}  // namespace vaulder_gui
