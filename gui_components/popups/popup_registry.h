// The main window's registry of open popups (modal dialogs, tabbed sheets and wizards), so
// that the end of a connection can close every one of them at once.
#ifndef GUI_COMPONENTS_POPUPS_POPUP_REGISTRY_H
#define GUI_COMPONENTS_POPUPS_POPUP_REGISTRY_H

#include <cstddef>
#include <vector>

namespace vaulder_gui {

class RegisteredPopup;

// Popups in registration order; in practice a stack of nested popups. The registry never
// owns them. GUI thread only, not locked.
class PopupRegistry {
 public:
  PopupRegistry() = default;
  ~PopupRegistry();
  PopupRegistry(const PopupRegistry&) = delete;
  PopupRegistry& operator=(const PopupRegistry&) = delete;

  // The registry of the main window, as the main window installs it (nullptr removes it).
  // Current() answers nullptr on any thread but the application's GUI thread, so that a
  // popup made elsewhere meets the same broken invariant as one made without a main window.
  static void SetCurrent(PopupRegistry* registry);
  static PopupRegistry* Current();

  void Register(RegisteredPopup* popup);
  // Removes the first entry equal to `popup`; one that is not listed leaves the list as is.
  void UnregisterPopup(RegisteredPopup* popup);
  // Kills every popup from the last registered to the first, reading the count again before
  // each step (a kill may close others), then empties the list. The killed popups unregister
  // later, when their openers destroy them, and find nothing to remove.
  void KillAllPopups();
  // Above 0 while any popup is open: the lockout check and inter-office transfers wait.
  size_t Count() const { return popups_.size(); }

 private:
  std::vector<RegisteredPopup*> popups_;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_POPUPS_POPUP_REGISTRY_H
