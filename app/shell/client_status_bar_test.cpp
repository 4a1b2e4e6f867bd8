/*
 * Drives the status bar through its public setters and reads back icon, text, tip, gauge value and
 * timer state per pane. The fixture puts a fresh bar into a main window for each test. Animation
 * steps are forced by calling OnTimer directly, so no test waits a second for a tick. Only the
 * layout and click tests show the window, because they need real geometry or mouse events.
 */
#include "app/shell/client_status_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QTest>
#include <memory>
#include <optional>

#include "app/shell/status_icons.h"

namespace {
namespace VAULDER_UNITY_ID {

using Bar = CClientStatusBar;

class ClientStatusBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // setStatusBar hands the bar to the window, so bar_ is a plain pointer that stays valid only
    // as long as frame_ does. A failed ASSERT here keeps the test body from running on a bar
    // without its icons.
    frame_ = std::make_unique<QMainWindow>();
    bar_ = new Bar(frame_.get());
    ASSERT_TRUE(bar_->Create());
    frame_->setStatusBar(bar_);
    frame_->resize(900, 200);
  }
  // Every pane with a text, a tip and the gauges up, so that a state shows what it clears.
  void FillEverything() {
    for (int pane = 0; pane < Bar::kPaneCount; ++pane) {
      bar_->SetPaneText(pane, QStringLiteral("text %1").arg(pane));
      bar_->SetPaneTip(pane, QStringLiteral("tip %1").arg(pane));
    }
    // Has to come after the loop: it replaces "tip 6" with "Secure Delete Idle" and gives pane 6
    // its idle icon, which are the values the state table expects where that pane is kept.
    bar_->SetSecureDeleteIdle();
    for (int gauge = 0; gauge < 3; ++gauge) bar_->GaugeBar(gauge)->setValue(500);
  }

  std::unique_ptr<QMainWindow> frame_;
  Bar* bar_ = nullptr;
};

// One row of expectations. An empty string means the state must clear the value, while nullopt
// means that what FillEverything put there must survive.
struct StateCase {
  int state;
  const char* status;
  int connection_icon;
  const char* connection_text;
  int byte_icons;                    // on panes 3 and 4
  std::optional<const char*> bytes;  // the byte panes' text; nullopt: kept
  std::optional<const char*> message;
  std::optional<const char*> message_tip;
  std::optional<const char*> item_count;
  int secure_delete_icon;
  std::optional<const char*> secure_delete_tip;
  bool animating;
};

