#include "app/shell/session/local_state_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "app/records/options.h"
#include "app/testing/recording_engine_port.h"
#include "gui_components/utilities/message_box.h"

namespace {
namespace VAULDER_UNITY_ID {

// An engine client whose local state store answers at once or waits, on the dialog's worker,
// until the test releases it or the dialog's cancel flag is set.
class StandInStateStore final : public vaulder_app::testing::RecordingEnginePort {
 public:
  // A successful answer of false lets the worker get past its null key check, which would
  // otherwise be fatal.
  bool current_user_has_null_key(bool& out) override {
    out = false;
    return true;
  }
  bool set_local_persistent_state(int32_t kind, vaulder_serialized_object* state, bool,
                                  std::unique_ptr<ConstructorInputStream>,
                                  const volatile uint8_t* cancel, ProgressCallback progress,
                                  platform::MessageTarget* target, bool& fallback,
                                  std::string& error_text) override {
    stored_kind = kind;
    stored_state = state;
    const bool cancelled = Work(cancel, progress, target);
    // Only a cancelled wait reports the fallback. The return value depends on error alone, so a
    // skipped store without an error text still counts as a success here.
    fallback = cancelled;
    error_text = error;
    returned = true;
    return error.empty();
  }
  bool get_local_persistent_state(int32_t kind, std::unique_ptr<vaulder_serialized_object>& state,
                                  std::unique_ptr<OutputStream>, ProgressCallback progress,
                                  platform::MessageTarget* target,
                                  std::string& error_text) override {
    stored_kind = kind;
    // A read has no cancel flag, so only Release or the round limit ends its wait.
    Work(nullptr, progress, target);
    // Some concrete state object is enough; the tests check that one arrived, not what it holds.
    state = std::make_unique<COptions>();
    error_text = error;
    returned = true;
    return error.empty();
  }

  // May come before the worker starts to wait or after it has gone: released_ stays set, so a late
  // Work leaves its loop at once, and a notification without a waiter does nothing.
  void Release() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

  // The plain fields are set before exec() starts the worker or read after its join; the atomics
  // may also be read while it runs.
  bool slow = false;
  std::string error;
  std::atomic<bool> returned{false};
  std::atomic<bool> saw_cancel{false};
  std::atomic<bool> on_gui_thread{false};
  int32_t stored_kind = -1;
  vaulder_serialized_object* stored_state = nullptr;

