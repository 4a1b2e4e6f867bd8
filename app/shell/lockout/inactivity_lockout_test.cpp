/*
 * Drives the lockout with a scripted frame and a fake clock and judges it mostly by the ordered
 * log of calls it makes. The recording frame answers queries from public fields, so a test
 * describes a session by assigning them, and it takes the dialog's results from a queue. Its
 * dialog returns at once, so locking and unlocking normally finish inside one call. The minimise
 * test adds a real QWidget and the Qt event queue, because the resume after a restore is posted
 * and not called directly.
 */
#include "app/shell/lockout/inactivity_lockout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/records/office_options.h"
#include "app/records/options.h"
#include "app/shell/lockout/activity_tracker.h"
#include "platform/clock.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

// The cases cross the user's option with an office maximum above, at and below 0. In {false, 45,
// 30} the positive maximum first forces a lockout although the option is off, then caps 45 to 30.
TEST(LockoutMinutesTest, UserTimeoutCappedByTheOfficeMaximum) {
  const struct {
    bool enabled;
    int32_t user_minutes;
    int32_t office_maximum;
    int32_t minutes;
  } cases[] = {
      {true, 15, 60, 15},   // the defaults
      {true, 90, 60, 60},   // the office caps a longer timeout
      {true, 60, 60, 60},   // at the maximum
      {false, 15, 0, 0},    // neither asks: never
      {false, 15, -5, 0},   // below 0 is not forced either
      {false, 15, 30, 15},  // the office forces: the user's stored minutes when lower
      {false, 45, 30, 30},  // ... or the office's
      {true, 15, 0, 15},    // not forced: the user's alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.enabled << " " << c.user_minutes << " " << c.office_maximum);
    COptions user;
    user.InactivityTimeoutEnabled = c.enabled;
    user.InactivityMinutes = c.user_minutes;
    COfficeOptions office;
    office.MaxInactivityMinutes = c.office_maximum;
    EXPECT_EQ(LockoutMinutes(user, office), c.minutes);
  }
}

TEST(LockoutStatusTest, OnlyTheWrongPasswordLineReachesTheStatusBarWhileLocked) {
  EXPECT_TRUE(StatusMessageReachesStatusBar(false, "Ready"));
  EXPECT_TRUE(StatusMessageReachesStatusBar(true, "Lockout password incorrect"));
  EXPECT_FALSE(StatusMessageReachesStatusBar(true, "Session locked out"));
  // The trailing space matters: the text is compared whole, so a near match is held back like
  // other messages.
  EXPECT_FALSE(StatusMessageReachesStatusBar(true, "Lockout password incorrect "));
  EXPECT_FALSE(StatusMessageReachesStatusBar(true, "New message received"));
}

// A frame that records what the lockout asks of it and answers the dialog from a script.
class RecordingLockoutFrame final : public LockoutFrame {
 public:
  // Null for both options when session is false, which is how CheckInactivity recognises that
  // there is nothing to lock.
  COptions* GetCachedUserOptions() override { return session ? &user : nullptr; }
  COfficeOptions* GetCachedOfficeOptions() override { return session ? &office : nullptr; }
  bool RemembersPassword() override { return remembers; }
  size_t OpenPopupCount() override { return popups; }
  bool IsTransactionInProgress() override { return transaction; }
  bool IsWaitingForServer() override { return waiting; }
  // With online true and ready false, this answers true to IsOnline(false) and false to
  // IsOnline(true).
  bool IsOnline(bool require_ready) override { return online && (!require_ready || ready); }
  ConnectionState GetConnectionState() override { return state; }
  bool IsEngineInSession() override { return in_session; }
  std::string GetPreviousStatus() override { return previous_status; }
  void ChangeUserStatus(const std::string& text, bool urgent) override {
    log.push_back("status " + text + (urgent ? " urgent" : ""));
    // The old status is saved before it is overwritten: going from "Busy" to "Away" leaves "Busy"
    // as the previous status, which unlocking then asks for.
    previous_status = current_status;
    current_status = text;
  }
  void ShowLockedOut(bool locked) override { log.push_back(locked ? "splash" : "host view"); }
  // Kept out of the log, so tests that compare the whole log must look at frame_locked separately.
  void SetLockedOut(bool locked) override { frame_locked = locked; }
  void SetStatusMessage(const std::string& text) override { log.push_back("message " + text); }
  void Disconnect(bool close_after) override {
    log.push_back(std::string("disconnect") + (close_after ? " close" : ""));
  }
  void DoClose() override { log.push_back("close"); }
  void BringForwardAndRestore() override { log.push_back("forward"); }
  std::string GetUserName() override { return "amy"; }
  std::string GetOfficeName() override { return "Harbour Office"; }
  int RunLockoutDialog(const std::string& user_name, const std::string& office_name) override {
    log.push_back("dialog " + user_name + " / " + office_name);
    // Runs before the result is taken from the queue, so the callback can look at results.front()
    // to learn which answer is about to be given. It may do so only while the queue is not empty.
    if (during_dialog) during_dialog();
    // An empty script unlocks, so tests that only ask whether a lockout happened need not queue an
    // answer and end up unlocked.
    if (results.empty()) return kLockoutUnlocked;
    const int result = results.front();
    results.pop_front();
    return result;
  }

