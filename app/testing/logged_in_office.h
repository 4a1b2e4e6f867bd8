// Every member of an office logged in at once: the suite's own office, an in-process test
// server over it, and one engine port per member with the test callbacks and its own event
// recorder, each synchronised and with its held notifications released. For suites where
// members talk to each other (A sends, B and C receive). One per suite (SetUpTestSuite makes
// it, TearDownTestSuite deletes it after the suite's own per-member objects); every wait is
// bounded in time. Header-only: only the test programs that link the test server include it.
#ifndef APP_TESTING_LOGGED_IN_OFFICE_H
#define APP_TESTING_LOGGED_IN_OFFICE_H

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/engine_port.h"
#include "engine/secure/obfuscated_string.h"
#include "testing/server/client_session_test_support.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {

// The in-process server's options for the application's tests: keep-alives sent as a real
// server sends them, so a session the test keeps busy, or idle on a loaded machine, stays up.
inline vaulder::test_server::server_options KeepingAliveServer() {
  vaulder::test_server::server_options options;
  options.send_keep_alives = true;
  return options;
}

// Opens `port`'s database in `data_directory` as `user` of the office, logs in to the server
// on 127.0.0.1:`server_port` and waits for the synchronisation's summary; then releases the
// held notifications. Empty when logged in, else what failed.
inline std::string LogInEnginePort(EnginePort& port,
                                   vaulder::client_testing::event_recorder& recorder,
                                   const vaulder::test_peer::office& office, int server_port,
                                   const std::string& user, const std::string& data_directory,
                                   const ObfuscatedString& passphrase) {
  EngineConnectionSettings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = server_port;
  settings.data_directory = data_directory;
  settings.user_name = user;
  settings.office_name = office.name();
  settings.password = &passphrase;
  EngineOpenFailure failure;
  if (!port.open(settings, &failure)) return "open: " + failure.reason;
  if (!port.start_online()) return "start_online refused";
  if (!recorder.wait_for(vaulder::kEventSynchronisationSummary)) {
    return "no synchronisation summary";
  }
  port.release_blocked_notifications();
  return std::string();
}

struct LoggedInMember {
  std::string name;
  std::unique_ptr<vaulder::client_testing::event_recorder> recorder =
      std::make_unique<vaulder::client_testing::event_recorder>();
  std::unique_ptr<EnginePort> port;
  std::unique_ptr<ObfuscatedString> passphrase;
};

struct LoggedInOfficeOptions {
  vaulder::test_peer::office_options office;
  // Names the suite's data folder below the temporary folder (one engine folder per member).
  std::string folder = "vaulder_logged_in_office";
  // Adjusts each member's engine client callbacks before they are set.
  std::function<void(vaulder_client_callbacks&)> callbacks;
  // Runs on the office before the server starts (documents the suite needs).
  std::function<void(vaulder::test_peer::office&)> prepare;
};

class LoggedInOffice {
 public:
  // Logs every member of the office in, in the office's order; failure() is empty when all
  // are synchronised (else it names the first that was not, and the later ones are not tried).
  explicit LoggedInOffice(LoggedInOfficeOptions options) {
    vaulder::client_testing::callbacks_state() = vaulder::client_testing::callback_state{};
    office_ = std::make_unique<vaulder::test_peer::office>(options.office);
    if (options.prepare) options.prepare(*office_);
    server_ = std::make_unique<vaulder::test_server::server>(*office_, KeepingAliveServer());
    directory_ =
        std::filesystem::temp_directory_path() / (options.folder + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    members_.resize(static_cast<size_t>(options.office.user_count));
    for (size_t i = 0; i < members_.size() && failure_.empty(); ++i) {
      LoggedInMember& m = members_[i];
      m.name = office_->user_name(static_cast<int>(i));
      m.port = MakeEnginePort();
      vaulder_client_callbacks callbacks =
          vaulder::client_testing::test_callbacks(m.recorder.get());
      if (options.callbacks) options.callbacks(callbacks);
      m.port->set_callbacks(callbacks);
      m.passphrase = std::make_unique<ObfuscatedString>(office_->passphrase(m.name));
      const std::string failed =
          LogInEnginePort(*m.port, *m.recorder, *office_, server_->port(), m.name,
                          (directory_ / m.name).string(), *m.passphrase);
      if (!failed.empty()) failure_ = m.name + " " + failed;
    }
  }
  ~LoggedInOffice() {
    for (LoggedInMember& m : members_) {
      if (m.port != nullptr && m.port->is_online_session()) {
        m.port->stop_online();
        vaulder::client_testing::eventually([&] { return m.port->get_state() == kEngineClosed; });
      }
      m.port.reset();
    }
    server_.reset();
    office_.reset();
    // The callbacks are the process's: a later suite starts from none set.
    vaulder::client_testing::callbacks_state() = vaulder::client_testing::callback_state{};
    std::filesystem::remove_all(directory_);
  }
  LoggedInOffice(const LoggedInOffice&) = delete;
  LoggedInOffice& operator=(const LoggedInOffice&) = delete;

  const std::string& failure() const { return failure_; }
  vaulder::test_peer::office& office() { return *office_; }
  vaulder::test_server::server& server() { return *server_; }
  LoggedInMember& member(size_t index) { return members_.at(index); }
  size_t size() const { return members_.size(); }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  std::unique_ptr<vaulder::test_peer::office> office_;
  std::unique_ptr<vaulder::test_server::server> server_;
  std::filesystem::path directory_;
  std::vector<LoggedInMember> members_;
  std::string failure_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_LOGGED_IN_OFFICE_H
