// The program's own 16 x 16 icons, drawn rather than loaded so that no bitmap resource has to
// ship with the library. Each is drawn at every size in kDrawnIconSizes, so that a screen of
// a higher device pixel ratio gets one drawn for it instead of a 16 x 16 one blown up.
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "gui_components/images/drawn_icon_sizes.h"
#include "gui_components/images/vaulder_image_list.h"

namespace vaulder_gui {
namespace {

const QColor kOutline(60, 60, 60);

// The outline lies on half units because a pen one unit wide then fills exactly one pixel row or
// column at size 16 and stays sharp under antialiasing. The pen is left on the paler line colour,
// so whatever is drawn over the page has to set its own.
void Page(QPainter& p, const QColor& fill = Qt::white) {
  QPainterPath path;
  path.moveTo(3.5, 1.5);
  path.lineTo(10.5, 1.5);
  path.lineTo(13.5, 4.5);
  path.lineTo(13.5, 14.5);
  path.lineTo(3.5, 14.5);
  path.closeSubpath();
  p.setPen(kOutline);
  p.setBrush(fill);
  p.drawPath(path);
  p.drawLine(QPointF(10.5, 1.5), QPointF(10.5, 4.5));
  p.drawLine(QPointF(10.5, 4.5), QPointF(13.5, 4.5));
  p.setPen(QColor(120, 140, 190));
  // Three lines, at 7, 9 and 11.
  for (int y = 7; y <= 12; y += 2) p.drawLine(5, y, 11, y);
}

void Folder(QPainter& p, bool open) {
  p.setPen(QColor(150, 110, 20));
  p.setBrush(QColor(240, 200, 80));
  p.drawRect(QRectF(1.5, 4.5, 13, 9));
  p.drawRect(QRectF(1.5, 2.5, 5, 2));
  if (open) {
    p.setBrush(QColor(250, 225, 130));
    // The flap leans: its top edge runs from 3.5 to 15.5 and its bottom edge from 1.5 to 13.5. It
    // is drawn last, over the lower part of the body, and keeps the body's pen.
    QPolygonF flap({{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}});
    p.drawPolygon(flap);
  }
}

void Lock(QPainter& p) {
  p.setPen(QColor(90, 70, 10));
  p.setBrush(Qt::NoBrush);
  // The upper half of an ellipse whose box runs from y 6.5 to 12.5, so both ends come down at 9.5,
  // just where the body begins. The lock fills the lower right corner and is drawn after the page
  // it sits on.
  p.drawArc(QRectF(9.5, 6.5, 5, 6), 0, 180 * 16);
  p.setBrush(QColor(220, 170, 30));
  p.drawRect(QRectF(8.5, 9.5, 7, 6));
}

void Envelope(QPainter& p, const QColor& fill) {
  p.setPen(kOutline);
  p.setBrush(fill);
  p.drawRect(QRectF(1.5, 3.5, 13, 9));
  p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
  p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
}

void Person(QPainter& p, const QColor& body) {
  p.setPen(kOutline);
  p.setBrush(QColor(250, 210, 170));
  p.drawEllipse(QRectF(5, 1.5, 6, 6));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(2.5, 8.5, 11, 7), 3, 3);
}

// Coordinates are in a 16 x 16 square, since DrawIconStrip scales the painter beforehand. The
// painter starts fresh for each picture, so a case may leave its pen and brush changed. An index
// without a case draws nothing and yields a transparent icon, which keeps the later icons at their
// positions.
void Draw(QPainter& p, int set, int index) {
  if (set == 1) {
    switch (index) {
      case VaulderImageList::kStateNew:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 170, 60));
        // Two bars that cross in the middle 4 x 4 square. There is no pen, as an outline of one
        // bar would show across the other.
        p.drawRect(6, 2, 4, 12);
        p.drawRect(2, 6, 12, 4);
        break;
      case VaulderImageList::kStateChanged:
        p.setPen(QColor(150, 80, 0));
        p.setBrush(QColor(245, 150, 30));
        p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
        break;
      case VaulderImageList::kStateDeleted:
        p.setPen(QPen(QColor(200, 30, 30), 2.5));
        p.drawLine(4, 4, 12, 12);
        p.drawLine(12, 4, 4, 12);
        break;
      default:
        break;
    }
    return;
  }
  switch (index) {
    case VaulderImageList::kIconFolder:
      Folder(p, false);
      break;
    case VaulderImageList::kIconFolderOpen:
      Folder(p, true);
      break;
    case VaulderImageList::kIconDocument:
      Page(p);
      break;
    case VaulderImageList::kIconDocumentLocked:
      Page(p);
      Lock(p);
      break;
    case VaulderImageList::kIconMessage:
      Envelope(p, Qt::white);
      break;
    case VaulderImageList::kIconMessageUnread:
      Envelope(p, QColor(255, 235, 130));
      break;
    case VaulderImageList::kIconUser:
      Person(p, QColor(70, 120, 200));
      break;
    case VaulderImageList::kIconUserOfficer:
      Person(p, QColor(70, 120, 200));
      // Only the brush changes: the badge takes the outline pen that Person leaves behind, and
      // lies over the lower right of the body.
      p.setBrush(QColor(230, 190, 30));
      p.drawEllipse(QRectF(9.5, 9.5, 5, 5));
      break;
    case VaulderImageList::kIconBackupJob:
      p.setPen(kOutline);
      p.setBrush(QColor(160, 190, 220));
      // The body comes first so that the two ellipses cover its straight edges at 4.5 and 12.5 and
      // make a drum of it.
      p.drawRect(QRectF(2.5, 4.5, 11, 8));
      p.drawEllipse(QRectF(2.5, 1.5, 11, 5));
      p.drawEllipse(QRectF(2.5, 10.5, 11, 5));
      break;
    case VaulderImageList::kIconBackupReport:
      Page(p);
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(40, 150, 70));
      // Both bars stand on the same base line, y 14: 10 + 4 and 7 + 7.
      p.drawRect(5, 10, 2, 4);
      p.drawRect(8, 7, 2, 7);
      break;
    case VaulderImageList::kIconChat:
      p.setPen(kOutline);
      p.setBrush(QColor(200, 230, 255));
      p.drawRoundedRect(QRectF(1.5, 2.5, 13, 8), 3, 3);
      // The tail's top edge lies on the bubble's bottom edge, 2.5 + 8 = 10.5, so the two join.
      p.drawPolygon(QPolygonF({{4, 10.5}, {8, 10.5}, {4, 14.5}}));
      break;
    case VaulderImageList::kIconAttachment:
      p.setPen(QPen(QColor(90, 90, 110), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(5, 1.5, 5, 12), 2.5, 2.5);
      p.drawLine(QPointF(7.5, 4), QPointF(7.5, 11));
      break;
    case VaulderImageList::kIconKey:
      p.setPen(QColor(120, 90, 10));
      p.setBrush(QColor(230, 190, 40));
      p.drawEllipse(QRectF(1.5, 4.5, 6, 6));
      // Starts at 7, half a unit inside the bow's right edge at 7.5, so that the shaft and the bow
      // meet.
      p.drawRect(QRectF(7, 6.5, 7.5, 2));
      p.drawRect(QRectF(11.5, 8.5, 1.5, 2.5));
      break;
    case VaulderImageList::kIconCheckedOut:
      Page(p);
      p.setPen(QPen(QColor(30, 120, 200), 2));
      // The shaft and the two strokes of the head all end at (14, 11), forming an arrow that
      // points right out of the page.
      p.drawLine(QPointF(6, 11), QPointF(14, 11));
      p.drawLine(QPointF(11, 8), QPointF(14, 11));
      p.drawLine(QPointF(11, 14), QPointF(14, 11));
      break;
    case VaulderImageList::kIconWarning:
      p.setPen(QColor(140, 100, 0));
      p.setBrush(QColor(250, 210, 40));
      p.drawPolygon(QPolygonF({{8, 1.5}, {15, 14.5}, {1, 14.5}}));
      p.setPen(QPen(Qt::black, 1.5));
      p.drawLine(QPointF(8, 5.5), QPointF(8, 10));
      // A point is as large as its pen, so the width of 1.5 makes the dot match the stroke above
      // it.
      p.drawPoint(QPointF(8, 12.5));
      break;
    case VaulderImageList::kIconFlag:
      p.setPen(QPen(kOutline, 1.2));
      p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 15));
      // The cloth has no outline; without this line it would get the pole's pen.
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(215, 40, 40));
      p.drawPolygon(QPolygonF({{4, 2}, {14, 5}, {4, 9}}));
      break;
    case VaulderImageList::kIconDocumentsRoot:
      // Two pages over an open folder: the store of every document.
      Folder(p, true);
      // Folder leaves its brown pen and yellow brush set, so both are replaced before the pages.
      // The second page is shifted by (2, 1) and covers most of the first.
      p.setPen(kOutline);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5.5, 0.5, 6, 7));
      p.drawRect(QRectF(7.5, 1.5, 6, 7));
      break;
    default:
      break;
  }
}

}  // namespace

