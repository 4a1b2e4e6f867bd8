// The main frame over the recording engine port (no server): the stored placement at the first
// showing and at the close, the gauges and panes its posted messages move, the status message
// while locked out, the status commands' conditions and the inter-office hand-over.
#include "app/shell/main_frame.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/client_app.h"
#include "app/shell/client_status_bar.h"
#include "app/shell/frame_login_checks.h"
#include "app/shell/host/host_splash_view.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame_rules.h"
#include "app/shell/status_icons.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_central_seams.h"
#include "app/testing/recording_engine_port.h"
#include "app/testing/recording_prompt_seam.h"
#include "gui_components/popups/registered_popup.h"
#include "gui_components/utilities/message_box.h"
#include "platform/profile_settings.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

using testing::RecordingEnginePort;

// Answers the frame's dialogs without showing any. The connect dialog accepts as many times as
// connects says and counts down, so with connects = 1 the first call fills in the profile and a
// second one is cancelled. The default of 0 cancels at once and leaves the profile untouched.
class NoDialogs final : public FrameDialogs {
 public:
  int RunConnectDialog(connection_parameters& profile, QWidget*) override {
    if (connects == 0) return QDialog::Rejected;
    --connects;
    profile.user_name = "user01";
    profile.office_name = "Office";
    profile.data_directory = data_directory;
    return QDialog::Accepted;
  }
  int ShowWarning(int, QWidget*) override { return QDialog::Accepted; }
  // How many connect dialogs the user answers with OK, with this data folder.
  int connects = 0;
  std::string data_directory;
};

// An engine whose open, on whatever thread it runs, returns only once the GUI thread has run a
// timer of its own three times meanwhile, or after a bound: an open run on the GUI thread
// sees no tick.
class SlowOpenEnginePort final : public RecordingEnginePort {
 public:
  // The count is raised by a QTimer in the test, which fires only while the GUI thread runs its
  // event loop. If this ran on the GUI thread, the loop would block that timer, end at the
  // five-second deadline and record 0 ticks. The recording base class then gives the actual
  // answer.
  bool open(const EngineConnectionSettings& settings, EngineOpenFailure* failure) override {
    // The application object lives in the GUI thread, so its thread is the one to compare with.
    on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    const int before = ticks.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ticks.load() < before + 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ticks_during_open = ticks.load() - before;
    return RecordingEnginePort::open(settings, failure);
  }
  std::atomic<int> ticks{0};
  // Starts as true so that the test's check for false also fails when open never ran. The three
  // fields are atomic because open can run on another thread while the GUI thread counts ticks.
  std::atomic<bool> on_gui_thread{true};
  std::atomic<int> ticks_during_open{0};
};

// A registered popup that is only listed, never shown.
class ListedPopup final : public vaulder_gui::RegisteredPopup {
 public:
  // Only marks the popup as killed. The object is a local of the test, so it must not delete
  // itself.
  void Kill() override { SetKilled(); }
};

// Holds what the frame refers to by pointer or reference: settings, dialogs, prompts, parts and
// the clock. Each test keeps its frame in a local variable, so the frame is gone before these
// members are. engine_ does not own the port and is valid only as long as the frame is.
class MainFrameTest : public ::testing::Test {
 protected:
  // Builds a frame that does not connect by itself, with the given port or, for null, a plain
  // recording one. A frame has to be shown with FirstShow by the test.
  std::unique_ptr<CMainFrame> MakeFrame(std::unique_ptr<RecordingEnginePort> port = nullptr) {
    vaulder_app::testing::InitializeLogOnce();
    MainFrameSetup setup;
    setup.settings = &settings_;
    setup.dialogs = &dialogs_;
    setup.connect_at_start = false;
    setup.login_checks = std::make_unique<FrameLoginChecks>(prompts_);
    if (port == nullptr) port = std::make_unique<RecordingEnginePort>();
    // Taken before the move below, after which port is null.
    engine_ = port.get();
    setup.engine = std::move(port);
    // The frame's clock reads now_ at each call, so a test lets time pass by adding to now_ and
    // needs no sleep.
    setup.tick = [this] { return now_; };
    return std::make_unique<CMainFrame>(std::move(setup), parts_);
  }
  void SetUp() override { vaulder_gui::SetMessageBoxes(&boxes_); }
  // The message box seam is a global pointer to a member of this fixture, so it is reset before
  // boxes_ is destroyed.
  void TearDown() override { vaulder_gui::SetMessageBoxes(nullptr); }
  std::string Stored() {
    return settings_.GetProfileString("Main Window Settings", "Main Window Position").value_or("");
  }

