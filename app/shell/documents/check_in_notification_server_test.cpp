// A check-in's automatic e-mail notification end to end, in the program's frame against the
// in-process test server with the documents office and an SMTP sink the test starts on a free
// loopback port (one server and one sink for the suite). user01 edits a document flagged for
// automatic notification whose name is not ASCII, changes the work file and checks it in
// through the frame's commands; the check-in options and the notification wizard open as the
// program opens them, the wizard sends through the SMTP server of the user's options, and the
// check-in goes on to the server. The sink receives the members' addresses, the document's
// name in the subject and the body's lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/backup/email_notification_wizard.h"
#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/documents/doc_interface.h"
#include "app/documents/lock/check_in_options_dialog.h"
#include "app/documents/workflows/doc_downloads.h"
#include "app/mail/testing/smtp_sink.h"
#include "app/records/doc_state.h"
#include "app/records/document.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/documents/shell_documents.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/documents_server.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_frame_fixtures.h"
#include "engine/records/object.h"
#include "engine/records/object_version.h"
#include "gui_components/list/cipher_list_ctrl.h"
#include "gui_components/testing/recording_process_launcher.h"
#include "gui_components/utilities/message_box.h"
#include "gui_components/utilities/process_launcher.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;
using vaulder::test_peer::office;

constexpr int kWaitMs = 60000;
constexpr uint64_t kDocument = 1;
// "Übersicht Straße.txt"
const std::string kName =
    "\xc3\x9c"
    "bersicht Stra\xc3\x9f"
    "e.txt";

class CheckInNotificationServerTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    InitializeLogOnce();
    RegisterFrontEndClasses();
    LoggedInEngineOptions options;
    options.folder = "vaulder_check_in_notification_setup";
    options.office.user_count = 3;
    // A document of user01 shared with every member, without versions (the office's own
    // versions are placeholders no client rebuilds): user01 uploads its first.
    options.office.object_count = 0;
    options.prepare = [](office& made) { made.create_document("user01"); };
    vaulder::test_server::use_client_document_office(options.office.makers, 0);
    vaulder::test_server::use_client_passphrases(options.office);
    options.callbacks = [](vaulder_client_callbacks& callbacks) {
      vaulder::test_server::use_client_records(callbacks);
    };
    // The document of the suite: a name outside ASCII, flagged for automatic notification.
    const auto header = options.office.makers.header;
    options.office.makers.header = [header](uint32_t type, const std::string& text) {
      std::unique_ptr<vaulder_serialized_object> made = header(type, text);
      auto* document = dynamic_cast<VaulderDocument*>(made.get());
      if (document != nullptr && text == "document " + std::to_string(kDocument)) {
        document->SetDocumentName(kName);
        document->AutomaticEmailNotification = true;
      }
      return made;
    };
    options.office.makers.unique_id_texts = [header](uint32_t type, const std::string& text) {
      std::unique_ptr<vaulder_serialized_object> made = header(type, text);
      auto* document = dynamic_cast<VaulderDocument*>(made.get());
      if (document == nullptr) return std::vector<std::string>{text};
      if (text == "document " + std::to_string(kDocument)) document->SetDocumentName(kName);
      std::vector<std::string> key;
      VaulderDocument::BuildUniqueID(document->GetLeadingString(), document->GetPathFolders(), key);
      return key;
    };
    const char* const full_names[] = {"Ada Lind", "Bo Ek", "Cy N\xc3\xa4s"};
    for (int i = 0; i < 3; ++i) {
      const std::string name = office::user_name(i);
      options.office.members[name].full_name = full_names[i];
      options.office.members[name].email = name + "@orrinvale.example";
    }
    session_ = new LoggedInEngine(std::move(options));
    ASSERT_EQ(session_->failure(), "");
    uint32_t version = 0;
    const std::string text = "Minutes of the last meeting.\n";
    ASSERT_TRUE(UploadDocument(*session_, kDocument, std::vector<uint8_t>(text.begin(), text.end()),
                               version));
    session_->engine().stop_online();
    ASSERT_TRUE(vaulder::client_testing::eventually(
        [] { return session_->engine().get_state() == kEngineClosed; }));
    sink_ = new vaulder::mail_test::SmtpSink;
    sink_started_ = sink_->Start();
  }
  static void TearDownTestSuite() {
    delete sink_;
    delete session_;
    sink_ = nullptr;
    session_ = nullptr;
  }

 protected:
  static size_t CompleteVersions() {
    const std::unique_ptr<vaulder_object> object = session_->office().object_copy(kDocument);
    if (object == nullptr) return 0;
    size_t complete = 0;
    for (const auto& version : object->get_versions()) {
      if (version->is_complete()) ++complete;
    }
    return complete;
  }

  static LoggedInEngine* session_;
  static vaulder::mail_test::SmtpSink* sink_;
  static bool sink_started_;
};

