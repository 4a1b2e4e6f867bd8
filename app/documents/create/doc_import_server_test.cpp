// Imports over an engine client logged in to the in-process test server (one server for the
// suite): the queued actions run through the engine port as the request maker runs them, and
// their answers go back through the documents area's create and upload-finished handlers, whose
// continuation starts the next file. Every row is checked on the objects the server received:
// each document at its mapped folder path (the server's unique id equals the one the client
// makes for that path and name), one version holding the file's bytes (downloaded again from
// the server and rebuilt), created one file at a time in list order. Rows: a tree of three
// levels with a hidden file, a pipe and a link (the last two left out); the folder option 1
// and 2; an empty folder; a file this process holds open for writing (the shell's lease test)
// reported and passed over; a resumed import passing over the document already created, and an
// import cut off by the end of a session going on after the next login's question; the copy
// command exporting a document and importing it again; the in-office copy's "Copy of", "Copy (2)
// of", "Copy (3) of" and "Copy of Copy (x) of"; a backup run making a new document, then a new
// version on the current one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/core/action.h"
#include "app/core/action_types.h"
#include "app/documents/create/backup_file_step.h"
#include "app/documents/create/doc_create.h"
#include "app/documents/create/doc_import.h"
#include "app/documents/create/doc_import_seams.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/doc_responses.h"
#include "app/documents/export/doc_copy.h"
#include "app/documents/export/doc_export.h"
#include "app/documents/session/doc_session_end.h"
#include "app/documents/workflows/checksum_dialog.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/file_iterator.h"
#include "app/shell/central/session_folders.h"
#include "app/testing/documents_fixtures.h"
#include "app/testing/documents_server.h"
#include "app/testing/recording_backup_state.h"
#include "app/testing/recording_doc_actions.h"
#include "app/testing/recording_doc_import.h"
#include "app/testing/recording_wipe_queue.h"
#include "app/testing/session_file_access.h"
#include "engine/client/client_result_records.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/popups/popup_registry.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/temp_dir.h"
#include "security_tools/wipe/secure_wipe_prng.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DocImportServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    LoggedInEngineOptions options;
    options.folder = "vaulder_doc_import";
    options.office.object_count = 0;
    UseDocumentClasses(options);
    // The document state (kind 1) read back as a restart reads it.
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
      callbacks.object_builder =
          [](uint32_t class_tag) -> std::unique_ptr<vaulder_serialized_object> {
        if (class_tag == CDocState::kClassTag) return CDocState::build();
        if (class_tag == VaulderFileIterator::kClassTag) return VaulderFileIterator::build();
        return vaulder::test_server::client_records_builder(class_tag);
      };
      callbacks.persistent_state_object_class = [](int32_t) -> uint32_t {
        return CDocState::kClassTag;
      };
    };
    session_ = new LoggedInEngine(options);
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  DocImportServerTest()
      : engine_(session_->engine()),
        central_(),
        docs_(central_, filters_, list_, engine_, engine_, engine_),
        working_(central_, session_->engine(), queue_),
        checker_(nullptr, &engine_),
        responses_(docs_, central_, files_, working_, checker_, nullptr),
        create_(docs_, central_, actions_, working_, session_->engine(),
                [] { return std::string(); }),
        import_(docs_, central_, actions_, files_, session_->engine(), session_->engine(), host_),
        step_(docs_, central_, actions_, files_, session_->engine(), session_->engine(), backup_),
        downloads_(docs_, central_, filters_, actions_, session_->engine()),
        data_(docs_, actions_, session_->engine()),
        export_(docs_, central_, working_, downloads_, data_, receipts_, nullptr,
                DocExport::Host{[](int32_t, QWidget*) {}, [] { return false; }}),
        copy_(docs_, central_, filters_, list_, export_, import_, nullptr,
              DocCopyHost{[] { return false; },
                          [this] {
                            const fs::path folder = fs::path(central_.GetTempFolder()) /
                                                    ("copy-" + std::to_string(++copies_));
                            fs::create_directories(folder);
                            return folder.string() + "/";
                          }}) {
    EXPECT_TRUE(session_->failure().empty()) << session_->failure();
    vaulder_gui::SetMessageBoxes(&boxes_);
    vaulder_gui::PopupRegistry::SetCurrent(&registry_);
    central_.user = session_->user();
    central_.root = dir_.path().string() + "/";
    central_.options.NewDocumentFolder = 0;
    fs::create_directories(central_.GetTempFolder());
    fs::create_directories(central_.GetWorkingFolder());
    responses_.continue_job = [this](uint64_t iterator, uint64_t backup, uint64_t copy,
                                     const Action& action) {
      ContinueDocumentJob(step_, import_, iterator, backup, copy, action);
    };
    docs_.SetActive(true);
    EXPECT_TRUE(docs_.Start(DocStartRecord()));
  }
  ~DocImportServerTest() override {
    docs_.Stop();
    vaulder_gui::PopupRegistry::SetCurrent(nullptr);
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  std::string Write(const std::string& relative, const std::string& content) {
    const fs::path path = dir_.path() / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
  }

  struct Made {
    uint64_t id = 0;
    std::string file;
  };
  // Runs the queue as the request maker and the result dispatch do, until it is empty; the
  // documents made, in the order their creates ran. At most one create waits at any time.
  // The create numbered `last_create` (from 1) is made at the server, and the session ends
  // before its answer reaches the documents area.
  std::vector<Made> Run(size_t last_create = 0) {
    std::vector<Made> made;
    EnginePort& port = session_->engine();
    auto& recorder = session_->recorder();
    for (int guard = 0; guard < 400; ++guard) {
      std::unique_ptr<Action> action = actions_.Take();
      if (action == nullptr) break;
      int32_t request = 0;
      switch (action->type) {
        case kActionSetUserKeySignatures:
          break;
        case kActionCreateObjects: {
          EXPECT_EQ(std::count_if(actions_.queued.begin(), actions_.queued.end(),
                                  [](const auto& a) { return a->type == kActionCreateObjects; }),
                    0)
              << "one file at a time";
          const std::vector<uint64_t> ids = RunCreate(*action);
          if (ids.size() != 1) return made;
          action->object_ids = ids;
          made.push_back({ids[0], action->file_names.at(0)});
          if (made.size() == last_create) return made;
          EXPECT_TRUE(create_.ServerResponseCreateSuccess(*action));
          break;
        }
        case kActionCreateVersion: {
          uint32_t version = 0;
          EXPECT_TRUE(port.request_create_object_version(
              action->object_ids[0], action->keep_locked,
              static_cast<uint32_t>(action->create_version_value),
              static_cast<uint32_t>(action->base_version_id), action->version_metadata.get(),
              action->private_data_to_set.get(), request, &version));
          EXPECT_EQ(recorder.completion(request), vaulder::kEventRequestSucceeded);
          for (auto& queued : actions_.queued) {
            if (queued->group_id == action->group_id && queued->takes_new_version_id) {
              queued->version_ids = {version};
            }
          }
          action->version_ids = {version};
          responses_.ServerResponseObjectsModified(*action);
          break;
        }
        case kActionUploadVersion: {
          const uint64_t id = action->object_ids[0];
          EXPECT_TRUE(port.request_upload_object_version(
              id, action->keep_locked, action->version_ids[0], action->upload_no_delta,
              std::move(action->upload_stream), request));
          EXPECT_TRUE(recorder.wait_for_event(vaulder::kEventUploadFinished, request));
          create_.TakeUploadChecksum(id, true);
          responses_.ServerResponseUploadDequeue(*action);
          ExpectStoredAfterUpload(id, action->file_iterator_id);
          break;
        }
        default:
          ADD_FAILURE() << "unexpected action " << action->type;
          return made;
      }
    }
    return made;
  }
  // What a restart would read after the upload of `id` ended: the upload gone, and the
  // iterator (if it goes on) at the position it has here.
  void ExpectStoredAfterUpload(uint64_t id, uint64_t iterator_id) {
    std::unique_ptr<vaulder_serialized_object> object;
    std::string error;
    ASSERT_TRUE(
        session_->engine().get_local_persistent_state(1, object, nullptr, nullptr, nullptr, error))
        << error;
    auto* stored = dynamic_cast<CDocState*>(object.get());
    ASSERT_NE(stored, nullptr);
    EXPECT_FALSE(stored->HasUpload(id)) << id;
    if (iterator_id == 0) return;
    std::vector<uint64_t> here;
    std::vector<uint64_t> there;
    docs_.GetStateObject().GetFileIteratorIDs(here);
    stored->GetFileIteratorIDs(there);
    ASSERT_EQ(there, here);
    if (here.empty() || std::find(here.begin(), here.end(), iterator_id) == here.end()) return;
    VaulderFileIterator* ours = nullptr;
    VaulderFileIterator* theirs = nullptr;
    CreateWizParams* parameters = nullptr;
    docs_.GetStateObject().GetFileIteratorInfo(iterator_id, ours, parameters);
    stored->GetFileIteratorInfo(iterator_id, theirs, parameters);
    EXPECT_EQ(theirs->current_index, ours->current_index);
    EXPECT_EQ(theirs->files, ours->files);
  }
  std::vector<uint64_t> RunCreate(Action& action) {
    std::vector<uint64_t> ids = RunCreateRequest(*session_, action.create_parameters);
    if (ids.empty()) ADD_FAILURE() << "create";
    return ids;
  }

  // The server holds `id` as the document `name` in `folders` (its unique id is the one the
  // client makes for that place) with one complete version; the client rebuilds it as `content`.
  void ExpectOnServer(uint64_t id, const std::string& name, const std::vector<std::string>& folders,
                      const std::string& content) {
    SCOPED_TRACE(name);
    const std::unique_ptr<vaulder_object> stored = session_->office().object_copy(id);
    ASSERT_NE(stored, nullptr);
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    vaulder_object_unique_id expected;
    ASSERT_TRUE(session_->engine().make_object_unique_id(key, expected));
    EXPECT_TRUE(stored->get_unique_id().get_id() == expected.get_id()) << "a document elsewhere";
    ASSERT_EQ(stored->get_versions().size(), 1u);
    const uint32_t version = stored->get_versions().back()->get_version_id();
    // The content as the server holds it: the client's own copy dropped and downloaded again.
    ASSERT_TRUE(session_->engine().desynchronize_object_versions(id));
    int32_t request = 0;
    ASSERT_TRUE(session_->engine().request_download_object_versions(id, request));
    ASSERT_TRUE(session_->recorder().wait_for_event(vaulder::kEventDownloadFinished, request));
    const std::string rebuilt = (dir_.path() / "rebuilt").string();
    ASSERT_TRUE(
        working_.WriteVersionToDisk(nullptr, id, version, rebuilt, false, false, false).success);
    EXPECT_EQ(ReadAll(rebuilt), content);
    fs::remove(rebuilt);
  }
  std::vector<std::string> LocalFolders(const std::string& folder) {
    std::vector<std::string> pieces;
    for (const auto& piece : fs::path(folder)) {
      if (piece != "/") pieces.push_back(piece.string());
    }
    return pieces;
  }

  static LoggedInEngine* session_;
  platform::testing::TempDir dir_;
  EnginePort& engine_;
  RecordingDocumentsCentral central_;
  SetDocumentFilters filters_;
  RecordingDocumentList list_;
  CDocInterface docs_;
  RecordingDocumentActions actions_;
  RecordingWipeQueue queue_;
  WorkingFiles working_;
  SessionFolderFileAccess files_;
  ChecksumDialogChecker checker_;
  DocResponses responses_;
  DocCreate create_;
  RecordingImportHost host_;
  RecordingBackupState backup_;
  DocImport import_;
  BackupFileStep step_;
  DocDownloads downloads_;
  DocPrivateData data_;
  RecordingDocumentReceipts receipts_;
  DocExport export_;
  int copies_ = 0;
  DocCopy copy_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  vaulder_gui::PopupRegistry registry_;
};
LoggedInEngine* DocImportServerTest::session_ = nullptr;

