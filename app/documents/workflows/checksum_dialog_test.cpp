// The checksum dialog over real files: changed and unchanged files with their delta
// candidates (unchanged files never asked about, none without delta candidates wanted), zero
// files and short checks that never show the window, Cancel during a large file, Cancel and
// the end of the session (the popup registry's kill) while the worker runs, each joining the
// worker before the dialog ends; and the work-file change check of the document state through
// the dialog.
#include "app/documents/workflows/checksum_dialog.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/testing/documents_fixtures.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// The delta test waits inside the worker until the test lets it go.
class GatedEngine final : public RecordingDocumentsPort {
 public:
  bool test_delta(uint64_t, int, bool& small) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
    small = true;
    return true;
  }
  bool WaitEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

class ChecksumDialogTest : public ::testing::Test {
 protected:
  ChecksumDialogTest() { vaulder_gui::PopupRegistry::SetCurrent(&registry_); }
  ~ChecksumDialogTest() override {
    for (const int fd : check_.files) ::close(fd);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // A file with `text`, its checksum values taken now, then its content set to `now`.
  void AddFile(uint64_t id, const std::string& text, const std::string& now) {
    const std::string path = (dir_ / ("f" + std::to_string(id))).string();
    std::ofstream(path, std::ios::binary) << text;
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<uint32_t> values;
    bool changed = false;
    EXPECT_TRUE(vaulder::file_checksum(fd, &values, false, nullptr, nullptr, &changed));
    ::close(fd);
    stored_.push_back(std::make_unique<std::vector<uint32_t>>(values));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << now;
    check_.ids.push_back(id);
    check_.file_names.push_back(path);
    check_.files.push_back(::open(path.c_str(), O_RDONLY));
    check_.checksums.push_back(stored_.back().get());
  }

  platform::testing::TempDir dir_;
  vaulder_gui::PopupRegistry registry_;
  WorkFileCheck check_;
  std::vector<std::unique_ptr<std::vector<uint32_t>>> stored_;
};

// Records the documents the delta test is asked about.
class CountingEngine final : public RecordingDocumentsPort {
 public:
  bool test_delta(uint64_t id, int file, bool& small) override {
    asked.push_back(id);
    return RecordingDocumentsPort::test_delta(id, file, small);
  }
  std::vector<uint64_t> asked;  // written by the worker, read after the dialog ended
};

TEST_F(ChecksumDialogTest, ChangedAndUnchangedFiles) {
  AddFile(1, "same content", "same content");
  AddFile(2, "first content", "edited content");
  AddFile(3, std::string(3 << 20, 'x'), std::string(3 << 20, 'y'));
  AddFile(4, std::string(3 << 20, 'z'), std::string(3 << 20, 'z'));
  check_.want_delta = true;
  CountingEngine engine;
  CChecksumDialog dialog(nullptr, &engine, check_, true);
  EXPECT_EQ(dialog.windowTitle(), "Vaulder - Detecting Changes");
  EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
  EXPECT_TRUE(check_.succeeded);
  EXPECT_FALSE(check_.cancelled);
  EXPECT_FALSE(check_.killed);
  EXPECT_EQ(check_.changed, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(check_.delta_candidates, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(engine.asked, (std::vector<uint64_t>{2, 3}));  // unchanged files are not asked about
  EXPECT_TRUE(dialog.GetChanged(1));
  EXPECT_FALSE(dialog.GetDeltaCandidate(3));
  EXPECT_FALSE(dialog.IsWorking());
  // The last file shown, by its name after the last '/'.
  EXPECT_EQ(dialog.CountLabel()->text(), "File 4 of 4:");
  EXPECT_EQ(dialog.ExaminingLabel()->text(), "Examining f4...\n");
}

TEST_F(ChecksumDialogTest, ZeroFilesAndShortChecksEndUnseen) {
  {
    CChecksumDialog dialog(nullptr, nullptr, check_, true);
    EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
    EXPECT_FALSE(dialog.Shown());
    EXPECT_TRUE(dialog.Succeeded());
    EXPECT_TRUE(check_.succeeded);
  }
  AddFile(1, "a", "a");
  AddFile(2, "b", "c");
  CountingEngine engine;
  CChecksumDialog dialog(nullptr, &engine, check_, true);
  EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
  EXPECT_FALSE(dialog.Shown());
  EXPECT_EQ(check_.changed, (std::vector<bool>{false, true}));
  // Without delta candidates wanted no delta test runs, and asking for one is a fault.
  EXPECT_TRUE(engine.asked.empty());
  EXPECT_EQ(check_.delta_candidates, (std::vector<bool>{false, false}));
  EXPECT_DEATH(static_cast<void>(dialog.GetDeltaCandidate(1)), "");
}

TEST_F(ChecksumDialogTest, ComputedValuesAndNoChangesToAskFor) {
  AddFile(1, "one", "one more");
  CChecksumDialog dialog(nullptr, nullptr, check_, false);
  EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
  std::vector<uint32_t> expected;
  bool changed = false;
  ASSERT_TRUE(
      vaulder::file_checksum(check_.files[0], &expected, false, nullptr, nullptr, &changed));
  EXPECT_EQ(dialog.Computed(), std::vector<std::vector<uint32_t>>{expected});
  EXPECT_DEATH(static_cast<void>(dialog.GetChanged(0)), "");
}

// Cancels at the first block's progress of a 1 GiB file: the worker stops long before the end
// (the checksum routine looks at the flag before each 256 KiB block).
TEST_F(ChecksumDialogTest, CancelDuringALargeFile) {
  constexpr int64_t kSize = int64_t{1} << 30;
  const std::string path = (dir_ / "large").string();
  { std::ofstream(path, std::ios::binary) << "x"; }
  ASSERT_EQ(::truncate(path.c_str(), kSize), 0);
  check_.ids.push_back(1);
  check_.file_names.push_back(path);
  check_.files.push_back(::open(path.c_str(), O_RDONLY));
  CChecksumDialog dialog(nullptr, nullptr, check_, false);

  class CancelAtFirstBlock final : public QObject {
   public:
    explicit CancelAtFirstBlock(CChecksumDialog& dialog) : dialog_(dialog) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != vaulder_gui::PostedMessageEvent::EventType()) return false;
      const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
      if (posted->message() != vaulder::kChecksumProgressMessage) return false;
      const auto block = static_cast<intptr_t>(posted->wparam());
      if (block < 0) return false;
      last_block = std::max<int64_t>(last_block, block);
      blocks = posted->lparam();
      if (!cancelled) {
        cancelled = true;
        dialog_.CancelButton()->click();
      }
      return false;
    }
    CChecksumDialog& dialog_;
    bool cancelled = false;
    int64_t last_block = -1;
    int64_t blocks = 0;
  } filter(dialog);
  dialog.installEventFilter(&filter);
  EXPECT_EQ(dialog.RunModal(), QDialog::Rejected);
  QCoreApplication::processEvents();  // what the worker posted before it stopped
  EXPECT_TRUE(filter.cancelled);
  EXPECT_EQ(filter.blocks, kSize / vaulder::kChecksumBlockSize);
  EXPECT_LT(filter.last_block, filter.blocks / 2);
  EXPECT_TRUE(dialog.Cancelled());
  EXPECT_TRUE(check_.cancelled);
  EXPECT_FALSE(check_.succeeded);
  EXPECT_FALSE(dialog.IsWorking());
}

TEST_F(ChecksumDialogTest, AFailedDeltaTestEndsUnsuccessfully) {
  AddFile(1, "a", "b");
  check_.want_delta = true;
  RecordingDocumentsPort engine;
  engine.delta_works = false;
  CChecksumDialog dialog(nullptr, &engine, check_, true);
  EXPECT_EQ(dialog.RunModal(), QDialog::Accepted);
  EXPECT_FALSE(check_.succeeded);
  EXPECT_FALSE(check_.cancelled);
}

// Cancel (and, below, the registry's kill) while the worker waits in the delta test: the
// dialog tells the worker to stop, the test lets the delta test return, and the dialog ends
// only once the worker has. `end` runs on the GUI thread from the dialog's modal loop.
void EndWhileWorking(GatedEngine& engine, const std::function<void()>& end) {
  QTimer::singleShot(0, [&engine, end] {
    ASSERT_TRUE(engine.WaitEntered());
    std::thread release([&engine] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      engine.Release();
    });
    end();
    release.join();
  });
}

