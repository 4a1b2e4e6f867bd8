/*
 * A check box painted as a lamp that mirrors the session keyboard's Caps Lock and switches it on a
 * click. The state comes in through FollowCapsLock, on show and on key releases seen by an
 * application-wide event filter. It goes out only from the clicked signal, which setChecked does
 * not emit, so following the key never sends a switch back.
 */
#include "gui_components/controls/caps_button.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <algorithm>

#include "gui_components/qt_platform/window_system.h"

namespace vaulder_gui {

CcapsButton::CcapsButton(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QCheckBox::clicked, this, &CcapsButton::OnClicked);
  qApp->installEventFilter(this);
  // A child that was never hidden explicitly appears along with its parent; hiding it here keeps
  // it out when the dialog opens.
  if (!SessionKeyboard().Available()) setVisible(false);
}

void CcapsButton::setVisible(bool visible) {
  QCheckBox::setVisible(visible && SessionKeyboard().Available());
}

void CcapsButton::OnClicked(bool checked) { SetCapsLock(checked); }

void CcapsButton::FollowCapsLock() {
  const std::optional<bool> state = SessionKeyboard().GetCapsLock();
  // An unreadable state leaves the check as it was.
  if (state) setChecked(*state);
}

void CcapsButton::showEvent(QShowEvent* event) {
  FollowCapsLock();
  QCheckBox::showEvent(event);
}

void CcapsButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The lamp takes the place of the check box's square, the label stays where it was.
  QStyleOptionButton option;
  initStyleOption(&option);
  const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  const QRect label = style()->subElementRect(QStyle::SE_CheckBoxContents, &option, this);
  const int diameter = std::min(indicator.width(), indicator.height()) - 2;
  // For a 16 by 16 indicator at 0,0 the diameter is 14 and center() is 7, so the lamp spans 0.5 to
  // 14.5 and its outline is centred on whole pixels.
  const QRectF lamp(indicator.center().x() - diameter / 2.0 + 0.5,
                    indicator.center().y() - diameter / 2.0 + 0.5, diameter, diameter);
  const QPalette& colours = palette();
  const bool lit = isChecked();
  painter.setPen(QPen(colours.color(QPalette::Dark), 1));
  if (lit) {
    QRadialGradient glow(lamp.center() - QPointF(diameter / 5.0, diameter / 5.0), diameter);
    glow.setColorAt(0, QColor(255, 226, 120));
    glow.setColorAt(1, QColor(224, 140, 20));
    painter.setBrush(glow);
  } else {
    painter.setBrush(colours.color(QPalette::Button).darker(110));
  }
  painter.drawEllipse(lamp);
  painter.setPen(colours.color(isEnabled() ? QPalette::WindowText : QPalette::PlaceholderText));
  painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextHideMnemonic, text());
}

bool CcapsButton::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease && isVisible()) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees events of every object in the application, so non-widgets and other windows
    // are sorted out here.
    if (widget != nullptr && widget->window() == window()) FollowCapsLock();
  }
  return false;
}

}  // namespace vaulder_gui