  bool session = true;
  COptions user;
  COfficeOptions office;
  bool remembers = false;
  size_t popups = 0;
  bool transaction = false;
  bool waiting = false;
  bool online = true;
  bool ready = true;
  ConnectionState state = kOnline;
  bool in_session = true;
  std::string current_status = "Busy";
  // Differs from current_status on purpose of the checks: a restored "Busy" proves that the status
  // was saved at locking, where "Online" would be this initial value.
  std::string previous_status = "Online";
  std::deque<int> results;
  std::function<void()> during_dialog;
  std::vector<std::string> log;
  bool frame_locked = false;
};

class InactivityLockoutTest : public ::testing::Test {
 protected:
  // The lockout keeps references to the other three members, so they are declared before it and
  // outlive it.
  InactivityLockoutTest() : clock_(kStart), tracker_(clock_), lockout_(frame_, tracker_, clock_) {}

  // Runs the 30-second check at `seconds` after the start; true when it locked.
  bool CheckAt(int64_t seconds) {
    clock_.Set(kStart + seconds);
    // A lockout logs at least the splash and the dialog, while a check that is held back logs
    // nothing, so a longer log means that it locked. IsLockedOut() would not do here, as the
    // scripted dialog has usually unlocked again by now.
    const size_t before = frame_.log.size();
    lockout_.CheckInactivity();
    return frame_.log.size() != before;
  }

  static constexpr int64_t kStart = 1'700'000'000;
  RecordingLockoutFrame frame_;
  platform::FakeClock clock_;
  ActivityTracker tracker_;
  InactivityLockout lockout_;
};

TEST_F(InactivityLockoutTest, LocksAfterTheMinutesOfThePolicy) {
  const struct {
    bool enabled;
    int32_t user_minutes;
    int32_t office_maximum;
    // Seconds after the start, derived from the lower of the user's minutes and the office
    // maximum: 90 under 60 locks at 3600, 40 under 30 at 1800.
    int64_t locks_at;  // seconds; 0 never
  } cases[] = {
      {true, 15, 60, 15 * 60},
      {true, 90, 60, 60 * 60},
      {false, 15, 0, 0},
      {false, 40, 30, 30 * 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.user_minutes << " " << c.office_maximum);
    frame_.user.InactivityTimeoutEnabled = c.enabled;
    frame_.user.InactivityMinutes = c.user_minutes;
    frame_.office.MaxInactivityMinutes = c.office_maximum;
    // The unlocking in the case before set the last activity to its own lock time, 900 seconds in
    // after the first case, so each case has to start again from kStart.
    tracker_.SetLastActivity(kStart);
    frame_.log.clear();
    if (c.locks_at == 0) {
      EXPECT_FALSE(CheckAt(24 * 3600));
      continue;
    }
    // Pins the boundary: for 15 minutes nothing happens at 899 seconds and the lockout comes at
    // exactly 900.
    EXPECT_FALSE(CheckAt(c.locks_at - 1));
    EXPECT_TRUE(CheckAt(c.locks_at));
    // The front of the log is the first call made, so "Away" goes out before the splash view
    // appears.
    EXPECT_EQ(frame_.log.front(), "status Away urgent");
  }
}

