// The lock workflow over an engine client logged in to the in-process test server (one server
// for the suite): the actions the commands queue are run through the engine port as the
// central interface's request maker runs them. Check Out, an edit of the work file, Check In:
// the server holds a new version with the current one as delta base, the content rebuilt from
// the server equals the edited file byte for byte and the work entry's checksum then equals
// the file's; Undo Check Out of the unchanged document unlocks it at the server; Delete of a
// marked document removes it there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/core/action.h"
#include "app/documents/doc_delete.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_prompt_dialogs.h"
#include "app/documents/doc_responses.h"
#include "app/documents/lock/doc_lock_workflow.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/document_lock_requests.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_command_host.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/records/object_version.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint32_t> ChecksumOf(const std::string& path) {
  std::vector<uint32_t> checksum;
  bool ignored = false;
  const int fd = ::open(path.c_str(), O_RDONLY);
  EXPECT_TRUE(vaulder::file_checksum(fd, &checksum, false, nullptr, nullptr, &ignored));
  ::close(fd);
  return checksum;
}

class ServerFileAccess final : public DocumentFileAccess {
 public:
  bool CanOpenFile(Mode, const std::string& path) override { return fs::exists(path); }
  void SecureDeleteFiles(const std::vector<std::string>& files, bool) override {
    for (const auto& file : files) fs::remove(file);
  }
};

class DocLockServerTest : public ::testing::Test {
 protected:
  // The client reads the application's document classes (the version metadata's file size).
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_doc_lock";
    options.office.object_count = 0;
    UseDocumentClasses(options);
    options.prepare = [](vaulder::test_peer::office& office) { pool_.Make(office, 6); };
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  DocLockServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, session_->engine(), queue_),
        checker_(nullptr, &engine_),
        responses_(docs_, central_, files_, working_, checker_, nullptr),
        flow_(docs_, central_, filters_, list_, actions_, files_, responses_, checker_, engine_,
              engine_, host_, nullptr),
        delete_(docs_, central_, filters_, list_, actions_, files_, engine_, host_, nullptr) {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    vaulder_gui::SetMessageBoxes(&boxes_);
    central_.root = dir_.path().string() + "/";
    central_.user = session_->user();
    central_.options.ShowCheckInOptions = false;
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocLockServerTest() override {
    docs_.Stop();
    vaulder_gui::SetMessageBoxes(nullptr);
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
  }

  // Runs the oldest queued action through the engine port as the request maker does; the
  // engine's completion code (17 succeeded), or 22 for a finished upload.
  int32_t RunNext() {
    return RunQueuedLockAction(session_->engine(), session_->recorder(), actions_);
  }

  // The checked-out work file of version `version`, as the lock response leaves it.
  bool CheckedOutCopy(uint64_t id, uint32_t version, const std::string& path) {
    return WriteCheckedOutCopy(working_, docs_.GetStateObject(), id, version, path);
  }

  // The lock state as the client holds it: 0 unlocked, 1 locked here, 2 locked elsewhere.
  int LockState(uint64_t id) {
    vaulder_object_info info;
    EXPECT_TRUE(session_->engine().get_object_info(id, vaulder_object_info::kLock, info));
    if (!info.get_is_locked()) return 0;
    return info.get_is_locked_locally() ? 1 : 2;
  }

  static LoggedInEngine* session_;
  static DocumentPool pool_;
  platform::testing::TempDir dir_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingWipeQueue queue_;
  WorkingFiles working_;
  ServerFileAccess files_;
  ChecksumDialogChecker checker_;
  DocResponses responses_;
  RecordingDocumentActions actions_;
  RecordingDocCommandHost host_;
  DocLockWorkflow flow_;
  DocDelete delete_;
  vaulder_gui::PopupRegistry registry_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
};
LoggedInEngine* DocLockServerTest::session_ = nullptr;
DocumentPool DocLockServerTest::pool_;

TEST_F(DocLockServerTest, CheckOutEditCheckInGivesANewVersionWithTheEditedBytes) {
  const uint64_t id = pool_.Take();
  const std::vector<uint8_t> original = vaulder::stream_testing::RandomBytes(300000, 11);
  uint32_t v1 = 0;
  ASSERT_TRUE(UploadDocument(*session_, id, original, v1));

  // Check Out: one lock action; the server then holds the lock.
  ASSERT_TRUE(flow_.CheckOut({id}, 0));
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->progress_text, "Locking 1 document...");
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(LockState(id), 1);

  // The work file, as the lock response leaves it, then edited: a small change in the middle.
  const std::string path = central_.root + "work/edited.bin";
  ASSERT_TRUE(CheckedOutCopy(id, v1, path));
  std::vector<uint8_t> edited = original;
  for (size_t i = 150000; i < 150100; ++i) edited[i] ^= 0x5A;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(edited.data()),
              static_cast<std::streamsize>(edited.size()));
  }
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

  // Check In: create-version then upload, in one group.
  ASSERT_TRUE(flow_.CheckIn({id}, false, 0));
  ASSERT_EQ(actions_.queued.size(), 2u);
  EXPECT_EQ(actions_.queued[0]->type, kActionCreateVersion);
  EXPECT_EQ(actions_.queued[1]->type, kActionUploadVersion);
  EXPECT_EQ(actions_.queued[0]->group_id, actions_.queued[1]->group_id);
  const int32_t base = actions_.queued[0]->base_version_id;
  EXPECT_TRUE(base == 0 || base == static_cast<int32_t>(v1)) << base;
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  ASSERT_EQ(RunNext(), vaulder::kEventUploadFinished);

  const auto stored = session_->office().object_copy(id);
  ASSERT_NE(stored, nullptr);
  ASSERT_GE(stored->get_versions().size(), 2u);
  const auto& newest = stored->get_versions().back();
  const uint32_t v2 = newest->get_version_id();
  EXPECT_NE(v2, v1);
  EXPECT_EQ(newest->get_delta_parent_version_id(), static_cast<uint32_t>(base));
  EXPECT_EQ(LockState(id), 0) << "the upload released the lock";

  // The content as the server has it, rebuilt by the client after dropping its local copy.
  ASSERT_TRUE(session_->engine().desynchronize_object_versions(id));
  int32_t request = 0;
  ASSERT_TRUE(session_->engine().request_download_object_versions(id, request));
  ASSERT_TRUE(session_->recorder().wait_for_event(vaulder::kEventDownloadFinished, request));
  const std::string rebuilt = central_.root + "rebuilt.bin";
  ASSERT_TRUE(working_.WriteVersionToDisk(nullptr, id, v2, rebuilt, false, false, false).success);
  EXPECT_TRUE(ReadAll(rebuilt) == edited) << "the new version rebuilds A's file byte for byte";
  EXPECT_EQ(docs_.GetStateObject().GetWorkChecksum(id), ChecksumOf(path))
      << "the upload rewrote the work entry's checksum";
}