  platform::InMemoryProfileSettings settings_;
  CentralLog areas_log_;
  testing::RecordingFrameParts parts_{areas_log_};
  NoDialogs dialogs_;
  // No frame here logs in: the login checks never ask.
  RecordingPromptSeam prompts_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  RecordingEnginePort* engine_ = nullptr;
  uint32_t now_ = 10000;
};

TEST_F(MainFrameTest, ThePlacementIsRestoredAtTheFirstShowingAndSavedAtTheClose) {
  // The order is top, left, bottom, right and a flag. This one gives x 20, y 10, a height of 400 -
  // 10 = 390 and a width of only 300 - 20 = 280, which is raised to 780.
  ASSERT_TRUE(settings_.WriteProfileString("Main Window Settings", "Main Window Position",
                                           "10 20 400 300 1"));
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  // Narrower than 780: widened.
  EXPECT_EQ(frame->geometry(), QRect(20, 10, 780, 390));
  EXPECT_TRUE(frame->TimerRunning(0));
  EXPECT_TRUE(frame->TimerRunning(1));
  EXPECT_EQ(frame->windowTitle(), "Vaulder");
  EXPECT_TRUE(frame->SplashView()->isVisible());
  EXPECT_FALSE(frame->HostView()->isVisible());
  // Disconnected, the toolbar offers Connect and not Disconnect, with no message posted yet.
  auto* bar = frame->findChild<QToolBar*>();
  ASSERT_NE(bar, nullptr);
  // Finds a toolbar action by the command number in its data, or gives null when the bar has none.
  auto button = [bar](uint32_t id) -> QAction* {
    for (QAction* action : bar->actions()) {
      if (action->data().toUInt() == id) return action;
    }
    return nullptr;
  };
  ASSERT_NE(button(32773), nullptr);
  QTRY_VERIFY(button(32773)->isEnabled());
  EXPECT_FALSE(button(32774) != nullptr && button(32774)->isEnabled());

  // Saved with the edges in the stored order: top 40, left 30, bottom 40 + 500 = 540, right 30 +
  // 800 = 830.
  frame->setGeometry(QRect(30, 40, 800, 500));
  QGuiApplication::clipboard()->setText("a line of a document");
  frame->DoClose();
  EXPECT_TRUE(frame->IsClosing());
  EXPECT_EQ(Stored(), "40 30 540 830 1");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty()) << "nothing stays on the clipboard";
  QTRY_VERIFY(!frame->isVisible());
}

TEST_F(MainFrameTest, WithNothingStoredTheFrameOpensAtItsDefaultPlacementNotItsSizeHint) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect's bottom() and right() name the last pixel inside, while FrameRect's edges lie one past
  // it, hence the + 1 here and the - 1 when converting back. An area 800 high from 0 has bottom()
  // 799 and is passed as 800.
  const FrameRect expected =
      DefaultPlacement({work.top(), work.left(), work.bottom() + 1, work.right() + 1});
  EXPECT_EQ(frame->geometry(), QRect(QPoint(expected.left, expected.top),
                                     QPoint(expected.right - 1, expected.bottom - 1)));
  EXPECT_GE(frame->height(), work.height() / 2);
}

TEST_F(MainFrameTest, AMinimisedFrameLeavesTheStoredPlacementAsItWas) {
  // Only four numbers, without the flag, are accepted too. A save would write five, as the test
  // above shows, so finding the same four at the end proves that the close wrote nothing.
  ASSERT_TRUE(settings_.WriteProfileString("Main Window Settings", "Main Window Position",
                                           "10 20 400 900"));
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  EXPECT_EQ(frame->geometry().topLeft(), QPoint(20, 10));
  frame->showMinimized();
  QTRY_VERIFY(frame->isMinimized());
  frame->DoClose();
  EXPECT_EQ(Stored(), "10 20 400 900");
}

