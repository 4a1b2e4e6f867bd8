// The application's profile settings, as the window classes read and write them.
#ifndef GUI_COMPONENTS_QT_PLATFORM_APPLICATION_PROFILE_H
#define GUI_COMPONENTS_QT_PLATFORM_APPLICATION_PROFILE_H

#include "platform/profile_settings.h"

namespace vaulder_gui {

// The installed settings; the user's INI file (QtProfileSettings) until another is installed.
// GUI thread only.
platform::ProfileSettings& ApplicationProfile();
// Installs `settings` (not owned; nullptr returns to the user's INI file). Tests install an
// in-memory store.
void SetApplicationProfile(platform::ProfileSettings* settings);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_QT_PLATFORM_APPLICATION_PROFILE_H
