/*
 * Checks SessionFolders against real folders, links and processes in a fresh folder under /tmp.
 * The fixture wires in a fake host, whose public fields give the answers and record the questions,
 * and a queue that moves files aside in place of the secure-delete manager. Other programs are
 * played by child processes that keep a file open. Calls that end the program are wrapped in
 * EXPECT_VAULDER_FATAL and matched by their text, the message box included.
 */
#include "app/shell/central/session_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/testing/moving_secure_delete_queue.h"
#include "security_tools/wipe/secure_wipe_prng.h"
#include "testing/support/log_capture.h"

namespace vaulder_app {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

class FakeFolderHost final : public SessionFolderHost {
 public:
  std::string GetDataDirectory() override { return data; }
  std::string GetUserName() override { return user; }
  std::string GetOfficeName() override { return office; }
  SecureDeleteQueue* GetSecureDeleteQueue() override { return queue; }
  SecureWipePRNG& GetWipeGenerator() override { return generator; }
  void RemoveInUseTempFiles(std::vector<std::string>& files) override {
    std::erase_if(files, [&](const std::string& f) {
      return std::find(in_use.begin(), in_use.end(), f) != in_use.end();
    });
  }
  // Without prepared answers the user gives up, which also ends the retry loop in
  // SecureDeleteFiles.
  bool AskToCloseFile(const std::string& path, const std::string& reason) override {
    asked_to_close.push_back(path + " | " + reason);
    if (close_answers.empty()) return false;
    const bool answer = close_answers.front();
    close_answers.pop_front();
    return answer;
  }
  int ConfirmSecureDelete(const std::string& title, const std::string& question,
                          const std::vector<std::string>& paths) override {
    confirmations.push_back(title + " | " + question + " | " + std::to_string(paths.size()));
    return confirm_answer;
  }
  // Written to standard error too, where a death test finds it.
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
    messages.push_back(text);
  }

  // data stays empty until the fixture sets it, so a host made on its own stands for a session
  // without a data directory.
  std::string data, user = "alice", office = "Orrinvale";
  SecureDeleteQueue* queue = nullptr;
  SecureWipePRNG generator;
  std::vector<std::string> in_use;
  std::deque<bool> close_answers;
  std::vector<std::string> asked_to_close;
  int confirm_answer = 0;
  std::vector<std::string> confirmations;
  std::vector<std::string> messages;
};

// Answers every lease with "not on this file system", so the holders are looked for in /proc.
class NoLeaseProbe final : public OpenFileProbe {
 public:
  // An error other than EAGAIN sends OpenFileTest on to the search through the processes.
  int TakeLease(int, int) override { return EINVAL; }
};

// A child process that holds a file open until the test ends it.
class HoldingProcess {
 public:
  // Two pipes keep the processes in step: the child reports on ready once it has opened the file,
  // then waits on release until the destructor closes the other end. The constructor returns after
  // the report, so the file is held from then on.
  HoldingProcess(const std::string& path, int flags) {
    int ready[2], release[2];
    EXPECT_EQ(pipe(ready), 0);
    EXPECT_EQ(pipe(release), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      // The child's copy of the write end has to go, or its own read on release would not see the
      // end of the pipe.
      close(release[1]);
      const int fd = open(path.c_str(), flags);
      char byte = fd >= 0 ? 'y' : 'n';
      static_cast<void>(write(ready[1], &byte, 1));
      static_cast<void>(read(release[0], &byte, 1));
      // _exit leaves without running the exit handlers copied from the test process.
      _exit(0);
    }
    // With this copy closed, a child that dies early gives an end of file below and not an endless
    // wait.
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 'y');
    close(ready[0]);
  }
  ~HoldingProcess() {
    // Closing the pipe ends the child's read; waiting for its exit makes sure the file is closed
    // before the next check.
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

mode_t Mode(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The stream is a temporary and closes with the statement; left open, it would make this process a
// holder in the open tests.
void WriteFile(const std::string& path, const std::string& text = "plain") {
  std::ofstream(path) << text;
}

// folders_ keeps references to host_ and probe_, so they are declared before it and outlive it.
// Tests may change host_ at will, as SessionFolders asks it anew on each call.
class SessionFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/session_folders_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    // The data directory is named but not made here; the calls under test have to make it.
    host_.data = base_ + "/data";
    wipe_ = base_ + "/wiped";
    fs::create_directory(wipe_);
    queue_ = std::make_unique<MovingSecureDeleteQueue>(wipe_);
    host_.queue = queue_.get();
    uint8_t seed[SecureWipePRNG::kSeedSize] = {1, 2, 3};
    host_.generator.Seed(seed);
  }
  void TearDown() override { fs::remove_all(base_); }

  std::string base_, wipe_;
  FakeFolderHost host_;
  OpenFileProbe probe_;
  std::unique_ptr<MovingSecureDeleteQueue> queue_;
  SessionFolders folders_{host_, probe_};
};

