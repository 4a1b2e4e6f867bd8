// The documents' work across sessions in the program's frame against the in-process test server
// with the documents office (one office and server for the suite; user02 holds the server as a
// second client): user01 logs in through a ProgramFrame as the program makes it.
//
// An inter-office copy, handed over as another instance hands it, whose last record is done at
// the server when the connection drops (its upload carried out, or the private data of a
// document the office holds already set; the answer never reaches the client): the next login
// asks about the copy job, Yes continues it, the job finds nothing left and ends once, and the
// server holds both documents.
//
// While an import's upload waits for the server, the disconnect check of the frame's own session
// folders passes over the upload's file, open as it is while the engine reads it, and over no
// other held file: the person's Disconnect warns about that one only. The session's end wipes
// the temporary folder; the upload's file, kept with the stored work files, finishes its upload
// after the next login.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QMessageBox>
#include <QString>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/documents/doc_interface.h"
#include "app/documents/workflows/working_files.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_metadata.h"
#include "app/records/document_private_data.h"
#include "app/records/document_version_metadata.h"
#include "app/records/inter_office_documents.h"
#include "app/shell/central/action_queue.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/session_folders.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/create_wizard_answerer.h"
#include "app/testing/documents_server.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_session.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/object_messages.h"
#include "engine/records/object_info.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/share_list.h"
#include "gui_components/utilities/message_box.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

constexpr int kWaitMs = 60000;

std::vector<uint8_t> HandOverPayload(const fs::path& folder) {
  const std::string path = folder.string();
  std::vector<uint8_t> data(path.begin(), path.end());
  data.push_back(0);
  return data;
}

// The copy a sender wrote into `folder`: one record per name, in the folder "Sent", user01 its
// Manager and a flag note in its private data, each with one version file holding
// "content of <name>".
void WriteSentCopy(const fs::path& folder, const std::vector<std::string>& names) {
  VaulderInterOfficeDocuments collection;
  uint32_t n = 0;
  for (const std::string& name : names) {
    auto record = std::make_unique<VaulderInterOfficeDocument>();
    auto header = std::make_unique<VaulderDocument>();
    header->SetDocumentName(name);
    header->SetPathFolders({"Sent"});
    auto metadata = std::make_unique<VaulderDocumentMetadata>();
    metadata->SetHeader(header.get());
    record->SetDocument(std::move(header));
    record->SetDocumentMetadata(std::move(metadata));
    auto flag = std::make_unique<VaulderDocumentPrivateData>();
    flag->FlagValue = 4;
    flag->FlagNote = "sent with " + name;
    record->SetDocumentPrivateData(std::move(flag));
    record->GetShareList().set_permissions("user01", vaulder_object_share_list::kManager);
    const std::string file = VaulderInterOfficeDocument::MakeVersionFilename(++n);
    record->AddDocumentVersion(file, false, std::make_unique<VaulderDocumentVersionMetadata>());
    const fs::path path = folder / file.substr(0, 2) / file.substr(3, 2) / file.substr(6);
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "content of " << name;
    collection.Add(std::move(record));
  }
  ASSERT_TRUE(collection.StoreToFile(folder.string() + "/"));
}

class DocResumeServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_doc_resume_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    b_ = new LoggedInEngine(DocumentsOfficeWithTwoMore(4, "vaulder_doc_resume_b"));
    ASSERT_EQ(b_->failure(), "");
  }
  static void TearDownTestSuite() {
    delete b_;
    b_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

 protected:
  void SetUp() override {
    vaulder_gui::SetMessageBoxes(&boxes_);
    ASSERT_NO_FATAL_FAILURE(LogIn());
  }
  void TearDown() override {
    EXPECT_TRUE(session_->End(kWaitMs));
    session_.reset();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  // The session, as the program makes it at a login.
  void LogIn() {
    session_ = std::make_unique<ProgramSession>(*home_, *b_, "user01", home_->root() / "data");
    program_ = &session_->Program();
    ASSERT_TRUE(session_->WaitForLogin(kWaitMs)) << ::testing::PrintToString(Boxes());
  }
  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  CDocInterface& Docs() { return program_->Documents().Interface(); }
  SessionFolders& Folders() { return program_->Frame().Central()->Folders(); }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }
  bool ShownSince(size_t asked, const std::string& text) const {
    const std::vector<std::string> boxes = Boxes();
    return std::find(boxes.begin() + static_cast<std::ptrdiff_t>(asked), boxes.end(), text) !=
           boxes.end();
  }
  // The document `name` in `folders` once it has a complete version and none under way; 0
  // before.
  uint64_t Uploaded(const std::string& name, const std::vector<std::string>& folders) {
    EnginePort& engine = program_->Frame().Engine();
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    vaulder_object_unique_id unique_id;
    uint64_t id = 0;
    vaulder_object_info info;
    const bool done = engine.make_object_unique_id(key, unique_id) &&
                      engine.fetch_matching_object_unique_id(unique_id, id) && id != 0 &&
                      engine.get_object_info(id, vaulder_object_info::kVersionSummary, info) &&
                      info.get_last_complete_version_id() != 0 &&
                      !info.get_has_incomplete_version();
    return done ? id : 0;
  }
  bool Idle() {
    return program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  }
  // The directory `source` imported through the create wizard into `root`.
  void Import(const fs::path& source, const std::string& root) {
    CreateWizardAnswerer answer(QString::fromStdString(root));
    program_->Documents().ImportDirectory(source.string());
    ASSERT_EQ(answer.wizards, 1) << ::testing::PrintToString(Boxes());
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<ProgramSession> session_;
  ProgramFrame* program_ = nullptr;
};
FrameTestHome* DocResumeServerTest::home_ = nullptr;
LoggedInEngine* DocResumeServerTest::b_ = nullptr;

// The copy's records are "held.txt", a document the office holds already where the copy puts
// it (only the sent private data goes to it), and "made.txt", a new document with its version.
// The session of the copy ends once the server has carried out the last record's request
// unanswered; the next login's Yes to the copy job ends the job once, with nothing stopped.
TEST_F(DocResumeServerTest, ACopyJobWhoseLastRecordWasDoneWhenTheConnectionDroppedEndsOnce) {
  struct Way {
    const char* name;
    uint32_t dropped_after;
    std::vector<std::string> records;
  };
  const Way ways[] = {
      {"Upload", msg_cr_upload_object_version_chunk::kType, {"held.txt", "made.txt"}},
      {"Private Data", msg_cr_set_object_private_data::kType, {"made.txt", "held.txt"}},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string root = std::string("Copy Job Tests/") + way.name;
    const std::vector<std::string> target = {"Copy Job Tests", way.name, "Sent"};
    const fs::path own = home_->root() / ("held " + std::string(way.name));
    fs::create_directories(own);
    std::ofstream(own / "held.txt") << "held here";
    ASSERT_NO_FATAL_FAILURE(Import(own, root + "/Sent"));
    uint64_t held = 0;
    ASSERT_TRUE(WaitFor([&] {
      std::vector<uint64_t> imports;
      Docs().GetStateObject().GetFileIteratorIDs(imports);
      return (held = Uploaded("held.txt", target)) != 0 && imports.empty() && Idle();
    })) << ::testing::PrintToString(Boxes());
    const fs::path sent = home_->root() / ("sent " + std::string(way.name));
    ASSERT_NO_FATAL_FAILURE(WriteSentCopy(sent, way.records));

    // The copy's session: its connection ends instead of the last record's answer.
    ASSERT_TRUE(session_->End(kWaitMs));
    vaulder::test_server::server_options dropping;
    dropping.drop_after_type = way.dropped_after;
    b_->server()->set_options(dropping);
    ASSERT_NO_FATAL_FAILURE(LogIn());
    b_->server()->set_options({});
    size_t asked = boxes_.shown().size();
    {
      CreateWizardAnswerer answer(QString::fromStdString(root));
      ASSERT_EQ(program_->Frame().OnInterOfficeHandOver("pid 7", HandOverPayload(sent)), 1);
      ASSERT_TRUE(WaitFor([&] { return ShownSince(asked, "Disconnected from Vaulder server."); }))
          << ::testing::PrintToString(Boxes());
      EXPECT_EQ(answer.wizards, 1);
    }
    ASSERT_TRUE(session_->End(kWaitMs));

    // The next login: Yes (the boxes' default answer) continues the job, which is complete.
    asked = boxes_.shown().size();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    EXPECT_TRUE(ShownSince(asked,
                           "You have 1 copy job in progress. If you choose not to resume it, it "
                           "will be cancelled.\n\nDo you wish to resume this job?"))
        << ::testing::PrintToString(Boxes());
    std::vector<uint64_t> jobs;
    ASSERT_TRUE(WaitFor([&] {
      Docs().GetStateObject().GetCopyJobIDs(jobs);
      return jobs.empty() && Idle();
    })) << ::testing::PrintToString(jobs);
    EXPECT_TRUE(RegularFilesBelow(Folders().GetCopyFolder(false)).empty()) << "the copy is wiped";
    EXPECT_NE(Uploaded("made.txt", target), 0u);
    vaulder_object_info info;
    ASSERT_TRUE(
        program_->Frame().Engine().get_object_info(held, vaulder_object_info::kPrivateData, info));
    const auto* data =
        dynamic_cast<const VaulderDocumentPrivateData*>(info.get_private_data_object().get());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->FlagNote, "sent with held.txt");
  }
}

