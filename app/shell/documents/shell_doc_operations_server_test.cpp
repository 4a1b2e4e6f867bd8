// The documents area's operations in the program's frame against the in-process test server
// with the documents office (one office and server for the suite; user02 holds the server as a
// second client): user01 logs in through a ProgramFrame as the program makes it, selects a row
// and runs Download, Mark as Read, Properties and View through the frame's command route (View
// hands user02's version, written read-only, to the recorded launcher). The download
// goes through the central interface's queue and pump to the engine and back through the result
// dispatch; the read mark is merged when the request is made and the server keeps it. Before a
// disconnect the new work files are looked for quietly (Cancel in their list holds it, Ignore
// deletes them); a chat log the last session kept goes from the chat area through the documents
// area to the server; Copy on a folder of the tree asks about its sub-folders and its copies take
// "Copy of", then "Copy (2) of" and "Copy (3) of" through the program's create wizard. SIGTERM,
// the window's close and File, Exit during an import's upload that the server holds end the
// program within seconds and the next login resumes the upload.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/backup_interface.h"
#include "app/core/action.h"
#include "app/core/internal_command.h"
#include "app/documents/create/detect_new_files_dialog.h"
#include "app/documents/create/doc_create_names.h"
#include "app/documents/doc_interface.h"
#include "app/documents/doc_private_data.h"
#include "app/documents/edits/move_documents_dialog.h"
#include "app/documents/properties/properties_basic_info.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/messages/chat_interface.h"
#include "app/messages/msg_interface.h"
#include "app/records/chat_state.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/document_private_data.h"
#include "app/shell/backup/backup_area.h"
#include "app/shell/central/action_queue.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/central/session_folders.h"
#include "app/shell/client_app.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/messages/chat_area.h"
#include "app/shell/messages/messages_area.h"
#include "app/shell/program_frame.h"
#include "app/shell/termination_signals.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/create_wizard_answerer.h"
#include "app/testing/documents_server.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/program_session.h"
#include "app/testing/recording_desktop.h"
#include "engine/base/date_time_format.h"
#include "engine/base/log_file.h"
#include "engine/database/database.h"
#include "engine/messages/chunk_messages.h"
#include "engine/records/object.h"
#include "engine/records/object_info.h"
#include "engine/records/object_private_data.h"
#include "engine/records/object_unique_id.h"
#include "engine/records/object_version.h"
#include "engine/records/persistent_state.h"
#include "engine/records/testing/state_members.h"
#include "engine/records/user.h"
#include "engine/streams/testing/test_bytes.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/path/cipher_path_edit_ctrl.h"
#include "gui_components/testing/gui_pause_probe.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/utilities/date_time_text.h"
#include "gui_components/utilities/launching.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/open_with_dialog.h"
#include "platform/testing/temp_dir.h"
#include "testing/server/client_records.h"
#include "testing/support/log_capture.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using Ids = std::vector<uint64_t>;

constexpr int kWaitMs = 60000;
constexpr int32_t kDocuments = 10;
constexpr uint32_t kAllDocuments = 102;
// "document 12.txt" in Office\Shared, user02's, with a version user02 uploaded.
constexpr uint64_t kViewed = kDocuments + 2;

class DocOperationsServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    home_ = new FrameTestHome(fs::temp_directory_path() /
                              ("vaulder_doc_operations_test_" + std::to_string(getpid())));
    RegisterFrontEndClasses();
    // Two documents more with real content (the office's own versions hold none a client could
    // rebuild), uploaded by user02: user01's and user02's.
    b_ = new LoggedInEngine(DocumentsOfficeWithTwoMore(kDocuments, "vaulder_doc_operations_b"));
    ASSERT_EQ(b_->failure(), "");
    for (const uint64_t id : {kViewed - 1, kViewed}) {
      contents_[id] = vaulder::stream_testing::RandomBytes(70000, id);
      ASSERT_TRUE(UploadDocument(*b_, id, contents_[id], versions_[id]));
    }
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
    session_ = std::make_unique<ProgramSession>(*home_, *b_, "user01", home_->root() / "data");
    program_ = &session_->Program();
    ASSERT_TRUE(session_->WaitForLogin(kWaitMs)) << ::testing::PrintToString(Boxes());
    ASSERT_TRUE(Docs().IsStarted());
    program_->Frame().Central()->SetFilter(kAllDocuments);
  }
  void TearDown() override {
    EXPECT_TRUE(session_->End(kWaitMs));
    session_.reset();
    vaulder_gui::SetMessageBoxes(nullptr);
  }

  static bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, kWaitMs); }
  void LogInAgain();
  // The stored states of the kinds in kStateDamages, damaged as the table says.
  static void DamageStoredStates();
  static void OpenDatabase(std::unique_ptr<vaulder_database>& database);
  void ExpectStatesRefusedAndAreasStarted(const vaulder::test_support::log_capture& log);
  static void ExpectSoundStatesStored();
  void StartHeldUpload(const std::string& folder, const std::string& file);
  void ExpectTheUploadResumes(const std::string& folder, const std::string& file);
  CDocInterface& Docs() { return program_->Documents().Interface(); }
  Ids Filter(uint32_t filter_id) {
    std::vector<int64_t> found;
    program_->Frame().HostView()->TreePane().GetObjIDsInFilter(filter_id, found, false);
    return Ids(found.begin(), found.end());
  }
  static bool Holds(const Ids& ids, uint64_t id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  // A row of the All Documents list that is in `filter_id` (0 when none is), among the office's
  // own documents but the last, whose newest version is not uploaded (the suite's two added
  // documents have no private data of user01's at the server).
  uint64_t ShownDocumentIn(uint32_t filter_id) {
    vaulder_gui::CCipherListCtrl& list = *program_->Documents().List().List();
    const Ids members = Filter(filter_id);
    for (int32_t row = 0; row < program_->Documents().List().RowCount(); ++row) {
      const auto id = static_cast<uint64_t>(list.Cells().GetRowUserData(row));
      if (id < kDocuments && Holds(members, id)) return id;
    }
    return 0;
  }
  // Selects only the row of `id`.
  void Select(uint64_t id) {
    vaulder_gui::CCipherListCtrl& list = *program_->Documents().List().List();
    const int32_t row = list.Cells().FindRowByUserData(static_cast<int64_t>(id));
    ASSERT_GE(row, 0) << id;
    list.selectionModel()->select(list.Cells().index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ASSERT_EQ(program_->Documents().List().GetSelectedIds(),
              std::vector<int64_t>{static_cast<int64_t>(id)});
  }
  // What the server holds of user01's private data of `id`, decoded.
  static std::unique_ptr<VaulderDocumentPrivateData> ServerPrivateData(uint64_t id) {
    auto record = b_->office().object_private_data("user01", id);
    if (record == nullptr) return nullptr;
    std::unique_ptr<vaulder_user> owner = b_->office().find_user("user01");
    std::unique_ptr<vaulder_serialized_object> object;
    if (!record->get_private_data(b_->office().manager(), *owner,
                                  vaulder::test_server::client_records_builder, 0x10005, object)) {
      return nullptr;
    }
    return std::unique_ptr<VaulderDocumentPrivateData>(
        dynamic_cast<VaulderDocumentPrivateData*>(object.release()));
  }
  std::vector<std::string> Boxes() const {
    std::vector<std::string> out;
    for (const auto& shown : boxes_.shown()) out.push_back(shown.text.toStdString());
    return out;
  }
  // What keeps the frame busy, for a wait on it that times out.
  std::string Busy() {
    ActionQueue& queue = program_->Frame().Central()->Queue();
    std::string out = "queued";
    for (const auto& action : queue.Queued()) out += " " + std::to_string(action->type);
    const Action* current = queue.GetCurrentAction();
    out +=
        current == nullptr ? "; no current action" : "; current " + std::to_string(current->type);
    out += program_->Frame().IsWaitingForServer() ? "; waiting for the server" : "; not waiting";
    out += "; engine state " + std::to_string(program_->Frame().Engine().get_state());
    if (program_->Frame().IsLockedOut()) out += "; locked out";
    out += "; selected " + ::testing::PrintToString(program_->Documents().List().GetSelectedIds());
    out += program_->Documents().IsCommandEnabled(kNumberProperties) ? "; Properties enabled"
                                                                     : "; Properties disabled";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isVisible()) out += "; shown " + std::string(widget->metaObject()->className());
    }
    return out;
  }

  static FrameTestHome* home_;
  static LoggedInEngine* b_;
  static std::map<uint64_t, std::vector<uint8_t>> contents_;
  static std::map<uint64_t, uint32_t> versions_;
  vaulder_gui::ScriptedMessageBoxes boxes_;
  std::unique_ptr<ProgramSession> session_;
  ProgramFrame* program_ = nullptr;
};
FrameTestHome* DocOperationsServerTest::home_ = nullptr;
LoggedInEngine* DocOperationsServerTest::b_ = nullptr;
std::map<uint64_t, std::vector<uint8_t>> DocOperationsServerTest::contents_;
std::map<uint64_t, uint32_t> DocOperationsServerTest::versions_;

