#include "gui_components/controls/caps_button.h"

#include <QApplication>
#include <QKeyEvent>

#include "gui_components/qt_platform/window_system.h"

namespace vaulder_gui {

CcapsButton::CcapsButton(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  connect(this, &QCheckBox::clicked, this, &CcapsButton::OnClicked);
  qApp->installEventFilter(this);
  if (!SessionKeyboard().Available()) setVisible(false);
}

void CcapsButton::setVisible(bool visible) {
  QCheckBox::setVisible(visible && SessionKeyboard().Available());
}

void CcapsButton::OnClicked(bool checked) { SetCapsLock(checked); }

void CcapsButton::FollowCapsLock() {
  const std::optional<bool> state = SessionKeyboard().GetCapsLock();
  if (state) setChecked(*state);
}

void CcapsButton::showEvent(QShowEvent* event) {
  FollowCapsLock();
  QCheckBox::showEvent(event);
}

bool CcapsButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease && isVisible()) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && widget->window() == window()) FollowCapsLock();
  }
  return false;
}

}  // namespace vaulder_gui
