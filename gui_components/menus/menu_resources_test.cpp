/*
 * Checks the definition parsers on literal texts, then the toolbars built into the program as
 * resources. The literal cases cover both what the grammar accepts and what it refuses. The
 * resource tests compare each bitmap strip with its button list, and then strips loaded for higher
 * pixel ratios with the one for ratio 1, image by image.
 */
#include "gui_components/menus/menu_resources.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gui_components/images/bitmap_resources.h"
#include "gui_components/testing/qt_test_printers.h"

namespace vaulder_gui {
namespace {

TEST(MenuResourcesTest, AMenuBecomesTemplateItemsWithLevelEnds) {
  const auto items = ParseMenuTemplate(R"(
    // comment
    MENU {
      POPUP "&File"
      BEGIN
        MENUITEM "&Open\tCtrl+O", 0x9001
        menuitem separator
        POPUP "Re&cent", GRAYED
        BEGIN
          MENUITEM "Say ""hi"" \\ there", 7, CHECKED, INACTIVE
        END
      END
      MENUITEM "&Help", 65535, HELP
    })");
  ASSERT_TRUE(items.has_value());
  // The items come depth first. "Re&cent" has the end flag although its child follows, because it
  // is the last item of its own level; the child ends the level below.
  const struct {
    uint16_t flags, id;
    const char* text;
  } expected[] = {
      {kMenuPopup, 0, "&File"},
      {0, 0x9001, "&Open\tCtrl+O"},
      {0, 0, ""},
      {kMenuPopup | kMenuGrayed | kMenuEnd, 0, "Re&cent"},
      {kMenuChecked | kMenuDisabled | kMenuEnd, 7, "Say \"hi\" \\ there"},
      {kMenuHelp | kMenuEnd, 65535, "&Help"},
  };
  // An ASSERT, because the loop indexes `expected` by the parsed size.
  ASSERT_EQ(items->size(), std::size(expected));
  for (size_t i = 0; i < items->size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ((*items)[i].flags, expected[i].flags);
    EXPECT_EQ((*items)[i].id, expected[i].id);
    EXPECT_EQ((*items)[i].text, QString::fromUtf8(expected[i].text));
  }
}

TEST(MenuResourcesTest, MalformedDefinitionsAreRefused) {
  // Each text breaks one rule. Ids 0 and 65536 lie just outside the range, whose upper end, 65535,
  // is accepted in the test above.
  for (const char* text : {
           "MENU BEGIN END",                             // an empty level
           "MENU BEGIN POPUP \"a\" BEGIN END END",       // an empty popup
           "MENU BEGIN MENUITEM \"a\", 1",               // no end
           "MENU BEGIN MENUITEM \"a\", 0 END",           // command 0
           "MENU BEGIN MENUITEM \"a\", 65536 END",       // beyond 16 bits
           "MENU BEGIN MENUITEM \"a, 1 END",             // unterminated text
           "MENU BEGIN MENUITEM \"a\\q\", 1 END",        // unknown escape
           "MENU BEGIN MENUITEM \"a\", 1, BOLD END",     // unknown option
           "MENU BEGIN MENUITEM \"a\", 1 END MENUITEM",  // text after the menu
           "TOOLBAR 16, 16 BEGIN END",                   // not a menu
       }) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseMenuTemplate(text).has_value());
  }
}

TEST(MenuResourcesTest, ToolbarsListTheirButtonsAndImageSize) {
  // A separator becomes command 0 and keeps its place in the list; 0x10 is read as 16.
  const auto toolbar = ParseToolbarTemplate("TOOLBAR 16, 15 { BUTTON 5 SEPARATOR BUTTON 0x10 }");
  ASSERT_TRUE(toolbar.has_value());
  EXPECT_EQ(toolbar->image_width, 16);
  EXPECT_EQ(toolbar->image_height, 15);
  EXPECT_EQ(toolbar->commands, std::vector<uint16_t>({5, 0, 16}));
  // In turn: a zero width, a missing height, command 0, a button without a number (the brace reads
  // as END, which is no number) and a block left open.
  for (const char* text : {"TOOLBAR 0, 16 { }", "TOOLBAR 16 { }", "TOOLBAR 16, 16 { BUTTON 0 }",
                           "TOOLBAR 16, 16 { BUTTON }", "TOOLBAR 16, 16 {"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseToolbarTemplate(text).has_value());
  }
}

