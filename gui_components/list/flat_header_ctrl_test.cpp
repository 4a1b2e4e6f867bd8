/*
 * Drives a real header inside a shown list by sending mouse, tooltip and palette events to it,
 * then checks the resulting column order, widths, colours and sort state. Each test builds its own
 * fixture, so no order or width carries over between tests. Points are worked out from the
 * header's current layout, and events are delivered synchronously, so their effects can be checked
 * on the next line. A drag takes a press, a move beyond Qt's start distance, a move to the target
 * and a release, in that order.
 */
#include "gui_components/list/flat_header_ctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "gui_components/images/vaulder_image_list.h"
#include "gui_components/list/cipher_list_ctrl.h"

namespace vaulder_gui {
namespace {

// Six columns 80 pixels wide; column 5 is an image column (fixed).
class HeaderFixture {
 public:
  HeaderFixture() : images(0) {
    list.SetImageLists(&images, &images);
    std::vector<ColumnDescription> columns;
    for (int i = 0; i < 5; ++i) {
      columns.push_back({ColumnKind::kText, "Column " + std::to_string(i), -1, 80, false, false});
    }
    columns.push_back({ColumnKind::kImage, "", -1, 80, false, false});
    list.InitColumns(0, columns, -1, true);
    list.resize(600, 200);
    list.show();
    header = list.Header();
  }
  // Takes a display position, not a logical index, so it still finds the right item after a
  // reorder. With the starting layout, At(2, 0.5) is x = 160 + 40 = 200, the middle of the third
  // item.
  QPoint At(int visual, double fraction) const {
    const int logical = header->logicalIndex(visual);
    return {header->sectionViewportPosition(logical) +
                static_cast<int>(header->sectionSize(logical) * fraction),
            header->height() / 2};
  }
  // A move carries no causing button, only the buttons held; a release names the left button but
  // reports none still held. The viewport is the target because a scroll-area widget such as
  // QHeaderView receives its mouse input there.
  void Send(QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
    QWidget* target = header->viewport();
    QMouseEvent event(type, pos, target->mapToGlobal(pos),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
  }
  void Drag(const QPoint& from, const QPoint& to) {
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Send(QEvent::MouseMove, from + QPoint(QApplication::startDragDistance() + 2, 0),
         Qt::LeftButton);
    Send(QEvent::MouseMove, to, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  }
  // Declared before the list so that it is destroyed after it: the header keeps only a pointer to
  // the images.
  VaulderImageList images;
  CCipherListCtrl list;
  CFlatHeaderCtrl* header;
};

TEST(FlatHeaderCtrlTest, DraggingAnItemMovesItToTheDropPosition) {
  // Item 2 is dragged in each case. The right half of position 4 means drop position 5, the gap
  // before item 5, which gives 0, 1, 3, 4, 2, 5. Drop positions 2 and 3 are the two sides of the
  // dragged item itself, so both leave the order alone.
  const struct {
    const char* name;
    int to_visual;
    double fraction;
    bool refuse_end;
    bool refuse_begin;
    std::vector<int> order;
  } cases[] = {
      {"onto the right half of position 4", 4, 0.75, false, false, {0, 1, 3, 4, 2, 5}},
      {"onto the left half of position 0", 0, 0.25, false, false, {2, 0, 1, 3, 4, 5}},
      {"onto its own left divider", 1, 0.75, false, false, {0, 1, 2, 3, 4, 5}},
      {"onto its own right divider", 3, 0.25, false, false, {0, 1, 2, 3, 4, 5}},
      {"the parent refuses the drop", 4, 0.75, true, false, {0, 1, 2, 3, 4, 5}},
      {"the parent refuses the drag", 4, 0.75, false, true, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderFixture f;
    f.header->on_end_drag = [&](int) { return c.refuse_end; };
    f.header->on_begin_drag = [&](int) { return c.refuse_begin; };
    // Both points are taken before the press, while the columns still stand in their first order.
    const QPoint from = f.At(2, 0.5);
    const QPoint to = f.At(c.to_visual, c.fraction);
    f.Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    // Two pixels past the start distance, so this move alone turns the press into a drag; the next
    // one carries it to the target.
    f.Send(QEvent::MouseMove, from + QPoint(QApplication::startDragDistance() + 2, 0),
           Qt::LeftButton);
    f.Send(QEvent::MouseMove, to, Qt::LeftButton);
    // Holds even when the parent refuses the begin: the refusal withholds the floating window, not
    // the dragging state.
    EXPECT_TRUE(f.header->Dragging());
    EXPECT_EQ(f.header->DragWindow() != nullptr, !c.refuse_begin);
    // A refused end still counts as a move here, because the parent is asked only on release and
    // the marker has been showing until then.
    const bool moves = c.order != std::vector<int>{0, 1, 2, 3, 4, 5} || c.refuse_end;
    EXPECT_EQ(f.header->DropMarker() != nullptr && f.header->DropMarker()->isVisible(),
              moves && !c.refuse_begin);
    f.Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_FALSE(f.header->Dragging());
    EXPECT_EQ(f.header->Order(), c.order);
    EXPECT_FALSE(f.header->DropMarker() != nullptr && f.header->DropMarker()->isVisible());
    // A click on the dragged item would have made 2 the sort column.
    EXPECT_EQ(f.list.Cells().SortColumn(), 0);  // a drag is not a click
  }
}

TEST(FlatHeaderCtrlTest, AnotherWindowTakingOverCancelsTheDrag) {
  HeaderFixture f;
  // The header must belong to the active window first, or there would be no activation to lose;
  // the assertions on isActiveWindow check both sides of the change.
  QApplication::setActiveWindow(&f.list);
  const QPoint from = f.At(2, 0.5);
  const QPoint to = f.At(4, 0.75);
  f.Send(QEvent::MouseButtonPress, from, Qt::LeftButton);
  f.Send(QEvent::MouseMove, from + QPoint(QApplication::startDragDistance() + 2, 0),
         Qt::LeftButton);
  f.Send(QEvent::MouseMove, to, Qt::LeftButton);
  ASSERT_TRUE(f.header->Dragging());
  ASSERT_TRUE(f.header->isActiveWindow());
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_FALSE(f.header->isActiveWindow());
  EXPECT_FALSE(f.header->Dragging());
  // Either outcome is right: a window that deletes itself on close is hidden at once but destroyed
  // later, from the event loop.
  EXPECT_TRUE(f.header->DragWindow() == nullptr || !f.header->DragWindow()->isVisible());
  // The late release is over drop position 5, which would have reordered the columns had the drag
  // still been alive.
  f.Send(QEvent::MouseButtonRelease, to, Qt::NoButton);
  EXPECT_EQ(f.header->Order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(FlatHeaderCtrlTest, TheDropMarkerStandsCentredOnTheDivider) {
  HeaderFixture f;
  ASSERT_EQ(f.header->SetHotDivider(2), 2);
  QWidget* marker = f.header->DropMarker();
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->size(), QSize(12, f.header->height() + 20));
  // The divider before position 2 is the last pixel of item 1: two columns of 80 end at x = 159.
  // The marker is 12 wide, so its left edge belongs 6 pixels before that, and its extra 20 pixels
  // of height split evenly above and below the header.
  const QPoint divider = f.header->mapToGlobal(QPoint(160 - 1, 0));
  EXPECT_EQ(marker->x() + 6, divider.x());
  EXPECT_EQ(marker->y() + marker->height() / 2, divider.y() + f.header->height() / 2);
  // With six items, 6 is still a valid drop position, after the last one. The call returns the 7
  // it was given, while the stored position goes back to -1.
  EXPECT_EQ(f.header->SetHotDivider(7), 7);  // beyond the items: no marker
  EXPECT_FALSE(marker->isVisible());
  EXPECT_EQ(f.header->DropPosition(), -1);
}

TEST(FlatHeaderCtrlTest, ImageColumnsAreFixedAndNarrowColumnsWidened) {
  HeaderFixture f;
  // The fixture asks for 80 pixels for the image column too, but its width comes out as two image
  // widths, and the same figure serves as the minimum of text columns.
  const int image_width = 2 * f.images.ImageSize().width();
  EXPECT_EQ(f.header->sectionSize(5), image_width);
  EXPECT_EQ(f.header->GetItemEx(5).min_width, image_width);
  EXPECT_EQ(f.header->GetItemEx(5).max_width, image_width);
  // Dragging the image column's divider or double-clicking it changes nothing.
  const QPoint divider(f.header->sectionViewportPosition(5) + image_width - 1, 5);
  f.Send(QEvent::MouseButtonPress, divider, Qt::LeftButton);
  f.Send(QEvent::MouseMove, divider + QPoint(40, 0), Qt::LeftButton);
  f.Send(QEvent::MouseButtonRelease, divider + QPoint(40, 0), Qt::NoButton);
  f.Send(QEvent::MouseButtonDblClick, divider, Qt::LeftButton);
  EXPECT_EQ(f.header->sectionSize(5), image_width);
  // An ordinary column is resized by its divider, never below its minimum.
  const QPoint other(f.header->sectionViewportPosition(1) + 80 - 1, 5);
  f.Send(QEvent::MouseButtonPress, other, Qt::LeftButton);
  f.Send(QEvent::MouseMove, other + QPoint(25, 0), Qt::LeftButton);
  f.Send(QEvent::MouseButtonRelease, other + QPoint(25, 0), Qt::NoButton);
  EXPECT_EQ(f.header->sectionSize(1), 105);
  // Resizing from code bypasses the mouse handling, so this shows that the minimum holds there
  // too: 3 is raised to two image widths.
  f.header->resizeSection(1, 3);
  EXPECT_EQ(f.header->sectionSize(1), image_width);

  CCipherListCtrl narrow;
  VaulderImageList images(0);
  narrow.SetImageLists(&images, &images);
  narrow.InitColumns(0, {{ColumnKind::kText, "Tiny", -1, 10, false, false}}, -1, true);
  EXPECT_EQ(narrow.Header()->sectionSize(0), image_width);
}

TEST(FlatHeaderCtrlTest, ColourChangesRepaintInTheNewButtonColours) {
  HeaderFixture f;
  // The items cover five times 80 pixels plus the narrow image column, well short of the 600-pixel
  // list, so the right end is bare header.
  const QPoint blank(f.header->width() - 3, f.header->height() / 2);  // beyond the items
  QPalette palette = f.header->palette();
  // Two colours in turn, so that a header which kept the first one would fail on the second pass.
  for (const QColor face : {QColor(200, 10, 10), QColor(10, 200, 10)}) {
    palette.setColor(QPalette::Button, face);
    f.header->setPalette(palette);
    const QImage shot = f.header->grab().toImage();
    EXPECT_EQ(shot.pixelColor(blank), face);
    EXPECT_EQ(shot.pixelColor(f.At(1, 0.9)), face);
  }
}

TEST(FlatHeaderCtrlTest, EachItemShowsItsTitleAsTooltipAndTheImageColumnNone) {
  HeaderFixture f;
  // Sending the help event directly skips the hover delay. An empty result means that no tooltip
  // is on screen.
  auto tip_at = [&](int visual) {
    const QPoint pos = f.At(visual, 0.5);
    QHelpEvent help(QEvent::ToolTip, pos, f.header->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(f.header->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  EXPECT_EQ(tip_at(3), "Column 3");
  // The result is ignored because column 3's tooltip may still be fading out at this moment.
  tip_at(5);
  QTest::qWait(400);  // a tooltip asked to hide goes after a short fade
  EXPECT_FALSE(QToolTip::isVisible());
}

TEST(FlatHeaderCtrlTest, ClickingTheSortColumnTwiceReturnsToTheFirstDirection) {
  HeaderFixture f;
  auto click = [&](int visual) {
    f.Send(QEvent::MouseButtonPress, f.At(visual, 0.5), Qt::LeftButton);
    f.Send(QEvent::MouseButtonRelease, f.At(visual, 0.5), Qt::NoButton);
  };
  // One click must give exactly one of each signal; a press or release handled twice would flip
  // the sort direction twice.
  QSignalSpy pressed(f.header, &QHeaderView::sectionPressed);
  QSignalSpy clicked(f.header, &QHeaderView::sectionClicked);
  click(3);
  EXPECT_EQ(pressed.count(), 1);
  EXPECT_EQ(clicked.count(), 1);
  EXPECT_EQ(f.list.Cells().SortColumn(), 3);
  EXPECT_TRUE(f.list.Cells().Ascending());
  click(3);
  EXPECT_FALSE(f.list.Cells().Ascending());
  click(3);
  EXPECT_TRUE(f.list.Cells().Ascending());
  // The header's arrow column must follow the sort that the list holds.
  EXPECT_EQ(f.header->SortColumn(), 3);
  click(1);
  EXPECT_EQ(f.list.Cells().SortColumn(), 1);
  EXPECT_TRUE(f.list.Cells().Ascending());
}

}  // namespace
}  // namespace vaulder_gui
