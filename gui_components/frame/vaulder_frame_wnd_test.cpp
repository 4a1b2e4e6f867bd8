#include "gui_components/frame/vaulder_frame_wnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vaulder_gui {
namespace {

// A frame with two edits; the second is the one the user was typing in.
struct Frame {
  Frame() {
    auto* central = new QWidget(&frame);
    auto* layout = new QVBoxLayout(central);
    first = new QLineEdit(central);
    second = new QLineEdit(central);
    layout->addWidget(first);
    layout->addWidget(second);
    frame.setCentralWidget(central);
    frame.show();
  }
  VaulderFrameWnd frame;
  QLineEdit* first;
  QLineEdit* second;
};

TEST(VaulderFrameWndTest, ActivatingTheMainFrameAgainRestoresItsFocusedControl) {
  Frame main_frame;
  QApplication::setActiveWindow(&main_frame.frame);
  main_frame.second->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), main_frame.second);

  Frame message_frame;  // working in a message frame
  QApplication::setActiveWindow(&message_frame.frame);
  message_frame.first->setFocus();
  EXPECT_EQ(main_frame.frame.RememberedFocus(), main_frame.second);

  main_frame.first->setFocus();  // recorded as the inactive frame's focus child meanwhile
  QApplication::setActiveWindow(&main_frame.frame);
  EXPECT_EQ(QApplication::focusWidget(), main_frame.second);
}

TEST(VaulderFrameWndTest, ARememberedControlThatIsGoneIsForgotten) {
  Frame main_frame;
  QApplication::setActiveWindow(&main_frame.frame);
  main_frame.second->setFocus();
  Frame other;
  QApplication::setActiveWindow(&other.frame);
  delete main_frame.second;
  EXPECT_EQ(main_frame.frame.RememberedFocus(), nullptr);
  QApplication::setActiveWindow(&main_frame.frame);  // nothing to restore, nothing fails
  EXPECT_EQ(QApplication::activeWindow(), &main_frame.frame);
}

}  // namespace
}  // namespace vaulder_gui
