#include "gui_components/list/cipher_list_delegate.h"

#include <QPainter>
#include <QPointF>

#include "gui_components/list/cipher_list_model.h"
#include "gui_components/list/list_cell_format.h"

namespace vaulder_gui {

void CipherListDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.row() % 2 == 1) {
    option->backgroundBrush = ShadeColor(option->palette.color(QPalette::Base));
  }
  if (index.data(CipherListModel::kBoldRole).toBool()) option->font.setWeight(QFont::Bold);
}

void CipherListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  if (index.data(CipherListModel::kKindRole).toInt() != static_cast<int>(ColumnKind::kProgress)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const QPointF fractions = index.data(CipherListModel::kProgressRole).toPointF();
  // The row's other cells show the selection in the palette's highlight of the window's
  // state (active or not); this cell takes the same colour, so the row reads as one.
  QPalette palette = option.palette;
  palette.setCurrentColorGroup((option.state & QStyle::State_Active) != 0 ? QPalette::Active
                                                                          : QPalette::Inactive);
  DrawProgress(painter, option.rect, fractions.x(), fractions.y(), index.row() % 2 == 1,
               (option.state & QStyle::State_Selected) != 0, true, palette);
}

void CipherListDelegate::DrawProgress(QPainter* painter, const QRect& cell, double first,
                                      double second, bool odd_row, bool selected, bool focused,
                                      const QPalette& palette) {
  QColor background = palette.color(QPalette::Base);
  if (odd_row) background = ShadeColor(background);
  const QColor highlight = palette.color(QPalette::Highlight);
  const QColor light = palette.color(QPalette::Midlight);
  const QColor selection = focused ? highlight : light;
  painter->save();
  if (first == -1) {
    painter->fillRect(cell, selected ? selection : background);
    painter->restore();
    return;
  }
  // A selected row keeps its selection colour through this cell, as the other cells show
  // it; the bar then takes the colours that stand out on it: on the highlight, a bar in the
  // highlighted-text colour with the text in the highlight over it.
  const bool inverted = selected && focused;
  const QColor trough = selected ? selection : background;
  const QColor bar = inverted ? palette.color(QPalette::HighlightedText) : highlight;
  const QColor bar_light = inverted ? QColor::fromRgbF((bar.redF() + highlight.redF()) / 2,
                                                       (bar.greenF() + highlight.greenF()) / 2,
                                                       (bar.blueF() + highlight.blueF()) / 2)
                                    : light;
  const QColor on_bar = inverted ? highlight : background;
  const QColor on_trough =
      inverted ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
  painter->fillRect(cell, trough);
  const ProgressGeometry g = LayOutProgress(cell, first, second);
  painter->setPen(palette.color(QPalette::Dark));
  painter->drawRect(g.frame.adjusted(0, 0, -1, -1));
  painter->setPen(palette.color(QPalette::Light));
  painter->drawLine(g.frame.left() + 1, g.frame.top() + 1, g.frame.right() - 1, g.frame.top() + 1);
  painter->drawLine(g.frame.left() + 1, g.frame.top() + 1, g.frame.left() + 1,
                    g.frame.bottom() - 1);
  if (!g.second_bar.isEmpty()) {
    painter->fillRect(g.first_bar, bar_light);
    painter->fillRect(g.second_bar, bar);
  } else {
    painter->fillRect(g.first_bar, bar);
  }
  const QString percent = QString::fromStdString(ProgressText(first));
  const QRect inner = g.frame.adjusted(2, 2, -2, -2);
  // Over the full-coloured bar the text takes the colour the bar stands out from; elsewhere
  // (the light part of a two-tone bar included) the ordinary text colour, so that each part
  // of every character stays readable.
  const QRect dark = g.second_bar.isEmpty() ? g.first_bar : g.second_bar;
  if (!dark.isEmpty()) {
    painter->setClipRect(dark);
    painter->setPen(on_bar);
    painter->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, percent);
  }
  painter->setClipRegion(QRegion(cell).subtracted(QRegion(dark)));
  painter->setPen(on_trough);
  painter->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, percent);
  painter->restore();
}

}  // namespace vaulder_gui
