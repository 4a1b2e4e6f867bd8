// Document creation over an engine client logged in to the in-process test server (one server
// for the suite): the welcome document's file is the text and one zero byte, its create action
// carries what the pump and the upload need, and the server ends up holding version 1 of that
// content (its size; the server keeps it encrypted); three documents of one create action queue
// their uploads at the head in creation order, each file of the working folder a locked work entry
// whose checksum arrives with its finished upload (against the checksum tool's own reading of the
// file).
#include "app/documents/create/doc_create.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/create/create_wiz_dlg.h"
#include "app/documents/create/doc_create_names.h"
#include "app/documents/doc_interface.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/chat_state.h"
#include "app/records/create_wiz_params.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_version_metadata.h"
#include "app/records/file_iterator.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_wipe_queue.h"
#include "engine/client/client_result_records.h"
#include "engine/client/engine_events.h"
#include "engine/records/object.h"
#include "engine/records/share_list.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/checksum/file_checksum.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

// A file that cannot be opened reads as empty, so a missing file shows up as a content mismatch.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets fresh documents, queue and folders, but the logged-in session belongs to the
// whole suite. What one test stores at the server is still there for the next, so the tests use
// folders and names that do not collide.
class DocCreateServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_doc_create";
    options.office.object_count = 0;
    UseDocumentClasses(options);
    // The login's outcome is not examined here but in the constructor, where each test reports it.
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  // The members are built in the order of their declaration, not of this list: docs_ takes
  // central_, filters_ and list_, and create_ takes docs_ and working_, so moving a declaration
  // can hand over an object that is not built yet.
  DocCreateServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, session_->engine(), queue_),
        create_(docs_, central_, actions_, working_, session_->engine(),
                [] { return std::string(kWelcomeText); }) {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    // The message boxes and the popup registry are process-wide pointers to members of this
    // fixture, so the destructor must clear them.
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    central_.user = session_->user();
    // The slash at the end matters, because folder names are appended to the root as plain text.
    central_.root = dir_.path().string() + "/";
    // OnNewFolder makes its private folder inside this one and would fail if it did not exist.
    std::filesystem::create_directories(central_.GetTempFolder());
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocCreateServerTest() override {
    // The documents are stopped while the registry and boxes are still in place, and the pointers
    // are cleared before those members go.
    docs_.Stop();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // The request maker's part for a create action; the created ids in order (empty on failure).
  std::vector<uint64_t> RunCreate(Action& action) {
    std::vector<uint64_t> ids = RunCreateRequest(*session_, action.create_parameters);
    if (ids.empty()) ADD_FAILURE() << "create";
    return ids;
  }
  // The request maker's part for an upload action, then the checksum's hand-over.
  void RunUpload(Action& upload) {
    int32_t request = 0;
    // An ASSERT leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE or
    // check the outcome that follows from it.
    ASSERT_EQ(upload.type, kActionUploadVersion);
    // The stream is moved into the request, so an upload action can be run once.
    ASSERT_TRUE(session_->engine().request_upload_object_version(
        upload.object_ids[0], upload.keep_locked, upload.version_ids[0], upload.upload_no_delta,
        std::move(upload.upload_stream), request));
    // The checksum is handed over only after the server has confirmed the upload; asking earlier
    // would find none.
    ASSERT_TRUE(session_->recorder().wait_for_event(vaulder::kEventUploadFinished, request));
    create_.TakeUploadChecksum(upload.object_ids[0], true);
  }
  // A queued create action made at the server and its first version uploaded: the document's
  // id (0 after a failure) and, in `rebuilt`, version 1 as the client writes it back.
  uint64_t CreateAndUpload(Action& action, std::string& rebuilt) {
    const std::vector<uint64_t> ids = RunCreate(action);
    if (ids.size() != 1) return 0;
    // The ids come from the server's answer, and ServerResponseCreateSuccess reads them from the
    // action to build the upload.
    action.object_ids = ids;
    std::unique_ptr<Action> upload;
    if (create_.ServerResponseCreateSuccess(action)) upload = actions_.Take();
    if (upload == nullptr) {
      ADD_FAILURE() << "no upload";
      return 0;
    }
    RunUpload(*upload);
    const std::string path = (dir_.path() / "rebuilt").string();
    // The rebuilt copy comes from the client's stored version, so a match shows that the content
    // survived the upload and not merely that the working file is intact.
    if (!working_.WriteVersionToDisk(nullptr, ids[0], 1, path, false, true, false).success) {
      ADD_FAILURE() << "not rebuilt";
      return 0;
    }
    const std::vector<uint8_t> back = ReadAll(path);
    rebuilt.assign(back.begin(), back.end());
    return ids[0];
  }
  // A document of the session's user in its own folder, created from `path`.
  vaulder_client_create_object_parameters Parameters(const std::string& name, int64_t size) {
    // Fills by hand what the creators would fill, for a test that needs several documents in one
    // create action.
    vaulder_client_create_object_parameters p;
    p.object_type = kDocumentObject;
    p.skip_unique_id_check = true;
    p.first_version = true;
    const std::vector<std::string> folders = {"Users", central_.user + "'s documents"};
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders(folders);
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    metadata->SetHeader(header.get());
    std::vector<std::string> key;
    // The unique id is derived from the name and the folders, so both must be the same values the
    // header holds.
    VaulderDocument::BuildUniqueID(name, folders, key);
    EXPECT_TRUE(session_->engine().make_object_unique_id(key, p.unique_id));
    std::unique_ptr<vaulder_user> me;
    EXPECT_TRUE(session_->engine().get_current_user(me));
    // The time stamp of the user's record goes along as the one this client last saw.
    if (me != nullptr) p.last_known_user_timestamp = me->get_timestamp();
    p.share_list.set_manager(central_.user);
    auto version = std::make_unique<VaulderDocumentVersionMetadata>();
    version->FileSize = size;
    p.first_version_metadata = std::move(version);
    // Moving the pointer leaves the header object at its address, so the metadata, which was given
    // the raw pointer above, is not affected.
    p.header = std::move(header);
    p.metadata = std::move(metadata);
    return p;
  }

  static constexpr char kWelcomeText[] = "{\\rtf1 Welcome to the office}";
  static LoggedInEngine* session_;
  // Declared before the other non-static members and so destroyed after them: the files stay until
  // whatever works on them is gone.
  platform::testing::TempDir dir_;
  EnginePort& engine_;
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

// Follows one document from the creator through the queued action, the server's create, the upload
// and the rebuilt copy, then checks that an offline state queues nothing.
TEST_F(DocCreateServerTest, TheWelcomeDocumentIsTheTextAndOneZeroByteOnTheServer) {
  ASSERT_TRUE(create_.CreateWelcomeDocument(nullptr));
  EXPECT_EQ(actions_.pumps, 1);
  std::unique_ptr<Action> action = actions_.Take();
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->type, kActionCreateObjects);
  EXPECT_EQ(action->progress_text, "Creating welcome document...");
  EXPECT_EQ(action->completion_text, "Welcome document created");
  EXPECT_TRUE(action->login_check);
  EXPECT_TRUE(action->foreground);
  EXPECT_TRUE(action->secure_delete_source);
  EXPECT_FALSE(action->keep_locked);
  // The action names the version that the upload will carry, the first one.
  EXPECT_EQ(action->version_ids, std::vector<uint32_t>{1});
  ASSERT_EQ(action->file_names.size(), 1u);
  ASSERT_EQ(action->open_handles.size(), 1u);
  const std::string path = action->file_names[0];
  EXPECT_EQ(path, central_.GetWorkingFolder() + "Users/" + central_.user +
                      "'s documents/Welcome to Vaulder.rtf");
  std::string expected(kWelcomeText);
  // The zero byte is part of the document, so it must appear in the file, in the recorded size and
  // in the rebuilt copy.
  expected.push_back('\0');
  const std::vector<uint8_t> on_disk = ReadAll(path);
  EXPECT_EQ(std::string(on_disk.begin(), on_disk.end()), expected);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask keeps the special bits as well, so the test also fails if one of those is set.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(::lseek(action->open_handles[0].get(), 0, SEEK_CUR), 0) << "rewound for the upload";
  ASSERT_EQ(action->create_parameters->size(), 1u);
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
  // The text has 29 characters, so with the zero byte the size is 30.
  EXPECT_EQ(version->FileSize, static_cast<int64_t>(expected.size()));

  const std::vector<uint64_t> ids = RunCreate(*action);
  ASSERT_EQ(ids.size(), 1u);
  // Written in by the test, since no request maker runs here to receive the server's answer.
  action->object_ids = ids;
  ASSERT_TRUE(create_.ServerResponseCreateSuccess(*action));
  EXPECT_TRUE(action->open_handles.empty()) << "the upload's stream owns the handle now";
  std::unique_ptr<Action> upload = actions_.Take();
  ASSERT_NE(upload, nullptr);
  // The wish to wipe the source passes from the create action to its upload, where the file is
  // last needed.
  EXPECT_TRUE(upload->secure_delete_source);
  EXPECT_EQ(upload->completion_text, "Document created: Welcome to Vaulder.rtf");
  ASSERT_NO_FATAL_FAILURE(RunUpload(*upload));
  // The server holds the version encrypted: its size tells the whole upload arrived; the
  // client's own copy rebuilds the text byte for byte.
  EXPECT_GE(session_->office().version_content(ids[0], 1).size(), expected.size());
  const std::string rebuilt = (dir_.path() / "rebuilt.rtf").string();
  ASSERT_TRUE(working_.WriteVersionToDisk(nullptr, ids[0], 1, rebuilt, false, true, false).success);
  const std::vector<uint8_t> back = ReadAll(rebuilt);
  EXPECT_EQ(std::string(back.begin(), back.end()), expected);

  // Not online: nothing is written or queued.
  central_.state = kDocOffline;
  EXPECT_FALSE(create_.CreateWelcomeDocument(nullptr));
  // Both earlier actions have been taken out, so anything left would come from the offline call.
  EXPECT_TRUE(actions_.queued.empty());
}

TEST_F(DocCreateServerTest, ThreeDocumentsOfOneCreateUploadInCreationOrder) {
  const std::vector<std::string> names = {"first.txt", "second.txt", "third.txt"};
  std::vector<vaulder_client_create_object_parameters> parameters;
  auto action = std::make_unique<Action>();
  std::vector<std::vector<uint8_t>> contents;
  // The contents have 1007, 2007 and 3007 bytes and different seeds, so a mix-up of the files
  // shows in both size and checksum.
  for (size_t i = 0; i < names.size(); ++i) {
    std::string path;
    ASSERT_TRUE(working_.CreateWorkingFileName(nullptr, path, names[i],
                                               {"Users", central_.user + "'s documents"}));
    contents.push_back(
        vaulder::stream_testing::RandomBytes(1000 * (i + 1) + 7, static_cast<uint32_t>(30 + i)));
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the action uses the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(contents.back().data()),
               static_cast<std::streamsize>(contents.back().size()));
    // File names, parameters and later the ids are matched by position, so they must be added in
    // the same order.
    action->file_names.push_back(path);
    parameters.push_back(Parameters(names[i], static_cast<int64_t>(contents.back().size())));
  }
  // The group number given here must turn up in all three uploads, which lets them be withdrawn
  // together.
  action->InitCreateObjects(7, kDocumentObject, std::move(parameters));
  action->version_ids = {1};
  // Asks for the documents to stay checked out, which the work entries below must show.
  action->keep_locked = true;
  const std::vector<uint64_t> ids = RunCreate(*action);
  ASSERT_EQ(ids.size(), 3u);
  action->object_ids = ids;
  // Something already waiting in the queue runs after the uploads.
  auto waiting = std::make_unique<Action>();
  waiting->status_text = "waiting";
  ASSERT_TRUE(actions_.EnqueueAction(std::move(waiting), true));

  ASSERT_TRUE(create_.ServerResponseCreateSuccess(*action));
  // Three uploads and the action that was waiting before them.
  ASSERT_EQ(actions_.queued.size(), 4u);
  CDocState& state = docs_.GetStateObject();
  std::vector<std::unique_ptr<Action>> uploads;
  for (size_t i = 0; i < 3; ++i) {
    // Take removes from the head, so the order of these calls is the order in which the uploads
    // would run.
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
  // It was queued before the response was handled and still comes last, so the uploads went in
  // front of it.
  EXPECT_EQ(actions_.Take()->status_text, "waiting");

  for (size_t i = 0; i < 3; ++i) {
    ASSERT_NO_FATAL_FAILURE(RunUpload(*uploads[i]));
    // A descriptor of the test's own, as the upload's stream owns the other one.
    const int fd = ::open(action->file_names[i].c_str(), O_RDONLY);
    std::vector<uint32_t> expected;
    bool changed = false;
    ASSERT_TRUE(vaulder::file_checksum(fd, &expected, false, nullptr, nullptr, &changed));
    ::close(fd);
    // The entry was empty before the upload; now it must equal what the checksum tool reads from
    // the same file.
    EXPECT_EQ(state.GetWorkChecksum(ids[i]), expected) << i;
    // Random content does not compress: the encrypted version is at least as long.
    EXPECT_GE(session_->office().version_content(ids[i], 1).size(), contents[i].size()) << i;
  }
}

// The wizard as the user would leave it: the new file prepared, the folder, the share list with
// user02 as Reader and the choices of `keep_locked`.
struct WizardAnswer {
  std::vector<std::string> folders;
  bool keep_locked = false;
  std::string description;
  int calls = 0;
  int32_t mode = -1;
};

// The returned function keeps a reference to the answer, so the answer must outlive the host it is
// put into.
std::function<int(CreateWizDlgParams&)> AnswerWizard(WizardAnswer& answer) {
  return [&answer](CreateWizDlgParams& params) {
    ++answer.calls;
    answer.mode = params.mode;
    // A new document needs a prepared file on disk, which CreateDocWizard then moves. The other
    // modes have none, and a failed preparation ends before any choice is written.
    if (params.mode == kCreateWizNewDocument && !PrepareNewFile(params, nullptr)) return 2;
    CreateWizParams& choices = *params.params;
    choices.folder_path = answer.folders;
    choices.keep_locked = answer.keep_locked;
    choices.description = answer.description;
    choices.status = "Draft";
    choices.version_description = "first";
    // A second share besides the session's user, whose rights the test can look up at the server.
    choices.share_list.set_permissions("user02", vaulder_object_share_list::kReader);
    return kCreateWizFinish;
  };
}

// The cast to a reference throws if the header has another type, so a wrong object fails loudly.
// The result refers into the action and must not outlive it.
const VaulderDocument& HeaderOf(const Action& action) {
  return dynamic_cast<const VaulderDocument&>(*(*action.create_parameters)[0].header);
}

// The replacement rule written out a second time, so that the expected names do not come from the
// code under test.
std::string Mended(std::string text) {
  for (char& c : text) {
    if (std::string_view("\\/:;,*?\"<>|").find(c) != std::string_view::npos) c = '-';
  }
  return text;
}

// Runs the same steps for a document with a template and one without an extension, up to the
// server's record of rights and lock.
TEST_F(DocCreateServerTest, NewDocumentsFromATemplateOrEmptyAreUploadedAndLockedWhenAsked) {
  const std::string templates = (dir_.path() / "Templates").string();
  std::filesystem::create_directories(templates);
  const std::string plan_template = "PK\x03\x04 plan template bytes";
  std::ofstream(templates + "/Plan.odt", std::ios::binary) << plan_template;
  // A file named like the extension-less document: no template is looked for.
  std::ofstream(templates + "/Report", std::ios::binary) << "not a template";
  struct Row {
    const char* name;
    bool keep_locked;
    std::string content;
  };
  // The second row expects no content although the templates folder holds a file of exactly that
  // name.
  const Row rows[] = {{"Plan.odt", true, plan_template}, {"Report", false, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WizardAnswer answer;
    answer.folders = {"Projects", "2026"};
    answer.keep_locked = row.keep_locked;
    answer.description = "the plan";
    DocCreateHost host;
    host.run_wizard = AnswerWizard(answer);
    host.templates_folder = templates;
    // The host is replaced for each row, as its wizard refers to the answer local to that row.
    create_.SetHost(host);
    // The template path is empty, so the plan's content can only come from the templates folder,
    // found through the document's name.
    ASSERT_TRUE(create_.CreateDocWizard(row.name, ""));
    EXPECT_EQ(answer.mode, kCreateWizNewDocument);
    std::unique_ptr<Action> action = actions_.Take();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->progress_text, std::string("Creating new document: ") + row.name + "...");
    EXPECT_EQ(action->completion_text, "Document created");
    EXPECT_EQ(action->keep_locked, row.keep_locked);
    const auto& p = (*action->create_parameters)[0];
    EXPECT_FALSE(p.skip_unique_id_check) << "the engine reports a name in use";
    const VaulderDocument& header = HeaderOf(*action);
    EXPECT_EQ(header.GetLeadingString(), row.name);
    EXPECT_EQ(header.GetPathFolders(), answer.folders);
    EXPECT_EQ(header.GetDescription(), "the plan");
    const std::string path = action->file_names.at(0);
    // The folders chosen in the wizard become folders below the working folder.
    EXPECT_EQ(path, central_.GetWorkingFolder() + "Projects/2026/" + row.name);
    const std::vector<uint8_t> on_disk = ReadAll(path);
    EXPECT_EQ(std::string(on_disk.begin(), on_disk.end()), row.content);

    std::string rebuilt;
    const uint64_t id = CreateAndUpload(*action, rebuilt);
    ASSERT_NE(id, 0u);
    // For the second row this shows that a document of 0 bytes passes through upload and rebuild.
    EXPECT_EQ(rebuilt, row.content);
    // The rights and the lock are read from the server's copy, not from what the client believes
    // it sent.
    std::unique_ptr<vaulder_object> stored = session_->office().object_copy(id);
    ASSERT_NE(stored, nullptr);
    uint32_t permissions = 0;
    EXPECT_TRUE(stored->get_share_list().get_permissions("user02", &permissions));
    EXPECT_EQ(permissions, vaulder_object_share_list::kReader);
    std::string holder;
    int64_t lock_time = 0;
    uint64_t token = 0;
    // get_lock_info tells by its result whether a lock exists, which must follow the keep_locked
    // choice.
    EXPECT_EQ(stored->get_lock_info(&holder, &lock_time, &token), row.keep_locked);
  }
}

// Two different folders lead to the same document name; they do not collide because the folders
// are part of the unique id. A repeat in the first folder does collide.
TEST_F(DocCreateServerTest, FoldersProjectAndProjectFolderBothMakeProjectFolderTxt) {
  for (const char* folder : {"Project", "Project Folder"}) {
    SCOPED_TRACE(folder);
    WizardAnswer answer;
    answer.folders = {"Clients", folder};
    answer.description = "What the folder holds";
    DocCreateHost host;
    host.run_wizard = AnswerWizard(answer);
    create_.SetHost(host);
    ASSERT_TRUE(create_.OnNewFolder());
    EXPECT_EQ(answer.mode, kCreateWizNewFolder);
    std::unique_ptr<Action> action = actions_.Take();
    ASSERT_NE(action, nullptr);
    const VaulderDocument& header = HeaderOf(*action);
    EXPECT_EQ(header.GetLeadingString(), "Project Folder.txt");
    EXPECT_EQ(header.GetPathFolders(), answer.folders);
    EXPECT_EQ(header.GetDescription(), "This document contains a description of this folder.");
    EXPECT_TRUE(action->secure_delete_source) << "the temporary file goes after its upload";
    // Searching backwards from position 0 can match at the start alone, so this tests for a
    // prefix.
    EXPECT_EQ(action->file_names.at(0).rfind(central_.GetTempFolder(), 0), 0u);
    std::string rebuilt;
    ASSERT_NE(CreateAndUpload(*action, rebuilt), 0u);
    // The description comes back without a zero byte at the end.
    EXPECT_EQ(rebuilt, "What the folder holds");
  }
  // The same folder again: the engine finds the description document's unique id stored.
  WizardAnswer again;
  again.folders = {"Clients", "Project"};
  DocCreateHost host;
  host.run_wizard = AnswerWizard(again);
  create_.SetHost(host);
  // The method itself succeeds: it does not look the name up, and the collision shows only when
  // the request reaches the engine.
  ASSERT_TRUE(create_.OnNewFolder());
  std::unique_ptr<Action> action = actions_.Take();
  ASSERT_NE(action, nullptr);
  int32_t request = 0;
  ASSERT_TRUE(
      session_->engine().enqueue_request_create_objects(action->create_parameters, request));
  // The engine answers with its own event for a name in use, which proves the check was left on in
  // the parameters.
  EXPECT_TRUE(session_->recorder().wait_for_event(vaulder::kEventNameInUse, request, 20));
}

// Creates the same log three times and changes what is stored or left over in between, so that
// each pass of the name search has to step in.
TEST_F(DocCreateServerTest, ChatLogNamesTakeOneAgainstStoredDocumentsThenAgainstALeftoverFile) {
  ChatStateInfo info;
  info.StartTime = 1765800000;
  // The end lies 3600 seconds after the start, so a description that used one time for both would
  // be noticed.
  info.EndTime = 1765803600;
  info.Creator = "user02";
  // Another member's name may hold what no document name can.
  info.Participants = {central_.user, "us/er\\02:x"};
  info.Log = "{\\rtf1 hello}";
  const std::string time = vaulder_gui::DateTimeString(info.EndTime);
  // Kept without the extension, so the numbered names can be formed by adding "(1).rtf" and
  // "(1)(1).rtf".
  const std::string first = "Chat Log (" + central_.user + ", us-er-02-x) " + Mended(time);
  const std::vector<std::string> folders = {"Users", central_.user + "'s documents",
                                            "My Chat Logs"};
  const auto take = [&]() -> std::unique_ptr<Action> {
    std::unique_ptr<Action> action = actions_.Take();
    if (action == nullptr) ADD_FAILURE() << "nothing queued";
    return action;
  };
  ASSERT_TRUE(create_.CreateChatLogDoc(info));
  std::unique_ptr<Action> stored = take();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(HeaderOf(*stored).GetLeadingString(), first + ".rtf");
  EXPECT_EQ(HeaderOf(*stored).GetPathFolders(), folders);
  // The description keeps the slash, backslash and colon that the name had to give up.
  EXPECT_EQ(HeaderOf(*stored).GetDescription(),
            "Chat Log\r\nCreator: user02\r\nParticipants: " + central_.user +
                ", us/er\\02:x\r\nStart Time: " + vaulder_gui::DateTimeString(info.StartTime) +
                "\r\nEnd Time: " + time);
  // The engine's check is skipped because the search has already looked the name up.
  EXPECT_TRUE((*stored->create_parameters)[0].skip_unique_id_check);
  EXPECT_EQ(stored->progress_text, "Creating chat log...");
  EXPECT_EQ(stored->completion_text, "Chat log created");
  const std::vector<uint8_t> bytes = ReadAll(stored->file_names.at(0));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), info.Log + std::string(1, '\0'));
  // Creating the object is enough to make the name count as stored; no upload is needed for what
  // follows.
  ASSERT_EQ(RunCreate(*stored).size(), 1u);

  // The first name is stored: "(1)"; its file stays in the working folder, not created.
  ASSERT_TRUE(create_.CreateChatLogDoc(info));
  std::unique_ptr<Action> second = take();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(HeaderOf(*second).GetLeadingString(), first + "(1).rtf");
  // "(1)" is free among the stored documents but its file is left over: a second "(1)".
  ASSERT_TRUE(create_.CreateChatLogDoc(info));
  std::unique_ptr<Action> third = take();
  // The second log was queued but not created at the server, so the stored names still allow "(1)"
  // and just its file stands in the way.
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(HeaderOf(*third).GetLeadingString(), first + "(1)(1).rtf");
}