TEST_F(ChecksumDialogTest, CancelWhileTheWorkerRuns) {
  AddFile(1, "a", "b");
  AddFile(2, "c", "d");
  check_.want_delta = true;
  GatedEngine engine;
  CChecksumDialog dialog(nullptr, &engine, check_, true);
  EndWhileWorking(engine, [&dialog] {
    EXPECT_TRUE(dialog.IsWorking());
    dialog.CancelButton()->click();
  });
  EXPECT_EQ(dialog.RunModal(), QDialog::Rejected);
  EXPECT_FALSE(dialog.IsWorking());
  EXPECT_TRUE(check_.cancelled);
  EXPECT_FALSE(check_.succeeded);
  EXPECT_FALSE(check_.killed);
}

TEST_F(ChecksumDialogTest, KillWhileTheWorkerRunsJoinsItFirst) {
  AddFile(1, "a", "b");
  AddFile(2, "c", "d");
  check_.want_delta = true;
  GatedEngine engine;
  ChecksumDialogChecker checker(nullptr, &engine);
  EndWhileWorking(engine, [this] { registry_.KillAllPopups(); });
  checker.Run(check_);
  EXPECT_TRUE(check_.killed);
  EXPECT_FALSE(check_.cancelled);
  EXPECT_FALSE(check_.succeeded);
}

TEST_F(ChecksumDialogTest, DocumentStateCheckThroughTheDialog) {
  class Session final : public DocStateSession {
   public:
    explicit Session(std::string work) : work_(std::move(work)) {}
    std::string GetUserRootFolder() override { return "/r/"; }
    std::string GetTempFolder() override { return "/r/temp/"; }
    std::string GetWorkingFolder() override { return work_; }
    std::string GetCopyFolder() override { return "/r/copy/"; }
    bool CurrentUserHasNullKey(bool& out) override {
      out = false;
      return true;
    }
    bool StoreDocumentState(CDocState&) override { return true; }

   private:
    std::string work_;
  };
  AddFile(1, "one", "one");
  AddFile(2, "two", "TWO");
  Session session((dir_.path() / "").string());
  CDocState state;
  state.SetSessionInfo(&session);
  state.SetWorkInfo(1, 1, true, check_.file_names[0], *stored_[0]);
  state.SetWorkInfo(2, 1, true, check_.file_names[1], *stored_[1]);
  RecordingDocumentsPort engine;
  ChecksumDialogChecker checker(nullptr, &engine);
  std::vector<bool> changed;
  bool cancelled = true;
  state.IsWorkFilesChanged({1, 2}, checker, changed, cancelled, nullptr);
  EXPECT_EQ(changed, (std::vector<bool>{false, true}));
  EXPECT_FALSE(cancelled);
  EXPECT_TRUE(state.GetWorkChecksum(2).empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
