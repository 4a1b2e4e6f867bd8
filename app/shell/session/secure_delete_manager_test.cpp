/*
 * Runs the manager with its real worker thread on real files in a temporary folder and compares
 * the messages it posts, the log and what is left on the disk. Hooks called from inside the wipe
 * let a test see the worker's priority, fake a copy-on-write file system or stop the manager at a
 * fixed point. Most tests queue files, request a finish, wait for the finished message and then
 * destroy the manager, which joins the worker. Queueing before Start makes the order of messages
 * predictable.
 */
#include "app/shell/session/secure_delete_manager.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/testing/locked_recording_target.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "security_tools/wipe/secure_file_wipe.h"
#include "security_tools/wipe/secure_wipe_prng.h"
#include "security_tools/wipe/wipe_file_name.h"
#include "testing/support/log_capture.h"

namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder_app::testing::LockedRecordingTarget;

constexpr uint32_t kIdle = SecureDeleteManager::kIdleMessage;
constexpr uint32_t kWorking = SecureDeleteManager::kWorkingMessage;
constexpr uint32_t kError = SecureDeleteManager::kErrorMessage;
constexpr uint32_t kWarning = SecureDeleteManager::kWarningMessage;
constexpr uint32_t kFinished = SecureDeleteManager::kFinishedMessage;

// The seed depends on `first` alone (1 gives 1, 8, 15 and so on), so two generators seeded with
// the same value draw the same names.
void SeedWipeGenerator(SecureWipePRNG& generator, uint8_t first) {
  uint8_t seed[SecureWipePRNG::kSeedSize];
  for (size_t i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<uint8_t>(first + i * 7);
  generator.Seed(seed);
}

void WriteTextFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::set<std::string> FolderNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // With the error code passed in, a missing folder gives an empty set instead of an exception; an
  // empty result does not prove that the folder exists.
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs after every overwriting pass on the worker: records the worker's scheduling policy,
// may report a copy-on-write file system, and may stop the manager inside its first wipe.
class ManagerWipeHooks final : public platform::WipeFileHooks {
 public:
  void AfterPass(int) override {
    // On Linux the argument 0 asks about the calling thread, here the worker, and not about the
    // whole process.
    policy.store(sched_getscheduler(0));
    if (on_first_pass) {
      auto stop = std::move(on_first_pass);
      // Cleared before the call, so the stop happens in one pass only and a manager that uses the
      // same hooks later runs undisturbed.
      on_first_pass = nullptr;
      stop();
    }
  }
  bool FileSystemType(int fd, uint64_t* magic) override {
    if (!copy_on_write) return WipeFileHooks::FileSystemType(fd, magic);
    *magic = platform::kBtrfsMagic;
    return true;
  }
  // Written by the worker and read by the test, hence atomic. The starting -1 is no scheduling
  // policy, so a hook that never ran fails the comparison.
  std::atomic<int> policy{-1};
  bool copy_on_write = false;
  std::function<void()> on_first_pass;  // worker only
};

// Lets a test stop the worker at a known point, as the destructor would.
class StoppableManager final : public SecureDeleteManager {
 public:
  using SecureDeleteManager::SecureDeleteManager;
  using SecureDeleteManager::SignalStop;
};

// Owns what the manager only points to: the generator, the hooks and the message target. Managers
// are locals of the test bodies, so they are gone before these members are.
class SecureDeleteManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                          "/secure_delete_manager_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    wipe_folder_ = root_ / "wipe";
    work_ = root_ / "work";
    // The wipe folder is deliberately not made here, so the first EnqueueFile has to create it.
    fs::create_directories(work_);
    SeedWipeGenerator(generator_, 1);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Returned by pointer so that a test can destroy the manager early. After the reset the worker
  // has been joined, and neither posts nor files change any more.
  std::unique_ptr<StoppableManager> MakeManager(int32_t method = kWipeMethodPseudorandom) {
    return std::make_unique<StoppableManager>(&frame_, wipe_folder_.string(), &generator_, method,
                                              1, platform::GetLinuxFileSystem(), hooks_);
  }
  fs::path WorkFile(const std::string& name, const std::string& text = "plaintext of a session") {
    const fs::path path = work_ / name;
    WriteTextFile(path, text);
    return path;
  }

  vaulder::test_support::log_capture log_;
  fs::path root_, wipe_folder_, work_;
  SecureWipePRNG generator_;
  ManagerWipeHooks hooks_;
  LockedRecordingTarget frame_;
};

