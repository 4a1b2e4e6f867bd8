// A dialog base with a one-time initialisation step, run when the window first appears and
// before it is painted: the place where popups test whether they were killed and resizable
// dialogs take their initial size.
#ifndef GUI_COMPONENTS_POPUPS_INIT_DIALOG_H
#define GUI_COMPONENTS_POPUPS_INIT_DIALOG_H

#include <QDialog>
#include <QMetaObject>
#include <QShowEvent>
#include <QWizard>
#include <type_traits>

#include "gui_components/popups/registered_popup.h"

namespace vaulder_gui {

// Base is QDialog or one of its kinds (QWizard).
template <class Base>
class InitDialog : public Base {
 public:
  using Base::Base;

  // A dialog that ends inside its own initialisation (a popup killed before it was shown)
  // cannot end there: exec() has shown it but not yet entered its modal loop, which would then
  // wait for a close that already happened. The end is queued to that loop instead.
  void done(int result) override {
    if (initialising_) {
      QMetaObject::invokeMethod(
          this, [this, result] { Finish(result); }, Qt::QueuedConnection);
      return;
    }
    Finish(result);
  }

 protected:
  // Runs once per dialog object, on its first showing.
  virtual void OnInitDialog() {}

  void showEvent(QShowEvent* event) override {
    if (!initialised_) {
      initialised_ = true;
      initialising_ = true;
      OnInitDialog();
      initialising_ = false;
    }
    Base::showEvent(event);
  }

 private:
  // A wizard validates its current page before it ends with any result but Rejected, and a
  // page that refuses keeps it open: a popup closed by the registry ends without asking.
  void Finish(int result) {
    if constexpr (std::is_base_of_v<QWizard, Base>) {
      if (result == kPopupKilled) {
        QDialog::done(result);
        return;
      }
    }
    Base::done(result);
  }

  bool initialised_ = false;
  bool initialising_ = false;
};

using VaulderDialog = InitDialog<QDialog>;
using VaulderWizard = InitDialog<QWizard>;

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_POPUPS_INIT_DIALOG_H
