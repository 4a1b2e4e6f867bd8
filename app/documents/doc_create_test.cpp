// Document creation over an engine client logged in to the in-process test server (one server
// for the suite): the welcome document's file is the text and one zero byte, its create action
// carries what the pump and the upload need, and the server ends up holding version 1 of that
// content (its size; the server keeps it encrypted); three documents of one create action queue
// their uploads at the head in creation order, each file of the working folder a locked work entry
// whose checksum arrives with its finished upload (against the checksum tool's own reading of the
// file).
#include "app/documents/doc_create.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/doc_interface.h"
#include "app/documents/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/client/client_result_records.h"
#include "engine/records/share_list.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {

// A file that cannot be opened reads as an empty vector rather than an error, so a missing file
// shows up as a content mismatch in the comparisons below.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The logged-in session is static and shared by the suite, while the temp folder, recorders and
// objects under test are rebuilt for each test. Documents created on the server by one test are
// therefore still there when the next one runs.
class DocCreateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_doc_create";
    options.office.object_count = 0;
    UseDocumentClasses(options);
    // The options are read as the session is built, so the folder, the object count and the
    // document classes have to be set before this line.
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // Members are built in declaration order, not in the order of this list: engine_, central_, the
  // recorders and docs_ must stay declared above working_ and create_, which take references to
  // them.
  DocCreateServerTest()
      : engine_(session_->engine()),
        central_(engine_),
        docs_(central_, filters_, list_),
        working_(central_, session_->engine(), queue_),
        create_(docs_, central_, actions_, working_, session_->engine(),
                [] { return std::string(kWelcomeText); }) {
    // A constructor cannot use the ASSERT macros because they return, so a failed login is
    // reported here and the constructor runs on.
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    // The user name and the root go in before Start. The user name also forms the "'s documents"
    // folder that the tests expect, and the root ends in a slash because paths are appended to it
    // directly.
    central_.user = session_->user();
    central_.root = dir_.path().string() + "/";
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocCreateServerTest() override {
    // docs_ stops while the registry and the message boxes are still installed. The two globals
    // are cleared afterwards, because they point at members that are about to be destroyed.
    docs_.Stop();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // The request maker's part for a create action; the created ids in order (empty on failure).
  std::vector<uint64_t> RunCreate(Action& action) {
    // The failure recorded here is not fatal, so a caller has to assert on the number of ids
    // before it indexes them.
    std::vector<uint64_t> ids = RunCreateRequest(*session_, action.create_parameters);
    if (ids.empty()) ADD_FAILURE() << "create";
    return ids;
  }
  // The request maker's part for an upload action, then the checksum's hand-over.
  void RunUpload(Action& upload) {
    // The ASSERT macros return only from this helper. Callers wrap it in ASSERT_NO_FATAL_FAILURE
    // so that the test stops too.
    int32_t request = 0;
    ASSERT_EQ(upload.type, kActionUploadVersion);
    // The stream is moved into the request, so an upload action can be run only once.
    ASSERT_TRUE(session_->engine().request_upload_object_version(
        upload.object_ids[0], upload.keep_locked, upload.version_ids[0], upload.upload_no_delta,
        std::move(upload.upload_stream), request));
    // Waiting for the event of this very request keeps the checksum step from running before the
    // upload has finished, and from being set off by another upload's event.
    ASSERT_TRUE(session_->recorder().wait_for_event(vaulder::kEventUploadFinished, request));
    create_.TakeUploadChecksum(upload.object_ids[0], true);
  }
  // A document of the session's user in its own folder, created from `path`.
  vaulder_client_create_object_parameters Parameters(const std::string& name, int64_t size) {
    vaulder_client_create_object_parameters p;
    p.object_type = kDocumentObject;
    p.skip_unique_id_check = true;
    p.first_version = true;
    const std::vector<std::string> folders = {"Users", central_.user + "'s documents"};
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders(folders);
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    // This has to come before the header is moved into `p` below, since after that header.get()
    // would be null.
    metadata->SetHeader(header.get());
    std::vector<std::string> key;
    // The key is made from the name and the folders together, so documents of one folder get
    // different keys only if their names differ.
    VaulderDocument::BuildUniqueID(name, folders, key);
    EXPECT_TRUE(session_->engine().make_object_unique_id(key, p.unique_id));
    std::unique_ptr<vaulder_user> me;
    EXPECT_TRUE(session_->engine().get_current_user(me));
    // The EXPECT above does not stop the function, so the pointer is checked before it is used.
    if (me != nullptr) p.last_known_user_timestamp = me->get_timestamp();
    p.share_list.set_manager(central_.user);
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = size;
    p.first_version_metadata = std::move(version);
    p.header = std::move(header);
    p.metadata = std::move(metadata);
    return p;
  }

  // The text is 29 characters long. std::string(kWelcomeText) stops at the literal's terminator,
  // so the zero byte expected in the file must come from CreateWelcomeDocument and not from this
  // constant.
  static constexpr char kWelcomeText[] = "{\\rtf1 Welcome to the office}";
  static LoggedInEngine* session_;
  platform::testing::TempDir dir_;
  EnginePortDocumentsEngine engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  RecordingDocumentActions actions_;
  RecordingWipeQueue queue_;
  CDocInterface docs_;
  WorkingFiles working_;
  DocCreate create_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
};
LoggedInEngine* DocCreateServerTest::session_ = nullptr;

TEST_F(DocCreateServerTest, TheWelcomeDocumentIsTheTextAndOneZeroByteOnTheServer) {
  // The test plays the queue's part by hand: it takes the create action, runs it against the
  // server, reports the success back, and then does the same with the upload action that this
  // success queues.
  ASSERT_TRUE(create_.CreateWelcomeDocument(nullptr));
  EXPECT_EQ(actions_.pumps, 1);
  // Taking the action also removes it from the recorder, which the empty-queue check at the end of
  // the test relies on.
  std::unique_ptr<Action> action = actions_.Take();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->type, kActionCreateObjects);
  EXPECT_EQ(action->progress_text, "Creating welcome document...");
  EXPECT_EQ(action->completion_text, "Welcome document created");
  EXPECT_TRUE(action->login_check);
  EXPECT_TRUE(action->foreground);
  EXPECT_TRUE(action->secure_delete_source);
  EXPECT_FALSE(action->keep_locked);
  EXPECT_EQ(action->version_ids, std::vector<uint32_t>{1});
  ASSERT_EQ(action->file_names.size(), 1u);
  ASSERT_EQ(action->open_handles.size(), 1u);
  const std::string path = action->file_names[0];
  EXPECT_EQ(path, central_.GetWorkingFolder() + "Users/" + central_.user +
                      "'s documents/Welcome to Vaulder.rtf");
  // The 29 characters plus the pushed zero make 30 bytes. The comparison below uses the length of
  // both strings, so a missing or doubled zero byte fails it.
  std::string expected(kWelcomeText);
  expected.push_back('\0');
  const std::vector<uint8_t> on_disk = ReadAll(path);
  EXPECT_EQ(std::string(on_disk.begin(), on_disk.end()), expected);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask 07777 keeps the set-id and sticky bits as well as the permissions, so nothing beyond
  // read and write for the owner passes.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Seeking by 0 from the current position moves nothing and returns the offset. After writing 30
  // bytes without a rewind it would be 30.
  EXPECT_EQ(::lseek(action->open_handles[0].get(), 0, SEEK_CUR), 0) << "rewound for the upload";
  ASSERT_EQ(action->create_parameters->size(), 1u);
  // The parameters are inspected before RunCreate hands them to the request.
  const auto& p = (*action->create_parameters)[0];
  const auto* header = dynamic_cast<const VaulderDocument*>(p.header.get());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetLeadingString(), "Welcome to Vaulder.rtf");
  EXPECT_EQ(header->GetDescription(), "Vaulder welcome document");
  EXPECT_EQ(header->GetPathFolders(),
            (std::vector<std::string>{"Users", central_.user + "'s documents"}));
  const auto* version =
      dynamic_cast<const VaulderDocumentVersionMetadata*>(p.first_version_metadata.get());
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->FileSize, static_cast<int64_t>(expected.size()));

  const std::vector<uint64_t> ids = RunCreate(*action);
  ASSERT_EQ(ids.size(), 1u);
  // The server's ids have to be stored in the action first, because ServerResponseCreateSuccess
  // gets nothing but the action and the uploads it queues name their documents by these ids.
  action->object_ids = ids;
  ASSERT_TRUE(create_.ServerResponseCreateSuccess(*action));
  EXPECT_TRUE(action->open_handles.empty()) << "the upload's stream owns the handle now";
  std::unique_ptr<Action> upload = actions_.Take();
  ASSERT_NE(upload, nullptr);
  EXPECT_TRUE(upload->secure_delete_source);
  EXPECT_EQ(upload->completion_text, "Document created: Welcome to Vaulder.rtf");
  ASSERT_NO_FATAL_FAILURE(RunUpload(*upload));
  // The server holds the version encrypted: its size tells the whole upload arrived; the
  // client's own copy rebuilds the text byte for byte.
  EXPECT_GE(session_->office().version_content(ids[0], 1).size(), expected.size());
  const std::string rebuilt = (dir_.path() / "rebuilt.rtf").string();
  // The text is rebuilt into a separate file under the temp folder, so the comparison does not
  // read the working file that was uploaded.
  ASSERT_TRUE(working_.WriteVersionToDisk(nullptr, ids[0], 1, rebuilt, false, true, false).success);
  const std::vector<uint8_t> back = ReadAll(rebuilt);
  EXPECT_EQ(std::string(back.begin(), back.end()), expected);

  // Not online: nothing is written or queued.
  central_.state = kDocOffline;
  // Both earlier actions were taken off the queue, so anything found in it now would come from
  // this refused call.
  EXPECT_FALSE(create_.CreateWelcomeDocument(nullptr));
  EXPECT_TRUE(actions_.queued.empty());
}

