// The shell tree's check-state strip, the notifier's skin and the program's icon.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/images/drawn_icon_sizes.h"

namespace vaulder_gui {
namespace {

// The colour that masks a strip's background.
const QColor kMagenta(255, 0, 255);

void CheckBox(QPainter& p, int x, const QColor& frame, const QColor& fill) {
  p.setPen(frame);
  p.setBrush(fill);
  p.drawRect(x + 2, 2, 11, 11);
}

}  // namespace

QImage DrawShellTreeStates() {
  QImage image(16 * 5, 16, QImage::Format_RGB32);
  image.fill(kMagenta);
  QPainter p(&image);
  const QColor frame(28, 81, 128);
  CheckBox(p, 16, frame, Qt::white);  // 1: unchecked
  CheckBox(p, 32, frame, Qt::white);  // 2: partly checked
  p.fillRect(QRect(32 + 5, 5, 6, 6), QColor(60, 150, 60));
  CheckBox(p, 48, frame, Qt::white);  // 3: checked
  p.setPen(QPen(QColor(33, 33, 33), 2));
  p.setRenderHint(QPainter::Antialiasing);
  p.drawPolyline(QPolygonF({{48 + 4.5, 7.5}, {48 + 7, 10}, {48 + 11.5, 4.5}}));
  p.setRenderHint(QPainter::Antialiasing, false);
  CheckBox(p, 64, QColor(160, 160, 160), QColor(225, 225, 225));  // 4: not checkable
  p.end();
  return image;
}

QImage DrawNotifierSkin(int ratio) {
  // The skin stays light and quiet under the announcement: a soft gradient, a frame, and a top
  // row with the program's mark on the left and the close square on the right. For a ratio
  // above 1 it is drawn with that many pixels per unit (the painter works in units), the mark
  // taken from the program icon's drawing of that size.
  constexpr int kWidth = 164;
  constexpr int kHeight = 100;
  QImage image(kWidth * ratio, kHeight * ratio, QImage::Format_RGB32);
  image.setDevicePixelRatio(ratio);
  QPainter p(&image);
  QLinearGradient fill(0, 0, 0, kHeight);
  fill.setColorAt(0, QColor(240, 244, 252));
  fill.setColorAt(1, QColor(204, 216, 240));
  p.fillRect(image.rect(), fill);
  p.setPen(QColor(58, 84, 150));
  p.drawRect(0, 0, kWidth - 1, kHeight - 1);
  p.setPen(QColor(255, 255, 255));
  p.drawLine(1, 1, kWidth - 2, 1);
  // The mark on the left of the top row, across from the close square, so that the text
  // area below the row is free of both.
  p.drawPixmap(6, 4, DrawProgramIcon().pixmap(QSize(16, 16), ratio));
  // The close square (146, 6) to (158, 18).
  p.setPen(QColor(58, 84, 150));
  p.setBrush(QColor(226, 232, 246));
  p.drawRect(146, 6, 12, 12);
  p.setPen(QPen(QColor(58, 84, 150), 1.5));
  p.setRenderHint(QPainter::Antialiasing);
  p.drawLine(QPointF(149, 9), QPointF(155.5, 15.5));
  p.drawLine(QPointF(155.5, 9), QPointF(149, 15.5));
  p.end();
  return image;
}

QIcon DrawProgramIcon() {
  QIcon icon;
  for (const int size : kDrawnIconSizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    // A vault door: a rounded square with a dial.
    p.setPen(QPen(QColor(30, 45, 90), 1));
    p.setBrush(QColor(58, 84, 150));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    p.setBrush(QColor(230, 190, 60));
    p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
    p.setPen(QPen(QColor(30, 45, 90), 1.4));
    p.drawLine(QPointF(8, 4.5), QPointF(8, 11.5));
    p.drawLine(QPointF(4.5, 8), QPointF(11.5, 8));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace vaulder_gui