TEST_F(DocOperationsServerTest, DownloadThroughTheFrameFetchesTheContentAndLeavesTheFilter) {
  ShellDocuments& documents = program_->Documents();
  const uint64_t id = ShownDocumentIn(kFilterDownloadDocuments);
  ASSERT_NE(id, 0u) << "the office's content is not held after the login";
  ASSERT_NO_FATAL_FAILURE(Select(id));
  EXPECT_TRUE(documents.IsCommandEnabled(kNumberDownload));
  program_->Frame().Commands()->OnCommand(kIdDownload, false);
  ASSERT_TRUE(WaitFor([&] {
    return !Holds(Filter(kFilterDownloadDocuments), id) &&
           Docs().GetStateObject().DownloadIterators().empty() &&
           program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  })) << ::testing::PrintToString(Boxes());
  Ids still;
  Docs().SelectDownloadDocuments({id}, still, true, false);
  EXPECT_TRUE(still.empty()) << "the engine holds every version's content";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, MarkAsReadThroughTheFrameReachesTheServer) {
  const uint64_t id = ShownDocumentIn(kFilterTrulyUnreadDocuments);
  ASSERT_NE(id, 0u) << "the office leaves documents unread";
  const int32_t newest =
      static_cast<int32_t>(b_->office().object_copy(id)->get_versions().back()->get_version_id());
  std::unique_ptr<VaulderDocumentPrivateData> before = ServerPrivateData(id);
  ASSERT_NE(before, nullptr);
  ASSERT_LT(before->LastReadVersionId, newest);
  ASSERT_NO_FATAL_FAILURE(Select(id));
  EXPECT_TRUE(program_->Documents().IsCommandEnabled(32));
  program_->Frame().Commands()->OnCommand(kIdDocumentMarkAsRead, false);
  ASSERT_TRUE(WaitFor([&] {
    std::unique_ptr<VaulderDocumentPrivateData> held = ServerPrivateData(id);
    return held != nullptr && held->LastReadVersionId == newest &&
           !Holds(Filter(kFilterTrulyUnreadDocuments), id) &&
           program_->Frame().Central()->Queue().IsEmpty();
  })) << ::testing::PrintToString(Boxes());
  std::unique_ptr<VaulderDocumentPrivateData> after = ServerPrivateData(id);
  EXPECT_EQ(after->FlagValue, before->FlagValue) << "the merge keeps what the mark leaves alone";
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, PropertiesThroughTheFrameOpensTheBasicInformationPage) {
  ShellDocuments& documents = program_->Documents();
  const uint64_t id = ShownDocumentIn(kAllDocuments);
  ASSERT_NE(id, 0u);
  vaulder_object_info info;
  ASSERT_TRUE(Docs().GetObjectInfo(info, id, vaulder_object_info::kHeader, false));
  const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
  ASSERT_NE(header, nullptr);
  ASSERT_NO_FATAL_FAILURE(Select(id));
  // The pages and the move dialog are plugged in: the commands that open them run.
  for (const int32_t number : {24, 25, 26, 27, 28, 29, 57}) {
    EXPECT_TRUE(documents.IsCommandEnabled(number)) << number;
  }
  // The page is read as it shows and cancelled, which leaves the document as it was.
  std::string shown_name;
  std::string shown_creator;
  int pages = 0;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* page = dynamic_cast<CDocBasicInfoDlg*>(widget);
      if (page == nullptr || !page->isVisible()) continue;
      ++pages;
      shown_name = page->NameEdit()->text().toStdString();
      shown_creator = page->Creator()->text().toStdString();
      page->CancelButton()->click();
    }
  });
  answer.start(10);
  program_->Frame().Commands()->OnCommand(kIdProperties, false);
  ASSERT_TRUE(WaitFor([&] {
    return pages > 0 && program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  })) << ::testing::PrintToString(Boxes());
  answer.stop();
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(shown_name, header->GetLeadingString());
  EXPECT_FALSE(shown_creator.empty());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, ViewThroughTheFrameHandsTheDocumentsCopyToTheLauncher) {
  const uint64_t id = kViewed;
  ASSERT_NO_FATAL_FAILURE(Select(id));
  vaulder_gui::RecordingProcessLauncher launcher;  // the viewer is not started
  vaulder_gui::SetLauncher(&launcher);
  // Any download of content not held yet runs first, through the queue, and the view after it.
  program_->Frame().Commands()->OnCommand(kIdViewDocument, false);
  const bool launched = WaitFor([&] {
    return !launcher.launched.empty() && program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  });
  vaulder_gui::SetLauncher(nullptr);
  ASSERT_TRUE(launched) << ::testing::PrintToString(Boxes());
  fs::path path = program_->Frame().Central()->Folders().GetWorkingFolder(false);
  const vaulder::test_server::client_document_facts facts =
      vaulder::test_server::client_document_office_facts(id);
  for (const std::string& folder : facts.folders) path /= folder;
  path /= facts.name;
  ASSERT_EQ(launcher.launched.size(), 1u);
  EXPECT_EQ(launcher.launched[0], (std::vector<std::string>{"xdg-open", path.string()}));
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}) == contents_[id])
      << "user02's version byte for byte";
  EXPECT_EQ(fs::status(path).permissions() & (fs::perms::owner_write | fs::perms::owner_exec),
            fs::perms::none)
      << "a read-only copy, never executable";
  std::string file;
  int32_t entry = 0;
  bool locked = true;
  ASSERT_TRUE(Docs().GetStateObject().GetWorkInfo(id, file, entry, locked));
  EXPECT_EQ(file, path.string());
  EXPECT_EQ(static_cast<uint32_t>(entry), versions_[id]);
  EXPECT_FALSE(locked);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// The desktop opener the program finds first on PATH while one lives: each run appends