LoggedInEngine* CheckInNotificationServerTest::session_ = nullptr;
vaulder::mail_test::SmtpSink* CheckInNotificationServerTest::sink_ = nullptr;
bool CheckInNotificationServerTest::sink_started_ = false;

TEST_F(CheckInNotificationServerTest, TheAutomaticNotificationOfACheckInReachesTheMembersByMail) {
  ASSERT_TRUE(sink_started_) << "the SMTP sink (python3-aiosmtpd) did not start";
  FrameTestHome home(fs::temp_directory_path() /
                     ("vaulder_check_in_notification_" + std::to_string(getpid())));
  // This machine's mail settings: SMTP through the sink.
  ASSERT_TRUE(home.settings().WriteProfileString(COptions::kSection, "E-mail Transport", "1"));
  ASSERT_TRUE(home.settings().WriteProfileString(COptions::kSection, "SMTP Server",
                                                 "127.0.0.1:" + std::to_string(sink_->port())));
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  vaulder_gui::RecordingProcessLauncher launcher;  // the editor is not started
  vaulder_gui::SetLauncher(&launcher);
  AnsweredFrameDialogs dialogs;
  dialogs.answer = [&home](connection_parameters& profile) {
    const fs::path folder = home.root() / "data";
    fs::create_directories(folder);
    profile.user_name = "user01";
    profile.office_name = session_->office().name();
    profile.password = session_->office().passphrase("user01");
    profile.use_internet_server = false;
    profile.intranet_server_host = "127.0.0.1";
    profile.server_port = std::to_string(session_->server()->port());
    profile.keep_alive_timeout = "30";
    profile.data_directory = folder.string() + "/";
  };
  MainFrameSetup setup;
  setup.settings = &home.settings();
  setup.dialogs = &dialogs;
  platform::testing::RecordingSound sound;
  NoMailSent mail;
  ProgramFrame::Services services;  // the program's own prompts: the real wizard
  services.sound = &sound;
  services.sender = &mail;
  services.socket_path = (home.root() / "socket").string();
  const auto shown = [&boxes] {
    std::vector<std::string> out;
    for (const auto& box : boxes.shown()) out.push_back(box.text.toStdString());
    return out;
  };

  // The person at the check-in's dialogs: OK to the options as they stand; in the wizard Next
  // on the recipients (what they listed is kept) and Send.
  std::vector<std::string> listed;
  std::string subject_shown;
  int options_shown = 0;
  QTimer person;
  QObject::connect(&person, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* options = dynamic_cast<CheckInOptionsDialog*>(modal)) {
      ++options_shown;
      options->OkButton()->click();
    } else if (auto* wizard = dynamic_cast<CEmailNotificationWizard*>(modal)) {
      if (wizard->currentPage() == wizard->RecipientsPage()) {
        QTreeWidget* list = wizard->RecipientsPage()->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
          listed.push_back(list->topLevelItem(i)->text(0).toStdString());
        }
        wizard->next();
      } else if (wizard->currentPage() == wizard->MessagePage()) {
        subject_shown = wizard->MessagePage()->SubjectEdit()->text().toStdString();
        wizard->button(QWizard::FinishButton)->click();
      }
    }
  });
  person.start(20);

  const size_t versions_before = CompleteVersions();
  ASSERT_GE(versions_before, 1u);
  {
    ProgramFrame program(std::move(setup), services);
    CMainFrame& frame = program.Frame();
    const auto settled = [&frame] {
      return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
             !frame.IsWaitingForServer() && frame.Central()->Queue().IsEmpty();
    };
    ASSERT_TRUE(QTest::qWaitFor(settled, kWaitMs)) << ::testing::PrintToString(shown());
    ShellDocuments& documents = program.Documents();
    CDocInterface& docs = documents.Interface();
    ASSERT_TRUE(docs.IsStarted());
    frame.Central()->SetFilter(102);
    const auto select = [&documents] {
      vaulder_gui::CCipherListCtrl& list = *documents.List().List();
      const int32_t row = list.Cells().FindRowByUserData(static_cast<int64_t>(kDocument));
      if (row < 0) return false;
      list.selectionModel()->select(
          list.Cells().index(row, 0),
          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      return documents.List().GetSelectedIds() ==
             std::vector<int64_t>{static_cast<int64_t>(kDocument)};
    };
    const auto needs_download = [&frame] {
      std::vector<int64_t> ids;
      frame.HostView()->TreePane().GetObjIDsInFilter(kFilterDownloadDocuments, ids, false);
      return std::find(ids.begin(), ids.end(), static_cast<int64_t>(kDocument)) != ids.end();
    };

    // Download, then Edit: the lock, the work file written and handed to the editor.
    ASSERT_TRUE(select());
    frame.Commands()->OnCommand(kIdDownload, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !needs_download() && settled(); }, kWaitMs))
        << ::testing::PrintToString(shown());
    ASSERT_TRUE(select());
    frame.Commands()->OnCommand(kIdEditDocument, false);
    std::string work_file;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          int32_t version = 0;
          bool locked = false;
          return settled() && !launcher.launched.empty() &&
                 docs.GetStateObject().GetWorkInfo(kDocument, work_file, version, locked) && locked;
        },
        kWaitMs))
        << ::testing::PrintToString(shown());
    { std::ofstream(work_file, std::ios::app) << "\nA line added before the check-in.\n"; }

    // Check In: the options, the wizard sending through the sink, then the new version.
    ASSERT_TRUE(select());
    frame.Commands()->OnCommand(kIdCheckIn, false);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settled() && CompleteVersions() == versions_before + 1; }, kWaitMs))
        << ::testing::PrintToString(shown());
    EXPECT_EQ(options_shown, 1);
    EXPECT_TRUE(shown().empty()) << ::testing::PrintToString(shown());

    frame.Disconnect(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }, kWaitMs));
  }
  person.stop();
  vaulder_gui::SetLauncher(nullptr);
  vaulder_gui::SetMessageBoxes(nullptr);

  // The wizard listed the other members by their records' addresses.
  const std::vector<std::string> members = {"user02@orrinvale.example", "user03@orrinvale.example"};
  EXPECT_EQ(listed, members);
  const std::string subject = "Vaulder Notification: " + kName;
  EXPECT_EQ(subject_shown, subject);
  const std::vector<vaulder::mail_test::SinkMessage> received = sink_->Messages();
  ASSERT_EQ(received.size(), 1u);
  const vaulder::mail_test::SinkMessage& message = received[0];
  EXPECT_EQ(message.envelope_from, "user01@orrinvale.example");
  EXPECT_EQ(message.envelope_to, members);
  EXPECT_EQ(message.Header("From"),
            std::vector<std::string>{"Ada Lind <user01@orrinvale.example>"});
  EXPECT_EQ(message.Header("Subject"), std::vector<std::string>{subject});
  ASSERT_EQ(message.texts.size(), 1u);
  EXPECT_EQ(message.texts[0].first, "text/plain");
  const std::string& body = message.texts[0].second;
  for (const std::string& line :
       {std::string("This is a Vaulder Notification Email.\n"),
        std::string("\nFrom: user01 (Ada Lind)\n"), "\nOffice: " + session_->office().name() + "\n",
        "\nName: " + kName + "\n", std::string("\nFolder: Office/Shared/Plans")}) {
    EXPECT_NE(body.find(line), std::string::npos) << line << " in\n" << body;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