TEST_F(InactivityLockoutTest, ActivityAndOpenWorkPostponeTheLockout) {
  // A key press at minute 10 moves the lockout to minute 25.
  tracker_.Install();
  QWidget widget;
  // The key arrives at 600 seconds, and 15 minutes more make the lockout due at 1500.
  clock_.Set(kStart + 600);
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  QApplication::sendEvent(&widget, &key);
  // At 900 seconds only 300 have passed since the key, though the full 15 minutes have passed
  // since the start.
  EXPECT_FALSE(CheckAt(15 * 60));
  EXPECT_FALSE(CheckAt(25 * 60 - 1));

  // Each of these holds the lockout back however long nothing happens.
  const std::vector<std::pair<const char*, std::function<void(bool)>>> holds = {
      {"remembered password", [this](bool on) { frame_.remembers = on; }},
      {"open dialog", [this](bool on) { frame_.popups = on ? 1 : 0; }},
      {"transaction", [this](bool on) { frame_.transaction = on; }},
      {"outside a session", [this](bool on) { frame_.session = !on; }},
  };
  for (const auto& [name, hold] : holds) {
    SCOPED_TRACE(name);
    hold(true);
    EXPECT_FALSE(CheckAt(48 * 3600));
    // Released before the next one is set, so each hold is shown to be enough by itself.
    hold(false);
  }
  // The same moment locks as soon as no hold is left. This shows that the holds caused the
  // refusals above and that they did not count as activity.
  EXPECT_TRUE(CheckAt(48 * 3600));
}

TEST_F(InactivityLockoutTest, RightPasswordUnlocksAndRestoresThePreviousStatus) {
  frame_.results = {kLockoutUnlocked};
  lockout_.DoLockout(false);
  // The whole order is compared. The status goes back to "Busy" before the host view returns, and
  // the resumed message comes after it, once the frame's flag is cleared.
  EXPECT_EQ(frame_.log,
            (std::vector<std::string>{"status Away urgent", "splash", "message Session locked out",
                                      "dialog amy / Harbour Office", "status Busy urgent",
                                      "host view", "message Lockout session resumed", "forward"}));
  EXPECT_FALSE(lockout_.IsLockedOut());
  EXPECT_FALSE(frame_.frame_locked);
  EXPECT_EQ(frame_.current_status, "Busy");
}

TEST_F(InactivityLockoutTest, OfflineSessionLocksWithoutAStatusRequest) {
  frame_.online = false;
  // With online false, it is this state that lets the command through; the same false answer to
  // IsOnline(true) skips both status changes, so the log has no status line.
  frame_.state = kOffline;
  lockout_.OnLockout();
  EXPECT_EQ(frame_.log, (std::vector<std::string>{"splash", "message Session locked out",
                                                  "dialog amy / Harbour Office", "host view",
                                                  "message Lockout session resumed", "forward"}));
}

TEST_F(InactivityLockoutTest, LockoutCommandRefusedWhereItCannotRun) {
  frame_.remembers = true;  // the command works with a remembered password
  frame_.results = {kLockoutUnlocked};
  lockout_.OnLockout();
  EXPECT_FALSE(frame_.log.empty());

  const std::vector<std::pair<const char*, std::function<void()>>> refusals = {
      {"waiting for the server", [this] { frame_.waiting = true; }},
      {"disconnected",
       [this] {
         frame_.online = false;
         frame_.state = kDisconnected;
       }},
      {"connecting",
       [this] {
         frame_.online = false;
         frame_.state = kConnecting;
       }},
  };
  for (const auto& [name, refuse] : refusals) {
    SCOPED_TRACE(name);
    // Assigned in place, so the lockout's reference stays valid. It also undoes the refusal before
    // and empties the log, and must therefore come ahead of refuse().
    frame_ = RecordingLockoutFrame();
    refuse();
    lockout_.OnLockout();
    // An empty log means that the command returned before DoLockout, without even an "Away"
    // request.
    EXPECT_TRUE(frame_.log.empty());
  }
}

