/*
 * Hands out the installed settings store or, without one, a default kept for the whole run.
 */
#include "gui_components/qt_platform/application_profile.h"

#include "gui_components/qt_platform/qt_profile_settings.h"

namespace vaulder_gui {
namespace {

platform::ProfileSettings* g_installed = nullptr;  // GUI thread only

}  // namespace

platform::ProfileSettings& ApplicationProfile() {
  if (g_installed != nullptr) return *g_installed;
  // Built on first use, so installing a store beforehand avoids creating it.
  static QtProfileSettings user_settings;
  return user_settings;
}

void SetApplicationProfile(platform::ProfileSettings* settings) { g_installed = settings; }

}  // namespace vaulder_gui
