// A keyboard grab that grabs nothing: the offscreen tests' stand-in for the X11 grab of the
// keystroke-shielded controls.
#ifndef GUI_COMPONENTS_TESTING_NO_KEYBOARD_GRAB_H
#define GUI_COMPONENTS_TESTING_NO_KEYBOARD_GRAB_H

#include "gui_components/secure_edit/keystroke_shield.h"

namespace vaulder_gui {

class NoKeyboardGrab final : public KeyboardGrabSeam {
 public:
  void Grab(QWidget*) override {}
  void Release(QWidget*) override {}
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_TESTING_NO_KEYBOARD_GRAB_H
