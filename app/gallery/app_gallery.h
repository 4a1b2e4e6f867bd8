// The application's screenshot gallery: each file of gallery/ registers its pages, which
// render the application's windows with fixture data into PNG files.
#ifndef APP_GALLERY_APP_GALLERY_H
#define APP_GALLERY_APP_GALLERY_H

#include "gui_components/gallery/gallery.h"

namespace vaulder_app::gallery {

using vaulder_gui::gallery::GrabScreen;
using vaulder_gui::gallery::Save;
using vaulder_gui::gallery::Settle;

using Page = void (*)();

// Registers `page` under `name` at start-up; pages run in the order of their names.
//   const vaulder_app::gallery::PageRegistration kConnectPage("connect", &ConnectShots);
class PageRegistration {
 public:
  PageRegistration(const char* name, Page page);
};

}  // namespace vaulder_app::gallery

#endif  // APP_GALLERY_APP_GALLERY_H
