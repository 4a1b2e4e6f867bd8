/*
 * Keeps one replaceable opener pointer, not owned, and falls back to the system's opener while it
 * is null.
 */
#include "gui_components/utilities/url_opening.h"

namespace vaulder_gui {
namespace {

platform::UrlOpener* g_installed = nullptr;  // GUI thread only

}  // namespace

platform::UrlOpener& InstalledUrlOpener() {
  return g_installed != nullptr ? *g_installed : platform::SystemUrlOpener();
}

void SetUrlOpener(platform::UrlOpener* opener) { g_installed = opener; }

}  // namespace vaulder_gui