// The first parameter carries the gauge position and the second the byte count. Middle positions
// are limited by the clock, while the ends get through at once, so now_ is moved between the calls
// to reach both cases.
TEST_F(MainFrameTest, ByteAndBackgroundGaugesFollowTheirEvents) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  CClientStatusBar& bar = *frame->StatusBar();
  const uint32_t sent = kEngineEventBase + 46;
  const uint32_t received = kEngineEventBase + 47;
  const uint32_t background = kEngineEventBase + 48;

  frame->OnMessage(sent, 40, 5000);  // 1 to 50 never move a byte gauge
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneBytesSent), "");
  now_ += 200;
  // The high bit is not part of the position: the gauge shows 600. With it set, the count 1234
  // appears as KB, whereas the calls below without it show bytes.
  frame->OnMessage(sent, 0x80000000u | 600, 1234);
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneBytesSent), "1234 KB");
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeSent)->value(), 600);
  now_ += 50;  // too soon for a middle value
  frame->OnMessage(sent, 700, 2000);
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeSent)->value(), 600);
  frame->OnMessage(sent, 0x7FFF, 999);  // above 975: at once, shown as 1000 at most
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeSent)->value(), 1000);
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneBytesSent), "999 bytes");
  frame->OnMessage(received, 0, 0);  // 0 always
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneBytesReceived), "0 bytes");

  now_ += 200;
  // Position 20 does move this gauge, although 1 to 50 are ignored for the byte gauges. The 30
  // that comes 10 ticks later is dropped as too soon, and 1000 passes without a wait.
  frame->OnMessage(background, 20, 0);
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeBackground)->value(), 20);
  now_ += 10;
  frame->OnMessage(background, 30, 0);
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeBackground)->value(), 20);
  frame->OnMessage(background, 1000, 0);
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeBackground)->value(), 1000);
}

TEST_F(MainFrameTest, SecureDeleteStatesReachThePane) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  CClientStatusBar& bar = *frame->StatusBar();
  frame->OnMessage(kSecureDeleteWorking, 0, 0);
  EXPECT_EQ(bar.PaneIcon(CClientStatusBar::kPaneSecureDelete), kIconSecureDeleteWorking);
  frame->OnMessage(kSecureDeleteIdle, 0, 0);
  EXPECT_EQ(bar.PaneIcon(CClientStatusBar::kPaneSecureDelete), kIconSecureDeleteIdle);
  // Set by hand to a value other than 0, so that the reset by the error message can be seen.
  bar.GaugeBar(CClientStatusBar::kGaugeBackground)->setValue(400);
  frame->OnMessage(kSecureDeleteError, 0, 0);
  EXPECT_EQ(bar.PaneIcon(CClientStatusBar::kPaneSecureDelete), kIconSecureDeleteError);
  EXPECT_EQ(bar.GaugeBar(CClientStatusBar::kGaugeBackground)->value(), 0);
  frame->OnMessage(kSecureDeletePrivilege, 0, 0);
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneMessage),
            "Insufficient permissions to securely delete some file(s).");
}

TEST_F(MainFrameTest, StatusMessagesWhileLockedOutOnlyReachTheLogPane) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  CClientStatusBar& bar = *frame->StatusBar();
  frame->SetStatusMessage("Connecting...", {});
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneMessage), "Connecting...");
  EXPECT_EQ(bar.PaneTip(CClientStatusBar::kPaneMessage), "Connecting...");
  // While locked out, an ordinary message leaves the pane on its old text, but the one about the
  // lockout password is let through. Both still get a row in the log pane.
  frame->SetLockedOut(true);
  frame->SetStatusMessage("Document downloaded", {});
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneMessage), "Connecting...");
  frame->SetStatusMessage("Lockout password incorrect", {});
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneMessage), "Lockout password incorrect");
  frame->SetLockedOut(false);
  frame->SetStatusMessage("", {"first line", "second line"});  // lines only: the pane stays
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneMessage), "Lockout password incorrect");
  frame->SetStatusMessage("", {});
  EXPECT_EQ(bar.PaneText(CClientStatusBar::kPaneMessage), "");
  // One row each for the three texts, including the one held back from the pane, and one for each
  // of the two extra lines: 3 + 2 = 5. The fully empty call clears the pane and adds no row.
  // Polled, because rows may arrive through the event loop.
  QTRY_COMPARE(frame->HostView()->LogPane().Rows().size(), 5);
  const QStringList rows = frame->HostView()->LogPane().Rows();
  EXPECT_TRUE(rows[1].contains("Document downloaded"));
  EXPECT_TRUE(rows[3].contains("first line"));
}

TEST_F(MainFrameTest, StatusCommandsNeedAnOnlineFrameThatWaitsForNothing) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  // This command comes in as a posted message, the next one by a direct call. Both must leave the
  // status empty.
  frame->OnMessage(kCommandMessage, 32877, 0);  // "Away" while disconnected
  EXPECT_EQ(frame->CurrentStatus(), "");
  frame->SetLockedOut(true);
  frame->OnStatusCommand(32876);
  EXPECT_EQ(frame->CurrentStatus(), "");
}

