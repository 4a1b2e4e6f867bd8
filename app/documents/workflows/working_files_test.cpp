// Working files: the working path of a document (folders made owner-only; names, links and
// non-folders refused with a message, never a fatal stop), and versions written to disk
// through the reconstruction dialog by an engine client logged in to the in-process test
// server: content byte for byte with owner-only files, a quick write never shown, one checksum
// list per file (against the checksum tool's own reading of the file), Cancel in the second of
// three files, and a version whose content is not held locally.
#include "app/documents/workflows/working_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/records/object.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/qt_platform/object_message_target.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty vector, so a missing file shows up in the tests
// below as a content mismatch and not as an error of its own.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so a symbolic link would report its own mode and not that of its target. The mask
// 07777 keeps the set-id and sticky bits along with the permissions, so a comparison with 0700
// also fails on any of those. If lstat fails, the expectation is recorded and the zeroed struct
// gives mode 0.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// The rows run in order over one shared tree, and the checks after the loop look at what the whole
// run left behind: the modes come from the first row's folders, the emptiness checks cover the
// refused rows.
TEST(WorkingPathTest, FoldersAreMadeOwnerOnlyAndEveryRefusalNamesWhy) {
  platform::testing::TempDir dir;
  const std::string work = (dir.path() / "work").string() + "/";
  // Users is made here with default permissions, which is why only the two folders below it are
  // checked for 0700 at the end.
  fs::create_directories(dir.path() / "work" / "Users");
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "work" / "Users" / "link");
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before the first row runs.
  std::ofstream((dir.path() / "work" / "Users" / "plain").string()) << "x";
  // The two length rows test separate limits. One element of 300 characters is over the 255 bytes
  // Linux file systems usually allow for a name. Thirty folders of 200 characters each pass that
  // limit, but with their slashes come to 6,030 bytes, over the 4,096 of a Linux path.
  const struct {
    const char* what;
    std::vector<std::string> folders;
    std::string name;
    WorkingPathResult expected;
  } rows[] = {
      {"a new folder tree", {"Users", "u's documents", "Board"}, "a.doc", WorkingPathResult::kMade},
      {"an existing tree", {"Users"}, "b.doc", WorkingPathResult::kMade},
      {"a back-slash stays in the name", {"Users"}, "a\\b.doc", WorkingPathResult::kMade},
      {"a parent element", {"Users", ".."}, "a.doc", WorkingPathResult::kRefusedName},
      {"a current element", {"."}, "a.doc", WorkingPathResult::kRefusedName},
      {"an empty folder", {"Users", ""}, "a.doc", WorkingPathResult::kRefusedName},
      {"a separator in a folder", {"Users/../../x"}, "a.doc", WorkingPathResult::kRefusedName},
      {"a separator in the name", {"Users"}, "../a.doc", WorkingPathResult::kRefusedName},
      {"a symbolic link on the way", {"Users", "link"}, "a.doc", WorkingPathResult::kNotAFolder},
      {"a file on the way", {"Users", "plain"}, "a.doc", WorkingPathResult::kNotAFolder},
      {"an element too long",
       {"Users", std::string(300, 'x')},
       "a.doc",
       WorkingPathResult::kTooLong},
      {"a path too long", std::vector<std::string>(30, std::string(200, 'y')), "a.doc",
       WorkingPathResult::kTooLong},
  };
  for (const auto& row : rows) {
    // Starts non-empty so that the refused rows prove the path is cleared, not merely left unset.
    std::string path = "stale";
    std::string failed_at;
    EXPECT_EQ(MakeWorkingPath(work, row.folders, row.name, path, failed_at), row.expected)
        << row.what;
    if (row.expected != WorkingPathResult::kMade) {
      EXPECT_TRUE(path.empty()) << row.what;
      EXPECT_FALSE(failed_at.empty()) << row.what;
      continue;
    }
    std::string expected = work;
    for (const std::string& folder : row.folders) {
      expected += folder;
      // Both checks run before the slash is added: with a trailing slash the system would resolve
      // a link and report the folder behind it, so a link could no longer be told from a real
      // folder.
      EXPECT_TRUE(fs::is_directory(expected)) << row.what;
      EXPECT_FALSE(fs::is_symlink(expected)) << row.what;
      expected += "/";
    }
    EXPECT_EQ(path, expected + row.name) << row.what;
    EXPECT_FALSE(fs::exists(path)) << row.what << ": the file itself is never made";
  }
  EXPECT_EQ(ModeOf(work + "Users/u's documents"), 0700u);
  EXPECT_EQ(ModeOf(work + "Users/u's documents/Board"), 0700u);
  EXPECT_TRUE(fs::is_empty(dir.path() / "elsewhere")) << "nothing was made through the link";
  // This is where the row "Users/../../x" would land if its slashes were honoured: up from
  // work/Users to work, then to the temporary folder, then x.
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
}

