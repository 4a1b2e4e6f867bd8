// Paints the cipher list's cells: odd rows shaded, bold rows in the bold font, progress cells
// as a framed bar with its percentage.
#ifndef GUI_COMPONENTS_LIST_CIPHER_LIST_DELEGATE_H
#define GUI_COMPONENTS_LIST_CIPHER_LIST_DELEGATE_H

#include <QStyledItemDelegate>

namespace vaulder_gui {

class CipherListDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

  // A progress cell: no bar for a first fraction of -1 (the cell in its background, or the
  // selection colour when selected); otherwise a frame, the bar to the first fraction (in the
  // light colour with the highlight to the second when 0 <= second < first) and the
  // percentage, drawn over the highlight-coloured bar in the background colour and elsewhere
  // in the text colour.
  static void DrawProgress(QPainter* painter, const QRect& cell, double first, double second,
                           bool odd_row, bool selected, bool focused, const QPalette& palette);

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

}  // namespace vaulder_gui

#endif  // GUI_COMPONENTS_LIST_CIPHER_LIST_DELEGATE_H
