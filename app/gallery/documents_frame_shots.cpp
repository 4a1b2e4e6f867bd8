// Gallery page of the documents area in the program's frame against the in-process test
// server with the documents office: the first fill after the login (Recent), the All filter,
// a folder, and the search form above the list. Built when the test server is.
#ifdef VAULDER_GALLERY_TEST_SERVER
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/engine_port.h"
#include "app/documents/doc_search_view.h"
#include "app/gallery/app_gallery.h"
#include "app/gallery/frame_page_support.h"
#include "app/records/options.h"
#include "app/shell/central/central_interface.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/host/host_view.h"
#include "app/shell/main_frame.h"
#include "app/shell/program_frame.h"
#include "app/shell/shell_documents.h"
#include "app/testing/log_section.h"
#include "gui_components/utilities/message_box.h"
#include "platform/profile_settings.h"
#include "platform/testing/recording_sound.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace vaulder_app::gallery {
namespace {

namespace fs = std::filesystem;

void DocumentsFrameShots() {
  vaulder_app::testing::InitializeLogOnce();
  const ScopedGalleryHome home(fs::temp_directory_path() /
                               ("vaulder_gallery_documents_" + std::to_string(::getpid())));
  const fs::path& root = home.Root();
  platform::InMemoryProfileSettings settings;
  COptions::SetLocalSettingsStore(&settings);
  RegisterFrontEndClasses();
  vaulder::test_peer::office_options options;
  options.user_count = 2;
  options.object_count = 12;
  vaulder::test_server::use_client_document_office(options.makers, options.level);
  // Passphrases the office's policy accepts, so that no password change ends the login.
  options.passphrase_text = [&options](const std::string& user_name) {
    return vaulder::test_server::client_records_passphrase(user_name, options.office_name,
                                                           options.level);
  };
  vaulder::test_peer::office office(options);
  vaulder::test_server::server server(office, vaulder::test_server::server_options{});

  vaulder_gui::ScriptedMessageBoxes boxes;
  vaulder_gui::SetMessageBoxes(&boxes);
  GalleryDialogs dialogs;
  platform::testing::RecordingSound sound;
  {
    MainFrameSetup setup;
    setup.settings = &settings;
    setup.dialogs = &dialogs;
    setup.connect_at_start = false;
    ProgramFrame::Services services;
    services.sound = &sound;
    services.socket_path = (root / "socket").string();
    ProgramFrame program(std::move(setup), services);
    CMainFrame& frame = program.Frame();
    frame.resize(1100, 640);
    frame.move(40, 40);
    fs::create_directories(root / "data");
    dialogs.answer = [&](connection_parameters& profile) {
      profile.user_name = "user01";
      profile.office_name = office.name();
      profile.password = office.passphrase("user01");
      profile.intranet_server_host = "127.0.0.1";
      profile.server_port = std::to_string(server.port());
      profile.keep_alive_timeout = "30";
      profile.data_directory = (root / "data").string() + "/";
    };
    frame.OnConnect();
    static_cast<void>(QTest::qWaitFor(
        [&] { return frame.CurrentStatus() == "Online" && !frame.IsWaitingForServer(); }, 60000));
    Settle();
    Save(GrabScreen(&frame, 8), "documents_recent.png");
    frame.Central()->SetFilter(102);
    Settle();
    Save(GrabScreen(&frame, 8), "documents_all.png");
    const uint32_t plans = frame.HostView()->TreePane().GetPathID({"Office", "Shared", "Plans"});
    if (plans != 0) {
      frame.Central()->SetFilter(plans);
      program.Documents().List().SelectAllRows();
      Settle();
      Save(GrabScreen(&frame, 8), "documents_folder.png");
    }
    // The documents pane with its search form above the list, after a search.
    frame.Central()->SetFilter(103);
    CDocSearchView& form = *program.Documents().View().Search();
    form.FindEdit()->setText("plan");
    form.OnSearch();
    Settle();
    Save(GrabScreen(&frame, 8), "documents_search_pane.png");
    frame.Disconnect(false);
    static_cast<void>(QTest::qWaitFor(
        [&] {
          return frame.Engine().get_state() == kEngineClosed &&
                 frame.GetConnectionState() == kDisconnected && !frame.IsWaitingForServer();
        },
        60000));
  }
  for (const auto& shown : boxes.shown()) {
    std::fprintf(stderr, "documents_frame page: box \"%s\"\n", shown.text.toUtf8().constData());
  }
  vaulder_gui::SetMessageBoxes(nullptr);
  COptions::SetLocalSettingsStore(nullptr);
}

const PageRegistration kDocumentsFramePage("documents_frame", &DocumentsFrameShots);

}  // namespace
}  // namespace vaulder_app::gallery

#endif  // VAULDER_GALLERY_TEST_SERVER
