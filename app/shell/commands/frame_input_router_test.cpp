/*
 * Drives FrameInputRouter with simulated keys, mouse buttons and drags on a real, active window.
 * The router is installed on the application as in the program, and a recording host and a
 * recording opener stand in for the frame's reactions and the desktop. A test sets the host's
 * public fields, sends input, then compares the recorded calls, the opened addresses or the focus
 * widget. Because the filter, the opener and the message boxes are installed globally, they have
 * to be taken out again after use.
 */
#include "app/shell/commands/frame_input_router.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "gui_components/testing/recording_url_opener.h"
#include "gui_components/utilities/help_request.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/url_opening.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The tests set the fields that the getters return, and each reaction appends one word or line to
// calls, so one comparison checks both what was called and in which order.
class RecordingRoutingHost final : public InputRoutingHost {
 public:
  QWidget* Frame() override { return frame; }
  QWidget* FilterTreePane() override { return tree; }
  QWidget* ListPane() override { return list; }
  bool IsEditing() override { return editing; }
  void OnBack() override { calls.push_back("back"); }
  void OnForward() override { calls.push_back("forward"); }
  int HelpContext() override { return context; }
  void OnDropFiles(const std::vector<std::string>& paths) override {
    // Two paths give a single entry such as "drop /tmp/a.txt /tmp/d.txt", so a drop counts as one
    // call however many files it has.
    std::string line = "drop";
    for (const std::string& path : paths) line += " " + path;
    calls.push_back(line);
  }

  QWidget* frame = nullptr;
  QWidget* tree = nullptr;
  QWidget* list = nullptr;
  bool editing = false;
  // Not zero, so that a help page opened from the frame can be told from the bare guide, which
  // context 0 gives.
  int context = 2;
  std::vector<std::string> calls;
};

// A frame with a tree pane inside a splitter-like holder, a list pane and a label editor; its
// Delete accelerator counts how often it fires.
class FrameInputRouterTest : public ::testing::Test {
 protected:
  // The child widgets belong to the frame through its layouts, so the raw pointers kept here need
  // no deletion.
  void SetUp() override {
    frame.setCentralWidget(new QWidget);
    auto* layout = new QVBoxLayout(frame.centralWidget());
    holder = new QWidget;
    auto* holder_layout = new QVBoxLayout(holder);
    tree = new QLineEdit("tree");
    holder_layout->addWidget(tree);
    // The router sets the focus on the pane, which is the holder; the proxy hands it on to the
    // line edit. That is why tests expect tree, not holder, as the focus widget.
    holder->setFocusProxy(tree);
    list = new QLineEdit("list");
    editor = new QLineEdit("label");
    layout->addWidget(holder);
    layout->addWidget(list);
    layout->addWidget(editor);
    host.frame = &frame;
    host.tree = holder;
    host.list = list;
    auto* erase = new QAction(&frame);
    erase->setShortcut(QKeySequence(Qt::Key_Delete));
    erase->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(erase, &QAction::triggered, [this] { ++deletes; });
    frame.addAction(erase);
    qApp->installEventFilter(&router);
    vaulder_gui::SetUrlOpener(&opener);
    frame.show();
    frame.activateWindow();
    // Focus changes and window shortcuts take effect only in an active window, so the tests must
    // not start before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  }
  // The opener and router are members of this fixture, so neither may stay installed once it is
  // destroyed.
  void TearDown() override {
    qApp->removeEventFilter(&router);
    vaulder_gui::SetUrlOpener(nullptr);
  }

  QMainWindow frame;
  QWidget* holder = nullptr;
  QLineEdit* tree = nullptr;
  QLineEdit* list = nullptr;
  QLineEdit* editor = nullptr;
  // Declared ahead of the router, which keeps a reference to it: members are built in this order
  // and destroyed in reverse.
  RecordingRoutingHost host;
  FrameInputRouter router{host};
  vaulder_gui::RecordingUrlOpener opener;
  int deletes = 0;
};

TEST_F(FrameInputRouterTest, TabMovesBetweenTreeAndList) {
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), list);
  tree->setFocus();
  QTest::keyClick(tree, Qt::Key_Backtab, Qt::ShiftModifier);  // with Shift too
  EXPECT_EQ(QApplication::focusWidget(), list);
  // From the frame itself the focus goes to the tree.
  frame.centralWidget()->setFocusPolicy(Qt::StrongFocus);
  frame.centralWidget()->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), frame.centralWidget());
  // The central widget is a direct child of the frame and lies outside the tree pane, so this
  // takes the router's second Tab branch.
  QTest::keyClick(frame.centralWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), tree);
}

TEST_F(FrameInputRouterTest, BackAndForwardFromKeysAndTheExtraButtonsOnRelease) {
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Back);
  QTest::keyClick(list, Qt::Key_Forward);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"back", "forward"}));
  host.calls.clear();
  // Press and release are sent apart to show that only the release counts. The left click further
  // down must add nothing to the two expected calls.
  QTest::mousePress(list, Qt::BackButton);
  EXPECT_TRUE(host.calls.empty());  // the press alone does nothing
  QTest::mouseRelease(list, Qt::BackButton);
  QTest::mousePress(list, Qt::ForwardButton);
  QTest::mouseRelease(list, Qt::ForwardButton);
  QTest::mouseClick(list, Qt::LeftButton);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"back", "forward"}));
}