// `set` has to be 0 or 1: the count is chosen by comparing with 0, but Draw chooses the pictures
// by comparing with 1. Icons are appended in index order, so the VaulderImageList constants serve
// directly as positions in the returned vector.
std::vector<QIcon> DrawIconStrip(int set) {
  const int count = set == 0 ? static_cast<int>(VaulderImageList::kIconSet0Count)
                             : static_cast<int>(VaulderImageList::kIconSet1Count);
  std::vector<QIcon> icons;
  icons.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    QIcon icon;
    for (const int size : kDrawnIconSizes) {
      QPixmap pixmap(size, size);
      // A new pixmap has undefined content; clearing it keeps the area around the drawing
      // see-through.
      pixmap.fill(Qt::transparent);
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      // At size 24 the factor is 1.5, so the page's edge at 3.5 lands at 5.25. Shapes and pen
      // widths grow together, and each size is drawn anew, not stretched from a smaller picture.
      painter.scale(size / 16.0, size / 16.0);
      Draw(painter, set, i);
      // Painting has to be finished before the pixmap is handed to the icon, which keeps it beside
      // the other sizes and picks among them when it is shown.
      painter.end();
      icon.addPixmap(pixmap);
    }
    icons.push_back(icon);
  }
  return icons;
}

}  // namespace vaulder_gui