// "xdg-open <file>" to its record, then ends as the mode says ("<seconds> <status>": after
// that sleep with that status; "gate <status>": once the gate is opened, within 30 s),
// appending "ended" just before.
class StandInOpener {
 public:
  StandInOpener() : old_path_(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "") {
    const fs::path script = dir_.path() / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                             "d=$(dirname \"$0\")\n"
                             "printf 'xdg-open %s\\n' \"$1\" >> \"$d/record\"\n"
                             "read -r delay status < \"$d/mode\"\n"
                             "if [ \"$delay\" = gate ]; then\n"
                             "  i=0\n"
                             "  while [ ! -e \"$d/gate\" ] && [ $i -lt 600 ]; do\n"
                             "    sleep 0.05; i=$((i+1))\n"
                             "  done\n"
                             "else\n"
                             "  sleep \"$delay\"\n"
                             "fi\n"
                             "echo ended >> \"$d/record\"\n"
                             "exit \"$status\"\n";
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (dir_.path().string() + ":" + old_path_).c_str(), 1);
  }
  ~StandInOpener() {
    OpenGate();
    setenv("PATH", old_path_.c_str(), 1);
  }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  void SetMode(const std::string& mode) { std::ofstream(dir_.path() / "mode") << mode << "\n"; }
  void OpenGate() { std::ofstream(dir_.path() / "gate") << "open"; }
  // The runs so far ("xdg-open <file>"), and how many of them ended.
  std::vector<std::string> Runs() const { return Lines(true); }
  size_t Ended() const { return Lines(false).size(); }

 private:
  std::vector<std::string> Lines(bool runs) const {
    std::vector<std::string> out;
    std::ifstream in(dir_.path() / "record");
    for (std::string line; std::getline(in, line);) {
      if ((line != "ended") == runs) out.push_back(line);
    }
    return out;
  }

  platform::testing::TempDir dir_;
  std::string old_path_;
};

// View and Help > Error Log hand their files to a desktop whose opener answers late: a failure
// 1.5 s on offers the real Open With dialog, which says why (cancelled here); a failure it
// cannot mend gives View's box with the reason; a late success shows nothing. The window goes
// on meanwhile. An opener still running at the end of the session holds up neither the
// disconnect nor the program's end, and its late failure shows nothing.
TEST_F(DocOperationsServerTest, ViewAndTheErrorLogTakeTheOpenersAnswerWheneverItComes) {
  const uint64_t id = kViewed;
  ASSERT_NO_FATAL_FAILURE(Select(id));
  StandInOpener opener;
  vaulder::test_support::log_capture log;
  std::vector<std::string> offered;  // the Open With dialogs' reasons, in order
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<vaulder_gui::COpenWithDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    const auto* reason = dialog->findChild<QLabel*>("reason");
    offered.push_back(reason != nullptr ? reason->text().toStdString() : "no reason shown");
    dialog->reject();
  });
  answer.start(10);
  CMainFrame& frame = program_->Frame();
  const auto settled = [&] {
    return frame.Central()->Queue().IsEmpty() && !frame.IsWaitingForServer() &&
           !RecordingDesktop::ProgramsOutstanding();
  };
  const std::string failed_action =
      "The default application could not open this file: xdg-open ended with exit status 4 (the "
      "action failed).";
  const auto run = [&](uint32_t command, size_t runs) {
    frame.Commands()->OnCommand(command, false);
    return WaitFor([&] { return opener.Runs().size() == runs; });
  };
  // The GUI thread's longest pause from the opener's start (its record line is there) to its
  // end (the "ended" line), before the program takes the answer.
  qint64 longest_pause = 0;
  const auto while_it_runs = [&](size_t ended) {
    vaulder_gui::GuiPauseProbe probe;
    const bool done = WaitFor([&] { return opener.Ended() == ended; });
    longest_pause = std::max(longest_pause, probe.LongestPauseMs());
    return done;
  };

  // View, the opener failing 1.5 s on: the Open With dialog then.
  opener.SetMode("1.5 4");
  ASSERT_TRUE(run(kIdViewDocument, 1)) << Busy();
  ASSERT_TRUE(while_it_runs(1));
  ASSERT_TRUE(WaitFor([&] { return offered.size() == 1; })) << Busy();
  EXPECT_EQ(offered[0], failed_action);
  ASSERT_TRUE(WaitFor(settled)) << Busy();
  const std::string viewed = opener.Runs()[0].substr(std::string("xdg-open ").size());
  EXPECT_TRUE(log.contains("RunExecute - xdg-open " + viewed +
                           ": xdg-open ended with exit status 4 (the action failed)"));
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());

  // A failure Open With cannot mend: View's box, with the reason.
  opener.SetMode("0 2");
  ASSERT_TRUE(run(kIdViewDocument, 2)) << Busy();
  ASSERT_TRUE(WaitFor([&] { return !Boxes().empty() && settled(); })) << Busy();
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "Unable to open application.\n\nIf you have the file already open, use "
                         "it, or close it and try again.\n\nThis may also be caused by a "
                         "document which is not valid for its file type.\n\nReason: xdg-open "
                         "ended with exit status 2 (the file does not exist)."});
  EXPECT_TRUE(log.contains("CDocInterface::ViewDocument - LaunchNativeApp returned false"));

  // Succeeding 1.5 s on: nothing to show, and nothing left waiting.
  opener.SetMode("1.5 0");
  ASSERT_TRUE(run(kIdViewDocument, 3)) << Busy();
  ASSERT_TRUE(while_it_runs(3));
  ASSERT_TRUE(WaitFor(settled)) << Busy();
  EXPECT_EQ(offered.size(), 1u);
  EXPECT_EQ(Boxes().size(), 1u);

  // Help > Error Log, failing 1.5 s on: the Open With dialog for the log file.
  opener.SetMode("1.5 4");
  ASSERT_TRUE(run(kIdErrorLog, 4)) << Busy();
  ASSERT_TRUE(while_it_runs(4));
  ASSERT_TRUE(WaitFor([&] { return offered.size() == 2; })) << Busy();
  EXPECT_EQ(opener.Runs()[3], "xdg-open " + vaulder::GetLogFilePath());
  EXPECT_EQ(offered[1], failed_action);
  // A wait for the opener would show its 1.5 s; what remains is the frame's own work and the
  // machine's load (tens of milliseconds).
  RecordProperty("longest_gui_pause_ms", static_cast<int>(longest_pause));
  EXPECT_LT(longest_pause, 500) << "the GUI thread waited while the opener ran";

  // The session and the program end while the opener still runs; it fails later: logged,
  // and nothing shown for the session that is gone.
  const auto logged_failures = [&] {
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("RunExecute - xdg-open " + viewed + ": ") != std::string::npos;
    });
  };
  ASSERT_EQ(logged_failures(), 2);
  opener.SetMode("gate 4");
  ASSERT_TRUE(run(kIdViewDocument, 5)) << Busy();
  EXPECT_TRUE(session_->End(kWaitMs));
  program_ = nullptr;
  opener.OpenGate();
  EXPECT_TRUE(WaitFor([&] { return logged_failures() == 3; }));
  QTest::qWait(20);
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_EQ(Boxes().size(), 1u);
}

