/*
 * Paints the band by handing the widget's whole rectangle to PaintBannerBand.
 */
#include "gui_components/controls/banner_band.h"

#include <QPainter>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {

CBannerBand::CBannerBand(const QString& subject, int height, QWidget* parent)
    : QWidget(parent), subject_(subject) {
  setObjectName(QStringLiteral("1201"));
  setFixedHeight(height);
  // Qt erases nothing before a paint, so paintEvent has to cover every pixel.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void CBannerBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintBannerBand(painter, rect(), subject_);
}

}  // namespace vaulder_gui
