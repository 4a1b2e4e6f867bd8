/*
 * Checks both splitters by sending mouse events straight to a bar and comparing pane sizes, and
 * checks the border by reading pixels of a rendered image. Bar widths, margins and cursor are
 * verified along the way, for both orientations.
 */
#include "gui_components/controls/flat_splitter_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTextEdit>
#include <memory>

namespace vaulder_gui {
namespace {

// A move carries no button of its own, only the ones held down; a press or release names the left
// button. Delivery is synchronous, so the sizes can be read right after.
void Send(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons) {
  QMouseEvent event(type, pos, target->mapToGlobal(pos),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

TEST(FlatSplitterWndTest, FrozenBarsIgnoreTheMouseAndFlatOnesMove) {
  const struct {
    const char* name;
    bool frozen;
    Qt::Orientation orientation;
    int bar;
    bool moves;
  } cases[] = {
      {"flat rows", false, Qt::Vertical, 5, true},
      {"flat columns", false, Qt::Horizontal, 5, true},
      {"frozen rows", true, Qt::Vertical, 1, false},
      {"frozen columns", true, Qt::Horizontal, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CFlatSplitterWnd> splitter;
    if (c.frozen) {
      splitter = std::make_unique<CFrozenSplitterWnd>(c.orientation);
    } else {
      splitter = std::make_unique<CFlatSplitterWnd>(c.orientation);
    }
    splitter->addWidget(new QTextEdit);
    splitter->addWidget(new QTextEdit);
    splitter->resize(300, 300);
    splitter->show();
    splitter->setSizes({100, 190});
    EXPECT_EQ(splitter->handleWidth(), c.bar);
    EXPECT_EQ(splitter->contentsMargins(), QMargins(1, 1, 1, 1));
    // The sizes asked for add up to 290, but 300 less two border pixels and a 5 pixel bar leaves
    // 293. The splitter shares out the difference, so the comparison starts from the sizes it
    // really gave.
    const QList<int> before = splitter->sizes();

    // Handle 0 belongs to the first pane and stays hidden; handle 1 is the bar between the two
    // panes.
    QSplitterHandle* handle = splitter->handle(1);
    EXPECT_EQ(handle->cursor().shape() == Qt::ArrowCursor, c.frozen);
    const QPoint middle = handle->rect().center();
    const QPoint step = c.orientation == Qt::Horizontal ? QPoint(40, 0) : QPoint(0, 40);
    Send(handle, QEvent::MouseButtonPress, middle, Qt::LeftButton);
    Send(handle, QEvent::MouseMove, middle + step, Qt::LeftButton);
    Send(handle, QEvent::MouseButtonRelease, middle + step, Qt::NoButton);
    if (c.moves) {
      // The first pane gains what the second loses, as the bar moves 40 pixels along the axis.
      EXPECT_EQ(splitter->sizes(), QList<int>({before[0] + 40, before[1] - 40}));
    } else {
      EXPECT_EQ(splitter->sizes(), before);
    }
  }
}

TEST(FlatSplitterWndTest, TheClientBorderIsDrawnFlat) {
  CFlatSplitterWnd splitter(Qt::Horizontal);
  splitter.addWidget(new QWidget);
  splitter.resize(40, 30);
  QPalette palette;
  palette.setColor(QPalette::Dark, QColor(10, 20, 30));
  palette.setColor(QPalette::Light, QColor(200, 210, 220));
  splitter.setPalette(palette);
  const QImage image = splitter.grab().toImage();
  // The samples lie away from the corners, where shadow and highlight lines meet.
  EXPECT_EQ(image.pixelColor(5, 0), QColor(10, 20, 30));  // top
  EXPECT_EQ(image.pixelColor(0, 5), QColor(10, 20, 30));  // left
  const int right = image.width() - 1;
  const int bottom = image.height() - 1;
  EXPECT_EQ(image.pixelColor(5, bottom), QColor(200, 210, 220));
  EXPECT_EQ(image.pixelColor(right, 5), QColor(200, 210, 220));
}

}  // namespace
}  // namespace vaulder_gui