// Answers every move dialog that shows: notes its title and first path text, types `typed`
// into its path edit when set, and presses OK.
class MoveDialogAnswerer {
 public:
  explicit MoveDialogAnswerer(QString typed = QString()) : typed_(std::move(typed)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<MoveDocumentsDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        ++dialogs;
        title = dialog->windowTitle();
        start = dialog->Edit()->text();
        if (!typed_.isEmpty()) dialog->Edit()->setText(typed_);
        dialog->OkButton()->click();
      }
    });
    timer_.start(10);
  }
  int dialogs = 0;
  QString title;
  QString start;

 private:
  QString typed_;
  QTimer timer_;
};

// B's client holds every one of `ids` in `folders`, and user01's frame has nothing left to send.
bool ServerHoldsMoved(LoggedInEngine& b, CMainFrame& frame, const Ids& ids,
                      const std::vector<std::string>& folders) {
  for (const uint64_t id : ids) {
    vaulder_object_info info;
    if (!b.engine().get_object_info(id, vaulder_object_info::kHeader, info)) return false;
    const auto* header = dynamic_cast<const VaulderDocument*>(info.get_header_object().get());
    if (header == nullptr || header->GetPathFolders() != folders) return false;
  }
  return frame.Central()->Queue().IsEmpty() && !frame.IsWaitingForServer();
}

