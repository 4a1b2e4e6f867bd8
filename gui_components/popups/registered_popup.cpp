#include "gui_components/popups/registered_popup.h"

#include <QDialog>

#include "engine/base/fatal_error.h"
#include "gui_components/popups/popup_registry.h"

namespace vaulder_gui {
namespace {

// Closes a shown popup (one asked to show and not hidden since: it counts from inside its
// own first showing) with kPopupKilled; hiding it ends its modal loop. A popup that is not
// shown has no window to close: the killed mark alone makes it close on its first showing.
void EndPopup(QDialog* dialog) {
  if (!dialog->isHidden()) dialog->done(kPopupKilled);
}

}  // namespace

RegisteredPopup::RegisteredPopup() {
  PopupRegistry* registry = PopupRegistry::Current();
  if (registry == nullptr) VAULDER_FATAL("RegisteredPopup::RegisteredPopup");
  registry->Register(this);
}

RegisteredPopup::~RegisteredPopup() {
  if (PopupRegistry* registry = PopupRegistry::Current()) registry->UnregisterPopup(this);
}

bool RegisteredPopup::GetKilled() { return killed_; }

void RegisteredPopup::SetKilled() { killed_ = true; }

RegisteredDialog::RegisteredDialog(QDialog* dialog, bool bring_forward)
    : dialog_(dialog), bring_forward_(bring_forward) {
  if (dialog_ == nullptr) {
    // The fatal stop ends the process; unregister first as an unwinding destructor would.
    if (PopupRegistry* registry = PopupRegistry::Current()) registry->UnregisterPopup(this);
    VAULDER_FATAL("RegisteredDialog::RegisteredDialog");
  }
}

bool RegisteredDialog::GetKilled() {
  if (RegisteredPopup::GetKilled()) return true;
  if (dialog_->isHidden()) VAULDER_FATAL("RegisteredDialog::GetKilled");
  QWidget* parent = dialog_->parentWidget();
  if (bring_forward_ && parent != nullptr) {
    QWidget* frame = parent->window();
    frame->raise();
    frame->activateWindow();
    if (frame->isMinimized()) frame->showNormal();
  }
  return false;
}

void RegisteredDialog::Kill() {
  EndPopup(dialog_);
  SetKilled();
}

RegisteredPropertySheet::RegisteredPropertySheet(QDialog* sheet) : sheet_(sheet) {
  if (sheet_ == nullptr) {
    if (PopupRegistry* registry = PopupRegistry::Current()) registry->UnregisterPopup(this);
    VAULDER_FATAL("RegisteredPropertySheet::RegisteredPropertySheet");
  }
}

void RegisteredPropertySheet::Kill() {
  EndPopup(sheet_);
  SetKilled();
}

bool KilledOnInit(RegisteredPopup& popup) {
  if (!popup.GetKilled()) return false;
  popup.Kill();
  return true;
}

}  // namespace vaulder_gui