// An answer of 0 refuses and 1 accepts. Each obstacle is set up alone on top of an online session
// and removed again, so a refusal can be traced to that one condition.
TEST_F(MainFrameTest, TheInterOfficeHandOverIsTakenOnlyWhenNothingElseIsGoingOn) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  frame->FirstShow();
  const std::vector<uint8_t> data = {'d', 'a', 't', 'a'};
  EXPECT_EQ(frame->OnAcceptInterOfficeExportQuery(), 0) << "no online session";
  EXPECT_EQ(frame->OnInterOfficeHandOver("other", data), 0);
  engine_->SetState(kEngineOnlineSession, true);
  EXPECT_EQ(frame->OnAcceptInterOfficeExportQuery(), 1);
  {
    // Being constructed is enough to count as an open dialog. The block ends its life, so it
    // cannot cause the refusals checked further down.
    ListedPopup dialog;  // any dialog open
    EXPECT_EQ(frame->OnAcceptInterOfficeExportQuery(), 0);
  }
  frame->SetLockedOut(true);
  EXPECT_EQ(frame->OnAcceptInterOfficeExportQuery(), 0);
  frame->SetLockedOut(false);
  frame->BeginTransaction(std::string("Working..."));
  EXPECT_EQ(frame->OnAcceptInterOfficeExportQuery(), 0);
  engine_->SetState(kEngineOnlineSession, true);
  frame->EndTransaction(std::string());
  EXPECT_EQ(frame->OnInterOfficeHandOver("other", data), 1);
  EXPECT_EQ(parts_.calls.back(), "hand-over other:data");
  EXPECT_FALSE(frame->IsBusy());
  // Closes the session again, so that the frame is destroyed with its engine closed.
  engine_->SetState(kEngineClosed, false);
}

TEST_F(MainFrameTest, TheWindowAnswersWhileConnectOpensTheLocalDatabase) {
  // The process number keeps test runs at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      ("vaulder-frame-open-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(folder);
  dialogs_.connects = 1;
  dialogs_.data_directory = folder.string() + "/";
  auto port = std::make_unique<SlowOpenEnginePort>();
  // The port moves into the frame below, so this plain pointer is the way to reach the subclass's
  // counters. It is valid only while the frame lives.
  SlowOpenEnginePort* slow = port.get();
  // The open's refusal is what the frame then shows: the frame goes on after the open.
  slow->SetAnswer("open", false);
  std::unique_ptr<CMainFrame> frame = MakeFrame(std::move(port));
  frame->FirstShow();
  QTimer timer;
  // A termination signal that arrives during the open is taken once Connect has gone on.
  bool quit = false;
  bool quit_during_open = false;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    EXPECT_TRUE(frame->IsBusy()) << "the frame's commands wait for the open";
    // The increment returns the old value, so only the first tick asks for the end of the program,
    // while every tick counts towards the three that open waits for.
    if (slow->ticks++ == 0) EndProgramBySignal(frame.get(), [&] { quit = true; });
    // Latches: once quit has been seen during the open it stays true, even if later ticks find the
    // open finished.
    if (frame->IsOpeningDatabase()) quit_during_open = quit_during_open || quit;
  });
  timer.start(2);
  // Returns only after the open has ended, yet has to keep the event loop running meanwhile, or
  // the timer would never tick.
  frame->OnConnect();
  timer.stop();
  EXPECT_FALSE(quit_during_open);
  EXPECT_TRUE(QTest::qWaitFor([&] { return quit; }, 5000));
  EXPECT_FALSE(slow->on_gui_thread.load());
  EXPECT_GE(slow->ticks_during_open.load(), 3);
  EXPECT_EQ(slow->Calls("open").size(), 1u);
  // An ASSERT, since the next line reads the first box and must not run on an empty list.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Database is locked by another instance of Vaulder.");
  EXPECT_FALSE(frame->IsOpeningDatabase());
  EXPECT_FALSE(frame->IsBusy());
  EXPECT_EQ(frame->GetConnectionState(), kDisconnected);
  // The overload with an error code keeps a failed clean-up from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

TEST_F(MainFrameTest, WhatTheFrameDoesNotHandleItselfReachesItsParts) {
  std::unique_ptr<CMainFrame> frame = MakeFrame();
  EXPECT_TRUE(parts_.calls.empty()) << "nothing reaches the parts before the first showing";
  frame->FirstShow();
  // The disconnected state's display, which the tray icon follows.
  EXPECT_EQ(parts_.calls, std::vector<std::string>{"display changed"});
  // Drops the display call, so that the list below holds only what the following calls cause.
  parts_.calls.clear();
  // The tray's and the balloons' messages, first and last; the frame's own messages stay.
  frame->OnMessage(2025, 0, 0);
  frame->OnMessage(2033, 0, 0);
  // Handled by the frame itself, so it must not appear in the parts' calls.
  frame->OnMessage(kPumpMessage, 0, 0);
  Action action;
  frame->DoUserManager(action);
  EXPECT_EQ(parts_.calls,
            (std::vector<std::string>{"notifier 2025", "notifier 2033", "user manager"}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