 private:
  // True when the cancel flag ended the wait.
  bool Work(const volatile uint8_t* cancel, ProgressCallback progress,
            platform::MessageTarget* target) {
    // Recorded before the early return, because the quick store's test checks it too.
    on_gui_thread = QThread::currentThread() == qApp->thread();
    if (!slow) return false;
    // Posted before the wait begins, so that the bar has a value to show while the store is held.
    progress(33, target, 250, 0);
    std::unique_lock<std::mutex> hold(mutex_);
    // Bounded: a test that never releases fails instead of hanging.
    for (int round = 0; round < 6000 && !released_; ++round) {
      // The dialog only writes a byte and signals nothing, so the flag is polled: a wait lasts
      // about 10 ms, and 6000 rounds come to about a minute. The wait also gives up the mutex,
      // which lets Release in.
      if (cancel != nullptr && *cancel != 0) {
        saw_cancel = true;
        return true;
      }
      changed_.wait_for(hold, std::chrono::milliseconds(10));
    }
    return false;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

class LocalStateDialogTest : public ::testing::Test {
 protected:
  // The installed pointer is shared by the whole program, so TearDown takes it back before boxes_
  // is destroyed.
  void SetUp() override { vaulder_gui::SetMessageBoxes(&boxes_); }
  void TearDown() override { vaulder_gui::SetMessageBoxes(nullptr); }

  void ConfigureStore(CLocalStateDialog& dialog, bool cancel_allowed) {
    dialog.SetTemplate(CLocalStateDialog::kStoreWorkFiles);
    dialog.SetEngine(&store_);
    dialog.SetDirection(CLocalStateDialog::kStore);
    dialog.SetCancelAllowed(cancel_allowed);
    dialog.SetKind(1);
    dialog.SetStore(&state_, true, nullptr);
    dialog.SetConfigured(true);
  }
  // Calls `step` every 10 ms while the dialog's loop runs, until it answers true (at most a
  // minute, then the store is released so that the loop ends).
  void WhileRunning(const std::function<bool()>& step) {
    // This method returns before exec() starts the loop, so the timer hangs on frame_ and the
    // round count lives in the callback. The step is copied, but the test's locals it refers to
    // must last until exec() has returned.
    auto* timer = new QTimer(&frame_);
    auto rounds = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [this, timer, step, rounds] {
      if (step() || ++*rounds > 6000) {
        timer->stop();
        store_.Release();
      }
    });
    timer->start(10);
  }

  // Owner of the dialogs; its enabled state shows whether a dialog's loop is holding it.
  QWidget frame_;
  StandInStateStore store_;
  COptions state_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};

TEST_F(LocalStateDialogTest, QuickStoreEndsUnseen) {
  CLocalStateDialog dialog(&frame_);
  ConfigureStore(dialog, true);
  EXPECT_EQ(dialog.exec(), CLocalStateDialog::kIdOk);
  // The end message arrives before the delay is over, so the loop runs and ends without the dialog
  // coming up.
  EXPECT_FALSE(dialog.Shown());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(dialog.Result());
  EXPECT_TRUE(store_.returned);
  EXPECT_FALSE(store_.on_gui_thread);
  EXPECT_EQ(store_.stored_kind, 1);
  EXPECT_EQ(store_.stored_state, &state_);
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_TRUE(frame_.isEnabled());
}

TEST_F(LocalStateDialogTest, SlowStoreAppearsAfterItsFirstSecondWithItsProgress) {
  store_.slow = true;
  CLocalStateDialog dialog(&frame_);
  ConfigureStore(dialog, true);
  bool visible_at_start = true;
  bool owner_disabled_at_start = false;
  int progress_when_shown = -1;
  bool first = true;
  WhileRunning([&] {
    // The first tick comes well before the delay is over, so it catches the dialog hidden while
    // its owner is already disabled.
    if (first) {
      first = false;
      visible_at_start = dialog.isVisible();
      owner_disabled_at_start = !frame_.isEnabled();
    }
    // Answering false keeps the store blocked, which gives the delay time to run out.
    if (!dialog.Shown()) return false;
    progress_when_shown = dialog.ProgressBar()->value();
    // Waits for the value as well as for the dialog, since showing it and delivering the progress
    // message are separate events.
    return progress_when_shown == 250;
  });
  EXPECT_EQ(dialog.exec(), CLocalStateDialog::kIdOk);
  EXPECT_FALSE(visible_at_start);
  EXPECT_TRUE(owner_disabled_at_start);
  EXPECT_TRUE(dialog.Shown());
  EXPECT_EQ(progress_when_shown, 250);
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Store Work Files");
  EXPECT_TRUE(dialog.Result());
  EXPECT_FALSE(dialog.FilesNotStored());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(frame_.isEnabled());
}

TEST_F(LocalStateDialogTest, SkipSetsTheCancelFlagAndWaitsForTheWorker) {
  store_.slow = true;
  CLocalStateDialog dialog(&frame_);
  ConfigureStore(dialog, true);
  WhileRunning([&] {
    if (!dialog.Shown()) return false;
    EXPECT_TRUE(dialog.SkipButton()->isVisible());
    // The click runs reject() to its end inside this step, join included, so the store has
    // returned before WhileRunning calls Release.
    QTest::mouseClick(dialog.SkipButton(), Qt::LeftButton);
    return true;
  });
  EXPECT_EQ(dialog.exec(), CLocalStateDialog::kIdCancel);
  // The worker had returned before the dialog ended.
  EXPECT_TRUE(store_.returned);
  // Shows that the flag ended the wait, not the round limit.
  EXPECT_TRUE(store_.saw_cancel);
  EXPECT_TRUE(dialog.FilesNotStored());
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(LocalStateDialogTest, RetrieveOffersNoSkipAndIgnoresEscape) {
  store_.slow = true;
  CLocalStateDialog dialog(&frame_);
  std::unique_ptr<vaulder_serialized_object> read_back;
  dialog.SetTemplate(CLocalStateDialog::kRestoreWorkFiles);
  dialog.SetEngine(&store_);
  dialog.SetDirection(CLocalStateDialog::kRetrieve);
  dialog.SetCancelAllowed(false);
  dialog.SetKind(5);
  dialog.SetRetrieve(&read_back, nullptr);
  dialog.SetConfigured(true);
  bool still_open_after_escape = false;
  WhileRunning([&] {
    if (!dialog.Shown()) return false;
    EXPECT_FALSE(dialog.SkipButton()->isVisible());
    // Both the key and the direct call reach reject(), whose direction guard must return before
    // the join: a join here would block the thread that is to release the store.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.reject();
    still_open_after_escape = dialog.isVisible() && !store_.returned;
    return true;
  });
  EXPECT_EQ(dialog.exec(), CLocalStateDialog::kIdOk);
  EXPECT_TRUE(still_open_after_escape);
  EXPECT_FALSE(store_.saw_cancel);
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Restore Work Files");
  EXPECT_EQ(store_.stored_kind, 5);
  ASSERT_NE(read_back, nullptr);
  EXPECT_TRUE(dialog.Result());
}

TEST_F(LocalStateDialogTest, EngineErrorTextIsShownOnceBeforeTheEnd) {
  const struct {
    bool slow;
    bool store;
  } cases[] = {{false, true}, {true, true}, {false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "slow " << c.slow << " store " << c.store);
    StandInStateStore failing;
    failing.slow = c.slow;
    failing.error = "The local database could not be written.";
    // A new record for each case, so that the expected count of one starts from zero.
    vaulder_gui::ScriptedMessageBoxes boxes;
    vaulder_gui::SetMessageBoxes(&boxes);
    CLocalStateDialog dialog(&frame_);
    std::unique_ptr<vaulder_serialized_object> read_back;
    dialog.SetEngine(&failing);
    dialog.SetDirection(c.store ? CLocalStateDialog::kStore : CLocalStateDialog::kRetrieve);
    // Both sets of arguments are given in each case; the direction decides which one the worker
    // uses.
    dialog.SetStore(&state_, false, nullptr);
    dialog.SetRetrieve(&read_back, nullptr);
    dialog.SetConfigured(true);
    if (c.slow) {
      // Owned by the dialog, which is destroyed before failing, so the callback cannot reach a
      // store that is gone. Further ticks after the first Release change nothing.
      auto* release = new QTimer(&dialog);
      QObject::connect(release, &QTimer::timeout, release, [&] {
        if (dialog.Shown()) failing.Release();
      });
      release->start(10);
    }
    EXPECT_EQ(dialog.exec(), CLocalStateDialog::kIdOk);
    EXPECT_FALSE(dialog.Result());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "The local database could not be written.");
    EXPECT_EQ(boxes.shown()[0].title, "Vaulder");
    // Delivers what is still queued, so that a second end message would show up as a second box.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.shown().size(), 1u);
  }
}

TEST_F(LocalStateDialogTest, RunsOverTheEnginePort) {
  vaulder_app::testing::RecordingEnginePort port;
  for (const bool store : {true, false}) {
    // The port is shared by both rounds, and the counts below are meant for one round.
    port.ClearCalls();
    CLocalStateDialog dialog(&frame_);
    std::unique_ptr<vaulder_serialized_object> read_back;
    dialog.SetEngine(&port);
    dialog.SetKind(2);
    dialog.SetDirection(store ? CLocalStateDialog::kStore : CLocalStateDialog::kRetrieve);
    dialog.SetStore(&state_, true, nullptr);
    dialog.SetRetrieve(&read_back, nullptr);
    dialog.SetConfigured(true);
    EXPECT_EQ(dialog.exec(), CLocalStateDialog::kIdOk);
    EXPECT_TRUE(dialog.Result());
    EXPECT_EQ(port.Calls("current_user_has_null_key").size(), 1u);
    EXPECT_EQ(
        port.Calls(store ? "set_local_persistent_state" : "get_local_persistent_state").size(), 1u);
  }
  port.SetAnswer("set_local_persistent_state", false);
  CLocalStateDialog failing(&frame_);
  failing.SetEngine(&port);
  // No direction is set: this dialog relies on kStore being the default.
  failing.SetStore(&state_, false, nullptr);
  failing.SetConfigured(true);
  // The engine's false reaches only Result(); exec() answers as for a success.
  EXPECT_EQ(failing.exec(), CLocalStateDialog::kIdOk);
  EXPECT_FALSE(failing.Result());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