TEST_F(DocOperationsServerTest, MoveThroughTheFrameLocksAsksForTheFolderAndTheServerHoldsIt) {
  // A document user01 made and manages (the odd ids of the office): the move right is its.
  uint64_t id = 0;
  for (const uint64_t shown : Filter(kAllDocuments)) {
    if (shown % 2 == 1 && shown != kDocuments) id = shown;
  }
  ASSERT_NE(id, 0u);
  ASSERT_NO_FATAL_FAILURE(Select(id));
  ASSERT_TRUE(program_->Documents().IsCommandEnabled(57));
  // The dialog comes after the lock's answer; the destination is typed into its path edit.
  MoveDialogAnswerer answer(QStringLiteral("Moved/Here"));
  program_->Frame().Commands()->OnCommand(kIdMove, false);
  // B's client hears of the change from the server.
  ASSERT_TRUE(WaitFor([&] {
    return ServerHoldsMoved(*b_, program_->Frame(), {id}, {"Moved", "Here"});
  })) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(answer.dialogs, 1);
  EXPECT_EQ(answer.title, QStringLiteral("Vaulder - Move Documents"));
  // The lock taken for the move went with the change.
  vaulder_object_info lock;
  ASSERT_TRUE(Docs().GetObjectInfo(lock, id, vaulder_object_info::kLock, false));
  EXPECT_FALSE(lock.get_is_locked());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, AFolderRenamedInTheTreeMovesItsDocumentsThroughTheMoveDialog) {
  // Office\Shared\Plans holds documents user01 made and manages (ids 1, 5, 9 of the office).
  CHostTreeView& tree = program_->Frame().HostView()->TreePane();
  const QStringList plans = {QStringLiteral("Office"), QStringLiteral("Shared"),
                             QStringLiteral("Plans")};
  const uint32_t folder = tree.GetPathID(plans);
  ASSERT_NE(folder, 0u);
  const Ids members = Filter(folder);
  ASSERT_FALSE(members.empty());
  vaulder_gui::TreeItem item = 0;
  ASSERT_TRUE(tree.Folders().FindPath(plans, item));
  // The dialog opens in folder mode at the renamed path; OK takes it as it is.
  MoveDialogAnswerer answer;
  tree.OnEndLabelEdit(item, QStringLiteral("Schemes"));
  ASSERT_TRUE(WaitFor([&] {
    return ServerHoldsMoved(*b_, program_->Frame(), members, {"Office", "Shared", "Schemes"});
  })) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(answer.dialogs, 1);
  EXPECT_EQ(answer.title, QStringLiteral("Vaulder - Move Folder"));
  EXPECT_EQ(answer.start, QStringLiteral("Office/Shared/Schemes"));
  // The tree follows: the renamed folder holds them.
  ASSERT_TRUE(WaitFor([&] {
    const uint32_t moved = tree.GetPathID(
        {QStringLiteral("Office"), QStringLiteral("Shared"), QStringLiteral("Schemes")});
    return moved != 0 && Filter(moved).size() == members.size();
  }));
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(DocOperationsServerTest, CopyOnAFolderAsksAboutItsSubFoldersAndTakesTheNextCopyNames) {
  CHostTreeView& tree = program_->Frame().HostView()->TreePane();
  EnginePort& engine = program_->Frame().Engine();
  const auto idle = [&] {
    return program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  };
  // The document `name` in `folders` as user01's client knows it, its one version uploaded
  // whole to the server and the client's upload request of it ended; 0 while there is none.
  // The version is complete here as soon as the server's answer is merged, but the request
  // stays queued (the document "uploading") until the interface's thread has handled that
  // answer: a copy started in between finds nothing it may copy and does nothing.
  const auto uploaded = [&](const std::string& name,
                            const std::vector<std::string>& folders) -> uint64_t {
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(name, folders, key);
    vaulder_object_unique_id unique_id;
    uint64_t id = 0;
    if (!engine.make_object_unique_id(key, unique_id) ||
        !engine.fetch_matching_object_unique_id(unique_id, id) || id == 0) {
      return 0;
    }
    vaulder_object_info info;
    const std::unique_ptr<vaulder_object> stored = b_->office().object_copy(id);
    if (stored == nullptr || stored->get_versions().size() != 1 ||
        !engine.get_object_info(id, vaulder_object_info::kVersionSummary, info) ||
        info.get_last_complete_version_id() != stored->get_versions()[0]->get_version_id() ||
        info.get_is_uploading()) {
      return 0;
    }
    return id;
  };
  // Uploaded, and the interface's end of the upload done: its work file and upload entry gone.
  CDocInterface& docs = program_->Documents().Interface();
  const auto settled = [&](const std::string& name, const std::vector<std::string>& folders) {
    const uint64_t id = uploaded(name, folders);
    return id != 0 && !docs.GetStateObject().HasUpload(id) && !docs.GetStateObject().HasWork(id) &&
           !docs.IsBeingEdited(id);
  };

  // "Copy Tests\Plans" holds a.txt, its sub-folder "sub" b.txt: imported through the frame.
  const std::vector<std::string> plans = {"Copy Tests", "Plans"};
  const fs::path source = home_->root() / "copy source";
  fs::create_directories(source / "sub");
  std::ofstream(source / "a.txt") << "content of a";
  std::ofstream(source / "sub" / "b.txt") << "content of b";
  {
    CreateWizardAnswerer answer(QStringLiteral("Copy Tests/Plans"));
    program_->Documents().ImportDirectory(source.string());
    ASSERT_TRUE(WaitFor([&] {
      return settled("a.txt", plans) && settled("b.txt", {"Copy Tests", "Plans", "sub"}) && idle();
    })) << ::testing::PrintToString(Boxes());
  }
  uint32_t folder = 0;
  ASSERT_TRUE(WaitFor([&] {
    folder = tree.GetPathID({QStringLiteral("Copy Tests"), QStringLiteral("Plans")});
    return folder != 0 && Filter(folder).size() == 1;
  }));
  const auto all_below = [&] {
    std::vector<int64_t> found;
    tree.GetObjIDsInFilter(folder, found, true);
    return found.size();
  };
  ASSERT_EQ(all_below(), 2u);

  // Each copy goes into "Copy Tests": the folder's own name is kept below the root, so the
  // document meets its own name and takes the next copy name. No to the sub-folders.
  const auto copy_folder = [&](const std::vector<std::string>& expected) {
    program_->Frame().Central()->SetFilter(folder);
    program_->Frame().activateWindow();
    QApplication::setActiveWindow(&program_->Frame());
    tree.Tree().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree.HasFocus(); }, 5000));
    ASSERT_TRUE(program_->Documents().IsCommandEnabled(58));
    const size_t asked = boxes_.shown().size();
    boxes_.SetNextAnswer(QMessageBox::No);
    CreateWizardAnswerer answer(QStringLiteral("Copy Tests"));
    program_->Frame().Commands()->OnCommand(kIdCopy, false);
    // Only the sub-folder question: an earlier copy whose upload has ended is not on disk for
    // editing.
    ASSERT_EQ(boxes_.shown().size(), asked + 1) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(boxes_.shown()[asked].text.toStdString(),
              "Do you wish to copy all sub-folders as well?");
    // Each copy's file is its work file, locked, while its upload runs; the end of the upload
    // (which comes after the server holds the version) removes both.
    ASSERT_TRUE(WaitFor([&] {
      return std::all_of(expected.begin(), expected.end(),
                         [&](const std::string& name) { return settled(name, plans); }) &&
             idle();
    })) << ::testing::PrintToString(Boxes())
        << " wizards " << answer.wizards << "; " << [&] {
             // Which part of the wait never came, for a run that times out.
             std::string state = idle() ? "idle" : "not idle";
             for (const std::string& name : expected) {
               const uint64_t id = uploaded(name, plans);
               state += "; " + name + ": " + (id == 0 ? "not uploaded" : "uploaded");
               if (id == 0) continue;
               if (docs.GetStateObject().HasUpload(id)) state += ", upload held";
               if (docs.GetStateObject().HasWork(id)) state += ", work file held";
               if (docs.IsBeingEdited(id)) state += ", being edited";
             }
             return state + "; " + Busy();
           }();
    EXPECT_EQ(answer.wizards, 1);
    EXPECT_EQ(answer.title, QStringLiteral("Vaulder - Copy Documents"));
  };
  ASSERT_NO_FATAL_FAILURE(copy_folder({"Copy of a.txt"}));
  ASSERT_NO_FATAL_FAILURE(copy_folder({"Copy (2) of a.txt", "Copy (3) of a.txt"}));
  // The folder held "a.txt" and "Copy of a.txt": one took "Copy (2) of", the other the name
  // after it, never "Copy of Copy of".
  EXPECT_EQ(uploaded("Copy of Copy of a.txt", plans), 0u);
  // Nothing of the sub-folder was copied.
  EXPECT_TRUE(WaitFor([&] { return Filter(folder).size() == 4u; })) << Filter(folder).size();
  EXPECT_EQ(all_below(), 5u);
  EXPECT_EQ(uploaded("Copy of b.txt", {"Copy Tests", "Plans", "sub"}), 0u);
  // Two copies, one sub-folder question each.
  const std::vector<std::string> boxes = Boxes();
  EXPECT_EQ(std::count(boxes.begin(), boxes.end(), "Do you wish to copy all sub-folders as well?"),
            2)
      << ::testing::PrintToString(boxes);
  // The copies' files, moved into the working folder for their upload, are wiped after it.
  const fs::path work = program_->Frame().Central()->Folders().GetWorkingFolder(true);
  EXPECT_TRUE(WaitFor([&] {
    return std::none_of(fs::recursive_directory_iterator(work), fs::recursive_directory_iterator(),
                        [](const fs::directory_entry& entry) { return entry.is_regular_file(); });
  }));
}

