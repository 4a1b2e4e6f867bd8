// The program's frame logged in to a suite's in-process test server, as a person would have
// it: the connect dialog answered with `user`'s profile (data below `data`), the security
// warnings accepted, the program's own login-time checks (the office's passphrases must meet its
// policy: vaulder::test_server::use_client_passphrases), no sound, no mail, and a recording
// desktop for the drags that leave the program.
// Ending it disconnects and closes the program. Header-only; every wait is bounded.
#ifndef APP_TESTING_PROGRAM_SESSION_H
#define APP_TESTING_PROGRAM_SESSION_H

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/testing/frame_test_home.h"
#include "app/testing/logged_in_engine.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_desktop_drag.h"
#include "platform/testing/recording_sound.h"

namespace vaulder_app::testing {

class ProgramSession {
 public:
  // Makes the frame, which starts its Connect; `home` and `server` outlive this object, and so
  // does `clock` (the frame's clock; null: the system's). `offline`: the profile's Work
  // Offline, the session opened on the local database alone.
  ProgramSession(FrameTestHome& home, LoggedInEngine& server, const std::string& user,
                 const std::filesystem::path& data, platform::Clock* clock = nullptr,
                 bool offline = false) {
    dialogs_.answer = [&server, user, data, offline](connection_parameters& profile) {
      profile.work_offline = offline;
      std::filesystem::create_directories(data);
      profile.user_name = user;
      profile.office_name = server.office().name();
      profile.password = server.office().passphrase(user);
      profile.use_internet_server = false;
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = std::to_string(server.server()->port());
      profile.keep_alive_timeout = "30";
      profile.data_directory = data.string() + "/";
    };
    MainFrameSetup setup;
    setup.settings = &home.settings();
    setup.dialogs = &dialogs_;
    ProgramFrame::Services services;
    services.sound = &sound_;
    services.sender = &mail_;
    services.socket_path = (home.root() / "socket").string();
    services.desktop_drag = &desktop_;
    services.clock = clock;
    program_ = std::make_unique<ProgramFrame>(std::move(setup), services);
  }
  ~ProgramSession() { End(60000); }
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  ProgramFrame& Program() { return *program_; }
  CMainFrame& Frame() { return program_->Frame(); }
  // The desktop's drag and drop the frame's drags out of the program go to.
  RecordingDesktopDrag& Desktop() { return desktop_; }

  // True once the session is online, the login's work done and no request outstanding.
  bool WaitForLogin(int wait_ms) {
    CMainFrame& frame = program_->Frame();
    return QTest::qWaitFor(
        [&] {
          return frame.GetConnectionState() == kOnline && frame.IsLoginWorkDone() &&
                 frame.CurrentStatus() == "Online" && !frame.IsWaitingForServer();
        },
        wait_ms);
  }
  // True once the offline session is open and ready.
  bool WaitForOffline(int wait_ms) {
    CMainFrame& frame = program_->Frame();
    return QTest::qWaitFor(
        [&] { return frame.GetConnectionState() == kOffline && frame.IsOffline(true); }, wait_ms);
  }
  // Disconnects (the end of a connection stores the areas' states) and closes the program;
  // false when the engine did not close in time.
  bool End(int wait_ms) {
    if (program_ == nullptr) return true;
    CMainFrame& frame = program_->Frame();
    if (frame.Engine().is_online_session() || frame.Engine().is_offline_session()) {
      frame.Disconnect(false);
    }
    const bool closed =
        QTest::qWaitFor([&] { return frame.Engine().get_state() == kEngineClosed; }, wait_ms);
    program_.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return closed;
  }

 private:
  AnsweredFrameDialogs dialogs_;
  platform::testing::RecordingSound sound_;
  NoMailSent mail_;
  RecordingDesktopDrag desktop_;
  std::unique_ptr<ProgramFrame> program_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_PROGRAM_SESSION_H