// While an import's upload waits for the server's answer to its chunk, the disconnect check of
// the frame's own session folders passes over the upload's file, open as it is while the engine
// reads it for the upload, and over nothing else: another file of the folders held open makes
// the person's Disconnect warn about a document open in its native application. The session's
// end wipes the temporary folder; the upload's file is kept with the stored work files and its
// upload finishes after the next login.
TEST_F(DocResumeServerTest, TheDisconnectCheckPassesOverARunningUploadsFileAndNothingElse) {
  // The import of a copy the program made in its temporary folder, as its Copy makes one: the
  // file moves into the working folder and uploads from there.
  const std::string copy = Folders().MakeUniqueTempSubdir();
  std::ofstream(copy + "held upload.txt") << std::string(100000, 'u');
  const auto chunk_held = [&] {
    const std::vector<uint32_t> held = b_->server()->unanswered();
    return std::count(held.begin(), held.end(), msg_cr_upload_object_version_chunk::kType) > 0;
  };
  b_->server()->release_held(msg_cr_upload_object_version_chunk::kType);
  ASSERT_NO_FATAL_FAILURE(Import(copy, "Folder Check Tests"));
  ASSERT_TRUE(WaitFor(chunk_held)) << ::testing::PrintToString(Boxes());
  CDocState& state = Docs().GetStateObject();
  std::vector<uint64_t> ids;
  std::vector<std::string> files;
  state.GetUploadFiles(ids, files);
  ASSERT_EQ(files.size(), 1u);
  const std::string upload = files[0];
  ASSERT_EQ(upload.rfind(Folders().GetWorkingFolder(false), 0), 0u) << upload;
  const std::string other = Folders().MakeUniqueTempSubdir() + "other.txt";
  std::ofstream(other) << "other";
  const int reading = ::open(upload.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reading, 0);
  EXPECT_TRUE(Folders().AllTempAndWorkFilesDeletable());
  // The same file counts once its upload is no longer active.
  state.SetUploadActive(ids[0], false);
  EXPECT_FALSE(Folders().AllTempAndWorkFilesDeletable());
  state.SetUploadActive(ids[0], true);

  // The person's Disconnect while another file is held open: the warning, No keeps the session.
  const std::string warning =
      "At least one Vaulder document is open in its native application.\nIt is strongly "
      "recommended that you exit the native application before disconnecting.\n\nDo you wish to "
      "disconnect now?";
  const int holding = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holding, 0);
  size_t asked = boxes_.shown().size();
  boxes_.SetNextAnswer(QMessageBox::No);
  program_->Frame().OnDisconnect();
  EXPECT_TRUE(WaitFor([&] { return ShownSince(asked, warning) && Idle(); }))
      << ::testing::PrintToString(Boxes());
  ::close(holding);
  ASSERT_TRUE(program_->Frame().Engine().is_online_session());

  // Again with only the upload's file open: no warning, and Yes to the documents still locked
  // (the upload's) ends the session.
  asked = boxes_.shown().size();
  program_->Frame().OnDisconnect();
  const bool ended =
      WaitFor([&] { return program_->Frame().Engine().get_state() == kEngineClosed; });
  ::close(reading);
  b_->server()->release_held();
  ASSERT_TRUE(ended) << ::testing::PrintToString(Boxes());
  EXPECT_FALSE(ShownSince(asked, warning)) << ::testing::PrintToString(Boxes());
  ASSERT_TRUE(session_->End(kWaitMs));
  EXPECT_FALSE(fs::exists(other)) << "the temporary folder is wiped at the session's end";

  asked = boxes_.shown().size();
  ASSERT_NO_FATAL_FAILURE(LogIn());
  EXPECT_TRUE(ShownSince(asked, "Do you wish to resume your uploads from the previous session?"))
      << ::testing::PrintToString(Boxes());
  EXPECT_TRUE(WaitFor([&] { return Uploaded("held upload.txt", {"Folder Check Tests"}) != 0; }))
      << ::testing::PrintToString(Boxes());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