// An import of `file` (100,000 bytes) into the new folder `folder` whose upload waits for the
// server's answer to its first chunk: the server holds that answer until released.
void DocOperationsServerTest::StartHeldUpload(const std::string& folder, const std::string& file) {
  const fs::path source = home_->root() / (folder + " source");
  fs::create_directories(source);
  std::ofstream(source / file) << std::string(100000, 's');
  const auto chunk_held = [&] {
    const std::vector<uint32_t> held = b_->server()->unanswered();
    return std::count(held.begin(), held.end(), msg_cr_upload_object_version_chunk::kType) > 0;
  };
  b_->server()->release_held(msg_cr_upload_object_version_chunk::kType);
  CreateWizardAnswerer answer(QString::fromStdString(folder));
  program_->Documents().ImportDirectory(source.string());
  ASSERT_TRUE(WaitFor(chunk_held)) << ::testing::PrintToString(Boxes());
  ASSERT_TRUE(program_->Frame().Engine().is_online_session());
}

// After the session of a held upload ended: the next login offers the upload from the
// previous session, and Yes finishes it.
void DocOperationsServerTest::ExpectTheUploadResumes(const std::string& folder,
                                                     const std::string& file) {
  const auto uploaded = [&]() -> bool {
    EnginePort& engine = program_->Frame().Engine();
    std::vector<std::string> key;
    VaulderDocument::BuildUniqueID(file, {folder}, key);
    vaulder_object_unique_id unique_id;
    uint64_t id = 0;
    vaulder_object_info info;
    return engine.make_object_unique_id(key, unique_id) &&
           engine.fetch_matching_object_unique_id(unique_id, id) && id != 0 &&
           engine.get_object_info(id, vaulder_object_info::kVersionSummary, info) &&
           info.get_last_complete_version_id() != 0 && !info.get_has_incomplete_version();
  };
  const size_t asked = boxes_.shown().size();
  boxes_.SetNextAnswer(QMessageBox::Yes);
  ASSERT_NO_FATAL_FAILURE(LogInAgain());
  EXPECT_TRUE(WaitFor(uploaded)) << file << " " << ::testing::PrintToString(Boxes());
  const std::vector<std::string> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin() + static_cast<std::ptrdiff_t>(asked), boxes.end(),
                      "Do you wish to resume your uploads from the previous session?"),
            boxes.end())
      << ::testing::PrintToString(boxes);
}

// SIGTERM while an import's upload waits for the server's answer to its chunk: the program's
// handler ends the session within seconds, not once the answer comes, and the upload is kept:
// the next login asks to resume it and finishes it.
TEST_F(DocOperationsServerTest, ATerminationSignalDuringAHeldUploadEndsSoonAndTheUploadResumes) {
  EnginePort& engine = program_->Frame().Engine();
  ASSERT_NO_FATAL_FAILURE(StartHeldUpload("Signal Tests", "held.txt"));

  // The program's own reaction to the signals; the event loop's quits are recorded instead of
  // ending the test's application. A desktop's logout may send SIGHUP after SIGTERM: the
  // second comes while the first one's disconnect is under way, the frame already
  // Disconnected and the engine's session still open, and must not quit before its end
  // either (the engine destroyed in its session at the program's end is a fatal stop).
  TerminationSignals termination;
  ASSERT_TRUE(termination.Install());
  std::vector<bool> closed_at_quits;
  QObject::connect(&termination, &TerminationSignals::Received, &termination, [&](int) {
    EndProgramBySignal(&program_->Frame(),
                       [&] { closed_at_quits.push_back(engine.get_state() == kEngineClosed); });
  });
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_EQ(raise(SIGHUP), 0);
  const bool ended = QTest::qWaitFor([&] { return closed_at_quits.size() == 2; }, 10000);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  b_->server()->release_held();
  ASSERT_TRUE(ended) << seconds << " s " << ::testing::PrintToString(Boxes());
  EXPECT_EQ(closed_at_quits, std::vector<bool>(2, true))
      << "the program quit with the session still open";
  EXPECT_TRUE(program_->Frame().IsClosing());
  ASSERT_TRUE(session_->End(kWaitMs));
  ExpectTheUploadResumes("Signal Tests", "held.txt");
}

// The window's close and File, Exit while an import's upload waits for the server's answer to
// its chunk: the person is asked as a running transfer asks, and Yes ends the session and closes
// the window within seconds, not once the answer comes; the upload is kept for the next login.
TEST_F(DocOperationsServerTest, ClosingTheWindowDuringAHeldUploadEndsSoonAndTheUploadResumes) {
  struct Way {
    const char* name;
    std::function<void(CMainFrame&)> close;
  };
  const Way ways[] = {
      {"the window's close", [](CMainFrame& frame) { frame.close(); }},
      {"File, Exit", [](CMainFrame& frame) { frame.Commands()->OnCommand(kIdAppExit, false); }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const std::string file = std::string(way.name) == "File, Exit" ? "exit.txt" : "close.txt";
    ASSERT_NO_FATAL_FAILURE(StartHeldUpload("Close Tests", file));
    CMainFrame& frame = program_->Frame();
    ASSERT_TRUE(frame.isVisible());
    const size_t asked = boxes_.shown().size();
    const auto asked_at = std::chrono::steady_clock::now();
    way.close(frame);
    const bool ended = QTest::qWaitFor(
        [&] {
          return frame.IsClosing() && !frame.isVisible() &&
                 frame.Engine().get_state() == kEngineClosed;
        },
        10000);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked_at).count();
    b_->server()->release_held();
    ASSERT_TRUE(ended) << seconds << " s " << ::testing::PrintToString(Boxes());
    EXPECT_GT(boxes_.shown().size(), asked) << "closed without asking about the transfer";
    ASSERT_TRUE(session_->End(kWaitMs));
    ExpectTheUploadResumes("Close Tests", file);
  }
}