TEST_F(ClientStatusBarTest, EachConnectionStateShowsAndClearsItsPanes) {
  using namespace vaulder_app;
  // Disconnected clears the most, including the item count and pane 6. Offline clears the bytes
  // and the message but keeps the item count. Online keeps the message text and drops only its
  // tip. The row with lower-case "online" shows that the comparison with "Online" is
  // case-sensitive, giving "Online (online)".
  const StateCase cases[] = {
      {0, "", kIconDisconnected, "Disconnected", 0, "", "", "", "", 0, "", false},
      {1, "", kIconOffline, "Working Offline/Read-only", 0, "", "", "", std::nullopt,
       kIconSecureDeleteIdle, std::nullopt, false},
      {2, "Online", kIconOnline, "Online", kIconBytesSent, std::nullopt, std::nullopt, "",
       std::nullopt, kIconSecureDeleteIdle, std::nullopt, false},
      {2, "Busy", kIconOnline, "Online (Busy)", kIconBytesSent, std::nullopt, std::nullopt, "",
       std::nullopt, kIconSecureDeleteIdle, std::nullopt, false},
      {2, "online", kIconOnline, "Online (online)", kIconBytesSent, std::nullopt, std::nullopt, "",
       std::nullopt, kIconSecureDeleteIdle, std::nullopt, false},
      {3, "ignored", kIconTransaction, "Transaction in progress...", kIconBytesSent, std::nullopt,
       std::nullopt, std::nullopt, std::nullopt, kIconSecureDeleteIdle, std::nullopt, true},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "state " << c.state << " status " << c.status);
    FillEverything();
    bar_->SetConnectionState(c.state, QString::fromUtf8(c.status));
    EXPECT_EQ(bar_->PaneIcon(Bar::kPaneConnection), c.connection_icon);
    EXPECT_EQ(bar_->PaneText(Bar::kPaneConnection).toStdString(), c.connection_text);
    EXPECT_EQ(bar_->PaneIcon(Bar::kPaneBytesSent), c.byte_icons);
    // The row names only pane 3's icon. Pane 4 has an icon of its own that comes and goes with it,
    // so just zero or non-zero carries over.
    EXPECT_EQ(bar_->PaneIcon(Bar::kPaneBytesReceived),
              c.byte_icons == 0 ? 0 : int{kIconBytesReceived});
    const auto expect_text = [&](int pane, std::optional<const char*> text) {
      EXPECT_EQ(bar_->PaneText(pane),
                text ? QString::fromUtf8(*text) : QStringLiteral("text %1").arg(pane))
          << "pane " << pane;
    };
    expect_text(Bar::kPaneBytesSent, c.bytes);
    expect_text(Bar::kPaneBytesReceived, c.bytes);
    expect_text(Bar::kPaneMessage, c.message);
    expect_text(Bar::kPaneItemCount, c.item_count);
    EXPECT_EQ(bar_->PaneTip(Bar::kPaneMessage),
              c.message_tip ? QString::fromUtf8(*c.message_tip) : QStringLiteral("tip 0"));
    EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), c.secure_delete_icon);
    // The kept tip is the idle one rather than "tip 6", because FillEverything sets the idle state
    // last.
    EXPECT_EQ(bar_->PaneTip(Bar::kPaneSecureDelete), c.secure_delete_tip
                                                         ? QString::fromUtf8(*c.secure_delete_tip)
                                                         : QStringLiteral("Secure Delete Idle"));
    for (int gauge = 0; gauge < 3; ++gauge) EXPECT_EQ(bar_->GaugeBar(gauge)->value(), 0);
    EXPECT_EQ(bar_->TimerActive(Bar::kTransactionTimer), c.animating);
    // The counter is still 0 here because no event loop has run since the state was set, so no
    // timer event can have advanced it.
    EXPECT_EQ(bar_->TransactionCounter(), c.animating ? 0 : -1);
    // Going online also brings back the byte icons, so the offline row that follows a disconnected
    // one has icons to remove. FillEverything sets no icons on those panes.
    bar_->SetConnectionState(Bar::kOnline, QStringLiteral("Online"));  // stops any animation
  }
}

TEST_F(ClientStatusBarTest, TransactionAnimationStartsOnceAndAlternatesUntilLeft) {
  using namespace vaulder_app;
  bar_->SetConnectionState(Bar::kTransaction, QString());
  bar_->OnTimer(Bar::kTransactionTimer);  // counter 0: the second frame
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneConnection), kIconTransactionSecond);
  EXPECT_EQ(bar_->TransactionCounter(), 1);
  // A repeated transaction state neither restarts the counter nor starts a second timer.
  bar_->SetConnectionState(Bar::kTransaction, QString());
  EXPECT_EQ(bar_->TransactionCounter(), 1);
  EXPECT_TRUE(bar_->TimerActive(Bar::kTransactionTimer));
  // The tick at counter 1 shows the first icon again and wraps the counter to 0, so the two icons
  // alternate with a period of two ticks.
  bar_->OnTimer(Bar::kTransactionTimer);
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneConnection), kIconTransaction);
  EXPECT_EQ(bar_->TransactionCounter(), 0);
  bar_->SetConnectionState(Bar::kOffline, QString());
  EXPECT_FALSE(bar_->TimerActive(Bar::kTransactionTimer));
  EXPECT_EQ(bar_->TransactionCounter(), -1);
}