TEST_F(SecureDeleteManagerTest, WipesQueuedFilesAtTheLowestPriorityAndPostsInOrder) {
  auto manager = MakeManager(kWipeMethodDoD);
  std::vector<fs::path> files;
  for (const char* name : {"report.doc", "a", "notes with spaces.txt"}) {
    files.push_back(WorkFile(name, std::string(70000, 'x')));
    ASSERT_TRUE(manager->EnqueueFile(files.back().string()));
    // The file has left its place although no worker is running yet; the move belongs to
    // EnqueueFile, not to the wipe.
    EXPECT_FALSE(fs::exists(files.back()));
  }
  EXPECT_EQ(manager->GetQueueCount(), 3u);
  const std::set<std::string> queued = FolderNames(wipe_folder_);
  ASSERT_EQ(queued.size(), 3u);
  for (const std::string& name : queued) {
    EXPECT_EQ(name.substr(name.size() - 5), ".wipe");
    // Even the one-letter name "a" gets at least 16 random characters, 21 with the suffix.
    EXPECT_GE(name.size(), 16u + 5u);
    // The first character that is not an upper-case hex digit must be the suffix's dot: in a name
    // of 21 characters that is index 16.
    EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), name.size() - 5) << name;
  }

  // A finish may be requested before Start. The worker reads the flag with each file it takes but
  // posts 4030 only when the queue is empty, so all three files are wiped first.
  manager->RequestFinish();
  manager->Start(false);
  ASSERT_TRUE(frame_.WaitForCount(kFinished, 1)) << log_.all();
  manager.reset();

  // The argument names the message to leave out: the number of progress posts varies, while the
  // status messages have a fixed order.
  EXPECT_EQ(frame_.messages(kWipeProgressMessage),
            (std::vector<uint32_t>{kIdle, kWorking, kWorking, kWorking, kIdle, kFinished}));
  // Each file's progress follows its working message and reaches 1000 before the next one.
  int progress_ends = 0;
  uint32_t previous = 0;
  for (const auto& post : frame_.posted()) {
    // `previous` holds the last progress since the latest working message. The first file finds 0
    // and is not compared; at the second and third, the file before must have ended at 1000.
    if (post.message == kWorking && previous != 0) EXPECT_EQ(previous, 1000u);
    if (post.message == kWipeProgressMessage) previous = static_cast<uint32_t>(post.wparam);
    if (post.message == kWipeProgressMessage && post.wparam == 1000) ++progress_ends;
    if (post.message == kWorking) previous = 0;
  }
  EXPECT_EQ(progress_ends, 3);
  EXPECT_TRUE(FolderNames(wipe_folder_).empty());
  EXPECT_EQ(hooks_.policy.load(), SCHED_IDLE);
}

TEST_F(SecureDeleteManagerTest, RandomNameTakenInTheWipeFolderIsDrawnAgain) {
  // A twin generator draws the names the manager will draw; the first is taken already.
  SecureWipePRNG twin;
  // The same seed as in SetUp, so the twin runs ahead of the manager's generator.
  SeedWipeGenerator(twin, 1);
  const fs::path file = WorkFile("budget.xls", "the file to wipe");
  const std::string first = vaulder::GetSecureRandomFileName(twin, file.string()) + ".wipe";
  const std::string second = vaulder::GetSecureRandomFileName(twin, file.string()) + ".wipe";
  ASSERT_NE(first, second);
  fs::create_directories(wipe_folder_);
  WriteTextFile(wipe_folder_ / first, "someone else's file");

  auto manager = MakeManager();
  // The first draw meets the existing entry and gets EEXIST, and the loop in EnqueueFile goes on
  // to the second. The manager is never started, so the moved file can still be read below.
  ASSERT_TRUE(manager->EnqueueFile(file.string()));
  EXPECT_EQ(ReadTextFile(wipe_folder_ / first), "someone else's file");
  EXPECT_EQ(ReadTextFile(wipe_folder_ / second), "the file to wipe");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(manager->GetQueueCount(), 1u);
}

