/*
 * Runs the dialog's own event loop and drives it from inside, since exec does not return before
 * the dialog ends. Two tests use timer steps in place of a manager and check progress, text, skip
 * and result. The last one joins a real manager to the dialog through a small frame object that
 * turns posted messages into dialog calls.
 */
#include "app/shell/session/secure_delete_flush_dialog.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/shell/session/secure_delete_manager.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "security_tools/wipe/secure_file_wipe.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace {
namespace VAULDER_UNITY_ID {

// Calls `step` every 10 ms while a dialog's loop runs, until it answers true.
void EveryTenMilliseconds(QObject* owner, const std::function<bool()>& step) {
  auto* timer = new QTimer(owner);
  // The step is copied into the connection, because the caller's temporary function is gone when
  // the timer first fires. What it captures by reference must live until the loop ends.
  QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
    if (step()) timer->stop();
  });
  timer->start(10);
}

TEST(SecureDeleteFlushDialogTest, ProgressTextAndTheManagersFinishEndTheDialog) {
  CSecureDeleteFlushDialog dialog(true, nullptr);
  EXPECT_FALSE(dialog.UpdateProgress(100, 4));  // not up yet: remembered only
  std::vector<QString> texts;
  int progress_at_open = -1;
  int round = 0;
  EveryTenMilliseconds(&dialog, [&] {
    switch (round++) {
      case 0:
        // OnOpen has run by the first tick, so the bar already holds the 100 that was remembered
        // before exec.
        progress_at_open = dialog.ProgressBar()->value();
        EXPECT_TRUE(dialog.UpdateProgress(300, 3));
        texts.push_back(dialog.Text()->text());
        return false;
      case 1:
        EXPECT_TRUE(dialog.UpdateProgress(650, 1));
        texts.push_back(dialog.Text()->text());
        return false;
      default:
        dialog.MarkFinished();
        return true;
    }
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(progress_at_open, 100);
  EXPECT_EQ(texts,
            (std::vector<QString>{"Securely deleting temporary files: 3 files remaining...",
                                  "Securely deleting temporary files: 1 file remaining..."}));
  EXPECT_EQ(dialog.ProgressBar()->value(), 650);
  EXPECT_TRUE(dialog.Finished());
  // The end of the run took window_up_ down again, so the answer is false as it was before the
  // first run.
  EXPECT_FALSE(dialog.UpdateProgress(700, 1));
  // Finished already: a later run ends at once.
  EXPECT_EQ(dialog.exec(), CSecureDeleteFlushDialog::kSkip);
  // The first run ended after about three ticks of 10 ms, within the delay before the window
  // appears, and the second ended in OnOpen.
  EXPECT_FALSE(dialog.Shown());
}

TEST(SecureDeleteFlushDialogTest, SkipOnlyWhenThePolicyAllowsIt) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    CSecureDeleteFlushDialog dialog(allowed, nullptr);
    // Starts as the opposite of what is expected, so a step that never ran fails the test.
    bool skip_visible = !allowed;
    EveryTenMilliseconds(&dialog, [&] {
      // Before the delay is over the button is not visible under either policy, so the check has
      // to wait for the window.
      if (!dialog.Shown()) return false;
      skip_visible = dialog.SkipButton()->isVisible();
      QTest::keyClick(&dialog, Qt::Key_Escape);
      // Where skipping is forbidden Escape leaves the dialog open, and without this finish exec
      // would not return.
      if (dialog.isVisible()) dialog.MarkFinished();
      return true;
    });
    const int result = dialog.exec();
    EXPECT_EQ(skip_visible, allowed);
    EXPECT_EQ(result, allowed ? int{CSecureDeleteFlushDialog::kSkip} : int{QDialog::Accepted});
    EXPECT_TRUE(dialog.Shown());
  }
}

// The frame's part: the manager's progress and finish reach the dialog.
class FlushFrame final : public QObject {
 public:
  FlushFrame(CSecureDeleteFlushDialog& dialog) : dialog_(dialog) {}
  SecureDeleteManager* manager = nullptr;
  int progress_posts = 0;

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() != vaulder_gui::PostedMessageEvent::EventType()) return;
    const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
    if (posted->message() == kWipeProgressMessage) {
      ++progress_posts;
      // The worker takes a file off the queue before it wipes it, hence the one added: with three
      // files and the first being wiped, the queue holds 2 and the text says 3.
      dialog_.UpdateProgress(static_cast<int>(posted->wparam()),
                             static_cast<int>(manager->GetQueueCount()) + 1);
    } else if (posted->message() == SecureDeleteManager::kFinishedMessage) {
      dialog_.MarkFinished();
    }
  }

 private:
  CSecureDeleteFlushDialog& dialog_;
};

TEST(SecureDeleteFlushDialogTest, FlushesTheManagersQueueAndAnEmptyOneIsNeverSeen) {
  namespace fs = std::filesystem;
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/secure_delete_flush_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  SecureWipePRNG generator;
  uint8_t seed[SecureWipePRNG::kSeedSize] = {};
  for (size_t i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<uint8_t>(i * 13 + 5);
  generator.Seed(seed);

  for (const int files : {0, 3}) {
    SCOPED_TRACE(files);
    // With skipping forbidden, Accepted can come only from MarkFinished.
    CSecureDeleteFlushDialog dialog(false, nullptr);
    FlushFrame frame(dialog);
    vaulder_gui::ObjectMessageTarget target(&frame);
    SecureDeleteManager manager(&target, (root / "wipe").string(), &generator,
                                kWipeMethodPseudorandom, 1);
    frame.manager = &manager;
    for (int i = 0; i < files; ++i) {
      const fs::path file = root / ("work" + std::to_string(i));
      std::ofstream(file) << std::string(100000, 'w');
      ASSERT_TRUE(manager.EnqueueFile(file.string()));
    }
    manager.Start(false);
    // The worker may be done before exec starts, but its posts wait for the dialog's loop, so the
    // finish still arrives during the run and gives Accepted.
    manager.RequestFinish();
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Finished());
    // With no files the folder does not exist at all, as EnqueueFile is what makes it.
    EXPECT_TRUE(!fs::exists(root / "wipe") || fs::is_empty(root / "wipe"));
    if (files == 0) {
      EXPECT_FALSE(dialog.Shown());
    } else {
      EXPECT_GT(frame.progress_posts, 0);
    }
  }
  fs::remove_all(root);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
