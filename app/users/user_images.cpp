#include "app/users/user_images.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_app {
namespace {

const QColor kMagenta(255, 0, 255);

}  // namespace

void DrawPersonImage(QPainter& p, int x, const QColor& fill, qreal scale, qreal dx) {
  p.save();
  p.translate(x + dx, 0);
  p.scale(scale, scale);
  p.setPen(QPen(fill.darker(170), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(4.5, 1.5, 6, 6));
  QPainterPath body;
  body.moveTo(1.5, 15.5);
  body.cubicTo(1.5, 9, 13.5, 9, 13.5, 15.5);
  body.closeSubpath();
  p.drawPath(body);
  p.restore();
}

namespace {

// The six pictures side by side, each in its 16x16 cell of the painter's units.
void DrawUserImages(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  DrawPersonImage(p, 0, QColor(46, 160, 67));     // 0: fully trusted
  DrawPersonImage(p, 16, QColor(170, 170, 170));  // 1: no usable key, crossed out
  p.setPen(QPen(QColor(200, 30, 30), 2));
  p.drawLine(QPointF(16 + 9, 9), QPointF(16 + 15, 15));
  p.drawLine(QPointF(16 + 15, 9), QPointF(16 + 9, 15));
  DrawPersonImage(p, 32, QColor(90, 120, 200), 0.8, 5);  // 2: share group, two people
  DrawPersonImage(p, 32, QColor(70, 100, 190), 0.8, -1);
  DrawPersonImage(p, 48, QColor(230, 170, 40));  // 3: indirectly trusted
  DrawPersonImage(p, 64, QColor(210, 60, 50));   // 4: untrusted
  // 5: a section: a folder.
  p.setPen(QPen(QColor(150, 110, 20), 1));
  p.setBrush(QColor(240, 200, 90));
  QPainterPath folder;
  folder.moveTo(80 + 1.5, 3.5);
  folder.lineTo(80 + 6.5, 3.5);
  folder.lineTo(80 + 8, 5.5);
  folder.lineTo(80 + 14.5, 5.5);
  folder.lineTo(80 + 14.5, 13.5);
  folder.lineTo(80 + 1.5, 13.5);
  folder.closeSubpath();
  p.drawPath(folder);
}

}  // namespace

qreal UserImageScale() {
  return qGuiApp != nullptr ? std::max<qreal>(qGuiApp->devicePixelRatio(), 1) : 1;
}

QImage UserImageStrip() {
  QImage image(16 * kUserImageCount, 16, QImage::Format_RGB32);
  image.fill(kMagenta);
  QPainter p(&image);
  DrawUserImages(p);
  p.end();
  return image;
}

QPixmap UserImage(int index) {
  static QPixmap images[kUserImageCount];
  if (index < 0 || index >= kUserImageCount) return QPixmap();
  if (images[index].isNull()) {
    // Drawn on transparency at the screen's pixel density: the edges blend into whatever lies
    // below (no key colour left at them) and stay sharp at any scale.
    const qreal scale = UserImageScale();
    const int side = qRound(16 * scale);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(scale, scale);
    p.translate(-16 * index, 0);
    p.setClipRect(QRect(16 * index, 0, 16, 16));
    DrawUserImages(p);
    p.end();
    image.setDevicePixelRatio(scale);
    images[index] = QPixmap::fromImage(image);
  }
  return images[index];
}

QPixmap CheckStateImage(int state) {
  static QPixmap images[5];
  if (state < 1 || state > 4) return QPixmap();
  if (images[state].isNull()) {
    const QImage strip = vaulder_gui::LoadBitmapResource(vaulder_gui::kBitmapShellTreeStates);
    QPixmap pixmap = QPixmap::fromImage(strip.copy(16 * state, 0, 16, 16));
    pixmap.setMask(pixmap.createMaskFromColor(kMagenta));
    images[state] = pixmap;
  }
  return images[state];
}

}  // namespace vaulder_app