TEST_F(FrameInputRouterTest, F1OpensTheHelpPageOfTheContext) {
  list->setFocus();
  // F1 with a modifier is not the router's, so nothing may be opened.
  QTest::keyClick(list, Qt::Key_F1, Qt::ShiftModifier);
  EXPECT_TRUE(opener.opened.empty());
  QTest::keyClick(list, Qt::Key_F1);
  host.context = 0;
  QTest::keyClick(list, Qt::Key_F1);
  // The two plain presses give two addresses: the first for context 2, the second for context 0,
  // which has no fragment.
  ASSERT_EQ(opener.opened.size(), 2u);
  EXPECT_EQ(opener.opened[0], HelpUrl(2).toStdString());
  EXPECT_EQ(opener.opened[1], UsersGuideUrl().toStdString());
  EXPECT_NE(opener.opened[0].find("#nameddest=context-2"), std::string::npos);
  // rfind with position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(opener.opened[1].rfind("https://", 0), 0u);
}

TEST_F(FrameInputRouterTest, AHelpButtonGoesTheSameRouteAndAFailedOpenIsTold) {
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  // A window's Help takes the same route as F1: the guide itself outside the frame.
  QWidget dialog;
  // The dialog is a window of its own, so the router uses context 0 although the host still says
  // 2.
  vaulder_gui::RequestHelp(&dialog);
  ASSERT_EQ(opener.opened, std::vector<std::string>{UsersGuideUrl().toStdString()});
  EXPECT_TRUE(boxes.shown().empty());
  // Each reason the desktop's opener can give reaches the user, with the address.
  const std::pair<platform::UrlOpenResult, const char*> cases[] = {
      {platform::UrlOpenResult::kNoOpener, "is not installed"},
      {platform::UrlOpenResult::kNotFound, "no guide at that address"},
      {platform::UrlOpenResult::kRefused, "may not be run"},
      {platform::UrlOpenResult::kFailed, "could not be started"}};
  opener.starts = false;
  // The first three results have texts of their own in OpenProgramHelp; kFailed checks its default
  // branch.
  for (const auto& [failure, why] : cases) {
    opener.failure = failure;
    vaulder_gui::RequestHelp(&dialog);
    // Guards the calls to back() below, which need a box to be there.
    ASSERT_FALSE(boxes.shown().empty());
    const QString text = boxes.shown().back().text;
    EXPECT_TRUE(text.contains("user's guide could not be opened")) << text.toStdString();
    EXPECT_TRUE(text.contains(UsersGuideUrl())) << text.toStdString();
    EXPECT_TRUE(text.contains(why)) << text.toStdString();
    EXPECT_EQ(boxes.shown().back().icon, QMessageBox::Warning);
  }
  // One box for each of the four failures and none for the earlier success.
  EXPECT_EQ(boxes.shown().size(), 4u);
  vaulder_gui::SetMessageBoxes(nullptr);
}

TEST_F(FrameInputRouterTest, DeleteWhileEditingGoesToTheEditor) {
  // A plain widget with the focus: the accelerator fires.
  frame.centralWidget()->setFocusPolicy(Qt::StrongFocus);
  frame.centralWidget()->setFocus();
  QTest::keyClick(frame.centralWidget(), Qt::Key_Delete);
  EXPECT_EQ(deletes, 1);
  // A label being edited keeps Delete.
  host.editing = true;
  frame.centralWidget()->setFocus();
  // The accelerator's count stays at 1 because the router accepts the shortcut override while
  // editing is set; clearing the flag lets the next Delete raise it to 2.
  QTest::keyClick(frame.centralWidget(), Qt::Key_Delete);
  EXPECT_EQ(deletes, 1);
  host.editing = false;
  QTest::keyClick(frame.centralWidget(), Qt::Key_Delete);
  EXPECT_EQ(deletes, 2);
}

TEST_F(FrameInputRouterTest, DropsTakeLocalFileUrlsOnly) {
  QMimeData data;
  data.setUrls({QUrl("file:///tmp/a.txt"), QUrl("https://example.com/b.txt"),
                QUrl("file://elsewhere/c.txt"), QUrl("file://localhost/tmp/d.txt"),
                QUrl("ftp://example.com/e.txt")});
  // Of the five addresses only the first and fourth stay, in their order: the others have a web or
  // ftp scheme or name another host.
  EXPECT_EQ(LocalDropPaths(&data), (std::vector<std::string>{"/tmp/a.txt", "/tmp/d.txt"}));

  // QApplication offers drag events only to widgets that accept drops, so without this the filter
  // would not see them.
  frame.setAcceptDrops(true);  // as the frame does
  const QPointF at(10, 10);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  // The enter goes ahead of the drop, as in a real drag, where accepting it makes the frame the
  // target.
  QApplication::sendEvent(&frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &drop);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"drop /tmp/a.txt /tmp/d.txt"}));

  QMimeData web;
  web.setUrls({QUrl("https://example.com/b.txt")});
  QDragEnterEvent refused(at.toPoint(), Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &refused);
  EXPECT_FALSE(refused.isAccepted());
  QDropEvent nothing(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&frame, &nothing);
  // Still the one entry from the first drop: a drag with only web addresses never reaches the
  // host.
  EXPECT_EQ(host.calls.size(), 1u);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
