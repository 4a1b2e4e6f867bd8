/*
 * Checks the menu style against computed sizes and against the colours of chosen pixels. Most
 * painting goes through Paint, which draws one item on an off-screen image with the fixed palette
 * of Colours(), so an expected pixel can be worked out by hand from the item's size. Other tests
 * lay out a real popup, or compare what the style's overrides do with a direct call of the static
 * functions. Fonts and popups need a running QApplication.
 */
#include "gui_components/menus/zr_menu_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <functional>

#include "gui_components/menus/zr_menu.h"
#include "gui_components/testing/qt_test_printers.h"

namespace vaulder_gui {
namespace {

TEST(ZRMenuStyleTest, LightenColorTruncatesEachChannel) {
  const struct {
    double factor;
    QColor in, out;
  } cases[] = {
      {1.0, QColor(10, 20, 30), QColor(255, 255, 255)},
      {0.0, QColor(10, 20, 30), QColor(10, 20, 30)},
      {1.5, QColor(10, 20, 30), QColor(10, 20, 30)},
      {-0.5, QColor(10, 20, 30), QColor(10, 20, 30)},
      {0.3, QColor(10, 20, 30), QColor(83, 90, 97)},      // 83.5, 90.5, 97.5
      {0.5, QColor(100, 0, 255), QColor(177, 127, 255)},  // 177.5, 127.5
      {0.85, QColor(0, 80, 160), QColor(216, 228, 240)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    EXPECT_EQ(LightenColor(c.factor, c.in), c.out);
  }
}

TEST(ZRMenuStyleTest, ItemsAreMeasuredFromTheirTextAndTheIconSize) {
  const QFont font = QApplication::font("QMenu");
  const QFontMetrics metrics(font);
  const int bar = metrics.height() + 6;
  ZRMenuData separator;
  separator.flags = kMenuSeparator;
  ZRMenuData item;
  item.text = "&Open...\tCtrl+O";
  // The constants come from the icon: a separator has (15 + 7) / 2 = 11 or (40 + 7) / 2 = 23,
  // fraction dropped. The item adds 16 + 7 + 8 = 31 or 24 + 7 + 8 = 39 to its text, and is at
  // least 15 + 7 = 22 or 30 + 7 = 37 high.
  const struct {
    const ZRMenuData* record;
    QSize icon;
    QSize size;
  } cases[] = {
      {&separator, {16, 15}, {0, std::max(bar / 2, 11)}},
      {&separator, {16, 40}, {0, std::max(bar / 2, 23)}},
      {&item, {16, 15}, {metrics.horizontalAdvance(item.text) + 31, std::max(bar, 22)}},
      {&item, {24, 30}, {metrics.horizontalAdvance(item.text) + 39, std::max(bar, 37)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZRMenuStyle::MeasureItem(*c.record, c.icon, font), c.size);
  }

  // A popup gives each item the measured height, and separators are kept.
  ZRMenu menu;
  ASSERT_TRUE(menu.CreatePopupMenu());
  ASSERT_TRUE(menu.AppendItem("&Open...\tCtrl+O", 0, 1));
  ASSERT_TRUE(menu.AppendItem("", 0, 0));
  ASSERT_TRUE(menu.AppendItem("&Close", 0, 2));
  QMenu* popup = menu.Menu();
  // Polishing settles the popup's font and style, so the geometry and the font read below belong
  // together.
  popup->ensurePolished();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QSize measured =
        ZRMenuStyle::MeasureItem(*menu.Records()[i], menu.IconSize(), popup->font());
    EXPECT_EQ(popup->actionGeometry(popup->actions()[i]).height(), measured.height());
  }
  // Not an exact match: the popup is as wide as its widest label plus the widest accelerator, and
  // its items share that width.
  EXPECT_GE(popup->actionGeometry(popup->actions()[0]).width(),
            ZRMenuStyle::MeasureItem(*menu.Records()[0], menu.IconSize(), popup->font()).width());
}

// Distinct colours, so that every pixel tells which step painted it.
SystemColours Colours() {
  SystemColours c;
  c.button_face = QColor(200, 200, 200);
  c.button_shadow = QColor(100, 100, 100);
  c.button_highlight = QColor(255, 255, 255);
  c.window = QColor(250, 250, 240);
  c.highlight = QColor(0, 80, 160);
  c.menu_text = QColor(0, 0, 0);
  c.gray_text = QColor(128, 128, 128);
  return c;
}
// 200 + 55 x 0.25 = 213.75, cut to 213.
const QColor kFace(213, 213, 213);       // button face lightened by 0.25
const QColor kSelection(216, 228, 240);  // highlight lightened by 0.85

QImage Paint(const QSize& size, uint32_t state, const ZRMenuData& record, bool radio = false) {
  QImage image(size, QImage::Format_ARGB32);
  // Magenta is none of the colours in Colours(), so a pixel the style leaves unpainted cannot pass
  // for a painted one.
  image.fill(Qt::magenta);
  QPainter painter(&image);
  ZRMenuStyle::DrawItemXP(painter, image.rect(), state, record, radio, QSize(16, 16),
                          QApplication::font("QMenu"), Colours());
  return image;
}

TEST(ZRMenuStyleTest, BackgroundsSelectionAndCheckGlyphs) {
  ZRMenuData item;
  item.text = "&Open";
  // With a 16-pixel icon the column is 23 wide, so in a 23-pixel item the check box starts at (3,
  // 3) and its glyph at (8, 7). The check mark's first column starts two rows down, at (8, 9), its
  // last at (14, 7). The radio dot covers columns 8 to 13; (8, 7) is the corner its ellipse leaves
  // free, and (14, 7) lies just beside it.
  const struct {
    const char* name;
    uint32_t state;
    bool radio;
    std::vector<std::pair<QPoint, QColor>> pixels;
  } cases[] = {
      {"plain", 0, false, {{{100, 1}, QColor(250, 250, 240)}, {{5, 1}, kFace}}},
      {"selected",
       kItemSelected,
       false,
       {{{100, 1}, kSelection}, {{0, 0}, QColor(0, 80, 160)}, {{119, 22}, QColor(0, 80, 160)}}},
      {"grayed under the mouse",
       kItemSelected | kItemGrayed,
       false,
       {{{100, 1}, QColor(250, 250, 240)}}},
      {"checked",
       kItemChecked,
       false,
       {{{3, 3}, QColor(0, 80, 160)},
        {{4, 4}, kSelection},
        {{14, 7}, Qt::black},
        {{8, 9}, Qt::black}}},
      {"checked radio",
       kItemChecked,
       true,
       {{{11, 10}, Qt::black}, {{14, 7}, kSelection}, {{8, 7}, kSelection}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = Paint(QSize(120, 23), c.state, item, c.radio);
    for (const auto& [at, colour] : c.pixels) {
      // Packs the point into one number for the failure message: (14, 7) shows as 14007.
      SCOPED_TRACE(at.x() * 1000 + at.y());
      EXPECT_EQ(image.pixelColor(at), colour);
    }
  }
}

TEST(ZRMenuStyleTest, SeparatorsAreEtchedBesideTheIconColumn) {
  ZRMenuData separator;
  separator.flags = kMenuSeparator;
  const QImage image = Paint(QSize(120, 10), 0, separator);
  // The dark row is 10 / 2 = 5 and the light one 6. Both start at x = 23 + 7 = 30, so x = 27 still
  // shows the window colour.
  EXPECT_EQ(image.pixelColor(40, 5), QColor(100, 100, 100));
  EXPECT_EQ(image.pixelColor(40, 6), QColor(255, 255, 255));
  EXPECT_EQ(image.pixelColor(10, 5), kFace);
  EXPECT_EQ(image.pixelColor(27, 5), QColor(250, 250, 240));  // the gap after the column
}

TEST(ZRMenuStyleTest, ImagesAreCentredRaisedFadedOrEmbossed) {
  QImage red(16, 16, QImage::Format_ARGB32);
  red.fill(QColor(255, 0, 0));
  ZRMenuData item;
  item.text = "&Import";
  item.image_index = 0;
  item.images = MakeItemImages(red, Colours());
  // A 30-pixel item: the image's place is (4, 7).
  const struct {
    const char* name;
    uint32_t state;
    std::vector<std::pair<QPoint, QColor>> pixels;
  } cases[] = {
      {"faded at rest",
       0,
       {{{4, 7}, QColor(255, 76, 76)}, {{4, 6}, kFace}, {{19, 22}, QColor(255, 76, 76)}}},
      {"raised under the mouse",
       kItemSelected,
       {{{3, 6}, QColor(255, 0, 0)}, {{20, 23}, QColor(177, 177, 177)}, {{2, 5}, kSelection}}},
      {"checked", kItemChecked, {{{3, 6}, QColor(255, 0, 0)}, {{1, 1}, QColor(0, 80, 160)}}},
      {"embossed when grayed",
       kItemGrayed,
       {{{4, 7}, QColor(100, 100, 100)}, {{20, 23}, QColor(255, 255, 255)}}},
  };
  // Under the mouse the first image covers (3, 6) to (18, 21) and the third (5, 8) to (20, 23), so
  // (20, 23) shows the third alone and (2, 5) the bare selection. When grayed, the highlight ink
  // lies one pixel down and right of the shadow ink and likewise ends at (20, 23).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = Paint(QSize(120, 30), c.state, item);
    for (const auto& [at, colour] : c.pixels) {
      SCOPED_TRACE(at.x() * 1000 + at.y());
      EXPECT_EQ(image.pixelColor(at), colour);
    }
  }
}

// An image of ratio 2 (a strip drawn for a screen scaled by 2) is painted pixel for pixel on
// such a screen, in its 16 units: a pattern of single pixels survives, which a 16 x 16 image
// blown up cannot show.
TEST(ZRMenuStyleTest, ImagesOfRatioTwoArePaintedPixelForPixel) {
  QImage checker(32, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) checker.setPixel(x, y, (x + y) % 2 ? 0xFFFF0000 : 0xFF0000FF);
  }
  checker.setDevicePixelRatio(2);
  ZRMenuData item;
  item.text = "&Import";
  item.image_index = 0;
  item.images = MakeItemImages(checker, Colours());
  for (const QImage& image : item.images) EXPECT_EQ(image.devicePixelRatio(), 2.0);
  const auto paint = [&](uint32_t state) {
    // 240 x 60 pixels at ratio 2, so the painter still works in a 120 x 30 item.
    QImage image(QSize(120, 30) * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    ZRMenuStyle::DrawItemXP(painter, QRect(0, 0, 120, 30), state, item, false, QSize(16, 16),
                            QApplication::font("QMenu"), Colours());
    painter.end();
    return image;
  };
  // Places are the unit positions doubled: (4, 7) becomes (8, 14) and the raised (3, 6) becomes
  // (6, 12). `shown` refers into item.images, which must not change while the cases are in use.
  const struct {
    const char* name;
    uint32_t state;
    QPoint place;  // in pixels
    const QImage& shown;
  } cases[] = {
      {"faded at rest", 0, {8, 14}, item.images[1]},
      {"raised under the mouse", kItemSelected, {6, 12}, item.images[0]},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage painted = paint(c.state).convertToFormat(QImage::Format_ARGB32);
    const QImage expected = c.shown.convertToFormat(QImage::Format_ARGB32);
    // Counting the differences gives one failure instead of up to 1024.
    int unlike = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x)
        unlike += painted.pixel(c.place + QPoint(x, y)) != expected.pixel(x, y);
    }
    EXPECT_EQ(unlike, 0);
  }

  // Grayed: the box under the embossed image is the image's 16 units, not its 32 pixels.
  QImage canvas(80, 80, QImage::Format_ARGB32);
  canvas.setDevicePixelRatio(2);
  canvas.fill(Qt::magenta);
  QPainter painter(&canvas);
  DrawDisabledImage(painter, checker, QPoint(0, 0), Qt::green, Colours());
  painter.end();
  // The image covers pixels 0 to 31. The highlight is shifted by one unit, two pixels, so it
  // covers 2 to 33: (33, 33) is its last pixel, (1, 33) lies left of it and below the image, and
  // (34, 34) is beyond both.
  EXPECT_EQ(canvas.pixelColor(0, 0), QColor(100, 100, 100));    // the shadow ink
  EXPECT_EQ(canvas.pixelColor(33, 33), QColor(255, 255, 255));  // the highlight, 1 unit down
  // Nothing beyond the image's 16 units and the highlight's one unit more.
  EXPECT_EQ(canvas.pixelColor(1, 33), Qt::magenta);
  EXPECT_EQ(canvas.pixelColor(34, 34), Qt::magenta);
}

// Columns of the image in `rect` that hold text ink (darker than the background).
std::vector<int> InkColumns(const QImage& image, int from, int to) {
  // Both ends count, and the columns come out in rising order without repeats, so front() and
  // back() are the left and right edges of the ink. Faint edge pixels of the glyphs do not reach
  // the threshold.
  std::vector<int> columns;
  for (int x = from; x <= to; ++x) {
    for (int y = 0; y < image.height(); ++y) {
      if (qGray(image.pixel(x, y)) < 128) {
        columns.push_back(x);
        break;
      }
    }
  }
  return columns;
}

TEST(ZRMenuStyleTest, TheLabelIsLeftAlignedAndTheAcceleratorRightAligned) {
  ZRMenuData item;
  item.text = "&Open\tCtrl+O";
  const QImage image = Paint(QSize(200, 23), 0, item);
  // Searching from 23 skips the image column. In a 200-pixel item the label's rectangle starts at
  // 23 + 8 = 31 and the accelerator's ends at 199 - 16 = 183; the few pixels of slack allow for
  // the blank sides of a glyph.
  const std::vector<int> ink = InkColumns(image, 23, 199);
  ASSERT_FALSE(ink.empty());
  EXPECT_GE(ink.front(), 23 + 8);  // the label starts after the icon column and the gap
  EXPECT_LE(ink.front(), 23 + 10);
  EXPECT_LE(ink.back(), 199 - 16);  // the accelerator ends an icon width before the end
  EXPECT_GE(ink.back(), 199 - 16 - 3);

  item.text = "&Open";  // no tab: the whole text is the label
  EXPECT_TRUE(InkColumns(Paint(QSize(200, 23), 0, item), 100, 199).empty());
}

// The default item (the one a double click runs) is measured and painted with the menu's font
// in bold; the other items keep the menu's font.
TEST(ZRMenuStyleTest, TheDefaultItemIsMeasuredAndPaintedInBold) {
  const QFont font = QApplication::font("QMenu");
  QFont bold = font;
  bold.setBold(true);
  ZRMenuData record;
  record.text = "&Edit";
  const QSize icon(16, 15);  // a menu without ZRMenu
  // No style object is set, so the style has to build its record from the option's text, and the
  // null widget below gives the 16 x 15 icon size.
  QStyleOptionMenuItem option;
  option.text = record.text;
  option.font = font;
  option.rect = QRect(0, 0, 160, 23);
  option.state = QStyle::State_Enabled;
  const auto paint = [&](const std::function<void(QPainter&)>& draw) {
    QImage image(option.rect.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    draw(painter);
    return image;
  };
  // The reference image, painted without going through the style option's item type.
  const auto drawn_with = [&](const QFont& with) {
    return paint([&](QPainter& painter) {
      ZRMenuStyle::DrawItemXP(painter, option.rect, 0, record, false, icon, with,
                              SystemColours::FromPalette(option.palette));
    });
  };
  ZRMenuStyle& style = ZRMenuStyle::Instance();
  for (const bool is_default : {false, true}) {
    SCOPED_TRACE(is_default);
    option.menuItemType =
        is_default ? QStyleOptionMenuItem::DefaultItem : QStyleOptionMenuItem::Normal;
    const QFont& expected = is_default ? bold : font;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &option, QSize(), nullptr),
              ZRMenuStyle::MeasureItem(record, icon, expected));
    const QImage drawn = paint([&](QPainter& painter) {
      style.drawControl(QStyle::CE_MenuItem, &option, &painter, nullptr);
    });
    EXPECT_TRUE(drawn == drawn_with(expected));
    // Without this check the test would also pass on a system where bold and regular look alike,
    // and the match above would prove nothing.
    EXPECT_FALSE(drawn == drawn_with(is_default ? font : bold));
  }
}

}  // namespace
}  // namespace vaulder_gui
