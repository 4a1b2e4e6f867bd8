// The application's screenshot gallery:
//
//   vaulder_app_gallery OUTDIR [PAGE...]
//
// With page names only those pages are drawn (the names a page registers itself under).
// scripts/screenshots.sh builds it and runs it under Xvfb.
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <map>
#include <set>
#include <string>

#include "app/gallery/app_gallery.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/application_profile.h"
#include "gui_components/resize/screen_fit.h"
#include "platform/profile_settings.h"

namespace vaulder_app::gallery {
namespace {

std::map<std::string, Page>& Pages() {
  static std::map<std::string, Page> pages;
  return pages;
}

}  // namespace

PageRegistration::PageRegistration(const char* name, Page page) { Pages()[name] = page; }

}  // namespace vaulder_app::gallery

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: vaulder_app_gallery OUTDIR [PAGE...]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);
  vaulder_gui::gallery::SetOutputFolder(out);
  // The gallery touches no user settings and needs a main window's popup registry.
  platform::InMemoryProfileSettings profile;
  vaulder_gui::SetApplicationProfile(&profile);
  // The windows open on the screen as the program's do.
  vaulder_gui::ScreenFit::Install();
  vaulder_gui::PopupRegistry registry;
  vaulder_gui::PopupRegistry::SetCurrent(&registry);
  const std::set<std::string> chosen(argv + 2, argv + argc);
  for (const auto& [name, page] : vaulder_app::gallery::Pages()) {
    if (chosen.empty() || chosen.count(name) != 0) page();
  }
  vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  return 0;
}
