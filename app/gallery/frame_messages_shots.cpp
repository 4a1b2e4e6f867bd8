// Gallery page of the message area in the program's frame against the in-process test server:
// user01 online, a compose window opened through the frame's Compose command over it, then,
// once the message to user01 and user02 is sent, the frame showing the message filters with
// their counts. Built when the test server is.
#ifdef VAULDER_GALLERY_TEST_SERVER
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/core/engine_port.h"
#include "app/core/internal_command.h"
#include "app/gallery/app_gallery.h"
#include "app/messages/msg_interface.h"
#include "app/messages/msg_main_frame.h"
#include "app/records/msg_state.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/commands/frame_command_hub.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/shell/messages/messages_area.h"
#include "app/shell/program_frame.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "gui_components/rich_edit/secure_rich_edit_ctrl.h"
#include "gui_components/secure_edit/no_key_log_edit.h"
#include "gui_components/utilities/message_box.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::gallery {
namespace {

namespace fs = std::filesystem;

// Keeps processing events while it polls, which the frame needs to make progress. Returns as soon
// as the condition holds, or false after 60 seconds.
bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

// Order matters throughout: the office and server exist before the frame connects, and the frame
// is disconnected and destroyed before any of them goes away.
void FrameMessagesShots() {
  vaulder_app::testing::InitializeLogOnce();
  // The process id in the folder name keeps two gallery runs at the same time out of each other's
  // files.
  vaulder_app::testing::FrameTestHome home(
      fs::temp_directory_path() / ("vaulder_gallery_messages_" + std::to_string(::getpid())));
  RegisterFrontEndClasses();
  vaulder::test_peer::office_options options;
  options.user_count = 3;
  options.object_count = 0;
  // Record makers and passphrases go into the options first, because the office is built from them
  // two lines further down.
  vaulder::test_server::use_client_records(options.makers, options.level);
  vaulder::test_server::use_client_passphrases(options);
  vaulder::test_peer::office office(options);
  vaulder::test_server::server server(office, {});

  vaulder_gui::ScriptedMessageBoxes boxes;
  // The message box handler is a global pointer to a local object, so it has to be reset before
  // this function returns.
  vaulder_gui::SetMessageBoxes(&boxes);
  vaulder_app::testing::AnsweredFrameDialogs dialogs;
  fs::create_directories(home.root() / "data");
  // Captures home, office and server by reference; all three are declared outside the block that
  // holds the frame and so outlive it. The port is read from the running server.
  dialogs.answer = [&](connection_parameters& profile) {
    profile.user_name = "user01";
    profile.office_name = office.name();
    profile.password = office.passphrase("user01");
    profile.intranet_server_host = "127.0.0.1";
    profile.server_port = std::to_string(server.port());
    profile.keep_alive_timeout = "30";
    profile.data_directory = (home.root() / "data").string() + "/";
  };
  platform::testing::RecordingSound sound;
  vaulder_app::testing::NoMailSent mail;
  {
    // connect_at_start keeps its default and no connect command follows, so the wait below counts
    // on the frame starting the login itself. LoggedInFramePage turns that off and calls
    // OnConnect.
    MainFrameSetup setup;
    setup.settings = &home.settings();
    setup.dialogs = &dialogs;
    ProgramFrame::Services services;
    services.sound = &sound;
    services.sender = &mail;
    services.socket_path = (home.root() / "sockets" / "gallery").string();
    ProgramFrame program(std::move(setup), services);
    CMainFrame& frame = program.Frame();
    frame.resize(980, 640);
    frame.move(40, 40);
    // The Online status alone does not say that the login work is over or that no server request
    // is still open, so all three are required.
    WaitFor([&] {
      return frame.CurrentStatus() == "Online" && frame.IsLoginWorkDone() &&
             !frame.IsWaitingForServer();
    });
    frame.Central()->SetActiveType(kActiveMessages, 201);
    CMsgInterface& messages = program.Messages()->Interface();

    frame.Commands()->OnCommand(kIdComposeNewMessage, false);
    // Takes the last window in the list to be the compose window just opened. The cast is
    // unchecked, so no other message window may be opened in between.
    auto* compose = static_cast<CMsgMainFrame*>(messages.GetStateObject().Windows().back());
    compose->RecipientsField()->setText("user01; user02");
    compose->SubjectField()->SetText("Office move on Friday");
    compose->Body()->setPlainText(
        "Hello both,\n\nthe office moves to the second floor on Friday. Please pack your desks "
        "on Thursday afternoon.\n\nuser01");
    // Placed within the frame's area (980 by 640 at 40, 40), so that the two windows overlap in
    // the picture.
    compose->move(220, 160);
    compose->show();
    compose->raise();
    compose->activateWindow();
    Settle();
    Save(GrabScreen(&frame, 8), "frame_messages_compose_behind.png");
    Save(GrabScreen(compose, 8), "frame_messages_compose.png");

    // The compose pointer must not be used after this: the wait that follows lasts until the
    // window list is empty.
    compose->Send();
    WaitFor([&] {
      return messages.GetStateObject().Windows().empty() && messages.GetNumUnreadMessages() == 0 &&
             !frame.IsWaitingForServer();
    });
    frame.Central()->SetActiveType(kActiveMessages, 202);
    frame.activateWindow();
    Settle();
    Save(GrabScreen(&frame, 8), "frame_messages_sent.png");
    // The session is closed while the server still runs and events are still processed; the
    // frame's destructor follows at the end of the block.
    frame.Disconnect(false);
    WaitFor([&] {
      return frame.Engine().get_state() == kEngineClosed &&
             frame.GetConnectionState() == kDisconnected && !frame.IsWaitingForServer();
    });
  }
  // Objects handed to deleteLater would otherwise wait for an event loop to delete them. Flushing
  // them here does it while the server, sound and message boxes still exist.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Scripted boxes are recorded, so their texts are printed to make an unexpected one noticeable.
  for (const auto& shown : boxes.shown()) {
    std::fprintf(stderr, "frame_messages page: box \"%s\"\n", shown.text.toUtf8().constData());
  }
  vaulder_gui::SetMessageBoxes(nullptr);
}

const PageRegistration kFrameMessagesPage("frame_messages", &FrameMessagesShots);

}  // namespace
}  // namespace vaulder_app::gallery

#endif  // VAULDER_GALLERY_TEST_SERVER