TEST(MenuResourcesTest, TheMainToolbarHasAnImageForEveryButton) {
  ZRMenuToolBar toolbar;
  ASSERT_TRUE(toolbar.LoadToolbarResource(kBitmapMainToolbar));
  int buttons = 0;
  for (const uint16_t command : toolbar.Commands()) buttons += command != 0 ? 1 : 0;
  // The strip must be exactly as wide as the buttons that are not separators, or later buttons
  // would show the wrong image.
  EXPECT_EQ(toolbar.Strip().size(), QSize(toolbar.ImageWidth() * buttons, toolbar.ImageHeight()));
  // SplitImageStrip maps magenta to the button face only in strips of at most 16 colours.
  EXPECT_LE(toolbar.Strip().colorCount(), 16);
  EXPECT_EQ(toolbar.ImageNumber(0), 0);
  // One of the first three commands is a separator, hence 2 and not 3.
  EXPECT_EQ(toolbar.ImageNumber(3), 2);  // after a separator
  EXPECT_FALSE(ZRMenuToolBar().LoadToolbarResource(73));
}

// The ink's bounding box (what is not magenta) of the image at `index` of a strip, in units.
QRectF InkBox(const QImage& strip, int index, int units) {
  // Dividing by the ratio at the end gives units, so boxes from strips of different ratios can be
  // compared directly.
  const int ratio = static_cast<int>(strip.devicePixelRatio());
  const QImage image = strip.copy(index * units * ratio, 0, units * ratio, units * ratio)
                           .convertToFormat(QImage::Format_RGB32);
  QRect box;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // Uniting with the initially null box yields the pixel's own rectangle, so the first ink
      // pixel starts the box.
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFF00FF) box |= QRect(x, y, 1, 1);
    }
  }
  return QRectF(box.x() / double(ratio), box.y() / double(ratio), box.width() / double(ratio),
                box.height() / double(ratio));
}

// A strip for a screen of a higher pixel ratio has that many more pixels, in the same 16
// colours, each image in the place and size it has at ratio 1; slopes are drawn on the finer
// grid rather than blown up.
TEST(MenuResourcesTest, StripsAreDrawnForThePixelRatio) {
  for (const int id : {kBitmapMainToolbar, kBitmapEditToolbar}) {
    ZRMenuToolBar toolbar;
    ASSERT_TRUE(toolbar.LoadToolbarResource(id));
    const QImage one = toolbar.Strip();
    const int units = toolbar.ImageWidth();
    const int images = one.width() / units;
    const QImage one_rgb = one.convertToFormat(QImage::Format_RGB32);
    for (const qreal ratio : {1.5, 2.0, 3.0}) {
      SCOPED_TRACE(::testing::Message() << "strip " << id << " at " << ratio);
      // Strips are drawn at whole ratios, rounded up: a request for 1.5 gives a strip of ratio 2.
      const int drawn = static_cast<int>(std::ceil(ratio));
      ZRMenuToolBar scaled;
      ASSERT_TRUE(scaled.LoadToolbarResource(id, ratio));
      const QImage strip = scaled.Strip();
      EXPECT_EQ(strip.devicePixelRatio(), drawn);
      // The size must hold before the copies below, which cut both strips by the same pixel
      // rectangles.
      ASSERT_EQ(strip.size(), one.size() * drawn);
      ASSERT_EQ(strip.format(), QImage::Format_Indexed8);
      EXPECT_EQ(strip.colorTable(), one.colorTable());  // the same 16 colours
      // Fast transformation repeats pixels without blending, so this is what plain enlargement of
      // the ratio 1 strip would look like.
      const QImage blown_up =
          one_rgb.scaled(strip.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
      int drawn_finer = 0;
      for (int i = 0; i < images; ++i) {
        SCOPED_TRACE(i);
        // A finer drawing may change the edges but not the extent of the ink, so icons keep their
        // place and size on every screen.
        EXPECT_EQ(InkBox(strip, i, units), InkBox(one, i, units));
        const QRect pixels(i * units * drawn, 0, units * drawn, units * drawn);
        // Adds 1 when any pixel of the image differs. Both sides are in RGB32, so the colours
        // decide and not the format. Images made of straight edges alone may match the enlarged
        // ones, so only a minimum count is expected.
        drawn_finer +=
            strip.copy(pixels).convertToFormat(QImage::Format_RGB32) != blown_up.copy(pixels);
      }
      // The main strip's slopes (Disconnect, the envelopes, Cut's blades) step more finely.
      if (id == kBitmapMainToolbar) EXPECT_GE(drawn_finer, 3);
      if (id == kBitmapEditToolbar) EXPECT_GE(drawn_finer, 1);
    }
  }
}

}  // namespace
}  // namespace vaulder_gui