TEST_F(DocLockServerTest, UndoCheckOutOfAnUnchangedFileUnlocksAtTheServerWithoutAQuestion) {
  const uint64_t id = pool_.Take();
  uint32_t v1 = 0;
  ASSERT_TRUE(UploadDocument(*session_, id, vaulder::stream_testing::RandomBytes(5000, 12), v1));
  ASSERT_TRUE(flow_.CheckOut({id}, 0));
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  const std::string path = central_.root + "work/same.bin";
  ASSERT_TRUE(CheckedOutCopy(id, v1, path));
  ASSERT_TRUE(flow_.UndoCheckOut({id}, 0));
  EXPECT_TRUE(host_.prompts.empty());
  ASSERT_EQ(actions_.queued.size(), 1u);
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(LockState(id), 0);
  EXPECT_TRUE(fs::exists(path)) << "the unchanged file stays";
}

TEST_F(DocLockServerTest, AnInterruptedUploadResumesAtTheNextCheckInInsteadOfASecondVersion) {
  const uint64_t id = pool_.Take();
  uint32_t v1 = 0;
  ASSERT_TRUE(UploadDocument(*session_, id, vaulder::stream_testing::RandomBytes(4000, 14), v1));
  const std::string path = central_.root + "work/resumed.bin";
  ASSERT_TRUE(flow_.CheckOut({id}, 0));
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  ASSERT_TRUE(CheckedOutCopy(id, v1, path));
  const std::vector<uint8_t> edited = vaulder::stream_testing::RandomBytes(6000, 15);
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(edited.data()),
              static_cast<std::streamsize>(edited.size()));
  }
  // The check-in's version is made, then the client stops before its upload.
  ASSERT_TRUE(flow_.CheckIn({id}, false, 0));
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  const std::unique_ptr<Action> lost = actions_.Take();
  ASSERT_NE(lost, nullptr);
  ASSERT_EQ(lost->type, kActionUploadVersion);
  const uint32_t v2 = lost->version_ids.at(0);
  docs_.GetStateObject().SetUploadInfo(id, static_cast<int32_t>(v2), path, false, false, false, 0,
                                       0, 0);
  const size_t versions = session_->office().object_copy(id)->get_versions().size();

  // A file of another size at the recorded place is refused.
  const std::string other = central_.root + "other.bin";
  std::ofstream(other) << "short";
  docs_.GetStateObject().SetUploadInfo(id, static_cast<int32_t>(v2), other, false, false, false, 0,
                                       0, 0);
  bool cancelled = false;
  EXPECT_FALSE(flow_.ResumeUploads({id}, cancelled, 0));
  EXPECT_TRUE(cancelled);
  ASSERT_FALSE(boxes_.shown().empty());
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "File size does not match size of original file.");

  // The next Check In resumes the upload of that version.
  docs_.GetStateObject().SetUploadInfo(id, static_cast<int32_t>(v2), path, false, false, false, 0,
                                       0, 0);
  EXPECT_FALSE(flow_.CheckIn({id}, false, 0)) << "nothing is left to check in";
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->type, kActionUploadVersion);
  EXPECT_EQ(actions_.queued[0]->version_ids, std::vector<uint32_t>{v2});
  ASSERT_EQ(RunNext(), vaulder::kEventUploadFinished);
  EXPECT_EQ(session_->office().object_copy(id)->get_versions().size(), versions)
      << "no second version";
  const std::string rebuilt = central_.root + "resumed-rebuilt.bin";
  ASSERT_TRUE(working_.WriteVersionToDisk(nullptr, id, v2, rebuilt, false, false, false).success);
  EXPECT_TRUE(ReadAll(rebuilt) == edited);
}

TEST_F(DocLockServerTest, ShiftDeleteOfTheUsersOwnDocumentDeletesItAtTheServer) {
  const uint64_t id = pool_.Take();
  uint32_t v1 = 0;
  ASSERT_TRUE(UploadDocument(*session_, id, vaulder::stream_testing::RandomBytes(2000, 13), v1));
  list_.selected = {static_cast<int64_t>(id)};
  host_.answers = {kPromptOk};
  delete_.OnDelete(true);
  ASSERT_EQ(actions_.queued.size(), 1u);
  EXPECT_EQ(actions_.queued[0]->type, kActionDeleteObjects);
  ASSERT_EQ(RunNext(), vaulder::kEventRequestSucceeded);
  EXPECT_EQ(session_->office().object_copy(id), nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