TEST_F(DocOperationsServerTest, TheDisconnectLooksForNewWorkFilesQuietlyAndWaitsWhenAsked) {
  ShellDocuments& documents = program_->Documents();
  int lists = 0;
  size_t rows = 0;
  bool ignore_offered = false;
  std::function<void(CDetectNewFilesDialog&)> choose;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* dialog = dynamic_cast<CDetectNewFilesDialog*>(widget);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      ++lists;
      rows = static_cast<size_t>(dialog->List()->topLevelItemCount());
      ignore_offered = dialog->IgnoreButton()->isVisible() && dialog->IgnoreButton()->isEnabled();
      if (choose) choose(*dialog);
    }
  });
  answer.start(10);

  // Nothing new in the working folder: no list, and the disconnect goes on.
  EXPECT_TRUE(documents.CanDisconnect());
  EXPECT_EQ(lists, 0);

  // A file saved into the working folder is listed with Ignore offered; Cancel holds the
  // disconnect and leaves the file.
  const fs::path file =
      fs::path(program_->Frame().Central()->Folders().GetWorkingFolder(true)) / "Notes/saved.txt";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "saved by an editor";
  choose = [](CDetectNewFilesDialog& dialog) { dialog.reject(); };
  EXPECT_FALSE(documents.CanDisconnect());
  EXPECT_EQ(lists, 1);
  EXPECT_EQ(rows, 1u);
  EXPECT_TRUE(ignore_offered);
  EXPECT_TRUE(fs::exists(file));

  // Ignore, after its question, hands every file found to the secure delete and lets the
  // disconnect go on.
  boxes_.SetNextAnswer(QMessageBox::Yes);
  choose = [](CDetectNewFilesDialog& dialog) { dialog.OnIgnore(); };
  EXPECT_TRUE(documents.CanDisconnect());
  EXPECT_EQ(lists, 2);
  answer.stop();
  EXPECT_TRUE(WaitFor([&] { return !fs::exists(file); }));
}

TEST_F(DocOperationsServerTest, APendingChatLogBecomesADocumentThroughTheChatArea) {
  ASSERT_NE(program_->Chat(), nullptr);
  CChatInterface& chat = program_->Chat()->Interface();
  ASSERT_TRUE(chat.IsStarted());
  auto info = std::make_unique<ChatStateInfo>();
  info->StartTime = 1765800000;
  info->EndTime = 1765803600;
  info->Creator = "user02";
  info->Participants = {"user01", "user02"};
  info->Log = "{\\rtf1 a chat that ended with the last session}";
  const std::string name =
      ChatLogDocumentName(info->Participants, vaulder_gui::DateTimeString(info->EndTime));
  chat.GetStateObject().AddPendingLog(std::move(info));
  ASSERT_TRUE(chat.ProcessPendingChatLogs());
  EXPECT_EQ(chat.GetStateObject().PendingLogCount(), 0u) << "filed, not kept";

  // The document reaches the server in the user's chat logs, its version uploaded.
  std::vector<std::string> key;
  VaulderDocument::BuildUniqueID(name, {"Users", "user01's documents", "My Chat Logs"}, key);
  vaulder_object_unique_id unique_id;
  ASSERT_TRUE(program_->Frame().Engine().make_object_unique_id(key, unique_id));
  uint64_t id = 0;
  ASSERT_TRUE(WaitFor([&] {
    if (id == 0 && !program_->Frame().Engine().fetch_matching_object_unique_id(unique_id, id)) {
      id = 0;
    }
    if (id == 0) return false;
    const std::unique_ptr<vaulder_object> stored = b_->office().object_copy(id);
    return stored != nullptr && stored->get_versions().size() == 1 &&
           stored->get_versions().back()->is_complete() &&
           program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  })) << name
      << " " << ::testing::PrintToString(Boxes());
  EXPECT_TRUE(b_->office().object_copy(id)->get_unique_id().get_id() == unique_id.get_id());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

// The session again, as the program makes it at the next login; the All Documents filter chosen.
void DocOperationsServerTest::LogInAgain() {
  session_ = std::make_unique<ProgramSession>(*home_, *b_, "user01", home_->root() / "data");
  program_ = &session_->Program();
  ASSERT_TRUE(session_->WaitForLogin(kWaitMs)) << ::testing::PrintToString(Boxes());
  program_->Frame().Central()->SetFilter(kAllDocuments);
}

// An audit's time lies outside what its signature covers, so a server may choose any: a document
// whose audits it stamped INT64_MAX, beyond every calendar, is painted in the list and its
// tooltip, and shown on its properties page, with "(invalid date)" where the times go, while
// the stored object keeps the times as they came.
TEST_F(DocOperationsServerTest, TimesBeyondTheCalendarReadAsInvalidWhereTheyAreShown) {
  vaulder::test_peer::office& office = b_->office();
  office.set_audit_time(INT64_MAX);
  // The office files a document by its number, every fourth in user01's backups, which All
  // Documents leaves out; the number depends on what the earlier cases made, so one more is
  // made when that is where this one went.
  uint64_t id = office.create_document("user02");
  if (vaulder::test_server::client_document_office_facts(id).folders.front() ==
      "user01's backups") {
    id = office.create_document("user02");
  }
  office.set_audit_time(0);
  ASSERT_NE(vaulder::test_server::client_document_office_facts(id).folders.front(),
            "user01's backups");
  ASSERT_TRUE(session_->End(kWaitMs));
  ASSERT_NO_FATAL_FAILURE(LogInAgain());
  // The session comes back to the filter the last case left; the document is in All Documents.
  program_->Frame().Central()->SetFilter(kAllDocuments);

  vaulder_gui::CCipherListCtrl& list = *program_->Documents().List().List();
  int32_t row = -1;
  ASSERT_TRUE(WaitFor([&] {
    row = list.Cells().FindRowByUserData(static_cast<int64_t>(id));
    return row >= 0;
  }));
  vaulder_object_info info;
  ASSERT_TRUE(Docs().GetObjectInfo(
      info, id, vaulder_object_info::kCreation | vaulder_object_info::kModification, false));
  EXPECT_EQ(info.get_create_time(), INT64_MAX);
  EXPECT_EQ(info.get_modify_time(), INT64_MAX);
  list.scrollTo(list.Cells().index(row, 0));
  EXPECT_FALSE(list.viewport()->grab().isNull());
  EXPECT_EQ(list.Cells().DisplayText(row, kDocColLastModified), vaulder::kInvalidDateText);
  QString tip;
  program_->Documents().List().GetToolTipText(row, 0, tip);
  EXPECT_TRUE(tip.contains(QString::fromLatin1(vaulder::kInvalidDateText))) << tip.toStdString();

  ASSERT_NO_FATAL_FAILURE(Select(id));
  QString created;
  QString modified;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* page = dynamic_cast<CDocBasicInfoDlg*>(widget);
      if (page == nullptr || !page->isVisible()) continue;
      created = page->Created()->text();
      modified = page->Modified()->text();
      page->CancelButton()->click();
    }
  });
  answer.start(10);
  program_->Frame().Commands()->OnCommand(kIdProperties, false);
  ASSERT_TRUE(WaitFor([&] {
    return !created.isEmpty() && program_->Frame().Central()->Queue().IsEmpty() &&
           !program_->Frame().IsWaitingForServer();
  })) << ::testing::PrintToString(Boxes())
      << " created \"" << created.toStdString() << "\"; " << Busy();
  answer.stop();
  EXPECT_EQ(created.toStdString(), vaulder::kInvalidDateText);
  EXPECT_EQ(modified.toStdString(), vaulder::kInvalidDateText);
  // user02's document, which user01 may only read: the one question is about that.
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "You do not have sufficient permissions for this operation on the "
                         "selected document.\n\nDo you wish to view it in read-only mode?"});
}

