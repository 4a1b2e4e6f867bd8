/*
 * Hands one settings store to both the windows and the user options, then registers the
 * application's classes for building.
 */
#include "app/shell/application_setup.h"

#include "app/records/options.h"
#include "app/shell/front_end_classes.h"
#include "gui_components/qt_platform/application_profile.h"

namespace vaulder_app {

void SetUpApplication(platform::ProfileSettings& profile) {
  vaulder_gui::SetApplicationProfile(&profile);
  COptions::SetLocalSettingsStore(&profile);
  RegisterFrontEndClasses();
}

}  // namespace vaulder_app
