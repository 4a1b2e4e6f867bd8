/*
 * Paints small status icons in code rather than loading image files. DrawStatusIcon picks a helper
 * by icon number; the shape helpers start from Blank, paint on that pixmap and return it, and
 * Crossed adds a red mark to a finished one. Nothing is cached, so each call draws afresh and a
 * caller that wants to reuse an icon has to keep it. The animations are pairs of numbers whose
 * drawings differ by one flag.
 */
#include "app/shell/status_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

namespace vaulder_app {
namespace {

// Width and height in pixels. The shapes use literal coordinates on a 16 by 16 grid, so changing
// this alone resizes the canvas but not the drawings.
constexpr int kSize = 16;

// A new QPixmap has undefined contents, so it is cleared before a painter draws on it.
QPixmap Blank() {
  QPixmap pixmap(kSize, kSize);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// A lit ball: the connection states.
QPixmap Ball(const QColor& colour) {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The light centre lies up and left of the ball's own centre at (8, 8), which makes the flat
  // circle look round.
  QRadialGradient shade(QPointF(6, 5), 9);
  shade.setColorAt(0, colour.lighter(170));
  shade.setColorAt(1, colour.darker(120));
  painter.setBrush(shade);
  painter.setPen(QPen(colour.darker(180), 1));
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return pixmap;
}

// Takes its pixmap by value: painting detaches this copy, so one the caller keeps stays unmarked.
// The cross covers only the lower right, 9 to 14 on both axes, and leaves the picture
// recognisable.
QPixmap Crossed(QPixmap pixmap) {
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(200, 0, 0), 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(9, 9), QPointF(14, 14));
  painter.drawLine(QPointF(14, 9), QPointF(9, 14));
  return pixmap;
}

// An arrow up (sent) or down (received).
QPixmap Arrow(bool up, const QColor& colour) {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn pointing up; the received arrow is the same shape upside down.
  QPainterPath path;
  path.moveTo(8, 1.5);
  for (const QPointF& point : {QPointF(14, 8), QPointF(10.5, 8), QPointF(10.5, 14.5),
                               QPointF(5.5, 14.5), QPointF(5.5, 8), QPointF(2, 8)}) {
    path.lineTo(point);
  }
  // Maps y to 16 - y: the tip goes from 1.5 to 14.5 and the shaft's end from 14.5 to 1.5, so the
  // arrow stays inside the pixmap.
  if (!up) path = QTransform(1, 0, 0, -1, 0, kSize).map(path);
  path.closeSubpath();
  painter.setBrush(colour);
  painter.setPen(QPen(colour.darker(160), 1));
  painter.drawPath(path);
  return pixmap;
}

// Two arrows between two balls, the lit one on the left or on the right: the two frames of the
// transaction animation.
QPixmap Exchange(bool left_lit) {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor lit(40, 170, 40), dim(150, 150, 150);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(left_lit ? lit : dim);
  painter.drawEllipse(QRectF(0.5, 5.5, 5, 5));
  painter.setBrush(left_lit ? dim : lit);
  painter.drawEllipse(QRectF(10.5, 5.5, 5, 5));
  painter.setPen(QPen(QColor(30, 60, 160), 1.5));
  painter.drawLine(QPointF(5, 4), QPointF(11, 4));
  painter.drawLine(QPointF(9, 2), QPointF(11, 4));
  painter.drawLine(QPointF(5, 12), QPointF(11, 12));
  painter.drawLine(QPointF(5, 12), QPointF(7, 14));
  return pixmap;
}

// A shredder: a box with strips below it; `strips` of them drawn, red when `error`.
QPixmap Shredder(int strips, bool error, bool second_frame) {
  QPixmap pixmap = Blank();
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1));
  painter.setBrush(QColor(170, 170, 180));
  painter.drawRect(QRectF(1.5, 5.5, 13, 4));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(4.5, 0.5, 7, 5));
  painter.setPen(QPen(error ? QColor(200, 0, 0) : QColor(80, 80, 80), 1.2));
  for (int i = 0; i < strips; ++i) {
    const double x = 4 + i * 2.5;
    // In the second frame strips 0 and 2 end at 13.5 while 1 and 3 still reach 15.5; switching
    // frames makes them seem to move.
    const double end = second_frame && i % 2 == 0 ? 13.5 : 15.5;
    painter.drawLine(QPointF(x, 10.5), QPointF(x, end));
  }
  return pixmap;
}

}  // namespace

QIcon DrawStatusIcon(int id) {
  switch (id) {
    case kIconOnline:
      return QIcon(Ball(QColor(40, 170, 40)));
    case kIconDisconnected:
      return QIcon(Crossed(Ball(QColor(150, 150, 150))));
    case kIconOffline:
      return QIcon(Ball(QColor(230, 170, 30)));
    case kIconTransaction:
      return QIcon(Exchange(true));
    case kIconTransactionSecond:
      return QIcon(Exchange(false));
    case kIconBytesSent:
      return QIcon(Arrow(true, QColor(40, 110, 200)));
    case kIconBytesReceived:
      return QIcon(Arrow(false, QColor(40, 160, 60)));
    case kIconSecureDeleteIdle:
      return QIcon(Shredder(0, false, false));
    case kIconSecureDeleteWorking:
      return QIcon(Shredder(4, false, false));
    case kIconSecureDeleteWorkingSecond:
      return QIcon(Shredder(4, false, true));
    case kIconSecureDeleteError:
      return QIcon(Crossed(Shredder(4, true, false)));
    default:
      return QIcon();
  }
}

}  // namespace vaulder_app
