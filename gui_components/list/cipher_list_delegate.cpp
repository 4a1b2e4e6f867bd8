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
  DrawProgress(
      painter, option.rect, fractions.x(), fractions.y(), index.row() % 2 == 1,
      (option.state & QStyle::State_Selected) != 0,
      (option.state & QStyle::State_HasFocus) != 0 || (option.state & QStyle::State_Active) != 0,
      option.palette);
}

void CipherListDelegate::DrawProgress(QPainter* painter, const QRect& cell, double first,
                                      double second, bool odd_row, bool selected, bool focused,
                                      const QPalette& palette) {
  const QColor text = palette.color(QPalette::Text);
  QColor background = palette.color(QPalette::Base);
  if (odd_row) background = ShadeColor(background);
  const QColor highlight = palette.color(QPalette::Highlight);
  const QColor light = palette.color(QPalette::Midlight);
  painter->save();
  if (first == -1) {
    painter->fillRect(cell, selected ? (focused ? highlight : light) : background);
    painter->restore();
    return;
  }
  painter->fillRect(cell, background);
  const ProgressGeometry g = LayOutProgress(cell, first, second);
  painter->setPen(palette.color(QPalette::Dark));
  painter->drawRect(g.frame.adjusted(0, 0, -1, -1));
  painter->setPen(palette.color(QPalette::Light));
  painter->drawLine(g.frame.left() + 1, g.frame.top() + 1, g.frame.right() - 1, g.frame.top() + 1);
  painter->drawLine(g.frame.left() + 1, g.frame.top() + 1, g.frame.left() + 1,
                    g.frame.bottom() - 1);
  if (!g.second_bar.isEmpty()) {
    painter->fillRect(g.first_bar, light);
    painter->fillRect(g.second_bar, highlight);
  } else {
    painter->fillRect(g.first_bar, highlight);
  }
  const QString percent = QString::fromStdString(ProgressText(first));
  const QRect inner = g.frame.adjusted(2, 2, -2, -2);
  // Over the highlight-coloured bar the text takes the background colour; elsewhere (the light
  // part of a two-tone bar included) the text colour, so it stays readable on both.
  const QRect dark = g.second_bar.isEmpty() ? g.first_bar : g.second_bar;
  painter->setClipRect(dark);
  painter->setPen(background);
  painter->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, percent);
  painter->setClipRegion(QRegion(cell).subtracted(QRegion(dark)));
  painter->setPen(text);
  painter->drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, percent);
  painter->restore();
}

}  // namespace vaulder_gui