TEST_F(SecureDeleteManagerTest, StopWithFilesQueuedLeavesThemAndTheNextStartWipesThem) {
  auto manager = MakeManager();
  StoppableManager* stoppable = manager.get();
  // Sets the stop event on the worker's own thread after the first overwriting pass, so the wipe
  // is cut short at the same point in each run.
  hooks_.on_first_pass = [stoppable] { stoppable->SignalStop(); };
  for (const char* name : {"one", "two", "three"}) {
    ASSERT_TRUE(manager->EnqueueFile(WorkFile(name, std::string(5000, 'p')).string()));
  }
  manager->Start(false);
  // Both error posts come from the one aborted file: the first for its result, the second for the
  // stop.
  ASSERT_TRUE(frame_.WaitForCount(kError, 2)) << log_.all();
  manager.reset();

  // The first wipe was aborted inside its first file; nothing was deleted.
  EXPECT_EQ(frame_.messages(kWipeProgressMessage),
            (std::vector<uint32_t>{kIdle, kWorking, kError, kError}));
  EXPECT_TRUE(log_.contains("SecureDeleteThread: secure delete warning"));
  EXPECT_TRUE(log_.contains("Secure delete aborted."));
  const std::set<std::string> left = FolderNames(wipe_folder_);
  // The aborted file was not deleted, and the other two were never taken off the queue.
  ASSERT_EQ(left.size(), 3u);

  LockedRecordingTarget next_frame;
  SecureDeleteManager resumed(&next_frame, wipe_folder_.string(), &generator_,
                              kWipeMethodPseudorandom, 1, platform::GetLinuxFileSystem(), hooks_);
  resumed.Start(true);
  // Has to follow Start, which queues the leftovers before it returns. Requested earlier, the
  // finish could wake the worker while the queue was still empty, and 4030 would come before the
  // files were wiped.
  resumed.RequestFinish();
  ASSERT_TRUE(next_frame.WaitForCount(kFinished, 1)) << log_.all();
  const std::vector<uint32_t> posts = next_frame.messages(kWipeProgressMessage);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kWorking), 3);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kError), 0);
  EXPECT_TRUE(FolderNames(wipe_folder_).empty());
}

TEST_F(SecureDeleteManagerTest, CopyOnWriteWarnsOncePerStreakOfFiles) {
  hooks_.copy_on_write = true;
  auto manager = MakeManager();
  for (const char* name : {"cow1", "cow2", "cow3"}) {
    ASSERT_TRUE(manager->EnqueueFile(WorkFile(name).string()));
  }
  manager->Start(false);
  // The start's idle message, then the one after the streak.
  ASSERT_TRUE(frame_.WaitForCount(kIdle, 2)) << log_.all();
  ASSERT_TRUE(manager->EnqueueFile(WorkFile("cow4").string()));
  manager->RequestFinish();
  ASSERT_TRUE(frame_.WaitForCount(kFinished, 1)) << log_.all();
  manager.reset();

  const std::vector<uint32_t> posts = frame_.messages(kWipeProgressMessage);
  const std::vector<uint32_t> streak = {kIdle,    kWorking, kWarning, kWorking,
                                        kWorking, kIdle,    kWorking, kWarning};
  // At least idle and finished follow the eight compared messages. If the worker goes idle before
  // the finish is requested, one more idle comes between them, so the tail is not compared
  // exactly.
  ASSERT_GE(posts.size(), streak.size() + 2);
  EXPECT_EQ(std::vector<uint32_t>(posts.begin(), posts.begin() + streak.size()), streak);
  // One for the first three files together and one for the fourth.
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kWarning), 2);
  EXPECT_EQ(posts.back(), kFinished);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kError), 0);
  // The files went all the same.
  EXPECT_TRUE(FolderNames(wipe_folder_).empty());
  EXPECT_TRUE(log_.contains("copy-on-write"));
}

