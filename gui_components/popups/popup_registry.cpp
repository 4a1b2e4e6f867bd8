/*
 * Keeps the installed registry pointer and the list of open popups, and closes them from the
 * newest back.
 */
#include "gui_components/popups/popup_registry.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "gui_components/popups/registered_popup.h"

namespace vaulder_gui {
namespace {

PopupRegistry* g_current = nullptr;  // written and read on the GUI thread only

bool OnGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

}  // namespace

PopupRegistry::~PopupRegistry() {
  // Destroying a registry that is not the installed one leaves the installed one in place.
  if (g_current == this) g_current = nullptr;
}

void PopupRegistry::SetCurrent(PopupRegistry* registry) { g_current = registry; }

PopupRegistry* PopupRegistry::Current() { return OnGuiThread() ? g_current : nullptr; }

void PopupRegistry::Register(RegisteredPopup* popup) { popups_.push_back(popup); }

void PopupRegistry::UnregisterPopup(RegisteredPopup* popup) {
  auto it = std::find(popups_.begin(), popups_.end(), popup);
  if (it != popups_.end()) popups_.erase(it);
}

void PopupRegistry::KillAllPopups() {
  // With three popups i starts at 3; if that kill leaves one entry, min(2, 1) goes to the first
  // and never indexes past the end.
  for (size_t i = popups_.size(); i > 0; i = std::min(i - 1, popups_.size())) {
    popups_[i - 1]->Kill();
  }
  popups_.clear();
  popups_.shrink_to_fit();
}

}  // namespace vaulder_gui
