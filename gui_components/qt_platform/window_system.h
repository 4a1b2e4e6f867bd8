// What the window system of the session offers beyond Qt: the lock keys of the keyboard and
// whether window opacity shows (a compositing manager runs).
#ifndef GUI_COMPONENTS_QT_PLATFORM_WINDOW_SYSTEM_H
#define GUI_COMPONENTS_QT_PLATFORM_WINDOW_SYSTEM_H

#include "platform/keyboard_state.h"

namespace vaulder_gui {

// The installed keyboard state; until one is installed, the session's: XKB on X11, elsewhere
// one that is not available. GUI thread only.
platform::KeyboardState& SessionKeyboard();
// Installs `keyboard` (not owned; nullptr returns to the session's). Tests install fakes.
void SetSessionKeyboard(platform::KeyboardState* keyboard);

// Makes the Caps Lock toggle equal to `on`. Nothing is sent when it already is, or when the
// keyboard cannot be read.
void SetCapsLock(bool on);

// Whether a window's opacity shows on the screen: always under Wayland, on X11 while a
// compositing manager runs, never on the offscreen platform. Asked anew at each call.
bool WindowOpacityShows();

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_QT_PLATFORM_WINDOW_SYSTEM_H