TEST_F(SecureDeleteManagerTest, FinishWithAnEmptyQueuePostsIdleThenFinished) {
  auto manager = MakeManager();
  // Resuming without a wipe folder queues nothing and is no error.
  manager->Start(true);
  manager->RequestFinish();
  ASSERT_TRUE(frame_.WaitForCount(kFinished, 1));
  manager.reset();
  // The first idle message is from Start; the second is from the worker, which the finish request
  // woke to an empty queue.
  EXPECT_EQ(frame_.messages(), (std::vector<uint32_t>{kIdle, kIdle, kFinished}));
}

TEST_F(SecureDeleteManagerTest, MoveToAnotherFileSystemFailsLoggedAndQueuesNothing) {
  struct stat here {
  }, there{};
  ASSERT_EQ(::stat(root_.c_str(), &here), 0);
  // The test needs a second file system it can write to, told by a device number that differs from
  // the root's.
  if (::stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev ||
      ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on another file system";
  }
  char pattern[] = "/dev/shm/secure_delete_manager_XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path other = fs::path(pattern) / "elsewhere.txt";
  WriteTextFile(other, "on another device");

  auto manager = MakeManager();
  EXPECT_FALSE(manager->EnqueueFile(other.string()));
  // The error has to survive the log line written after the failed move, so this is checked before
  // any other call can change errno.
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(manager->GetQueueCount(), 0u);
  EXPECT_EQ(ReadTextFile(other), "on another device");
  EXPECT_TRUE(log_.contains("SecureDeleteManager::EnqueueFile: MoveFile failed (")) << log_.all();
  EXPECT_TRUE(log_.contains("(18)")) << log_.all();  // EXDEV
  // The wipe folder was made before the move was tried, but nothing was put into it.
  EXPECT_TRUE(FolderNames(wipe_folder_).empty());
  std::error_code ignored;
  fs::remove_all(pattern, ignored);
}

TEST_F(SecureDeleteManagerTest, ResumeWipesRegularFilesAndRemovesOtherEntriesWithoutFollowing) {
  fs::create_directories(wipe_folder_);
  WriteTextFile(wipe_folder_ / "0123456789ABCDEF.wipe", "left from the last session");
  const fs::path target = root_ / "target.txt";
  WriteTextFile(target, "a link's target stays");
  fs::create_symlink(target, wipe_folder_ / "1111111111111111.wipe");
  // Opening a FIFO can block until its other end is opened, so a wipe that tried it could hang the
  // worker.
  ASSERT_EQ(::mkfifo((wipe_folder_ / "2222222222222222.wipe").c_str(), 0600), 0);
  // The suffix alone is not enough: a folder is neither queued nor removed.
  fs::create_directory(wipe_folder_ / "3333333333333333.wipe");
  WriteTextFile(wipe_folder_ / "not queued.txt", "no suffix");

  auto manager = MakeManager();
  manager->Start(true);
  manager->RequestFinish();
  ASSERT_TRUE(frame_.WaitForCount(kFinished, 1)) << log_.all();
  manager.reset();

  EXPECT_EQ(FolderNames(wipe_folder_),
            (std::set<std::string>{"3333333333333333.wipe", "not queued.txt"}));
  EXPECT_EQ(ReadTextFile(target), "a link's target stays");
  // One working message for five entries: only the regular file with the suffix was queued.
  EXPECT_EQ(frame_.messages(kWipeProgressMessage),
            (std::vector<uint32_t>{kIdle, kWorking, kIdle, kFinished}));
  EXPECT_TRUE(log_.contains("1111111111111111.wipe, not a regular file")) << log_.all();
  EXPECT_TRUE(log_.contains("2222222222222222.wipe, not a regular file")) << log_.all();
}

TEST_F(SecureDeleteManagerTest, FailedWipeIsLoggedAndTheWorkerGoesOn) {
  // A link handed over as a file moves into the wipe folder; the wipe refuses it.
  const fs::path target = root_ / "kept.txt";
  WriteTextFile(target, "not to be overwritten");
  const fs::path link = work_ / "link";
  fs::create_symlink(target, link);
  auto manager = MakeManager();
  // The rename moves the link itself, so the target stays in place and the refusal is left to the
  // wipe.
  ASSERT_TRUE(manager->EnqueueFile(link.string()));
  ASSERT_TRUE(manager->EnqueueFile(WorkFile("fine").string()));
  manager->RequestFinish();
  manager->Start(false);
  ASSERT_TRUE(frame_.WaitForCount(kFinished, 1)) << log_.all();
  manager.reset();

  // The error belongs to the link, and the second file is wiped after it as usual.
  EXPECT_EQ(frame_.messages(kWipeProgressMessage),
            (std::vector<uint32_t>{kIdle, kWorking, kError, kWorking, kIdle, kFinished}));
  EXPECT_TRUE(log_.contains("SecureDeleteThread: secure delete error"));
  EXPECT_TRUE(log_.contains("Specified file is not a regular file"));
  EXPECT_EQ(ReadTextFile(target), "not to be overwritten");
  EXPECT_EQ(FolderNames(wipe_folder_).size(), 1u);  // the refused link
}

