// Gallery page of the main frame against the in-process test server: disconnected (the
// splash), connecting (held at the user synchronisation, the log pane showing the steps),
// online after the login, and the offline session. Built when the test server is.
#ifdef VAULDER_GALLERY_TEST_SERVER
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/engine_port.h"
#include "app/gallery/app_gallery.h"
#include "app/gallery/frame_page_support.h"
#include "app/records/options.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "engine/messages/sync_messages.h"
#include "gui_components/utilities/message_box.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::gallery {
namespace {

namespace fs = std::filesystem;

// Runs a real main frame through three sessions against a server in the same process and
// photographs each state. For each session, login prepares the answer the connection dialog will
// give, OnConnect starts the attempt, and WaitFor keeps the event loop running until the wanted
// state is reached. Each session is then disconnected and waited out before the next one starts. A
// wait gives up after 60 seconds and its result is not looked at, so the page carries on and the
// picture shows whatever state the frame is in.
bool WaitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 60000); }

void MainFrameShots() {
  vaulder_app::testing::InitializeLogOnce();
  // The process id in the folder name keeps two galleries running at the same time out of each
  // other's files.
  const ScopedGalleryHome home(fs::temp_directory_path() /
                               ("vaulder_gallery_frame_" + std::to_string(::getpid())));
  const fs::path& root = home.Root();
  platform::InMemoryProfileSettings settings;
  // The store is shared by all of COptions and points at a local variable, so it is set back to
  // null at the end of the page, before that variable goes.
  COptions::SetLocalSettingsStore(&settings);
  RegisterFrontEndClasses();
  vaulder::test_peer::office_options options;
  options.user_count = 3;
  options.object_count = 1;
  vaulder::test_server::use_client_records(options.makers, options.level);
  vaulder::test_server::use_client_passphrases(options);
  vaulder::test_peer::office office(options);
  vaulder::test_server::server_options held;
  // Makes the server hold the user synchronisation, which leaves the first session standing still
  // long enough for its picture.
  held.hold_type = msg_cr_sync_users::kType;
  vaulder::test_server::server server(office, held);

  // A message box would wait for a person; what one says goes to the error stream.
  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  GalleryDialogs dialogs;
  // Filled in once the frame exists. The condition below reads it through a reference, so it may
  // be defined earlier but must not be run before then.
  CMainFrame* shown = nullptr;
  // The session has ended for the engine and the frame alike.
  const std::function<bool()> ended = [&] {
    return shown->Engine().get_state() == kEngineClosed &&
           shown->GetConnectionState() == kDisconnected && !shown->IsWaitingForServer();
  };
  // Connects nothing by itself: it creates the data folder and stores the answer that fills in the
  // connection profile when the dialog is asked for. The answer runs after login has returned, so
  // it copies the two parameters; the office, the server and the root folder are captured by
  // reference and have to outlive it.
  auto login = [&](bool offline, const char* folder) {
    fs::create_directories(root / folder);
    dialogs.answer = [&, offline, folder](connection_parameters& profile) {
      profile.user_name = "user01";
      profile.office_name = office.name();
      profile.password = office.passphrase("user01");
      profile.work_offline = offline;
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = std::to_string(server.port());
      profile.keep_alive_timeout = "30";
      profile.data_directory = (root / folder).string() + "/";
    };
  };
  platform::testing::RecordingSound sound;
  vaulder_app::testing::NoMailSent mail;
  {
    MainFrameSetup setup;
    setup.settings = &settings;
    setup.dialogs = &dialogs;
    setup.connect_at_start = false;
    ProgramFrame::Services services;
    services.sound = &sound;
    services.sender = &mail;
    services.socket_path = (root / "socket").string();
    ProgramFrame program(std::move(setup), services);
    CMainFrame& frame = program.Frame();
    shown = &frame;
    frame.resize(980, 640);
    frame.move(40, 40);
    Settle();
    Save(GrabScreen(&frame, 8), "main_frame_disconnected.png");

    login(false, "held");
    frame.OnConnect();
    // Waits for the last log row, not just any row, so the picture is taken while this step is the
    // current one.
    WaitFor([&] {
      const QStringList rows = frame.HostView()->LogPane().Rows();
      return !rows.isEmpty() && rows.last().contains("Synchronizing Users...");
    });
    Settle();
    Save(GrabScreen(&frame, 8), "main_frame_connecting.png");
    frame.Disconnect(false);
    WaitFor(ended);

    // Lifts the hold, after the first session has ended, so that the next login can run to its
    // end.
    server.set_options({});
    login(false, "data");
    frame.OnConnect();
    // The status text alone is not enough: the frame may still be waiting for an answer from the
    // server.
    WaitFor([&] { return frame.CurrentStatus() == "Online" && !frame.IsWaitingForServer(); });
    Settle();
    Save(GrabScreen(&frame, 8), "main_frame_online.png");
    frame.Disconnect(false);
    WaitFor(ended);

    // Uses the same folder as the online session before it, so the offline session finds the data
    // stored there. The "held" folder belongs to a login that was stopped halfway.
    login(true, "data");
    frame.OnConnect();
    WaitFor([&] { return frame.GetConnectionState() == kOffline; });
    Settle();
    Save(GrabScreen(&frame, 8), "main_frame_offline.png");
    frame.Disconnect(false);
    WaitFor(ended);
  }
  // The loop variable hides the outer pointer of the same name, which no longer points to a live
  // frame here, since the program was destroyed with its block.
  for (const auto& shown : boxes.shown()) {
    std::fprintf(stderr, "main_frame page: box \"%s\"\n", shown.text.toUtf8().constData());
  }
  vaulder_gui::SetMessageBoxes(nullptr);
  COptions::SetLocalSettingsStore(nullptr);
}

const PageRegistration kMainFramePage("main_frame", &MainFrameShots);

}  // namespace
}  // namespace vaulder_app::gallery
#endif  // VAULDER_GALLERY_TEST_SERVER
