// The wizard banners: the product name and the step's subject over a dark blue band, with an
// emblem of the step on the right.
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 56;

// Like the other emblems, drawn in offsets from the centre `c`, reaching 18 up and down. The
// outline uses whatever pen the caller has set; the tick then changes that pen and does not put it
// back.
void Shield(QPainter& p, const QPointF& c) {
  QPainterPath path;
  path.moveTo(c + QPointF(0, -18));
  path.lineTo(c + QPointF(15, -12));
  path.cubicTo(c + QPointF(15, 4), c + QPointF(8, 13), c + QPointF(0, 18));
  path.cubicTo(c + QPointF(-8, 13), c + QPointF(-15, 4), c + QPointF(-15, -12));
  path.closeSubpath();
  p.setBrush(QColor(230, 190, 60));
  p.drawPath(path);
  p.setPen(QPen(QColor(40, 60, 110), 3));
  p.drawLine(c + QPointF(-6, 0), c + QPointF(-1, 6));
  p.drawLine(c + QPointF(-1, 6), c + QPointF(8, -6));
}

// The bow is a circle of radius 8 around (-18, -8), so it ends at x -10; the shaft starts at -11
// to overlap it and leave no gap. The dark dot drawn last looks like the hole.
void Key(QPainter& p, const QPointF& c) {
  p.setBrush(QColor(230, 190, 60));
  p.drawEllipse(c + QPointF(-18, -8), 8, 8);
  p.drawRect(QRectF(c + QPointF(-11, -11), QSizeF(27, 6)));
  p.drawRect(QRectF(c + QPointF(8, -6), QSizeF(4, 7)));
  p.drawRect(QRectF(c + QPointF(14, -6), QSizeF(3, 5)));
  p.setBrush(QColor(40, 60, 110));
  p.drawEllipse(c + QPointF(-20, -8), 3, 3);
}

void Padlock(QPainter& p, const QPointF& c) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(200, 205, 215), 4));
  // Qt measures arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
  // the upper half of the ellipse. It ends at the middle of its box, -19 + 11 = -8, where the two
  // straight legs take over.
  p.drawArc(QRectF(c + QPointF(-9, -19), QSizeF(18, 22)), 0, 180 * 16);
  p.drawLine(c + QPointF(-9, -8), c + QPointF(-9, -2));
  p.drawLine(c + QPointF(9, -8), c + QPointF(9, -2));
  p.setPen(QPen(QColor(120, 90, 10), 1));
  p.setBrush(QColor(230, 190, 60));
  // Drawn after the shackle so that the body, starting at -3, covers the leg ends at -2.
  p.drawRoundedRect(QRectF(c + QPointF(-14, -3), QSizeF(28, 20)), 3, 3);
  p.setBrush(QColor(40, 60, 110));
  p.drawEllipse(c + QPointF(0, 5), 3, 3);
}

void Files(QPainter& p, const QPointF& c) {
  for (int i = 0; i < 3; ++i) {
    // Each sheet lies 7 right and 5 below the one before and covers part of it. The first starts
    // at (-16, -18) and the third ends at (18, 18), which keeps the pile about centred on `c`.
    const QPointF o = c + QPointF(-16 + 7 * i, -18 + 5 * i);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(o, QSizeF(20, 26)));
    p.setPen(QColor(120, 140, 190));
    for (int y = 6; y < 24; y += 4) p.drawLine(o + QPointF(4, y), o + QPointF(16, y));
    // The ruled lines used a paler pen; the next sheet's outline needs the dark one back.
    p.setPen(QColor(30, 40, 70));
  }
}

void Hourglass(QPainter& p, const QPointF& c) {
  p.setBrush(QColor(200, 205, 215));
  p.drawRect(QRectF(c + QPointF(-13, -20), QSizeF(26, 4)));
  p.drawRect(QRectF(c + QPointF(-13, 16), QSizeF(26, 4)));
  p.setBrush(QColor(240, 240, 250, 200));
  // The outline passes through the centre twice, which makes two triangles touching at their tips.
  // The alpha of 200 lets the band show through the glass.
  p.drawPolygon(QPolygonF({c + QPointF(-10, -16), c + QPointF(10, -16), c + QPointF(0, 0),
                           c + QPointF(10, 16), c + QPointF(-10, 16), c + QPointF(0, 0)}));
  p.setBrush(QColor(230, 190, 60));
  p.drawPolygon(QPolygonF({c + QPointF(-7, 16), c + QPointF(7, 16), c + QPointF(0, 8)}));
}

// The product name in white bold letters, left-aligned and centred vertically in `rect`.
void DrawProductName(QPainter& painter, const QRect& rect, int pixel_size) {
  // A size in pixels, not points, keeps the letters in proportion to the fixed banner whatever the
  // screen's resolution setting.
  QFont font;
  font.setPixelSize(pixel_size);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Vaulder"));
}

}  // namespace

// An unknown number returns a null image from the switch, so past it both `subject` and `emblem`
// are set and can be used without a check.
QImage DrawBanner(int id) {
  const char* subject = nullptr;
  void (*emblem)(QPainter&, const QPointF&) = nullptr;
  switch (id) {
    case kBitmapUserSecurityWelcome:
      subject = "Welcome to your secure office";
      emblem = Shield;
      break;
    case kBitmapUserSecurityFirst:
      subject = "Your security settings";
      emblem = Shield;
      break;
    case kBitmapPassphrase:
      subject = "Your password";
      emblem = Key;
      break;
    case kBitmapArchivePassword:
      subject = "Protect the archive";
      emblem = Padlock;
      break;
    case kBitmapArchiveFileList:
      subject = "Files to archive";
      emblem = Files;
      break;
    case kBitmapArchiveWait:
      subject = "Building the archive";
      emblem = Hourglass;
      break;
    default:
      return {};
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient band(0, 0, kWidth, 0);
  band.setColorAt(0, QColor(22, 38, 86));
  band.setColorAt(1, QColor(36, 104, 146));
  // A new QImage holds undefined pixels; this fill covers all of them before anything else is
  // drawn.
  p.fillRect(image.rect(), band);
  p.fillRect(QRect(0, kHeight - 3, kWidth, 3), QColor(230, 190, 60));
  DrawProductName(p, QRect(16, 6, 300, 26), 20);
  QFont text;
  text.setPixelSize(13);
  p.setFont(text);
  p.setPen(QColor(200, 215, 235));
  // Both text areas end left of the emblem: this one at x 376, while the widest emblem, the key,
  // reaches out to 440 - 26 = 414.
  p.drawText(QRect(16, 30, 360, 20), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(subject));
  // Has to follow the text, which used a pale pen: the emblems other than the padlock start their
  // outlines with the pen set here.
  p.setPen(QColor(30, 40, 70));
  emblem(p, QPointF(kWidth - 40, kHeight / 2 - 1));
  p.end();
  return image;
}

}  // namespace vaulder_gui