TEST_F(DocImportServerTest, AThreeLevelTreeArrivesOneFileAtATimeAtItsFolderPaths) {
  const std::string root = (dir_.path() / "Tree").string();
  const std::string top = "top " + std::string(100, 't');
  const std::string hidden = "hidden";
  const auto mid_bytes = vaulder::stream_testing::RandomBytes(20000, 3);
  const auto deep_bytes = vaulder::stream_testing::RandomBytes(70000, 4);
  const std::string mid(mid_bytes.begin(), mid_bytes.end());
  const std::string deep(deep_bytes.begin(), deep_bytes.end());
  Write("Tree/top.txt", top);
  Write("Tree/.hidden", hidden);
  Write("Tree/one/mid.bin", mid);
  Write("Tree/one/two/deep.bin", deep);
  ASSERT_EQ(::mkfifo((root + "/one/pipe").c_str(), 0600), 0);
  fs::create_symlink(root + "/top.txt", root + "/one/two/link.txt");

  ASSERT_TRUE(import_.ImportDirectory(root, ""));
  VaulderFileIterator listing(root, true, {"Tree"});
  const std::vector<Made> made = Run();
  ASSERT_EQ(made.size(), 4u) << "the pipe and the link are left out";
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].file, listing.files[i]) << "list order";
    if (i > 0) EXPECT_GT(made[i].id, made[i - 1].id);
  }
  for (const Made& m : made) {
    std::vector<std::string> folders = {"Tree"};
    const std::string relative = m.file.substr(root.size() + 1);
    const fs::path rel(relative);
    for (const auto& piece : rel.parent_path()) folders.push_back(piece.string());
    ExpectOnServer(m.id, rel.filename().string(), folders, ReadAll(m.file));
  }
  std::vector<uint64_t> iterators;
  docs_.GetStateObject().GetFileIteratorIDs(iterators);
  EXPECT_TRUE(iterators.empty());
}

