/*
 * Paints a black area with a picture in its corner. The picture is drawn once, when the widget is
 * made, and kept as an image, so a repaint only fills the background and copies it.
 */
#include "app/shell/host/host_splash_view.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_app {

namespace {

// The splash picture: the program's icon over its name, drawn for the project.
QImage DrawSplashPicture() {
  QImage image(360, 150, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient fade(0, 0, image.width(), 0);
  fade.setColorAt(0.0, QColor(0, 0, 0));
  fade.setColorAt(1.0, QColor(24, 40, 72));
  painter.fillRect(image.rect(), fade);
  const QIcon icon = vaulder_gui::LoadIconResource(vaulder_gui::kIconProgram);
  // The icon may fail to load; the picture is then made without it. At 360 pixels wide the icon
  // starts at x = 248.
  if (!icon.isNull()) painter.drawPixmap(image.width() - 112, 18, icon.pixmap(64, 64));
  QFont title("Arial");
  title.setPixelSize(34);
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(QColor(230, 230, 230));
  painter.drawText(QRect(0, 86, image.width() - 24, 40), Qt::AlignRight | Qt::AlignVCenter,
                   "Vaulder");
  QFont line("Arial");
  line.setPixelSize(12);
  painter.setFont(line);
  painter.setPen(QColor(160, 170, 190));
  painter.drawText(QRect(0, 124, image.width() - 24, 18), Qt::AlignRight | Qt::AlignVCenter,
                   "Secure document sharing");
  return image;
}

}  // namespace

CHostSplashView::CHostSplashView(QWidget* parent) : QWidget(parent), picture_(DrawSplashPicture()) {
  // Tells Qt not to clear the background before painting, so paintEvent must cover the whole
  // widget itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QPoint CHostSplashView::PicturePlace(const QSize& client) const {
  // For an 800 by 600 area the 360 by 150 picture goes to (440, 450). In a smaller area the
  // difference is negative and becomes 0, so the right and bottom parts are cut off.
  return QPoint(std::max(0, client.width() - picture_.width()),
                std::max(0, client.height() - picture_.height()));
}

void CHostSplashView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.drawImage(PicturePlace(size()), picture_);
}

}  // namespace vaulder_app