TEST_F(ClientStatusBarTest, SecureDeleteIndicatorStates) {
  using namespace vaulder_app;
  // A non-zero start value makes the zero expected after the error meaningful.
  bar_->GaugeBar(Bar::kGaugeBackground)->setValue(700);
  bar_->SetSecureDeleteWorking();
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), kIconSecureDeleteWorking);
  EXPECT_EQ(bar_->PaneText(Bar::kPaneSecureDelete), "Deleting");
  EXPECT_EQ(bar_->PaneTip(Bar::kPaneSecureDelete), "Secure Delete Working");
  EXPECT_TRUE(bar_->TimerActive(Bar::kSecureDeleteTimer));
  bar_->OnTimer(Bar::kSecureDeleteTimer);
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), kIconSecureDeleteWorkingSecond);
  // Working again while animating keeps the animation's frame.
  bar_->SetSecureDeleteWorking();
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), kIconSecureDeleteWorkingSecond);
  EXPECT_EQ(bar_->SecureDeleteCounter(), 1);
  bar_->OnTimer(Bar::kSecureDeleteTimer);
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), kIconSecureDeleteWorking);

  bar_->SetSecureDeleteError();
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), kIconSecureDeleteError);
  EXPECT_EQ(bar_->PaneText(Bar::kPaneSecureDelete), "Error");
  EXPECT_EQ(bar_->PaneTip(Bar::kPaneSecureDelete), "Secure Delete Error");
  EXPECT_FALSE(bar_->TimerActive(Bar::kSecureDeleteTimer));
  EXPECT_EQ(bar_->SecureDeleteCounter(), -1);
  EXPECT_EQ(bar_->GaugeBar(Bar::kGaugeBackground)->value(), 0);

  bar_->SetSecureDeleteIdle();
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), kIconSecureDeleteIdle);
  // Idle is shown by icon and tip alone. The empty text also proves that "Error" does not linger.
  EXPECT_EQ(bar_->PaneText(Bar::kPaneSecureDelete), "");
  EXPECT_EQ(bar_->PaneTip(Bar::kPaneSecureDelete), "Secure Delete Idle");
}

TEST_F(ClientStatusBarTest, LeavingDisconnectedKeepsTheSecureDeletePaneEmptyUntilItsNextMessage) {
  // Disconnecting while the wiping animation runs is the harder case: going online afterwards must
  // not bring back the working icon or its tip.
  bar_->SetSecureDeleteWorking();
  bar_->SetConnectionState(Bar::kDisconnected, QString());
  bar_->SetConnectionState(Bar::kOnline, QStringLiteral("Online"));
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), 0);
  EXPECT_EQ(bar_->PaneTip(Bar::kPaneSecureDelete), "");
  bar_->SetSecureDeleteIdle();
  EXPECT_EQ(bar_->PaneIcon(Bar::kPaneSecureDelete), vaulder_app::kIconSecureDeleteIdle);
}

