// What the program sets up before its first window: the user's settings as the application
// profile (the windows' and the user options' machine-local part) and every serializable
// class of the application registered with the engine's object builder. The engine library
// needs nothing more: it is linked, and the engine client starts its sessions itself.
#ifndef APP_SHELL_APPLICATION_SETUP_H
#define APP_SHELL_APPLICATION_SETUP_H

namespace platform {
class ProfileSettings;
}

namespace vaulder_app {

// `profile` (not owned) must outlive the program's windows and every engine client: the
// user options read it from the engine's threads too. GUI thread, once, at start-up.
void SetUpApplication(platform::ProfileSettings& profile);

}  // namespace vaulder_app

#endif  // APP_SHELL_APPLICATION_SETUP_H
