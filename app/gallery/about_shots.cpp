// Gallery page of the About box.
#include "app/gallery/app_gallery.h"
#include "app/shell/about_dlg.h"

namespace vaulder_app::gallery {
namespace {

void AboutShots() {
  CAboutDlg about(nullptr);
  about.resize(460, 420);
  about.show();
  Save(&about, "about.png");
}

const PageRegistration kAboutPage("about", &AboutShots);

}  // namespace
}  // namespace vaulder_app::gallery
