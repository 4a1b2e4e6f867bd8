// BackupFileListing over real folders: the list (the job's own files first, then each folder
// walked, pipes and links left out) arrives on the GUI thread through its event queue, and a
// listing that goes before its list is made never answers.
#include "app/backup/backup_file_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/records/file_iterator.h"
#include "platform/testing/temp_dir.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// An upper limit for a stuck walk; the waits end as soon as the answer arrives.
constexpr int kWaitMs = 60000;

// The id, name and target are fixed here, and the first test expects them back unchanged in the
// iterator.
BackupFileListing::Job JobOver(const strings& folders, const strings& files) {
  BackupFileListing::Job job;
  job.folders = folders;
  job.files = files;
  job.id = 12;
  job.name = "Nightly";
  job.target = "alice's backups";
  return job;
}

TEST(BackupFileListingTest, TheListArrivesOnTheGuiThread) {
  platform::testing::TempDir dir;
  fs::create_directories(dir / "one" / "deeper");
  fs::create_directories(dir / "two");
  fs::create_directories(dir / "outside");
  std::ofstream(dir / "own.txt") << "own";
  std::ofstream(dir / "one" / "deeper" / "a.txt") << "a";
  std::ofstream(dir / "two" / "b.txt") << "bb";
  std::ofstream(dir / "outside" / "c.txt") << "ccc";
  // A pipe without a writer would block a plain open for reading, so a walk that opened files
  // would hang here. It is also named among the job's own files below, to test both ways in.
  ASSERT_EQ(mkfifo((dir / "one" / "pipe").c_str(), 0600), 0);
  fs::create_directory_symlink(dir / "outside", dir / "two" / "link");

  // Declared before the listing, so that the variables its callback refers to are destroyed after
  // it.
  std::unique_ptr<VaulderFileIterator> listed;
  bool on_gui_thread = false;
  BackupFileListing listing(JobOver({(dir / "one").string(), (dir / "two").string()},
                                    {(dir / "own.txt").string(), (dir / "one" / "pipe").string()}),
                            [&](std::unique_ptr<VaulderFileIterator> files) {
                              on_gui_thread = QThread::currentThread() ==
                                              QCoreApplication::instance()->thread();
                              listed = std::move(files);
                            });
  // qWaitFor runs the event loop, without which the queued delivery would never be made.
  ASSERT_TRUE(QTest::qWaitFor([&] { return listed != nullptr; }, kWaitMs));
  EXPECT_TRUE(on_gui_thread);
  EXPECT_EQ(listed->kind, kFileIteratorBackupJob);
  EXPECT_EQ(listed->backup_job_id, 12);
  EXPECT_EQ(listed->backup_job_name, "Nightly");
  EXPECT_EQ(listed->target_path, "alice's backups");
  EXPECT_EQ(listed->current_index, -1);
  // The file in "outside" is reachable only through the link, so its absence shows that links
  // aren't followed.
  EXPECT_EQ(listed->files,
            (strings{(dir / "own.txt").string(), (dir / "one" / "deeper" / "a.txt").string(),
                     (dir / "two" / "b.txt").string()}));
  // The sizes are the lengths of the texts written above: "own" 3, "a" 1, "bb" 2.
  EXPECT_EQ(listed->file_sizes, (std::vector<int64_t>{3, 1, 2}));
}

TEST(BackupFileListingTest, AListingThatGoesNeverAnswers) {
  platform::testing::TempDir dir;
  std::ofstream(dir / "a.txt") << "a";
  bool gone_answered = false;
  auto gone = std::make_unique<BackupFileListing>(
      JobOver({dir.path().string()}, {}),
      [&](std::unique_ptr<VaulderFileIterator>) { gone_answered = true; });
  // No events have been processed yet, so even a walk that has already finished can't have
  // delivered its list.
  gone.reset();
  // A later listing's answer comes after the first one's walk had the same tree to list.
  bool answered = false;
  BackupFileListing later(JobOver({dir.path().string()}, {}),
                          [&](std::unique_ptr<VaulderFileIterator>) { answered = true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, kWaitMs));
  // Runs any delivery still queued after the later answer, so a late call from the first listing
  // would be noticed.
  QCoreApplication::processEvents();
  EXPECT_FALSE(gone_answered);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