TEST_F(DocImportServerTest, TheFolderOptionsOneAndTwoPlaceTheDocuments) {
  const std::string root = (dir_.path() / "Opt").string();
  const std::string content = "option one";
  Write("Opt/one.txt", content);
  central_.options.NewDocumentFolder = 1;
  ASSERT_TRUE(import_.ImportDirectory(root, ""));
  std::vector<Made> made = Run();
  ASSERT_EQ(made.size(), 1u);
  ExpectOnServer(made[0].id, "one.txt", LocalFolders(root), content);

  Write("Opt2/two.txt", "option two");
  central_.options.NewDocumentFolder = 2;
  docs_.SetFilter(1100, false, 101);
  host_.selected_folder = {"Projects", "2026"};
  ASSERT_TRUE(import_.ImportDirectory((dir_.path() / "Opt2").string(), ""));
  made = Run();
  ASSERT_EQ(made.size(), 1u);
  ExpectOnServer(made[0].id, "two.txt", {"Projects", "2026", "Opt2"}, "option two");
}

TEST_F(DocImportServerTest, AnEmptyFolderSendsNothing) {
  fs::create_directories(dir_.path() / "Nothing");
  const uint64_t before = session_->office().last_timestamp();
  EXPECT_FALSE(import_.ImportDirectory((dir_.path() / "Nothing").string(), ""));
  EXPECT_EQ(host_.messages, std::vector<std::string>{"There are no files in this directory."});
  EXPECT_TRUE(Run().empty());
  EXPECT_EQ(session_->office().last_timestamp(), before);
}