TEST_F(SessionFoldersTest, FoldersAreNamedAndMadeOwnerOnly) {
  const std::string root = host_.data + "/alice - Orrinvale/";
  EXPECT_EQ(folders_.GetUserRootFolder(false), root);
  EXPECT_FALSE(fs::exists(root)) << "asked without creating";
  host_.data += "/";
  EXPECT_EQ(folders_.GetUserRootFolder(true), root) << "a trailing slash changes nothing";
  struct Row {
    std::string path;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {folders_.GetTempFolder(true), root + "temp/"},
      {folders_.GetWorkingFolder(true), root + "work/"},
      {folders_.GetCopyFolder(true), root + "copy/"},
      {folders_.GetSecureDeleteTempFolder(), root + "wipe/"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.path, row.expected);
    EXPECT_TRUE(fs::is_directory(row.path));
    EXPECT_EQ(Mode(row.path), 0700u) << row.path;
  }
  EXPECT_EQ(Mode(root), 0700u);
}

TEST_F(SessionFoldersTest, UniqueSubfoldersDrawAgainWhileTheNameIsTaken) {
  // Static, because the lambda below must do without captures to become the plain function pointer
  // that SetDrawForTesting takes.
  static std::deque<uint32_t> draws;
  // The first folder uses one draw. The second meets 0x1234 twice, gets EEXIST each time and
  // succeeds with 0xABCDEF12, so all four draws are used up.
  draws = {0x1234, 0x1234, 0x1234, 0xABCDEF12};
  folders_.SetDrawForTesting([] {
    const uint32_t value = draws.front();
    draws.pop_front();
    return value;
  });
  const std::string temp = folders_.GetTempFolder(true);
  // %8x fills up with spaces: four digits get four spaces, and the single 7 below gets seven.
  EXPECT_EQ(folders_.MakeUniqueTempSubdir(), temp + "TEMP    1234/");
  // The same value twice: mkdir refuses the taken name and the next draw is used.
  EXPECT_EQ(folders_.MakeUniqueTempSubdir(), temp + "TEMPabcdef12/");
  EXPECT_TRUE(draws.empty());
  EXPECT_EQ(Mode(temp + "TEMPabcdef12"), 0700u);
  draws = {7};
  EXPECT_EQ(folders_.MakeUniqueCopySubdir(), folders_.GetCopyFolder(false) + "COPY       7/");
}

// The rows depend on their order: each accepted path is written, so the next row with the same
// name finds it taken and gets the next number. For "report.txt" that gives (1) and then (2).
TEST_F(SessionFoldersTest, TemporaryFileNamesAreNumberedBeforeTheExtension) {
  const std::string temp = folders_.GetTempFolder(true);
  struct Row {
    std::string name;
    std::vector<std::string> subfolders;
    std::string prefix;
    std::string expected;  // below the temporary folder; empty: refused
  };
  const std::vector<Row> rows = {
      {"report.txt", {}, "", "report.txt"},
      {"report.txt", {}, "", "report(1).txt"},
      {"report.txt", {}, "", "report(2).txt"},
      {"archive.tar.gz", {}, "", "archive.tar.gz"},
      {"archive.tar.gz", {}, "", "archive.tar(1).gz"},
      {"notes", {}, "", "notes"},
      {"notes", {}, "", "notes(1)"},
      {"notes", {"a", "b c"}, "", "a/b c/notes"},
      {"notes", {"a", "b c"}, "", "a/b c/notes(1)"},
      {"x.doc", {}, "old ", "old x.doc"},
      // Names other members chose: anything that is not one plain element is refused.
      {"../escape.txt", {}, "", ""},
      {"..", {}, "", ""},
      {"", {}, "", ""},
      {"line\nbreak", {}, "", ""},
      {"ok.txt", {".."}, "", ""},
      {"ok.txt", {"a/../../.."}, "", ""},
      {"ok.txt", {""}, "", ""},
  };
  vaulder::test_support::log_capture log;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string path = folders_.CreateTempFileName(row.name, row.subfolders, row.prefix);
    if (row.expected.empty()) {
      EXPECT_EQ(path, "");
      continue;
    }
    ASSERT_EQ(path, temp + row.expected);
    WriteFile(path);
  }
  EXPECT_TRUE(log.contains("CCentralInterface::CreateTempFileName: file name refused"));
  EXPECT_TRUE(log.contains("CCentralInterface::CreateTempFileName: folder name refused"));
  EXPECT_EQ(Mode(temp + "a/b c"), 0700u);
  EXPECT_FALSE(fs::exists(base_ + "/data/escape.txt"));
}

