// The X11 services the user interface needs beyond Qt: the XKB lock keys and whether a
// compositing manager runs. Each opens its own connection to the display, so they work beside
// any toolkit's connection.
#ifndef PLATFORM_X11_SESSION_H
#define PLATFORM_X11_SESSION_H

#include <memory>

#include "platform/keyboard_state.h"

namespace platform {

// The lock keys of the display `display_name` (nullptr: $DISPLAY) through XKB; nullptr when
// the display cannot be opened or lacks the XKB extension. The state keeps its connection
// open for its lifetime.
std::unique_ptr<KeyboardState> OpenXkbKeyboardState(const char* display_name);

// Whether a compositing manager owns the display's default screen (the _NET_WM_CM_Sn
// selection of the freedesktop window-manager conventions), so that window opacity shows.
// False when the display cannot be opened.
bool IsCompositingManagerRunning(const char* display_name);

}  // namespace platform

#endif  // PLATFORM_X11_SESSION_H
