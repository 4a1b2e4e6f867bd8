// Gallery page of Export to Office: the choice among two other logged-in instances (a third,
// not logged in, is left out), and OK without a chosen row with its "Invalid Account" balloon.
#include <QListWidget>
#include <QPushButton>
#include <QRect>
#include <vector>

#include "app/gallery/app_gallery.h"
#include "app/shell/inter_office/inter_office_export.h"
#include "gui_components/testing/balloon_probe.h"

namespace vaulder_app::gallery {
namespace {

void InterOfficeShots() {
  const std::vector<InterOfficeInstance> instances = {
      {"/run/vaulder/a", "Vaulder - amy.pond - Harbour Office"},
      {"/run/vaulder/b", "Vaulder"},
      {"/run/vaulder/c", "Vaulder - rory.williams - Leadworth Records Office"}};
  CInterOfficeDialog dialog(instances, nullptr);
  dialog.move(200, 160);
  dialog.show();
  Settle();
  Save(GrabScreen(&dialog, 0), "export_to_office.png");

  dialog.List()->clearSelection();
  dialog.List()->setCurrentItem(nullptr);
  dialog.OnOk();
  Settle();
  QRect area = dialog.frameGeometry();
  if (vaulder_gui::CBalloonHelp* balloon = vaulder_gui::ShownBalloon()) {
    area = area.united(balloon->geometry());
  }
  Save(vaulder_gui::gallery::GrabScreenRect(area.adjusted(-6, -6, 6, 6)),
       "export_to_office_invalid_account.png");
  vaulder_gui::CloseBalloons();

  dialog.List()->setCurrentRow(1);
  Settle();
  Save(GrabScreen(&dialog, 0), "export_to_office_chosen.png");
}

const PageRegistration kInterOfficePage("export_to_office", &InterOfficeShots);

}  // namespace
}  // namespace vaulder_app::gallery
