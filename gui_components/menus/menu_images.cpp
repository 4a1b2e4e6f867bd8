/*
 * Prepares the pictures of menu items pixel by pixel. A toolbar strip is cut into images whose
 * background is transparent, and the faded, shadow and disabled looks then rely on that
 * transparency to tell ink from background. The colours come from a SystemColours taken from the
 * palette, so images made earlier do not follow a later palette change.
 */
#include "gui_components/menus/menu_images.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace vaulder_gui {
namespace {

// The same image with every non-background pixel recoloured by `paint`.
template <class Paint>
QImage Recolour(const QImage& image, Paint paint) {
  // This format keeps alpha apart from the colour channels, so they can be replaced directly.
  // Writing through scanLine() detaches the copy, which leaves the caller's image as it was.
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      if (qAlpha(line[x]) == 0) continue;
      const QColor colour = paint(QColor::fromRgba(line[x]));
      line[x] = qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(line[x]));
    }
  }
  return out;
}

}  // namespace

QColor LightenColor(double factor, const QColor& colour) {
  // Written as a negated range so that a NaN factor, which fails every comparison, also returns
  // the colour unchanged.
  if (!(factor > 0.0 && factor <= 1.0)) return colour;
  // The cast drops the fraction: for factor 0.3, channel 100 gives 100 + 46.5 and becomes 146,
  // while 255 stays 255.
  auto channel = [factor](int c) { return static_cast<int>(c + factor * (255 - c)); };
  return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()),
                colour.alpha());
}

SystemColours SystemColours::FromPalette(const QPalette& palette) {
  SystemColours c;
  c.button_face = palette.color(QPalette::Active, QPalette::Button);
  c.button_shadow = palette.color(QPalette::Active, QPalette::Dark);
  c.button_highlight = palette.color(QPalette::Active, QPalette::Light);
  c.window = palette.color(QPalette::Active, QPalette::Base);
  c.highlight = palette.color(QPalette::Active, QPalette::Highlight);
  c.menu_text = palette.color(QPalette::Active, QPalette::WindowText);
  // The one colour taken from the disabled group; the others are the active group's.
  c.gray_text = palette.color(QPalette::Disabled, QPalette::Text);
  return c;
}

MenuImageList SplitImageStrip(const QImage& strip, const QSize& size, const QColor& button_face) {
  QImage source = strip;
  if (source.format() == QImage::Format_Indexed8 || source.format() == QImage::Format_Mono) {
    // A strip with a larger colour table keeps its magenta as a real colour.
    if (source.colorCount() <= 16) {
      QList<QRgb> table = source.colorTable();
      for (QRgb& entry : table) {
        // The mapping has to precede the conversion below, which does away with the colour table.
        // The mapped pixels then match the button face and turn transparent with the rest.
        if ((entry & 0xFFFFFF) == 0xFF00FF) entry = button_face.rgb();
      }
      source.setColorTable(table);
    }
  }
  source = source.convertToFormat(QImage::Format_ARGB32);
  const QRgb face = button_face.rgb() & 0xFFFFFF;
  for (int y = 0; y < source.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      if ((line[x] & 0xFFFFFF) == face) line[x] = 0;
    }
  }
  MenuImageList images;
  // The ratio is rounded to a whole number of at least 1, so images begin on whole pixels: 16 x 15
  // units at ratio 2 are cut as 32 x 30 pixels.
  const int ratio = std::max(1, static_cast<int>(std::lround(strip.devicePixelRatio())));
  const QSize pixels = size * ratio;
  // With a width of 0 the loop below would never advance.
  if (pixels.width() <= 0) return images;
  // A remainder narrower than one image is dropped: 40 pixels cut by 16 give two images.
  for (int x = 0; x + pixels.width() <= source.width(); x += pixels.width()) {
    QImage image = source.copy(x, 0, pixels.width(), pixels.height());
    image.setDevicePixelRatio(ratio);
    images.push_back(image);
  }
  return images;
}

QImage MakeFadedImage(const QImage& image) {
  return Recolour(image, [](const QColor& c) { return LightenColor(0.3, c); });
}

QImage MakeShadowImage(const QImage& image, const SystemColours& colours) {
  // The paint function ignores the pixel's own colour, so the result is a one-colour silhouette. A
  // shadow channel of 128 becomes 128 + 63.5, cut to 191.
  const QColor shadow = LightenColor(0.5, colours.button_shadow);
  return Recolour(image, [&shadow](const QColor&) { return shadow; });
}

MenuImageList MakeItemImages(const QImage& image, const SystemColours& colours) {
  return {image, MakeFadedImage(image), MakeShadowImage(image, colours)};
}

QImage DrawImageListIconToBitmap(const QImage& image, const QSize& size,
                                 const QColor& button_face) {
  QImage bitmap(size * image.devicePixelRatio(), QImage::Format_ARGB32);
  // Set before the painter is created, so that the painter works in units and the image covers the
  // same area at every ratio.
  bitmap.setDevicePixelRatio(image.devicePixelRatio());
  bitmap.fill(button_face);
  QPainter painter(&bitmap);
  painter.drawImage(0, 0, image);
  return bitmap;
}

void DrawDisabledImage(QPainter& painter, const QImage& image, const QPoint& place,
                       const QColor& background, const SystemColours& colours) {
  const QImage source = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb face = colours.button_face.rgb() & 0xFFFFFF;
  const QRgb light = colours.button_highlight.rgb() & 0xFFFFFF;
  auto ink = [&](const QColor& colour) {
    QImage out(source.size(), QImage::Format_ARGB32);
    out.setDevicePixelRatio(source.devicePixelRatio());
    out.fill(Qt::transparent);
    for (int y = 0; y < source.height(); ++y) {
      for (int x = 0; x < source.width(); ++x) {
        const QRgb pixel = source.pixel(x, y);
        const QRgb rgb = pixel & 0xFFFFFF;
        // Button face and highlight count as background here even when opaque, so images that
        // never went through SplitImageStrip work too.
        if (qAlpha(pixel) != 0 && rgb != face && rgb != light) out.setPixelColor(x, y, colour);
      }
    }
    return out;
  };
  // The box covers the image alone; the highlight drawn next reaches one unit past its right and
  // bottom edges.
  painter.fillRect(QRect(place, source.deviceIndependentSize().toSize()), background);
  painter.drawImage(place + QPoint(1, 1), ink(colours.button_highlight));
  // Drawn last, so the shadow covers the highlight where they overlap and leaves a light rim at
  // the lower right.
  painter.drawImage(place, ink(colours.button_shadow));
}

}  // namespace vaulder_gui
