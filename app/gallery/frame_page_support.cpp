/*
 * Builds a private office, a test server and a program frame for one gallery page, logs the frame
 * in as user01 and takes everything down again. The constructor prepares all of it without
 * connecting; LogIn then supplies the connect dialog's answer and waits for the login to finish.
 * The destructor disconnects, waits for the engine to close and destroys the frame before it
 * clears the global settings store and message box handler, which point into this object.
 */
#ifdef VAULDER_GALLERY_TEST_SERVER
#include "app/gallery/frame_page_support.h"

#include <unistd.h>

#include <QTest>
#include <cstdio>
#include <utility>

#include "app/core/engine_port.h"
#include "app/records/options.h"
#include "app/shell/front_end_classes.h"
#include "app/testing/log_section.h"
#include "testing/server/client_records.h"

namespace vaulder_app::gallery {

namespace fs = std::filesystem;

namespace {
constexpr int kWaitMs = 60000;
}  // namespace

// home_ comes before the body runs, so the environment already points to the page's own folder
// when the settings, office and frame are set up.
LoggedInFramePage::LoggedInFramePage(const std::string& page, MakeRecords records, int object_count,
                                     QSize size)
    : page_(page),
      home_(fs::temp_directory_path() /
            ("vaulder_gallery_" + page + "_" + std::to_string(::getpid()))) {
  vaulder_app::testing::InitializeLogOnce();
  COptions::SetLocalSettingsStore(&settings_);
  RegisterFrontEndClasses();
  options_.user_count = 2;
  options_.object_count = object_count;
  records(options_.makers, options_.level);
  // Passphrases the office's policy accepts, so that no password change ends the login.
  vaulder::test_server::use_client_passphrases(options_);
  // The server is built on the office, so the office comes first; as members they are destroyed in
  // the opposite order.
  office_.emplace(options_);
  server_.emplace(*office_, vaulder::test_server::server_options{});
  vaulder_gui::SetMessageBoxes(&boxes_);

  MainFrameSetup setup;
  setup.settings = &settings_;
  setup.dialogs = &dialogs_;
  // The frame must not connect yet, since the dialog answer is set later, in LogIn.
  setup.connect_at_start = false;
  ProgramFrame::Services services;
  services.sound = &sound_;
  services.socket_path = (Root() / "socket").string();
  program_.emplace(std::move(setup), services);
  Frame().resize(size);
  Frame().move(40, 40);
}

LoggedInFramePage::~LoggedInFramePage() {
  CMainFrame& frame = Frame();
  frame.Disconnect(false);
  static_cast<void>(QTest::qWaitFor(
      [&] {
        return frame.Engine().get_state() == kEngineClosed &&
               frame.GetConnectionState() == kDisconnected && !frame.IsWaitingForServer();
      },
      kWaitMs));
  // Destroyed by hand while the message box handler is still installed, so boxes raised during
  // shutdown are listed too.
  program_.reset();
  for (const auto& shown : boxes_.shown()) {
    std::fprintf(stderr, "%s page: box \"%s\"\n", page_.c_str(), shown.text.toUtf8().constData());
  }
  vaulder_gui::SetMessageBoxes(nullptr);
  COptions::SetLocalSettingsStore(nullptr);
}

bool LoggedInFramePage::LogIn() {
  fs::create_directories(Root() / "data");
  // GalleryDialogs drops the answer after one use, so a repeated connect dialog is refused and
  // each LogIn call sets it anew.
  dialogs_.answer = [this](connection_parameters& profile) {
    profile.user_name = "user01";
    profile.office_name = office_->name();
    profile.password = office_->passphrase("user01");
    profile.intranet_server_host = "127.0.0.1";
    profile.server_port = std::to_string(server_->port());
    profile.keep_alive_timeout = "30";
    profile.data_directory = (Root() / "data").string() + "/";
  };
  CMainFrame& frame = Frame();
  frame.OnConnect();
  return QTest::qWaitFor(
      [&] {
        return frame.CurrentStatus() == "Online" && frame.IsLoginWorkDone() &&
               !frame.IsWaitingForServer();
      },
      kWaitMs);
}

}  // namespace vaulder_app::gallery

#endif  // VAULDER_GALLERY_TEST_SERVER