// The action is put together by hand instead of by a DocCreate method, so this test covers only
// what happens once the server has answered a create of several documents.
TEST_F(DocCreateServerTest, ThreeDocumentsOfOneCreateUploadInCreationOrder) {
  const std::vector<std::string> names = {"first.txt", "second.txt", "third.txt"};
  std::vector<vaulder_client_create_object_parameters> parameters;
  auto action = std::make_unique<Action>();
  std::vector<std::vector<uint8_t>> contents;
  // The sizes come to 1007, 2007 and 3007 bytes with the seeds 30, 31 and 32. File, size and
  // checksum therefore differ per document, and a mix-up between them would be noticed.
  for (size_t i = 0; i < names.size(); ++i) {
    std::string path;
    ASSERT_TRUE(working_.CreateWorkingFileName(nullptr, path, names[i],
                                               {"Users", central_.user + "'s documents"}));
    contents.push_back(
        vaulder::stream_testing::RandomBytes(1000 * (i + 1) + 7, static_cast<uint32_t>(30 + i)));
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anything reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(contents.back().data()),
               static_cast<std::streamsize>(contents.back().size()));
    // file_names, the parameters and later the returned ids belong together by position: entry i
    // of each describes the same document.
    action->file_names.push_back(path);
    parameters.push_back(Parameters(names[i], static_cast<int64_t>(contents.back().size())));
  }
  // The group id 7 is an arbitrary marker that each upload must carry over from the create action.
  action->InitCreateObjects(7, kDocumentObject, std::move(parameters));
  action->version_ids = {1};
  action->keep_locked = true;
  const std::vector<uint64_t> ids = RunCreate(*action);
  ASSERT_EQ(ids.size(), 3u);
  action->object_ids = ids;
  // Something already waiting in the queue runs after the uploads.
  auto waiting = std::make_unique<Action>();
  waiting->status_text = "waiting";
  ASSERT_TRUE(actions_.EnqueueAction(std::move(waiting), true));

  ASSERT_TRUE(create_.ServerResponseCreateSuccess(*action));
  // Three uploads and the waiting action make four. The waiting one was queued first but has to
  // come out last.
  ASSERT_EQ(actions_.queued.size(), 4u);
  CDocState& state = docs_.GetStateObject();
  std::vector<std::unique_ptr<Action>> uploads;
  // All three uploads are taken and checked before one of them runs, so the empty checksums and
  // the pending uploads are seen in the state the create response left behind.
  for (size_t i = 0; i < 3; ++i) {
    uploads.push_back(actions_.Take());
    EXPECT_EQ(uploads[i]->object_ids, std::vector<uint64_t>{ids[i]}) << i;
    EXPECT_EQ(uploads[i]->group_id, 7) << i;
    EXPECT_EQ(uploads[i]->completion_text, "Document created: " + names[i]) << i;
    std::string file;
    int32_t version = 0;
    bool locked = false;
    ASSERT_TRUE(state.GetWorkInfo(ids[i], file, version, locked)) << i;
    EXPECT_EQ(file, action->file_names[i]);
    EXPECT_EQ(version, 1);
    EXPECT_TRUE(locked) << "a file of the working folder is checked out";
    EXPECT_TRUE(state.GetWorkChecksum(ids[i]).empty()) << "known only after the upload";
    EXPECT_TRUE(state.HasUpload(ids[i])) << i;
  }
  EXPECT_EQ(actions_.Take()->status_text, "waiting");

  for (size_t i = 0; i < 3; ++i) {
    // The uploads run one after another, each handing over its checksum before the file is read
    // again below.
    ASSERT_NO_FATAL_FAILURE(RunUpload(*uploads[i]));
    const int fd = ::open(action->file_names[i].c_str(), O_RDONLY);
    std::vector<uint32_t> expected;
    bool changed = false;
    // The expected value is computed from the file on disk, independently of the upload, so
    // equality shows that the recorded checksum describes the bytes of the working file.
    ASSERT_TRUE(vaulder::file_checksum(fd, &expected, false, nullptr, nullptr, &changed));
    ::close(fd);
    EXPECT_EQ(state.GetWorkChecksum(ids[i]), expected) << i;
    // Random content does not compress: the encrypted version is at least as long.
    EXPECT_GE(session_->office().version_content(ids[i], 1).size(), contents[i].size()) << i;
  }
}

}  // namespace
}  // namespace vaulder_app::testing
