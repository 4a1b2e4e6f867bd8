// The shell's dialogs that stay hidden for their first second use the window base of
// gui_components, which the areas share.
#ifndef APP_SHELL_DELAYED_DIALOG_H
#define APP_SHELL_DELAYED_DIALOG_H

#include "gui_components/popups/delayed_dialog.h"

namespace vaulder_app {
using vaulder_gui::DelayedDialog;
}  // namespace vaulder_app

#endif  // APP_SHELL_DELAYED_DIALOG_H
