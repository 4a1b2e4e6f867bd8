// BM_Frame_Login: the main frame's login on an office of 1,000 users through the in-process
// test server, from the connect dialog's OK to "Online" (the engine's login and first
// synchronisation into a fresh local database, then the login completion: user data, the
// central interface's start, the log pane, the status request queued). The peer is the engine
// client's own login and synchronisation of the same office with the application's callbacks,
// open to the synchronisation summary, in the same run: "vs_engine" is its time divided by the
// frame's, so 1 means the frame adds nothing and 0.91 is the frame within 1.1x.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/core/engine_port.h"
#include "app/records/options.h"
#include "app/shell/central/engine_callbacks.h"
#include "app/shell/frame_login_checks.h"
#include "app/shell/front_end_classes.h"
#include "app/shell/main_frame.h"
#include "app/testing/log_section.h"
#include "app/testing/program_frame_fixtures.h"
#include "app/testing/recording_prompt_seam.h"
#include "engine/base/post_notification.h"
#include "engine/client/client_callbacks.h"
#include "engine/client/client_result_records.h"
#include "engine/client/engine_events.h"
#include "gui_components/qt_platform/application_profile.h"
#include "platform/message_target.h"
#include "platform/profile_settings.h"
#include "testing/server/client_records.h"
#include "testing/server/test_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kUsers = 1000;

// The engine's events, waited for by code.
class SummaryTarget final : public platform::MessageTarget {
 public:
  bool Post(uint32_t message, uintptr_t, intptr_t lparam) override {
    const auto code = static_cast<int32_t>(message - vaulder::kEngineEventMessageBase);
    if (code != vaulder::kEventSynchronisationSummary && code != vaulder::kEventDisconnected) {
      return true;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    last_ = code;
    data_id_ = static_cast<int32_t>(lparam);
    changed_.notify_all();
    return true;
  }
  int32_t Wait(int seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds), [&] { return last_ != 0; });
    const int32_t code = last_;
    last_ = 0;
    return code;
  }
  int32_t DataId() {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_id_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int32_t last_ = 0;
  int32_t data_id_ = 0;
};

class BenchDialogs final : public vaulder_app::FrameDialogs {
 public:
  int RunConnectDialog(vaulder_app::connection_parameters& profile, QWidget*) override {
    profile = next;
    return QDialog::Accepted;
  }
  int ShowWarning(int, QWidget*) override { return QDialog::Accepted; }
  vaulder_app::connection_parameters next;
};

vaulder::test_peer::office& Office() {
  static std::unique_ptr<vaulder::test_peer::office> office;
  if (office == nullptr) {
    vaulder::test_peer::office_options options;
    options.user_count = kUsers;
    options.object_count = 1;
    vaulder::test_server::use_client_records(options.makers, options.level);
    // Passphrases the policy accepts: the login-time checks ask nothing.
    vaulder::test_server::use_client_passphrases(options);
    office = std::make_unique<vaulder::test_peer::office>(options);
  }
  return *office;
}

vaulder_app::connection_parameters Profile(vaulder::test_peer::office& office, uint16_t port,
                                           const std::string& folder) {
  fs::create_directories(folder);
  vaulder_app::connection_parameters profile;
  profile.user_name = vaulder::test_peer::office::user_name(0);
  profile.office_name = office.name();
  profile.password = office.passphrase(profile.user_name);
  profile.intranet_server_host = "127.0.0.1";
  profile.server_port = std::to_string(port);
  profile.keep_alive_timeout = "30";
  profile.data_directory = folder + "/";
  return profile;
}