TEST(WorkingPathTest, FileNameOfPathIsTheLastElement) {
  EXPECT_EQ(FileNameOfPath("/a/b/c.doc"), "c.doc");
  EXPECT_EQ(FileNameOfPath("c.doc"), "c.doc");
  EXPECT_EQ(FileNameOfPath("/a/b/"), "");
}

// The documents area over the engine port of a logged-in client: one server for the suite.
class WriteVersionServerTest : public ::testing::Test {
 protected:
  // One login serves every test of the suite, so documents uploaded by one test stay in the
  // session for the next. Tests must use the ids Upload returns and not assume an empty server.
  static void SetUpTestSuite() { session_ = StartWithDocuments("vaulder_write_version", pool_, 8); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // The registry and message boxes are installed as process-wide pointers to members of this
  // fixture, and the filter on the application sees the events of dialogs that WorkingFiles
  // creates internally and never hands out.
  WriteVersionServerTest() {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    // The trailing slash is part of the contract: MakeWorkingPath expects a working folder that
    // ends in one.
    central_.root = dir_.path().string() + "/";
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    qApp->installEventFilter(&watch_);
  }
  // The body runs before the members are destroyed, so no global pointer is left aimed at a dead
  // registry, message box script or filter.
  ~WriteVersionServerTest() override {
    qApp->removeEventFilter(&watch_);
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // The id is returned and the new version's number goes to `version_id`. A failed upload is
  // recorded but does not stop the test, because the fatal assertions need a function returning
  // void.
  static uint64_t Upload(const std::vector<uint8_t>& content, uint32_t& version_id) {
    const uint64_t id = pool_.Take();
    EXPECT_TRUE(UploadDocument(*session_, id, content, version_id));
    return id;
  }

  // Watches the reconstruction dialogs: whether one appeared, and Cancel pressed when the
  // worker starts file `cancel_at`.
  class Watch final : public QObject {
   public:
    bool eventFilter(QObject* object, QEvent* event) override {
      auto* dialog = dynamic_cast<CReconstructionDialog*>(object);
      if (dialog == nullptr) return false;
      if (event->type() == QEvent::Show) shown = true;
      if (event->type() == vaulder_gui::PostedMessageEvent::EventType()) {
        const auto* posted = static_cast<vaulder_gui::PostedMessageEvent*>(event);
        // The message carries the index of the file in its wparam, counted from 0, so a
        // `cancel_at` of 1 means the second file.
        if (posted->message() == CReconstructionDialog::kFileMessage &&
            static_cast<intptr_t>(posted->wparam()) == cancel_at) {
          // click() runs the button's handlers before it returns, so the cancel is already
          // requested when the message is swallowed. The worker is on its own thread and may have
          // moved on meanwhile.
          dialog->CancelButton()->click();
          return true;
        }
      }
      return false;
    }
    bool shown = false;
    // Negative, so it matches no file index and nothing is cancelled unless a test sets it.
    intptr_t cancel_at = -100;
  };

  static LoggedInEngine* session_;
  static DocumentPool pool_;
  platform::testing::TempDir dir_;
  RecordingDocumentsCentral central_;
  RecordingWipeQueue queue_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  Watch watch_;
};
LoggedInEngine* WriteVersionServerTest::session_ = nullptr;
DocumentPool WriteVersionServerTest::pool_;

TEST_F(WriteVersionServerTest, VersionsAreWrittenWholeOwnerOnlyWithOneChecksumListPerFile) {
  // 3 MiB and 5 bytes begins a fourth MiB, which gives the four checksum values expected below.
  const std::vector<uint8_t> first = vaulder::stream_testing::RandomBytes(3 * 1024 * 1024 + 5, 1);
  const std::vector<uint8_t> second = vaulder::stream_testing::RandomBytes(1000, 2);
  uint32_t v1 = 0;
  uint32_t v2 = 0;
  const uint64_t id1 = Upload(first, v1);
  const uint64_t id2 = Upload(second, v2);
  WorkingFiles files(central_, session_->engine(), queue_);
  VersionWriteList list;
  // The lists of VersionWriteList are parallel: entry i of the ids, versions and files describes
  // one write, so the paths must be pushed in the same order.
  list.object_ids = {id1, id2};
  list.version_ids = {v1, v2};
  for (const char* name : {"first.bin", "second.bin"}) {
    std::string path;
    ASSERT_TRUE(files.CreateWorkingFileName(nullptr, path, name, {"Users", "user01's documents"}));
    list.files.push_back(path);
  }
  const VersionWriteResult result = files.WriteDocumentToDisk(nullptr, list, true);
  ASSERT_TRUE(result.success);
  EXPECT_FALSE(result.cancelled);
  EXPECT_FALSE(result.content_missing);
  EXPECT_FALSE(watch_.shown) << "a write that ends within a second is never seen";
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
  EXPECT_TRUE(ReadAll(list.files[0]) == first);
  EXPECT_TRUE(ReadAll(list.files[1]) == second);
  ASSERT_EQ(result.checksums.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(ModeOf(list.files[i]), 0600u);
    const int fd = ::open(list.files[i].c_str(), O_RDONLY);
    std::vector<uint32_t> expected;
    bool changed = false;
    ASSERT_TRUE(vaulder::file_checksum(fd, &expected, false, nullptr, nullptr, &changed));
    ::close(fd);
    EXPECT_EQ(result.checksums[i], expected) << i;
  }
  EXPECT_EQ(result.checksums[0].size(), 2u + 4u) << "length words and one value per MiB begun";
  EXPECT_TRUE(central_.deleted.empty());

  // One version through the one-file form, without checksums.
  const VersionWriteResult again =
      files.WriteVersionToDisk(nullptr, id2, v2, list.files[0], false, true, false);
  // This write replaced the 3 MiB first.bin with 1,000 bytes, so the exact comparison below also
  // shows that nothing of the longer old content remains.
  EXPECT_TRUE(again.success);
  EXPECT_TRUE(again.checksums.empty());
  EXPECT_TRUE(ReadAll(list.files[0]) == second);
}

TEST_F(WriteVersionServerTest, CancelInTheSecondOfThreeRemovesOnlyWhatTheRunWrote) {
  std::vector<uint64_t> ids;
  std::vector<uint32_t> versions;
  for (int i = 0; i < 3; ++i) {
    uint32_t v = 0;
    ids.push_back(Upload(vaulder::stream_testing::RandomBytes(6 * 1024 * 1024, 10 + i), v));
    versions.push_back(v);
  }
  VersionWriteList list;
  list.object_ids = ids;
  list.version_ids = versions;
  for (int i = 0; i < 3; ++i)
    list.files.push_back((dir_.path() / ("t" + std::to_string(i))).string());
  // The third target holds the user's file, which the user had agreed to overwrite.
  std::ofstream(list.files[2]) << "kept";
  // Files t0, t1 and t2 have indexes 0 to 2, so Cancel is pressed when t1 is started.
  watch_.cancel_at = 1;
  WorkingFiles files(central_, session_->engine(), queue_);
  const VersionWriteResult result = files.WriteDocumentToDisk(nullptr, list, true);
  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.cancelled);
  EXPECT_FALSE(result.content_missing);
  EXPECT_TRUE(result.checksums.empty());
  ASSERT_FALSE(central_.deleted.empty());
  EXPECT_EQ(central_.deleted[0], list.files[0]);
  // Cancel races the worker. If t1 was abandoned midway, only t0 is deleted; if t1 was finished
  // before the cancel was noticed, both are. The check that t1 does not exist therefore applies
  // only to the first case.
  EXPECT_LE(central_.deleted.size(), 2u);
  if (central_.deleted.size() == 1) {
    EXPECT_FALSE(fs::exists(list.files[1])) << "an abandoned file never reaches its target";
  }
  const std::vector<uint8_t> kept = ReadAll(list.files[2]);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "kept") << "a file the run never reached stays";
}