TEST_F(InactivityLockoutTest, QuitFiveWrongPasswordsAndKillsEndTheSession) {
  frame_.results = {kLockoutQuit};
  lockout_.DoLockout(false);
  // The engine counts as in session by default, so Quit disconnects with close_after set, and
  // neither the host view nor a resumed message follows.
  EXPECT_EQ(frame_.log.back(), "disconnect close");
  EXPECT_FALSE(lockout_.IsLockedOut());

  // The session ended under the dialog: the popup registry killed it and the program closes.
  frame_.log.clear();
  frame_.results = {kLockoutKilled};
  // Quit cleared the locked state, so this is a new lockout and not a resume.
  lockout_.DoLockout(false);
  EXPECT_EQ(frame_.log.back(), "close");

  // The dialog's timer saw the end of the session: nothing more to do.
  frame_.log.clear();
  frame_.results = {kLockoutSessionEnded};
  frame_.in_session = false;
  lockout_.DoLockout(false);
  // A session that ended by itself falls to the default branch: the flags are cleared, with no
  // disconnect, status change or message after the dialog.
  EXPECT_EQ(frame_.log.back(), "dialog amy / Harbour Office");
  EXPECT_FALSE(lockout_.IsLockedOut());
}

TEST_F(InactivityLockoutTest, MinimisedStaysLockedUntilTheFrameIsRestoredOrMaximised) {
  // The window manager's Restore and Maximize (the system commands of a minimised window)
  // arrive as window-state changes: either asks for the password again.
  const struct {
    const char* name;
    // A pointer to the member function lets one test body run both ways of bringing the window
    // back.
    void (QWidget::*show)();
  } kCases[] = {{"restore", &QWidget::showNormal}, {"maximise", &QWidget::showMaximized}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    QWidget frame_window;
    frame_window.show();
    lockout_.WatchFrameWindow(&frame_window);
    frame_.log.clear();
    frame_.results = {kLockoutMinimized, kLockoutUnlocked};
    // Minimises the window during the first dialog only: by the second, the front of the queue is
    // kLockoutUnlocked. The callback holds frame_window by reference and is replaced in the next
    // round before another dialog opens.
    frame_.during_dialog = [&] {
      if (frame_.results.front() == kLockoutMinimized) frame_window.showMinimized();
    };
    lockout_.DoLockout(false);
    // kLockoutMinimized returns early from DoLockout, so the lockout's flag and the frame's flag
    // both stay set.
    EXPECT_TRUE(lockout_.IsLockedOut());
    EXPECT_TRUE(frame_.frame_locked);
    EXPECT_EQ(frame_.log.back(), "dialog amy / Harbour Office");

    // No second dialog from the inactivity check or the command while locked.
    EXPECT_FALSE(CheckAt(48 * 3600));
    // locked_out_ turns the command away. Had a dialog opened, it would have used up the queued
    // unlock answer and added to the log.
    lockout_.OnLockout();
    EXPECT_EQ(frame_.log.back(), "dialog amy / Harbour Office");

    frame_.log.clear();
    (frame_window.*c.show)();
    // The filter only queues the resume, so the dialog appears once the event loop runs the posted
    // call.
    QCoreApplication::processEvents();
    // The log begins with the dialog because a resume skips "Away", the splash view and the
    // locked-out message, all done at the first locking.
    EXPECT_EQ(frame_.log, (std::vector<std::string>{"dialog amy / Harbour Office",
                                                    "status Busy urgent", "host view",
                                                    "message Lockout session resumed", "forward"}));
    EXPECT_FALSE(lockout_.IsLockedOut());
    // Takes the filter off before frame_window goes out of scope, leaving the lockout free to
    // watch the next round's window.
    lockout_.WatchFrameWindow(nullptr);
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
