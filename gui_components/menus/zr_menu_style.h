// Measuring and painting of owner-drawn menu items in the flat XP look: an image column on
// the left with the item's image or a check glyph, the label, and the accelerator text
// right-aligned. The menus never paint the themed XP variant of the colours, and the classic
// 3D look (for palette devices, which Qt never paints on) is not offered.
#ifndef GUI_COMPONENTS_MENUS_ZR_MENU_STYLE_H
#define GUI_COMPONENTS_MENUS_ZR_MENU_STYLE_H

#include <QProxyStyle>

#include "gui_components/menus/menu_images.h"

namespace vaulder_gui {

struct ZRMenuData;

// The state bits of a draw request.
enum MenuItemState : uint32_t {
  kItemSelected = 0x1,
  kItemGrayed = 0x2,
  kItemChecked = 0x8,
};

// Set on every popup of a ZRMenu; other menus and widgets paint as the application's style
// does. GUI thread only.
class ZRMenuStyle final : public QProxyStyle {
 public:
  static constexpr int kGap = 7;
  static constexpr int kCheckBoxSize = 16;

  // The one instance, owned by the application object.
  static ZRMenuStyle& Instance();

  // The height the system gives a menu bar with this font.
  static int MenuBarHeight(const QFont& font);
  // A separator: width 0, height the larger of half the menu-bar height and half of (icon
  // height + 7). Another item: the whole text's width (tab, accelerator and "&" included)
  // + icon width + 7 + 8, height the larger of the menu-bar height and icon height + 7.
  static QSize MeasureItem(const ZRMenuData& record, const QSize& icon, const QFont& font);
  // Paints an item into `rect` with the state bits (MenuItemState); `radio` draws a dot
  // rather than a check mark for a checked item without image.
  static void DrawItemXP(QPainter& painter, const QRect& rect, uint32_t state,
                         const ZRMenuData& record, bool radio, const QSize& icon, const QFont& font,
                         const SystemColours& colours);
  static void DrawCheckBoxXP(QPainter& painter, const QRect& box, bool radio,
                             const SystemColours& colours);
  // A filled 6 x 6 ellipse from `at`.
  static void DrawRadioDot(QPainter& painter, const QPoint& at, const QColor& colour);
  // Seven one-pixel columns from `at`, each three pixels tall, starting at rows 2, 3, 4, 3, 2,
  // 1, 0.
  static void DrawCheckMark(QPainter& painter, const QPoint& at, const QColor& colour);

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  // A menu taller than the screen scrolls: the columns QMenu would lay out instead run off the
  // screen's side and sit under the submenus they open.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override;

 private:
  ZRMenuStyle() = default;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_MENUS_ZR_MENU_STYLE_H
