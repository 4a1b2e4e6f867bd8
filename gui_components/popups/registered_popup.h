// The popup side of the popup registry: every modal dialog, sheet and wizard derives from its
// window class and, as a second base, from RegisteredDialog or RegisteredPropertySheet.
//
// Protocol of a popup class, in its OnInitDialog (see InitDialog): run the base's
// initialisation, then `if (KilledOnInit(*this)) return;` before anything of its own. So a
// popup killed before its window existed ends with kPopupKilled as soon as it is shown.
// Protocol of an opener: exec() answering kPopupKilled means the popup was killed; return at
// once, use nothing of its state, show and start nothing.
#ifndef GUI_COMPONENTS_POPUPS_REGISTERED_POPUP_H
#define GUI_COMPONENTS_POPUPS_REGISTERED_POPUP_H

class QDialog;

namespace vaulder_gui {

// The result of a popup closed by the registry.
constexpr int kPopupKilled = -2;

class RegisteredPopup {
 public:
  // Registers with the current main window's registry; none (or another thread than the GUI
  // thread) is a broken invariant.
  RegisteredPopup();
  // Unregisters, when a registry is still installed.
  virtual ~RegisteredPopup();
  RegisteredPopup(const RegisteredPopup&) = delete;
  RegisteredPopup& operator=(const RegisteredPopup&) = delete;

  virtual bool GetKilled();
  // Closes the popup with kPopupKilled (if it is shown) and marks it killed.
  virtual void Kill() = 0;
  virtual void SetKilled();

 private:
  bool killed_ = false;
};

// A dialog. `bring_forward` is true for every dialog but the inactivity-lockout dialog: a
// dialog that opens brings its owner frame to the front and restores it when minimized.
class RegisteredDialog : public RegisteredPopup {
 public:
  RegisteredDialog(QDialog* dialog, bool bring_forward);

  // Killed: true. Otherwise brings the owner frame forward (see above) and answers false; a
  // dialog asked while not killed and not shown is a broken invariant.
  bool GetKilled() override;
  void Kill() override;

 private:
  QDialog* dialog_;  // not owned; the popup itself
  bool bring_forward_;
};

// A tabbed sheet or a wizard.
class RegisteredPropertySheet : public RegisteredPopup {
 public:
  explicit RegisteredPropertySheet(QDialog* sheet);
  void Kill() override;

 private:
  QDialog* sheet_;  // not owned; the popup itself
};

// The popup protocol's first step in OnInitDialog: true (and the popup is closing with
// kPopupKilled) when it was killed before it was shown.
bool KilledOnInit(RegisteredPopup& popup);

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_POPUPS_REGISTERED_POPUP_H
