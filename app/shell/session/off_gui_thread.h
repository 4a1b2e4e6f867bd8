// Work that would hold the GUI thread longer than a frame, run on a helper thread while the GUI
// thread waits for it answering the window system: it paints, answers exposes and runs its
// timers and posted events, but holds the user's keys and clicks back until the work is done,
// as a modal wait would, so that no command starts in the middle of the work. The caller then
// goes on as if it had done the work itself.
#ifndef APP_SHELL_SESSION_OFF_GUI_THREAD_H
#define APP_SHELL_SESSION_OFF_GUI_THREAD_H

#include <functional>

namespace vaulder_app {

// GUI thread: runs `work` on a helper thread and returns once it has returned. `work` must not
// wait for the GUI thread (it may post to it).
void RunOffGuiThread(const std::function<void()>& work);

}  // namespace vaulder_app

#endif  // APP_SHELL_SESSION_OFF_GUI_THREAD_H
