// The Vaulder client program.
#include <QApplication>

#include "app/shell/application_setup.h"
#include "gui_components/qt_platform/application_profile.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Vaulder");
  // The user's own settings file: ApplicationProfile() answers it until another is installed.
  vaulder_app::SetUpApplication(vaulder_gui::ApplicationProfile());
  return 0;
}