// The engine client's own login and synchronisation: seconds, or a negative on failure.
double EngineLoginSeconds(vaulder::test_peer::office& office, uint16_t port,
                          const std::string& folder) {
  SummaryTarget target;
  std::unique_ptr<vaulder_app::EnginePort> engine = vaulder_app::MakeEnginePort();
  vaulder_client_callbacks callbacks = vaulder_app::MakeClientCallbacks(&target);
  // The frame's central interface is not this session's.
  callbacks.store_all_states = [](bool) {};
  engine->set_callbacks(callbacks);
  const vaulder_app::connection_parameters profile = Profile(office, port, folder);
  vaulder_app::EngineConnectionSettings settings;
  settings.server_host = profile.intranet_server_host;
  settings.server_port = port;
  settings.keep_alive_seconds = 30;
  settings.data_directory = profile.data_directory;
  settings.user_name = profile.user_name;
  settings.office_name = profile.office_name;
  settings.password = &profile.password;
  const auto start = Clock::now();
  vaulder_app::EngineOpenFailure failure;
  bool done = engine->open(settings, &failure) && engine->start_online() &&
              target.Wait(600) == vaulder::kEventSynchronisationSummary;
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (engine->is_online_session()) {
    std::unique_ptr<vaulder_client_notification_data> record;
    static_cast<void>(engine->pop_notification_data(target.DataId(), record));
    engine->release_blocked_notifications();
    engine->stop_online();
    while (engine->get_state() != vaulder_app::kEngineClosed) QTest::qWait(5);
  }
  engine->wait_for_event_thread();
  return done ? seconds : -1;
}

void BM_Frame_Login(benchmark::State& state) {
  vaulder_app::testing::InitializeLogOnce();
  const fs::path root =
      fs::temp_directory_path() / ("vaulder_frame_bench_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "xdg");
  // Remembered passwords, their key and the working-folder shortcuts stay in the bench's
  // folder.
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  platform::InMemoryProfileSettings settings;
  vaulder_gui::SetApplicationProfile(&settings);
  COptions::SetLocalSettingsStore(&settings);
  vaulder_app::RegisterFrontEndClasses();
  vaulder::test_peer::office& office = Office();
  vaulder::test_server::server server(office, {});
  BenchDialogs dialogs;
  double frame_total = 0;
  double engine_total = 0;
  int run = 0;
  {
    vaulder_app::MainFrameSetup setup;
    setup.settings = &settings;
    setup.dialogs = &dialogs;
    setup.connect_at_start = false;
    // The program's own login-time checks; the areas record what reaches them.
    vaulder_app::RecordingPromptSeam prompts;
    setup.login_checks = std::make_unique<vaulder_app::FrameLoginChecks>(prompts);
    vaulder_app::CentralLog areas_log;
    vaulder_app::testing::RecordingFrameParts parts(areas_log);
    vaulder_app::CMainFrame frame(std::move(setup), parts);
    frame.FirstShow();
    for (auto _ : state) {
      const std::string folder = (root / ("frame" + std::to_string(run))).string();
      dialogs.next = Profile(office, server.port(), folder);
      const auto start = Clock::now();
      frame.OnConnect();
      // The status text stays "Online" from the run before: the state and the login's end
      // say that this login is done.
      const bool online = QTest::qWaitFor(
          [&] {
            return frame.GetConnectionState() == vaulder_app::kOnline && frame.IsLoginWorkDone() &&
                   frame.CurrentStatus() == "Online";
          },
          600000);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      state.SetIterationTime(seconds);
      frame.Disconnect(false);
      const bool closed = QTest::qWaitFor(
          [&] {
            return frame.Engine().get_state() == vaulder_app::kEngineClosed &&
                   frame.GetConnectionState() == vaulder_app::kDisconnected;
          },
          600000);
      if (!online) {
        state.SkipWithError("the frame did not reach Online");
        break;
      }
      // The next login, and the engine's own beside it, need this session ended.
      if (!closed) {
        state.SkipWithError("the frame's session did not end");
        break;
      }
      const double engine = EngineLoginSeconds(office, server.port(),
                                               (root / ("engine" + std::to_string(run))).string());
      if (engine < 0) {
        state.SkipWithError("the engine's own login failed");
        break;
      }
      frame_total += seconds;
      engine_total += engine;
      ++run;
    }
  }
  if (frame_total > 0) state.counters["vs_engine"] = engine_total / frame_total;
  state.counters["users"] = kUsers;
  COptions::SetLocalSettingsStore(nullptr);
  vaulder_gui::SetApplicationProfile(nullptr);
  fs::remove_all(root);
}
BENCHMARK(BM_Frame_Login)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