TEST_F(DocImportServerTest, AFileBeingWrittenIsReportedAndTheOthersArrive) {
  const std::string busy = Write("Busy/busy.txt", "half written");
  Write("Busy/done.txt", "finished");
  const int writer = ::open(busy.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(import_.ImportDirectory((dir_.path() / "Busy").string(), ""));
  const std::vector<Made> made = Run();
  ::close(writer);
  ASSERT_EQ(made.size(), 1u);
  ExpectOnServer(made[0].id, "done.txt", {"Busy"}, "finished");
  EXPECT_NE(std::find(central_.status_messages.begin(), central_.status_messages.end(),
                      "Import error: unable to open file: " + busy),
            central_.status_messages.end());
}

TEST_F(DocImportServerTest, AResumedImportPassesOverTheDocumentAlreadyCreated) {
  const std::string first = Write("Resume/a.txt", "first file");
  const std::string second = Write("Resume/b.txt", "second file");
  ASSERT_TRUE(import_.ImportDirectory((dir_.path() / "Resume").string(), ""));
  std::vector<uint64_t> iterators;
  docs_.GetStateObject().GetFileIteratorIDs(iterators);
  ASSERT_EQ(iterators.size(), 1u);

  // The first document is created; the session ends before its upload.
  std::unique_ptr<Action> create = actions_.Take();
  ASSERT_NE(create, nullptr);
  const int32_t group = create->group_id;
  const std::string created_file = create->file_names.at(0);
  const std::vector<uint64_t> ids = RunCreate(*create);
  ASSERT_EQ(ids.size(), 1u);
  create.reset();
  ASSERT_TRUE(actions_.queued.empty());

  // The next session resumes at the stored position.
  ASSERT_TRUE(import_.ImportNextFile(iterators[0], group, true));
  EXPECT_TRUE(host_.questions.empty()) << "passed over silently";
  const std::vector<Made> made = Run();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NE(made[0].file, created_file);
  EXPECT_TRUE(made[0].file == first || made[0].file == second);
  ExpectOnServer(made[0].id, fs::path(made[0].file).filename().string(), {"Resume"},
                 ReadAll(made[0].file));
  EXPECT_NE(made[0].id, ids[0]);
}

TEST_F(DocImportServerTest, AnImportCutOffByTheEndOfTheSessionGoesOnAfterTheNextLogin) {
  const std::string root = (dir_.path() / "Cut").string();
  Write("Cut/a.txt", "first file");
  Write("Cut/b.txt", "second file");
  Write("Cut/c.txt", "third file");
  const VaulderFileIterator listing(root, true, {"Cut"});
  ASSERT_EQ(listing.files.size(), 3u);
  ASSERT_TRUE(import_.ImportDirectory(root, ""));
  // The first file arrives whole; the second's document is made at the server and the session
  // ends before the answer comes back.
  const std::vector<Made> before = Run(2);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_TRUE(actions_.queued.empty());

  // The next login reads back the state the session stored and resumes the import.
  const std::vector<uint8_t> stored = StoredDocStateBytes(docs_.GetStateObject());
  docs_.Stop();
  central_.stored_state = ReadStoredDocState(stored);
  ASSERT_NE(central_.stored_state, nullptr);
  ASSERT_TRUE(docs_.Start(DocStartRecord()));
  DocSessionEnd end(docs_, central_, files_, engine_, nullptr);
  end.resume_import = [this](uint64_t id) { return import_.ResumeImport(id); };
  boxes_.SetNextAnswer(QMessageBox::Yes);
  std::vector<uint64_t> refresh;
  ASSERT_TRUE(end.SessionStateInit(refresh));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(),
            "You have 1 batch import in progress. If you choose not to resume it, it will be "
            "cancelled.\n\nDo you wish to resume this import?");
  EXPECT_TRUE(host_.questions.empty()) << "the document already made is passed over silently";

  const std::vector<Made> after = Run();
  ASSERT_EQ(after.size(), 1u) << "no second document for the second file";
  EXPECT_EQ(after[0].file, listing.files[2]);
  EXPECT_GT(after[0].id, before[1].id);
  ExpectOnServer(before[0].id, fs::path(listing.files[0]).filename().string(), {"Cut"},
                 ReadAll(listing.files[0]));
  ExpectOnServer(after[0].id, fs::path(listing.files[2]).filename().string(), {"Cut"},
                 ReadAll(listing.files[2]));
  std::vector<uint64_t> iterators;
  docs_.GetStateObject().GetFileIteratorIDs(iterators);
  EXPECT_TRUE(iterators.empty()) << "the import ended with its last file";
}