TEST_F(WriteVersionServerTest, AVersionWhoseContentIsNotHeldReportsMissingContentAndWritesNothing) {
  // The local copy dropped: the client holds the version's record but not its content.
  uint32_t newer = 0;
  const uint64_t id = Upload(vaulder::stream_testing::RandomBytes(100, 3), newer);
  // Fatal on failure, because with the content still held the write would succeed and the
  // expectations below would test nothing.
  ASSERT_TRUE(session_->engine().desynchronize_object_versions(id));
  const std::string target = (dir_.path() / "missing.doc").string();
  WorkingFiles files(central_, session_->engine(), queue_);
  const VersionWriteResult result =
      files.WriteVersionToDisk(nullptr, id, newer, target, false, true, true);
  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.cancelled);
  EXPECT_TRUE(result.content_missing);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(central_.deleted.empty()) << "nothing was put in place";
}

TEST_F(WriteVersionServerTest, ARefusedWorkingPathIsAMessageAndNoPath) {
  WorkingFiles files(central_, session_->engine(), queue_);
  std::string path = "stale";
  EXPECT_FALSE(files.CreateWorkingFileName(nullptr, path, "a.doc", {"Users", ".."}));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(files.CreateWorkingFileName(nullptr, path, "a.doc", {std::string(300, 'z')}));
  // One message for each refusal: the ".." element gives the first text, the 300-character folder
  // the second. The count is asserted because the next lines index into the list.
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_TRUE(boxes_.shown()[0].text.startsWith("The working folder for this document"));
  EXPECT_TRUE(
      boxes_.shown()[1].text.startsWith("The directory path for this document is too long:"));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