TEST_F(SecureDeleteManagerTest, TwoThreadsEnqueueWhileTheWorkerWipes) {
  auto manager = MakeManager();
  manager->Start(false);
  constexpr int kPerThread = 12;
  std::atomic<int> refused{0};
  auto enqueue = [&](const std::string& prefix) {
    for (int i = 0; i < kPerThread; ++i) {
      const fs::path file = WorkFile(prefix + std::to_string(i), prefix + std::to_string(i));
      // Both threads use one manager, so the draw of names, the move and the queue all run against
      // each other and against the worker.
      if (!manager->EnqueueFile(file.string())) ++refused;
    }
  };
  std::thread first(enqueue, "first-");
  std::thread second(enqueue, "second-");
  first.join();
  second.join();
  EXPECT_EQ(refused.load(), 0);
  // Requested only after both threads have been joined, because queueing a file after the finish
  // is a broken invariant.
  manager->RequestFinish();
  ASSERT_TRUE(frame_.WaitForCount(kFinished, 1)) << log_.all();
  manager.reset();

  const std::vector<uint32_t> posts = frame_.messages(kWipeProgressMessage);
  // 2 * 12 files give 24 working messages. How often the worker went idle in between depends on
  // timing, so the idle messages are not counted.
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kWorking), 2 * kPerThread);
  EXPECT_EQ(std::count(posts.begin(), posts.end(), kError), 0);
  EXPECT_EQ(posts.back(), kFinished);
  EXPECT_TRUE(FolderNames(wipe_folder_).empty());
  EXPECT_TRUE(FolderNames(work_).empty());
}

// The frame's target: the worker's posts arrive on the user-interface thread in their order.
class PostReceiver final : public QObject {
 public:
  // Needs no lock, unlike the recording target: events are delivered on the receiver's own thread.
  std::vector<uint32_t> received;

 protected:
  void customEvent(QEvent* event) override {
    if (event->type() == vaulder_gui::PostedMessageEvent::EventType()) {
      received.push_back(static_cast<vaulder_gui::PostedMessageEvent*>(event)->message());
    }
  }
};

TEST_F(SecureDeleteManagerTest, PostsReachTheFrameThroughItsMessageTarget) {
  PostReceiver receiver;
  vaulder_gui::ObjectMessageTarget target(&receiver);
  auto manager = std::make_unique<SecureDeleteManager>(&target, wipe_folder_.string(), &generator_,
                                                       kWipeMethodPseudorandom, 2);
  ASSERT_TRUE(manager->EnqueueFile(WorkFile("for the frame").string()));
  manager->RequestFinish();
  manager->Start(false);
  // The wait has to run the event loop, since the posts reach the receiver as events; a plain
  // sleep would leave them queued. The bound is 120 seconds.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !receiver.received.empty() && receiver.received.back() == kFinished; }, 120000))
      << log_.all();
  manager.reset();
  // Delivers whatever was still queued when the worker ended, so a message after the finish would
  // show up in the comparison.
  QCoreApplication::processEvents();
  std::vector<uint32_t> statuses;
  for (uint32_t message : receiver.received) {
    // Progress is sorted out by hand here, and the last check uses the difference in size to show
    // that some arrived.
    if (message != kWipeProgressMessage) statuses.push_back(message);
  }
  EXPECT_EQ(statuses, (std::vector<uint32_t>{kIdle, kWorking, kIdle, kFinished}));
  EXPECT_GT(receiver.received.size(), statuses.size());  // the wipe's progress came too
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
