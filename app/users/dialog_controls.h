// The users area's dialogs keep their controls by the resource ids the tests and the gallery
// name them by.
#ifndef APP_USERS_DIALOG_CONTROLS_H
#define APP_USERS_DIALOG_CONTROLS_H

#include <utility>
#include <vector>

namespace vaulder_app {

template <class Control>
using ControlsById = std::vector<std::pair<int, Control*>>;

// The control of `id`, or null.
template <class Control>
Control* FindControl(const ControlsById<Control>& controls, int id) {
  for (const auto& [control_id, control] : controls) {
    if (control_id == id) return control;
  }
  return nullptr;
}

}  // namespace vaulder_app

#endif  // APP_USERS_DIALOG_CONTROLS_H