TEST_F(DocImportServerTest, CopyExportsTheDocumentsAndImportsThemAgainUnderTheNextCopyName) {
  Write("Plans/Plan.doc", "the plan");
  ASSERT_TRUE(import_.ImportDirectory((dir_.path() / "Plans").string(), ""));
  std::vector<Made> made = Run();
  ASSERT_EQ(made.size(), 1u);
  const auto plan = static_cast<int64_t>(made[0].id);

  // Each copy of the selected row goes into the folder the wizard is given.
  host_.wizard = [](ImportWizardRequest& request) { request.parameters->folder_path = {"Plans"}; };
  for (const char* name : {"Copy of Plan.doc", "Copy (2) of Plan.doc"}) {
    SCOPED_TRACE(name);
    list_.selected = {plan};
    ASSERT_TRUE(copy_.OnCopy());
    EXPECT_EQ(host_.wizard_title, "Vaulder - Copy Documents");
    made = Run();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].file, central_.GetWorkingFolder() + "Plans/" + name);
    ExpectOnServer(made[0].id, name, {"Plans"}, "the plan");
  }

  // No row, or no online session: nothing is copied.
  const int wizards = host_.wizards;
  list_.selected.clear();
  EXPECT_FALSE(copy_.OnCopy());
  list_.selected = {plan};
  central_.state = kDocOffline;
  EXPECT_FALSE(copy_.OnCopy());
  central_.state = kDocOnline;
  EXPECT_EQ(host_.wizards, wizards);
  EXPECT_TRUE(Run().empty());
}

