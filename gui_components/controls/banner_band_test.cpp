#include "gui_components/controls/banner_band.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "gui_components/images/bitmap_resources.h"

namespace vaulder_gui {
namespace {

// The band reaches both edges of a wide window in the wizards' navy, its title in the middle.
TEST(BannerBandTest, TheNavyBandSpansTheWholeWidthWithItsTitleCentred) {
  CBannerBand band(QStringLiteral("Document notes"), 48);
  band.resize(900, 48);
  const QImage image = band.grab().toImage();
  ASSERT_EQ(image.width(), 900);
  for (const int x : {1, 450, 898}) {
    const QColor ground = image.pixelColor(x, 4);
    EXPECT_GT(ground.blue(), ground.red() + 40) << x;  // navy, not black
    EXPECT_GT(ground.blue(), 60) << x;
  }
  // The white letters of the product name lie about the middle, none near the edges.
  int left = image.width(), right = -1;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) > 230) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  ASSERT_GE(right, 0);
  EXPECT_LT(std::abs((left + right) / 2 - 450), 12);
  EXPECT_EQ(band.objectName(), QStringLiteral("1201"));
}

}  // namespace
}  // namespace vaulder_gui