// The archive's name contains the current time, so the test checks its beginning and the absence
// of refused characters instead of the whole text.
TEST_F(DocCreateServerTest, TheMessageArchiveIsMovedIntoPlaceAndUploaded) {
  const std::string source = (dir_.path() / "archive.rtf").string();
  const std::string content = "{\\rtf1 archived messages}";
  std::ofstream(source, std::ios::binary) << content;
  ASSERT_TRUE(create_.CreateMessageArchive(source));
  EXPECT_FALSE(std::filesystem::exists(source)) << "moved, not copied";
  std::unique_ptr<Action> action = actions_.Take();
  ASSERT_NE(action, nullptr);
  const std::string name = HeaderOf(*action).GetLeadingString();
  EXPECT_EQ(name.rfind("Message Archive ", 0), 0u) << name;
  EXPECT_EQ(name.find_first_of("/\\:;,*?\"<>|"), std::string::npos) << name;
  EXPECT_EQ(
      HeaderOf(*action).GetPathFolders(),
      (std::vector<std::string>{"Users", central_.user + "'s documents", "My Message Archives"}));
  EXPECT_EQ(action->progress_text, "Creating message archive...");
  EXPECT_EQ(action->completion_text, "Message archive created");
  std::string rebuilt;
  ASSERT_NE(CreateAndUpload(*action, rebuilt), 0u);
  // The content is the moved file's, with nothing added at the end.
  EXPECT_EQ(rebuilt, content);

  // A file that cannot be moved stays where it is; nothing is queued.
  const size_t shown = boxes_.shown().size();
  // The first call moved the source away, so the same path cannot be moved again. The name search
  // still succeeds, and the failure comes from the move itself.
  EXPECT_FALSE(create_.CreateMessageArchive(source));
  ASSERT_EQ(boxes_.shown().size(), shown + 1);
  EXPECT_EQ(boxes_.shown().back().text.toStdString(),
            "Unable to move file. Archive cannot continue.");
  EXPECT_TRUE(actions_.queued.empty());
}