// With the link in place mkdirat reports EEXIST, which MakeFoldersBelow lets pass; the open with
// O_NOFOLLOW is what fails and ends the program.
TEST_F(SessionFoldersTest, ALinkInTheTreeIsNeverEntered) {
  const std::string root = folders_.GetUserRootFolder(true);
  const std::string elsewhere = base_ + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, root + "temp");
  EXPECT_VAULDER_FATAL(folders_.GetTempFolder(true), "Unable to create temporary folder");
  EXPECT_VAULDER_FATAL(folders_.CreateTempFileName("a.txt", {}, ""), "GetTempFolder");
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(SessionFoldersTest, FoldersThatCannotBeMadeEndTheProgramWithTheirText) {
  // With " - Orrinvale" the element is 312 bytes long, more than the 255 that common Linux file
  // systems allow for a name, so mkdirat fails with ENAMETOOLONG.
  host_.user = std::string(300, 'u');
  EXPECT_VAULDER_FATAL(folders_.GetUserRootFolder(true),
                       "The user root directory path is too long");
  host_.user = "alice";
  fs::create_directories(host_.data);
  // mkdirat finds the name taken and the open with O_DIRECTORY fails. The text is that of the
  // temporary folder, since GetSubfolder makes the whole way under its own texts.
  std::ofstream(host_.data + "/alice - Orrinvale") << "a file where the root goes";
  EXPECT_VAULDER_FATAL(folders_.GetTempFolder(true), "Unable to create temporary folder");
  host_.user = "a/../../b";
  EXPECT_VAULDER_FATAL(folders_.GetUserRootFolder(false), "Unable to create user root folder");
  // An empty name goes straight to the fatal error, without a message box.
  host_.user = "";
  EXPECT_VAULDER_FATAL(folders_.GetUserRootFolder(false), "GetUserRootFolder");
}

// IsAcceptedPathElement does not look at the length, so the name of 300 letters passes it and
// fails in mkdirat. The pattern spans lines because the message box text and the fatal text are
// printed apart.
TEST_F(SessionFoldersTest, TheFolderWayToAFileIsTooLongForTheTemporaryFolder) {
  static_cast<void>(folders_.GetUserRootFolder(true));
  EXPECT_VAULDER_FATAL(
      folders_.CreateTempFileName("x", {std::string(300, 'f')}, ""),
      "The temporary directory path is too long(.|\n)*BuildDirectoryStructure returned false");
}

// One kind of holder and the answers expected of the three open tests while it has the file open.
struct HolderRow {
  const char* name;
  int holder_flags;  // -1: nobody holds the file
  bool exclusive, read, write;
};

// A reader gets in the way of the exclusive test alone; a writer, whether it reads too or not,
// makes all three fail.
const HolderRow kHolderRows[] = {
    {"nobody", -1, true, true, true},
    {"a reader", O_RDONLY, false, true, true},
    {"a writer", O_WRONLY, false, false, false},
    {"a reader and writer", O_RDWR, false, false, false},
};

// Shared by the lease and the process search, which have to give the same answers.
void CheckHolders(SessionFolders& folders, const std::string& file) {
  for (const HolderRow& row : kHolderRows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<HoldingProcess> holder;
    // The holder lives for one pass of the loop; its destructor waits for the child, so the next
    // row starts with a file nobody holds.
    if (row.holder_flags >= 0) holder = std::make_unique<HoldingProcess>(file, row.holder_flags);
    EXPECT_EQ(folders.CanOpenFileExclusive(file), row.exclusive);
    EXPECT_EQ(folders.CanOpenFileRead(file), row.read);
    EXPECT_EQ(folders.CanOpenFileWrite(file), row.write);
  }
}

TEST_F(SessionFoldersTest, AFileHeldByAnotherProcessIsSeenThroughALease) {
  const std::string file = folders_.GetTempFolder(true) + "held.txt";
  WriteFile(file);
  CheckHolders(folders_, file);
}

