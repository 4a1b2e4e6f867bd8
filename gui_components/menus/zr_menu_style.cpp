/*
 * Sizes and paints popup menu items from a ZRMenuData record instead of leaving them to the base
 * style. Qt enters through the overrides: sizeFromContents during layout, drawControl during
 * painting. Both turn the style option into a record, an icon size and a font through the same
 * helpers, then hand these to the static MeasureItem and DrawItemXP, so the space reserved and the
 * space painted agree. The static functions keep no state between calls, which lets them paint on
 * an image without a menu.
 */
#include "gui_components/menus/zr_menu_style.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <algorithm>

#include "gui_components/menus/zr_menu.h"

namespace vaulder_gui {
namespace {

// The ZRMenu record of the item a style option describes (a ZRMenu popup names the item's
// action as the option's style object), or one made from the option for an item without
// record (an action added with plain QMenu calls).
const ZRMenuData& RecordFor(const QStyleOptionMenuItem& option, ZRMenuData& scratch) {
  // The result may refer to `scratch`, so the caller has to keep that object alive as long as it
  // uses the record.
  if (const ZRMenuData* record = ZRMenu::RecordOf(qobject_cast<QAction*>(option.styleObject))) {
    return *record;
  }
  scratch = ZRMenuData{};
  scratch.text = option.text;
  if (option.menuItemType == QStyleOptionMenuItem::Separator) scratch.flags = kMenuSeparator;
  if (!option.icon.isNull()) {
    // One image at index 0: DrawItemXP wants two images before it fades and three before it adds a
    // shadow, so such an item shows its plain icon both at rest and when selected.
    scratch.images = {option.icon.pixmap(16, 16).toImage()};
    scratch.image_index = 0;
  }
  return scratch;
}

// The item's font: a menu's default item is measured and drawn in bold, as the system's
// menus show the item a double click would run.
QFont ItemFont(const QStyleOptionMenuItem& option) {
  QFont font = option.font;
  if (option.menuItemType == QStyleOptionMenuItem::DefaultItem) font.setBold(true);
  return font;
}

// Measuring and drawing both ask here, because the width fixes the image column (16 + 7 = 23) and
// the height the least item height (15 + 7 = 22).
QSize IconSizeOf(const QWidget* widget) {
  const ZRMenu* menu = ZRMenu::FromMenu(qobject_cast<const QMenu*>(widget));
  return menu != nullptr ? menu->IconSize() : QSize(16, 15);
}

// A one-pixel pen draws the right and bottom edges one pixel outside the QRect, hence the -1: a 16
// x 16 box at (3, 3) gets its frame on columns 3 and 18. The painter keeps the changed pen and
// brush.
void FillFramed(QPainter& painter, const QRect& rect, const QColor& fill, const QColor& frame) {
  painter.fillRect(rect, fill);
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(rect.adjusted(0, 0, -1, -1));
}

}  // namespace

// The application object deletes the style as its child, which resets the QPointer, so a later
// QApplication gets a new instance and not a dangling one. The application must exist at the first
// call, or the style gets no owner.
ZRMenuStyle& ZRMenuStyle::Instance() {
  static QPointer<ZRMenuStyle> instance;
  if (instance.isNull()) {
    instance = new ZRMenuStyle;
    instance->setParent(qApp);
  }
  return *instance;
}

int ZRMenuStyle::MenuBarHeight(const QFont& font) { return QFontMetrics(font).height() + 6; }

QSize ZRMenuStyle::MeasureItem(const ZRMenuData& record, const QSize& icon, const QFont& font) {
  const int bar = MenuBarHeight(font);
  if (record.flags & kMenuSeparator) return {0, std::max(bar / 2, (icon.height() + kGap) / 2)};
  const int text = QFontMetrics(font).horizontalAdvance(record.text);
  // The 8 is the space DrawItemXP leaves between the image column and the label; change the two
  // together.
  return {text + icon.width() + kGap + 8, std::max(bar, icon.height() + kGap)};
}

void ZRMenuStyle::DrawRadioDot(QPainter& painter, const QPoint& at, const QColor& colour) {
  painter.save();
  painter.setPen(colour);
  painter.setBrush(colour);
  painter.drawEllipse(QRect(at, QSize(5, 5)));  // the pen adds a pixel: 6 x 6 in all
  painter.restore();
}

void ZRMenuStyle::DrawCheckMark(QPainter& painter, const QPoint& at, const QColor& colour) {
  static constexpr int kStart[] = {2, 3, 4, 3, 2, 1, 0};
  for (int column = 0; column < 7; ++column) {
    painter.fillRect(at.x() + column, at.y() + kStart[column], 1, 3, colour);
  }
}

void ZRMenuStyle::DrawCheckBoxXP(QPainter& painter, const QRect& box, bool radio,
                                 const SystemColours& colours) {
  FillFramed(painter, box, LightenColor(0.85, colours.highlight), colours.highlight);
  // In a 16 x 16 box this puts the 7 x 7 check mark on columns 5 to 11 and rows 4 to 10, clear of
  // the frame.
  const QPoint at = box.topLeft() + QPoint(5, 4);
  if (radio) {
    DrawRadioDot(painter, at, colours.menu_text);
  } else {
    DrawCheckMark(painter, at, colours.menu_text);
  }
}

// Paints in layers: background, then image or check glyph, then text. The painter's pen, brush and
// font are restored on both ways out.
void ZRMenuStyle::DrawItemXP(QPainter& painter, const QRect& rect, uint32_t state,
                             const ZRMenuData& record, bool radio, const QSize& icon,
                             const QFont& font, const SystemColours& colours) {
  const QColor face = LightenColor(0.25, colours.button_face);
  const QColor selection = LightenColor(0.85, colours.highlight);
  const bool grayed = (state & kItemGrayed) != 0;
  const bool selected = (state & kItemSelected) != 0 && !grayed;  // never shown selected
  const bool checked = (state & kItemChecked) != 0;
  const int icon_column = icon.width() + kGap;
  const QRect column(rect.left(), rect.top(), icon_column, rect.height());
  painter.save();
  if (record.flags & kMenuSeparator) {
    painter.fillRect(rect, colours.window);
    FillFramed(painter, column, face, face);
    // The etched line is a dark row with a light row just below. In a 10-pixel separator these are
    // rows 5 and 6, starting 7 pixels right of the image column.
    const int y = rect.top() + rect.height() / 2;
    painter.setPen(colours.button_shadow);
    painter.drawLine(rect.left() + icon_column + kGap, y, rect.right(), y);
    painter.setPen(colours.button_highlight);
    painter.drawLine(rect.left() + icon_column + kGap, y + 1, rect.right(), y + 1);
    painter.restore();
    return;
  }
  if (selected) {
    FillFramed(painter, rect, selection, colours.highlight);
  } else {
    painter.fillRect(rect, colours.window);
    FillFramed(painter, column, face, face);
  }

  // An index outside the list, such as -1, counts as no image, and a checked item then gets the
  // check box instead.
  const bool has_image =
      record.image_index >= 0 && record.image_index < static_cast<int>(record.images.size());
  if (has_image) {
    const QRect box = column.adjusted(1, 1, -1, -1);
    // A 16-pixel icon in a 30-pixel item goes to (4, 7): (7 + 1) / 2 and (30 - 16 + 1) / 2. In an
    // item lower than its icon the image starts at the top edge rather than above it.
    const QPoint place(rect.left() + (kGap + 1) / 2,
                       rect.top() + std::max(0, (rect.height() - icon.height() + 1) / 2));
    const QImage& image = record.images[static_cast<size_t>(record.image_index)];
    const QPoint raised = place - QPoint(1, 1);
    const bool first_of_three = record.image_index == 0 && record.images.size() == 3;
    // Grayed is tested first, so a grayed image is embossed without a frame even when the item is
    // checked.
    if (grayed) {
      const QImage bitmap = DrawImageListIconToBitmap(image, icon, colours.button_face);
      DrawDisabledImage(painter, bitmap, place, face, colours);
    } else if (selected) {
      painter.fillRect(box, selection);
      if (checked) {
        FillFramed(painter, box, selection, colours.highlight);
        painter.drawImage(raised, image);
      } else if (first_of_three) {
        // The third image lies one pixel down and right, the first one pixel up and left and over
        // it, so a two-pixel rim of the third stays visible. Drawn in the other order, it would
        // cover the first.
        painter.drawImage(place + QPoint(1, 1), record.images[2]);
        painter.drawImage(raised, image);
      } else {
        painter.drawImage(place, image);
      }
    } else if (checked) {
      FillFramed(painter, box, LightenColor(0.85, colours.highlight), colours.highlight);
      painter.drawImage(raised, image);
    } else {
      FillFramed(painter, box, face, face);
      const bool faded = record.image_index == 0 && record.images.size() >= 2;
      painter.drawImage(place, faded ? record.images[1] : image);
    }
  } else if (checked) {
    const QPoint at(rect.left() + std::max(0, (icon_column - kCheckBoxSize) / 2),
                    rect.top() + std::max(0, (rect.height() - kCheckBoxSize) / 2));
    DrawCheckBoxXP(painter, QRect(at, QSize(kCheckBoxSize, kCheckBoxSize)), radio, colours);
  }

  if (!record.text.isEmpty()) {
    // Both corners sit one pixel higher than the item's, which lifts the centred text by a pixel.
    QRect text_rect(QPoint(rect.left() + icon_column + 8, rect.top() - 1),
                    QPoint(rect.right(), rect.bottom() - 1));
    QString label = record.text;
    QString accelerator;
    const qsizetype tab = record.text.indexOf(QLatin1Char('\t'));
    // The label ends at the first tab and the accelerator starts after the last: "A\tB\tC" draws A
    // and C. The right edge moves in by an icon width for both texts.
    if (tab >= 0) {
      label = record.text.left(tab);
      accelerator = record.text.mid(record.text.lastIndexOf(QLatin1Char('\t')) + 1);
      text_rect.setRight(text_rect.right() - icon.width());
    }
    painter.setFont(font);
    painter.setPen(grayed ? LightenColor(0.4, colours.gray_text) : colours.menu_text);
    const int flags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;
    painter.drawText(text_rect, flags | Qt::AlignLeft, label);
    if (!accelerator.isEmpty()) painter.drawText(text_rect, flags | Qt::AlignRight, accelerator);
  }
  painter.restore();
}

void ZRMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element == CE_MenuEmptyArea) {
    painter->fillRect(option->rect, SystemColours::FromPalette(option->palette).window);
    return;
  }
  if (element != CE_MenuItem || item == nullptr) {
    QProxyStyle::drawControl(element, option, painter, widget);
    return;
  }
  ZRMenuData scratch;
  const ZRMenuData& record = RecordFor(*item, scratch);
  uint32_t state = 0;
  if (option->state & State_Selected) state |= kItemSelected;
  if (!(option->state & State_Enabled)) state |= kItemGrayed;
  if (item->checkType != QStyleOptionMenuItem::NotCheckable && item->checked) {
    state |= kItemChecked;
  }
  DrawItemXP(*painter, option->rect, state, record,
             item->checkType == QStyleOptionMenuItem::Exclusive, IconSizeOf(widget),
             ItemFont(*item), SystemColours::FromPalette(option->palette));
}

void ZRMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
  const SystemColours colours = SystemColours::FromPalette(option->palette);
  switch (element) {
    case PE_PanelMenu:
      painter->fillRect(option->rect, colours.window);
      return;
    case PE_FrameMenu:
      painter->setPen(colours.button_shadow);
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      return;
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

QSize ZRMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                    const QSize& size, const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || item == nullptr) {
    return QProxyStyle::sizeFromContents(type, option, size, widget);
  }
  ZRMenuData scratch;
  const ZRMenuData& record = RecordFor(*item, scratch);
  const QFont font = ItemFont(*item);
  QSize measured = MeasureItem(record, IconSizeOf(widget), font);
  // QMenu adds the widest accelerator of the menu as a column of its own.
  const qsizetype tab = record.text.indexOf(QLatin1Char('\t'));
  // The measured width holds label, tab and accelerator. With an accelerator of 40 pixels, 40 come
  // off here and return through QMenu's column; left in, they would count twice.
  if (tab >= 0) {
    measured.rwidth() -= QFontMetrics(font).horizontalAdvance(record.text.mid(tab + 1));
  }
  // QMenu leaves out an item of no width.
  measured.setWidth(std::max(1, measured.width()));
  return measured;
}

int ZRMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                           QStyleHintReturn* data) const {
  if (hint == SH_Menu_Scrollable) return 1;
  return QProxyStyle::styleHint(hint, option, widget, data);
}

int ZRMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                             const QWidget* widget) const {
  switch (metric) {
    // Makes room for the one-pixel frame that drawPrimitive draws; with margins of 0 the items
    // reach right up to it.
    case PM_MenuPanelWidth:
      return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

}  // namespace vaulder_gui
