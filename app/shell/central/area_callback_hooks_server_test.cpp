// The program's own engine callbacks against the in-process test server: a ProgramFrame logs
// in to the documents office and every document the office holds reaches its lists, which
// needs the document classes' unique-id key and the engine's id at the office's level. Also
// the message the user manager's log is made of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/engine_port.h"
#include "app/records/document.h"
#include "app/records/message.h"
#include "app/shell/central/area_callback_hooks.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/trees/host_tree_view.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/recording_sound.h"
#include "testing/peer/peer_office.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {
namespace {
namespace VAULDER_UNITY_ID {

namespace fs = std::filesystem;

constexpr int32_t kDocuments = 12;

TEST(AreaCallbackHooks, DocumentKeysAndMessages) {
  VaulderDocument document;
  document.SetDocumentName("Plan.txt");
  document.SetPathFolders({"Office", "Shared"});
  std::vector<std::string> expected;
  // The expected key comes from the same BuildUniqueID, so this checks that the header's name and
  // folders are passed on, not what a key looks like.
  VaulderDocument::BuildUniqueID("Plan.txt", {"Office", "Shared"}, expected);
  EXPECT_EQ(DocumentUniqueIdKey(document), expected);
  EXPECT_TRUE(DocumentUniqueIdKey(VaulderDocument{}).empty());  // another member's making
  // A message fails the cast to a document, so it gets an empty key.
  EXPECT_TRUE(DocumentUniqueIdKey(VaulderMessage{}).empty());

  std::unique_ptr<vaulder_serialized_object> header, metadata;
  ASSERT_TRUE(MakeMessageObjects("Log", "user01", {"user01"}, "body", header, metadata));
  // Casting back from the base class checks which concrete classes were made; the two assertions
  // below end the test before a null pointer could be read.
  const auto* message = dynamic_cast<const VaulderMessage*>(header.get());
  const auto* message_metadata = dynamic_cast<const VaulderMessageMetadata*>(metadata.get());
  ASSERT_NE(message, nullptr);
  ASSERT_NE(message_metadata, nullptr);
  EXPECT_EQ(message->Subject, "Log");
  EXPECT_EQ(message->Sender, "user01");
  EXPECT_EQ(message->Recipients, std::vector<std::string>{"user01"});
  EXPECT_EQ(message_metadata->Body, "body");
}

TEST(AreaCallbackHooksServerTest, TheProgramsFrameReceivesEveryDocumentOfTheOffice) {
  InitializeLogOnce();
  // The process id in the folder name keeps test runs at the same time apart.
  FrameTestHome home(fs::temp_directory_path() /
                     ("vaulder_area_hooks_test_" + std::to_string(::getpid())));
  RegisterFrontEndClasses();
  vaulder::test_peer::office_options options;
  options.user_count = 2;
  options.object_count = kDocuments;
  // The office takes the options in its constructor, so the makers, level and passphrases have to
  // be set before it is built.
  vaulder::test_server::use_client_document_office(options.makers, options.level);
  vaulder::test_server::use_client_passphrases(options);
  vaulder::test_peer::office office(options);
  vaulder::test_server::server server(office, vaulder::test_server::server_options{});

  // What the All filter must hold: every document not hidden and not in the user's backups.
  std::set<int64_t> all;
  // Object ids run from 1 to kDocuments, so the loop starts at 1 and includes the last one.
  for (uint64_t id = 1; id <= kDocuments; ++id) {
    const auto facts = vaulder::test_server::client_document_office_facts(id);
    if (!facts.hidden && facts.folders.front() != "user01's backups") {
      all.insert(static_cast<int64_t>(id));
    }
  }
  // With an empty expected set, a list that received nothing would compare equal and the test
  // would prove nothing.
  ASSERT_FALSE(all.empty());

  vaulder_gui::ScriptedMessageBoxes boxes;
  // The program keeps this pointer to a local object, so it is set back to null at the end of the
  // test, while the object still exists.
  vaulder_gui::SetMessageBoxes(&boxes);
  AnsweredFrameDialogs dialogs;
  platform::testing::RecordingSound sound;
  NoMailSent mail;
  fs::create_directories(home.root() / "data");
  // Stands in for the person at the login dialog: the lambda fills the profile with the test
  // server's own port and the office's passphrase for the user.
  dialogs.answer = [&](connection_parameters& profile) {
    profile.user_name = "user01";
    profile.office_name = office.name();
    profile.password = office.passphrase("user01");
    profile.use_internet_server = false;
    profile.intranet_server_host = "127.0.0.1";
    profile.server_port = std::to_string(server.port());
    profile.keep_alive_timeout = "30";
    profile.data_directory = (home.root() / "data").string() + "/";
  };
  {
    // The inner block ends the frame's life before the deferred deletes are sent below, and before
    // the services it points to go.
    MainFrameSetup setup;
    setup.settings = &home.settings();
    setup.dialogs = &dialogs;
    ProgramFrame::Services services;
    services.sound = &sound;
    services.sender = &mail;
    services.socket_path = (home.root() / "socket").string();
    ProgramFrame program(std::move(setup), services);
    CMainFrame& frame = program.Frame();
    // The wait runs the event loop that the frame needs on this same thread. Being online is not
    // enough: the login work must be done, the status must say so and no request may be pending,
    // or the lists could still be filling.
    const bool online = QTest::qWaitFor(
        [&] {
          return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
                 frame.CurrentStatus() == "Online" && !frame.IsWaitingForServer();
        },
        60000);
    // An expectation, not an assertion, so that a failed login still reaches the disconnect below.
    EXPECT_TRUE(online);
    std::vector<int64_t> found;
    frame.HostView()->TreePane().GetObjIDsInFilter(kFilterAllDocuments, found, false);
    // Both sides are compared as sets, since the order in which the tree gives the ids does not
    // matter here.
    EXPECT_EQ(std::set<int64_t>(found.begin(), found.end()), all);

    frame.Disconnect(false);
    // The engine closes while the event loop runs, so the test waits for the closed state before
    // the frame is destroyed.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }, 60000));
  }
  // Outside an event loop, objects given to deleteLater would stay alive; this deletes them while
  // the scripted message boxes are still installed.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  vaulder_gui::SetMessageBoxes(nullptr);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder_app::testing