TEST_F(SessionFoldersTest, WithoutLeasesTheHoldersAreFoundAmongTheUsersProcesses) {
  NoLeaseProbe probe;
  SessionFolders folders(host_, probe);
  const std::string file = folders.GetTempFolder(true) + "held.txt";
  WriteFile(file);
  CheckHolders(folders, file);
}

// The order matters: the log gathers over the whole test, so the quiet call has to be checked
// before the read test writes its line.
TEST_F(SessionFoldersTest, OpenTestsOfMissingFilesAndLinks) {
  vaulder::test_support::log_capture log;
  const std::string temp = folders_.GetTempFolder(true);
  EXPECT_FALSE(folders_.CanOpenFileExclusive(temp + "missing"));
  EXPECT_FALSE(log.contains("unexpected error")) << "the exclusive test is quiet";
  EXPECT_FALSE(folders_.CanOpenFileRead(temp + "missing"));
  EXPECT_TRUE(
      log.contains("CCentralInterface::CanOpenFileRead - CFile::Open returned unexpected error"));
  WriteFile(base_ + "/target");
  fs::create_symlink(base_ + "/target", temp + "link");
  // O_NOFOLLOW makes the open fail with ELOOP, which is not among the errors the exclusive test
  // keeps quiet about.
  EXPECT_FALSE(folders_.CanOpenFileExclusive(temp + "link"));
  EXPECT_TRUE(log.contains("CanOpenFileExclusive - CFile::Open returned unexpected error"));
}

TEST_F(SessionFoldersTest, DeletableWhenNoOtherProgramHoldsATemporaryOrWorkFile) {
  {
    FakeFolderHost no_data;
    SessionFolders folders(no_data, probe_);
    EXPECT_TRUE(folders.AllTempAndWorkFilesDeletable());
    EXPECT_FALSE(fs::exists(base_ + "/data")) << "nothing is made without a data directory";
  }
  const std::string temp = folders_.GetTempFolder(true);
  fs::create_directories(temp + "TEMP 1/deep");
  const std::string held = temp + "TEMP 1/deep/held.doc";
  WriteFile(held);
  WriteFile(folders_.GetWorkingFolder(true) + "free.doc");
  EXPECT_TRUE(folders_.AllTempAndWorkFilesDeletable());
  {
    HoldingProcess holder(held, O_RDONLY);
    EXPECT_FALSE(folders_.AllTempAndWorkFilesDeletable());
    // The file of a running upload is open on purpose and does not count.
    host_.in_use = {held};
    EXPECT_TRUE(folders_.AllTempAndWorkFilesDeletable());
  }
  EXPECT_VAULDER_FATAL(static_cast<void>(folders_.AllTempFilesDeletable(base_ + "/elsewhere/")),
                       "AllTempFilesDeletable");
  // Starts with the same letters as the data directory; the slash in the comparison is what tells
  // them apart.
  EXPECT_VAULDER_FATAL(static_cast<void>(folders_.AllTempFilesDeletable(base_ + "/data2/")),
                       "AllTempFilesDeletable");
}

TEST_F(SessionFoldersTest, SecureDeleteFilesAsksAndHandsEachFileToTheManager) {
  const std::string temp = folders_.GetTempFolder(true);
  const std::string a = temp + "a.txt", b = temp + "b.txt";
  // An empty list returns before the question, even with ask set.
  EXPECT_TRUE(folders_.SecureDeleteFiles({}, true));
  EXPECT_TRUE(host_.confirmations.empty());

  WriteFile(a);
  WriteFile(b);
  host_.confirm_answer = 1;
  EXPECT_FALSE(folders_.SecureDeleteFiles({a, b}, true));
  EXPECT_FALSE(folders_.SecureDeleteFile(a, true));
  EXPECT_TRUE(fs::exists(a) && fs::exists(b)) << "cancelled: nothing deleted";
  ASSERT_EQ(host_.confirmations.size(), 2u);
  EXPECT_EQ(host_.confirmations[0],
            "Vaulder - Secure Delete Confirmation | Do you wish to secure delete these files? | 2");
  EXPECT_EQ(host_.confirmations[1],
            "Vaulder - Secure Delete Confirmation | Do you wish to secure delete this file? | 1");

  host_.confirm_answer = 0;
  // Not created: lstat fails for it, so it does not reach the queue and the result stays true.
  const std::string gone = temp + "gone.txt";
  EXPECT_TRUE(folders_.SecureDeleteFiles({a, gone, b}, true)) << "a file gone meanwhile is skipped";
  EXPECT_EQ(queue_->queued, (std::vector<std::string>{a, b}));
  EXPECT_FALSE(fs::exists(a) || fs::exists(b));
  EXPECT_TRUE(fs::exists(wipe_ + "/0.wipe"));
}

