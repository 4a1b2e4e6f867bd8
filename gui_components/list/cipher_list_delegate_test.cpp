/*
 * Checks the cipher list's painting by reading back pixels. Two tests call DrawProgress directly
 * on an image with a fixed palette, which makes exact colours and bar ends predictable. The other
 * two grab the viewport of a shown list, so the model, the view and the delegate work together,
 * and compare cells with one another or with a known base colour. Sample points are kept away from
 * text, whose pixels would disturb the comparison.
 */
#include "gui_components/list/cipher_list_delegate.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>

#include "gui_components/list/cipher_list_ctrl.h"

namespace vaulder_gui {
namespace {

// The highlight here must stay equal to the colour HighlightColumns looks for, or no bar would be
// found.
QPalette TestPalette() {
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
  palette.setColor(QPalette::Midlight, QColor(220, 220, 220));
  palette.setColor(QPalette::Dark, QColor(100, 100, 100));
  palette.setColor(QPalette::Light, QColor(250, 250, 250));
  return palette;
}

// Columns of the row at `y` painted in the highlight colour.
std::vector<int> HighlightColumns(const QImage& image, int y) {
  std::vector<int> xs;
  for (int x = 0; x < image.width(); ++x) {
    if (image.pixelColor(x, y) == QColor(0, 0, 200)) xs.push_back(x);
  }
  return xs;
}

TEST(CipherListDelegateTest, ProgressBarsStayInsideTheirCell) {
  // A 120 x 20 cell at x 10 inside a wider image: the inner bar runs from x 13 to 125.
  const struct {
    const char* name;
    double first;
    // The inner bar from 13 to 125 is 113 pixels wide. Half of that is 56.5, of which 56 whole
    // pixels are filled, so the last one is 13 + 56 - 1 = 68. A first_x of -1 means that no
    // highlight pixel is expected.
    int first_x, last_x;  // highlight extent on a row below the text
  } cases[] = {
      {"half", 0.5, 13, 68},
      {"beyond 1: clamped to the cell", 2.5, 13, 125},
      {"below 0: no bar", -0.5, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(160, 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // A second fraction of -1 gives a single bar in the full highlight colour rather than a
    // two-tone one.
    CipherListDelegate::DrawProgress(&painter, QRect(10, 0, 120, 20), c.first, -1, false, false,
                                     true, TestPalette());
    painter.end();
    // Row 4 is inside the frame but near its top, clear of the centred percentage, which would
    // break up the run of highlight pixels.
    const auto xs = HighlightColumns(image, 4);
    if (c.first_x < 0) {
      EXPECT_TRUE(xs.empty());
    } else {
      ASSERT_FALSE(xs.empty());
      EXPECT_EQ(xs.front(), c.first_x);
      EXPECT_EQ(xs.back(), c.last_x);
    }
  }
}

TEST(CipherListDelegateTest, NoBarFillsTheCellWithTheSelectionOrTheBackground) {
  const struct {
    bool selected, odd;
    // 245 in each channel is the shaded form of the white base that odd rows get.
    QColor fill;
  } cases[] = {{false, false, Qt::white},
               {false, true, QColor(245, 245, 245)},
               {true, false, QColor(0, 0, 200)}};
  for (const auto& c : cases) {
    QImage image(60, 20, QImage::Format_RGB32);
    // Red occurs in none of the expected results, so a cell left unpainted fails.
    image.fill(Qt::red);
    QPainter painter(&image);
    CipherListDelegate::DrawProgress(&painter, QRect(0, 0, 60, 20), -1, -1, c.odd, c.selected, true,
                                     TestPalette());
    painter.end();
    EXPECT_EQ(image.pixelColor(30, 10), c.fill);
  }
}

TEST(CipherListDelegateTest, ASelectedRowKeepsItsHighlightThroughTheProgressCell) {
  CCipherListCtrl list;
  list.InitColumns(0,
                   {{ColumnKind::kText, "Name", -1, 100, false, false},
                    {ColumnKind::kProgress, "Transfer", -1, 120, false, false}},
                   -1, true);
  list.Cells().InitRows(2);
  for (int32_t row = 0; row < 2; ++row) {
    list.Cells().SetText(row, 0, "x", true);
    list.Cells().SetProgress(row, 1, 0.5, -1, true);
  }
  list.SortAndDisplay(0, true);
  list.resize(300, 200);
  list.show();
  // The Rows flag extends the selection to the progress cell, though only the name cell's index is
  // given.
  list.selectionModel()->select(list.Cells().index(0, 0),
                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Grabbing the viewport rather than the list makes the image use the same coordinates as
  // visualRect.
  const QImage shot = list.viewport()->grab().toImage();
  const QRect name = list.visualRect(list.Cells().index(0, 0));
  const QRect cell = list.visualRect(list.Cells().index(0, 1));
  // Taken near the right edge, beyond the short text "x", so it is pure selection colour in
  // whatever palette is in use.
  const QColor selection = shot.pixelColor(name.right() - 2, name.center().y());
  // Inside the frame, beyond the half-long bar: the row's selection colour.
  EXPECT_EQ(shot.pixelColor(cell.right() - 6, cell.top() + 4), selection);
  // The bar stands out from it.
  EXPECT_NE(shot.pixelColor(cell.left() + 6, cell.top() + 4), selection);
  // An unselected row keeps the background there.
  const QRect other = list.visualRect(list.Cells().index(1, 1));
  EXPECT_NE(shot.pixelColor(other.right() - 6, other.top() + 4), selection);
}

TEST(CipherListDelegateTest, OddRowsAreShadedInTheList) {
  CCipherListCtrl list;
  QPalette palette = list.palette();
  // A fixed white base makes the shade of odd rows known in advance, whatever the desktop's theme.
  palette.setColor(QPalette::Base, Qt::white);
  list.setPalette(palette);
  list.InitColumns(0, {{ColumnKind::kText, "Name", -1, 200, false, false}}, -1, true);
  list.Cells().InitRows(3);
  list.resize(300, 200);
  list.show();
  const QImage shot = list.viewport()->grab().toImage();
  // The cells hold no text, and the point lies two pixels in from the right edge, so only the
  // background is read.
  auto background_at = [&](int row) {
    const QRect r = list.visualRect(list.Cells().index(row, 0));
    return shot.pixelColor(r.right() - 2, r.center().y());
  };
  EXPECT_EQ(background_at(0), QColor(Qt::white));
  EXPECT_EQ(background_at(1), QColor(245, 245, 245));
  EXPECT_EQ(background_at(2), QColor(Qt::white));
}

}  // namespace
}  // namespace vaulder_gui