TEST_F(DocImportServerTest, CopiesOfAFolderTakeTheNextCopyName) {
  // The folder "Copies" holds Plan.doc and "Copy (x) of Plan.doc".
  Write("Copies/Plan.doc", "the plan");
  Write("Copies/Copy (x) of Plan.doc", "odd copy");
  ASSERT_TRUE(import_.ImportDirectory((dir_.path() / "Copies").string(), ""));
  ASSERT_EQ(Run().size(), 2u);

  // Each copy is exported into the temporary folder and imported from there into "Copies".
  host_.wizard = [](ImportWizardRequest& request) { request.parameters->folder_path = {"Copies"}; };
  const std::vector<std::string> expected = {"Copy of Plan.doc", "Copy (2) of Plan.doc",
                                             "Copy (3) of Plan.doc"};
  for (size_t round = 0; round < expected.size(); ++round) {
    SCOPED_TRACE(round);
    const std::string copy = "temp/copy" + std::to_string(round);
    Write(copy + "/Plan.doc", "the plan");
    ASSERT_TRUE(import_.ImportDirectory((dir_.path() / copy).string(), "Vaulder - Copy Documents"));
    const std::vector<Made> made = Run();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].file, central_.GetWorkingFolder() + "Copies/" + expected[round]);
    ExpectOnServer(made[0].id, expected[round], {"Copies"}, "the plan");
  }
  Write("temp/odd/Copy (x) of Plan.doc", "odd copy");
  ASSERT_TRUE(import_.ImportDirectory((dir_.path() / "temp/odd").string(), ""));
  const std::vector<Made> made = Run();
  ASSERT_EQ(made.size(), 1u);
  ExpectOnServer(made[0].id, "Copy of Copy (x) of Plan.doc", {"Copies"}, "odd copy");
}

TEST_F(DocImportServerTest, ABackupRunMakesADocumentThenANewVersionOnTheCurrentOne) {
  const std::string file = Write("data/ledger.txt", "ledger v1");
  auto make_run = [&] {
    auto iterator = std::make_unique<VaulderFileIterator>(std::vector<std::string>{}, 31, "Ledger",
                                                          std::vector<std::string>{file},
                                                          "Users\\" + central_.user + "'s backups");
    const uint64_t id = docs_.GetStateObject().AddFileIteratorInfo(
        std::move(iterator), std::make_unique<CreateWizParams>());
    backup_.jobs.erase(31);
    backup_.AddJob(31, id, BackupSources{{}, {file}});
  };
  make_run();
  step_.BackupNextFile(31);
  std::vector<Made> made = Run();
  ASSERT_EQ(made.size(), 1u);
  std::vector<std::string> folders = {"Users", central_.user + "'s backups",
                                      "Backup Job - Ledger [31]", "My Computer"};
  const std::vector<std::string> local = LocalFolders(fs::path(file).parent_path().string());
  folders.insert(folders.end(), local.begin(), local.end());
  ExpectOnServer(made[0].id, "ledger.txt", folders, "ledger v1");
  ASSERT_EQ(backup_.jobs[31].files.size(), 1u);
  EXPECT_TRUE(backup_.jobs[31].files[0].succeeded);
  EXPECT_EQ(backup_.calls.back(), "upload -1");
  const uint64_t id = made[0].id;
  const uint32_t first =
      session_->office().object_copy(id)->get_versions().back()->get_version_id();

  // The next run: the document is still locked here (kept locked), so a new version.
  std::ofstream(file, std::ios::app) << " and v2";
  make_run();
  step_.BackupNextFile(31);
  EXPECT_TRUE(Run().empty()) << "no new document";
  const auto stored = session_->office().object_copy(id);
  ASSERT_EQ(stored->get_versions().size(), 2u);
  EXPECT_EQ(stored->get_versions().back()->get_delta_parent_version_id(), first);
  const std::string rebuilt = (dir_.path() / "ledger-rebuilt").string();
  ASSERT_TRUE(working_
                  .WriteVersionToDisk(nullptr, id, stored->get_versions().back()->get_version_id(),
                                      rebuilt, false, false, false)
                  .success);
  EXPECT_EQ(ReadAll(rebuilt), "ledger v1 and v2");
  EXPECT_EQ(backup_.calls.back(), "upload -1");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