// Covers the import up to the file step, which the host's hook stands in for: the refused work
// file, the file left out and the registered iterator.
TEST_F(DocCreateServerTest, ImportingChosenFilesRegistersAnIteratorAndStartsItsFirstStep) {
  std::vector<std::string> files;
  for (const char* name : {"a.doc", "open.doc", "c.doc"}) {
    files.push_back((dir_.path() / name).string());
    std::ofstream(files.back()) << name;
  }
  // A file of the working folder stops the whole import.
  std::string work_file;
  ASSERT_TRUE(working_.CreateWorkingFileName(nullptr, work_file, "w.doc", {"Projects"}));
  std::ofstream(work_file) << "w";
  const size_t shown = boxes_.shown().size();
  // The first file alone would be acceptable; the refusal has to cover the whole list and show a
  // single message. No host is set yet, so no wizard can have run.
  EXPECT_FALSE(create_.ImportFiles({files[0], work_file}));
  ASSERT_EQ(boxes_.shown().size(), shown + 1);
  EXPECT_NE(boxes_.shown().back().text.toStdString().find("located in your work directory"),
            std::string::npos);

  WizardAnswer answer;
  answer.folders = {"Imports"};
  std::vector<std::string> offered;
  uint64_t started = 0;
  int32_t started_group = 0;
  DocCreateHost host;
  host.run_wizard = [&](CreateWizDlgParams& params) {
    // Copied before the answer is given, to record the list as the wizard received it.
    offered = *params.file_names;
    return AnswerWizard(answer)(params);
  };
  // The open file: the user answers No, and it is left out.
  host.can_open = [](const std::string& path) {
    return path.find("open.doc") != std::string::npos ? 0 : 1;
  };
  // Reports success without importing anything, so the iterator is still registered when the test
  // looks at it.
  host.import_next_file = [&](uint64_t id, int32_t group) {
    started = id;
    started_group = group;
    return true;
  };
  create_.SetHost(host);
  const int pumps = actions_.pumps;
  ASSERT_TRUE(create_.ImportFiles(files));
  EXPECT_EQ(answer.mode, kCreateWizImportDocuments);
  // "open.doc" is gone and the other two keep their order, although the files are tested from last
  // to first.
  EXPECT_EQ(offered, (std::vector<std::string>{files[0], files[2]}));
  ASSERT_NE(started, 0u);
  EXPECT_NE(started_group, 0);
  // One pump for the whole import, counted from just before the call.
  EXPECT_EQ(actions_.pumps, pumps + 1);
  std::vector<std::string> held;
  docs_.GetStateObject().GetFileIteratorFiles(held);
  EXPECT_EQ(held, offered) << "the iterator holds the files until they are imported";
  VaulderFileIterator* iterator = nullptr;
  CreateWizParams* choices = nullptr;
  docs_.GetStateObject().GetFileIteratorInfo(started, iterator, choices);
  ASSERT_NE(choices, nullptr);
  EXPECT_EQ(choices->folder_path, answer.folders);
  // The choices stored with the iterator are the ones made in the wizard, so the later steps share
  // each document as the user decided.
  EXPECT_TRUE(choices->share_list.is_shared_with("user02"));
  // No file step finished the iterator, so the test ends it.
  docs_.GetStateObject().RemoveFileIteratorInfo(started);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
