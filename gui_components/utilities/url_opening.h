// Where the user interface hands links (web pages, mail addresses) to the desktop.
#ifndef GUI_COMPONENTS_UTILITIES_URL_OPENING_H
#define GUI_COMPONENTS_UTILITIES_URL_OPENING_H

#include "platform/url_opener.h"

namespace vaulder_gui {

// The installed opener; the desktop's (xdg-open) until another is installed. GUI thread only.
platform::UrlOpener& InstalledUrlOpener();
// Installs `opener` (not owned; nullptr returns to the desktop's). Tests install a recorder.
void SetUrlOpener(platform::UrlOpener* opener);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_UTILITIES_URL_OPENING_H