TEST_F(SessionFoldersTest, AFileThatCannotBeMovedIsKeptUntilTheUserClosesIt) {
  const std::string temp = folders_.GetTempFolder(true);
  const std::string a = temp + "a.txt", b = temp + "b.txt";
  WriteFile(a);
  WriteFile(b);
  // a: busy once, the user closes the program, then the move succeeds. b: busy, the user
  // gives up.
  queue_->FailNext(EBUSY);
  queue_->FailNext(0);
  queue_->FailNext(EBUSY);
  host_.close_answers = {true, false};
  EXPECT_FALSE(folders_.SecureDeleteFiles({a, b}, false));
  EXPECT_EQ(queue_->queued, (std::vector<std::string>{a}));
  EXPECT_TRUE(fs::exists(b));
  ASSERT_EQ(host_.asked_to_close.size(), 2u);
  EXPECT_EQ(host_.asked_to_close[1], b + " | It must be closed in order to securely delete it.");

  // Not there any more when the move failed: not a failure.
  queue_->FailNext(ENOENT);
  // No answers are left, so the fake user declines; the result is still true because the error was
  // ENOENT.
  EXPECT_TRUE(folders_.SecureDeleteFiles({b}, false));
}

// The file in "two" keeps "two", "one", "work" and the root; the folders beside that way and the
// branches without files go.
TEST_F(SessionFoldersTest, RemoveEmptyFoldersKeepsTheWayToTheOneFile) {
  const std::string root = folders_.GetUserRootFolder(true);
  fs::create_directories(root + "work/one/two/three");
  fs::create_directories(root + "work/one/sibling/empty");
  fs::create_directories(root + "temp/empty");
  fs::create_directories(root + "copy");
  WriteFile(root + "work/one/two/kept.doc");
  const std::string outside = base_ + "/outside";
  fs::create_directories(outside + "/inner");
  fs::create_directory_symlink(outside, root + "temp/link");

  EXPECT_FALSE(folders_.RemoveEmptyFolders());
  EXPECT_TRUE(fs::exists(root + "work/one/two/kept.doc"));
  EXPECT_FALSE(fs::exists(root + "work/one/two/three"));
  EXPECT_FALSE(fs::exists(root + "work/one/sibling"));
  EXPECT_FALSE(fs::exists(root + "temp"));
  EXPECT_FALSE(fs::exists(root + "copy"));
  EXPECT_TRUE(fs::is_directory(outside + "/inner")) << "the link was removed, not followed";

  // With the one file gone, the same call clears the whole way up to and including the root.
  fs::remove(root + "work/one/two/kept.doc");
  EXPECT_TRUE(folders_.RemoveEmptyFolders());
  EXPECT_FALSE(fs::exists(root));
}

TEST_F(SessionFoldersTest, DeleteAllTempFilesWipesFilesAndRemovesLinksAsLinks) {
  const std::string temp = folders_.GetTempFolder(true);
  fs::create_directories(temp + "TEMP 1/deep");
  WriteFile(temp + "top.txt");
  WriteFile(temp + "TEMP 1/deep/inner.txt");
  const std::string outside = base_ + "/outside";
  fs::create_directories(outside);
  WriteFile(outside + "/precious.txt");
  fs::create_symlink(outside + "/precious.txt", temp + "file link");
  fs::create_directory_symlink(outside, temp + "TEMP 1/folder link");

  folders_.DeleteTempFolderContents();
  std::vector<std::string> queued = queue_->queued;
  // readdir gives no fixed order, so the paths are sorted before comparing.
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::string>{temp + "TEMP 1/deep/inner.txt", temp + "top.txt"}));
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(fs::exists(outside + "/precious.txt"));
  EXPECT_TRUE(fs::exists(folders_.GetUserRootFolder(false)));

  EXPECT_VAULDER_FATAL(folders_.DeleteAllTempFiles("///"), "path is drive root");
  // The folder exists, but outside the data directory, which is enough to end the program before
  // it is opened.
  EXPECT_VAULDER_FATAL(folders_.DeleteAllTempFiles(outside), "DeleteAllTempFiles");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app