TEST_F(ClientStatusBarTest, ByteCountsAndPaneLayout) {
  // The count is printed as given and the flag only picks the unit, so 4096 with in_kb reads "4096
  // KB", not "4 KB". The value 9000000000 is above the 32-bit limit of 4294967296 and would come
  // out wrong if the count were narrowed on the way.
  const struct {
    int pane;
    int64_t count;
    bool in_kb;
    const char* text;
  } cases[] = {
      {Bar::kPaneBytesSent, 0, false, "0 bytes"},
      {Bar::kPaneBytesSent, 1023, false, "1023 bytes"},
      {Bar::kPaneBytesReceived, 4096, true, "4096 KB"},
      {Bar::kPaneBytesReceived, 9000000000LL, true, "9000000000 KB"},
  };
  for (const auto& c : cases) {
    bar_->SetByteCount(c.pane, c.count, c.in_kb);
    EXPECT_EQ(bar_->PaneText(c.pane).toStdString(), c.text);
  }
  frame_->resize(1400, 200);
  frame_->show();
  // Widths are meaningful only after the window has been laid out, hence the wait before any of
  // them is read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  // At least the Windows widths, and every fixed text fits whole in this font.
  for (int pane = 1; pane < Bar::kPaneCount; ++pane) {
    EXPECT_GE(bar_->PaneWidget(pane)->width(), Bar::kWidths[pane]) << pane;
  }
  bar_->SetConnectionState(Bar::kTransaction, QString());
  bar_->SetSecureDeleteWorking();
  bar_->SetPaneText(Bar::kPaneItemCount, "12,345 documents");
  for (int pane : {Bar::kPaneItemCount, Bar::kPaneConnection, Bar::kPaneSecureDelete}) {
    QWidget* box = bar_->PaneWidget(pane);
    const int needed = box->fontMetrics().horizontalAdvance(bar_->PaneText(pane));
    // Takes the last label in the box as the text label, so this depends on the icon label, where
    // there is one, being created first.
    auto* label = box->findChildren<QLabel*>().back();
    // A text change only posts a layout request. Without handling the pending events, the width
    // read next could be the one from before the change.
    QCoreApplication::processEvents();
    EXPECT_GE(label->width(), needed) << pane << " " << bar_->PaneText(pane).toStdString();
  }
  // The fixed panes have nominal widths of 4 * 90 + 150 + 60 = 570, so a 1400-pixel window leaves
  // the message pane plenty. The low bound of 200 allows for panes that grew with the font.
  EXPECT_GT(bar_->PaneWidget(Bar::kPaneMessage)->width(), 200);
  EXPECT_GE(bar_->height(), 20);
  // The three gauges share pane 2 in thirds.
  const int first = bar_->GaugeBar(0)->width();
  // The pane's width need not divide by three, so the bars may differ by a leftover pixel or so.
  EXPECT_NEAR(bar_->GaugeBar(1)->width(), first, 2);
  EXPECT_NEAR(bar_->GaugeBar(2)->width(), first, 2);
  EXPECT_EQ(bar_->GaugeBar(0)->maximum(), 1000);
}

TEST_F(ClientStatusBarTest, ClicksOnTheConnectionPaneAskForTheStatusMenu) {
  std::vector<QPoint> asked;
  bar_->status_menu_requested = [&](const QPoint& at) { asked.push_back(at); };
  frame_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_.get()));
  QWidget* pane = bar_->PaneWidget(Bar::kPaneConnection);
  QTest::mouseRelease(pane, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(pane, Qt::RightButton, {}, QPoint(6, 6));
  // The middle button and the release on pane 6 must add nothing, which is why exactly two
  // requests are expected below.
  QTest::mouseRelease(pane, Qt::MiddleButton, {}, QPoint(6, 6));
  QTest::mouseRelease(bar_->PaneWidget(Bar::kPaneSecureDelete), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(asked.size(), 2u);
  // The callback receives screen coordinates, so the pane-local point is mapped before comparing.
  EXPECT_EQ(asked[0], pane->mapToGlobal(QPoint(5, 5)));
}

TEST(ClientStatusBarCreateTest, AnIconThatCannotBeLoadedFailsCreation) {
  QMainWindow frame;
  auto* bar = new CClientStatusBar(&frame);
  // The loader fails for a single icon and draws the others, so one null icon is enough to make
  // Create return false.
  EXPECT_FALSE(bar->Create([](int id) {
    return id == vaulder_app::kIconSecureDeleteError ? QIcon() : vaulder_app::DrawStatusIcon(id);
  }));
  // These are the eleven ids the default drawing covers. An id outside them, such as 17, gives a
  // null icon, the same value Create treats as a failure.
  for (int id : {14, 15, 16, 25, 33, 34, 36, 170, 172, 174, 176}) {
    EXPECT_FALSE(vaulder_app::DrawStatusIcon(id).isNull()) << id;
  }
  EXPECT_TRUE(vaulder_app::DrawStatusIcon(17).isNull());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