// The user interface's stored states, damaged between two sessions each in another way (a byte
// of the data or of the data key flipped, a key set the user lacks, the data gone).
const std::pair<uint32_t, std::function<void(vaulder::records_testing::state_members&)>>
    kStateDamages[] = {
        {1,
         [](vaulder::records_testing::state_members& m) {
           m.encrypted_data = vaulder::records_testing::flipped(m.encrypted_data, 40);
         }},
        {2, [](vaulder::records_testing::state_members& m) { m.key_index = 7; }},
        {3, [](vaulder::records_testing::state_members& m) { m.encrypted_data.Clear(); }},
        {5,
         [](vaulder::records_testing::state_members& m) {
           m.wrapped_data_key = vaulder::records_testing::flipped(m.wrapped_data_key, -3);
         }},
};

void DocOperationsServerTest::OpenDatabase(std::unique_ptr<vaulder_database>& database) {
  const std::string root = (home_->root() / "data").string() + "/";
  ASSERT_EQ(vaulder_database::open_for_user(&database, root, vaulder_database::kDatabaseType,
                                            b_->office().name(), "user01"),
            vaulder_database::open_result::kOpened);
}

void DocOperationsServerTest::DamageStoredStates() {
  std::unique_ptr<vaulder_database> database;
  ASSERT_NO_FATAL_FAILURE(OpenDatabase(database));
  database->begin_transaction();
  for (const auto& [kind, damage] : kStateDamages) {
    const std::unique_ptr<vaulder_persistent_state> stored = database->fetch_persistent_state(kind);
    ASSERT_NE(stored, nullptr) << "the last session stored kind " << kind;
    vaulder::records_testing::state_members members = vaulder::records_testing::members_of(*stored);
    damage(members);
    database->write_persistent_state(*vaulder::records_testing::state_from(members));
  }
  database->commit_transaction();
  database->close_database();
}

void DocOperationsServerTest::ExpectStatesRefusedAndAreasStarted(
    const vaulder::test_support::log_capture& log) {
  for (const auto& [kind, damage] : kStateDamages) {
    EXPECT_TRUE(
        log.contains("vaulder_database::get_local_persistent_state: the stored state of "
                     "kind " +
                     std::to_string(kind) + " is refused and starts afresh"))
        << kind << "\n"
        << log.all();
  }
  EXPECT_TRUE(Docs().IsStarted());
  ASSERT_NE(program_->Messages(), nullptr);
  EXPECT_TRUE(program_->Messages()->Interface().IsStarted());
  EXPECT_TRUE(program_->Chat()->Interface().IsStarted());
  EXPECT_TRUE(program_->Backup()->Interface().IsStarted());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

void DocOperationsServerTest::ExpectSoundStatesStored() {
  std::unique_ptr<vaulder_database> database;
  ASSERT_NO_FATAL_FAILURE(OpenDatabase(database));
  for (const auto& [kind, damage] : kStateDamages) {
    const std::unique_ptr<vaulder_persistent_state> stored = database->fetch_persistent_state(kind);
    ASSERT_NE(stored, nullptr) << kind;
    EXPECT_EQ(stored->get_key_index(), 0) << kind;
    EXPECT_NE(stored->get_encrypted_data().GetSize(), 0u) << kind;
  }
  database->close_database();
}

// Damaged stored states: the next login refuses each with a logged reason and its area starts
// afresh; the session's end stores sound ones again.
TEST_F(DocOperationsServerTest, DamagedStoredStatesAreRefusedAtLoginAndStoredAfreshAtTheEnd) {
  ASSERT_TRUE(session_->End(kWaitMs));
  ASSERT_NO_FATAL_FAILURE(DamageStoredStates());

  vaulder::test_support::log_capture log;
  ASSERT_NO_FATAL_FAILURE(LogInAgain());
  ExpectStatesRefusedAndAreasStarted(log);

  ASSERT_TRUE(session_->End(kWaitMs));
  ExpectSoundStatesStored();
  log.clear();
  ASSERT_NO_FATAL_FAILURE(LogInAgain());
  EXPECT_FALSE(log.contains("is refused")) << log.all();
}

// The same damage met working offline, where the session opens on the local database alone:
// each state is refused with its reason, the areas start afresh and the program goes on to the
// session's end, which stores sound states again.
TEST_F(DocOperationsServerTest, DamagedStoredStatesAreRefusedWorkingOffline) {
  ASSERT_TRUE(session_->End(kWaitMs));
  ASSERT_NO_FATAL_FAILURE(DamageStoredStates());

  vaulder::test_support::log_capture log;
  session_ = std::make_unique<ProgramSession>(*home_, *b_, "user01", home_->root() / "data",
                                              nullptr, true);
  program_ = &session_->Program();
  ASSERT_TRUE(session_->WaitForOffline(kWaitMs)) << ::testing::PrintToString(Boxes());
  ExpectStatesRefusedAndAreasStarted(log);
  EXPECT_TRUE(program_->Frame().IsOffline(true));

  ASSERT_TRUE(session_->End(kWaitMs));
  ExpectSoundStatesStored();
  log.clear();
  ASSERT_NO_FATAL_FAILURE(LogInAgain());
  EXPECT_FALSE(log.contains("is refused")) << log.all();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
