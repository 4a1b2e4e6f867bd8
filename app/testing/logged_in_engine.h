// The engine port logged in to an in-process test server, for a suite: the suite's own office
// (its rows change it), the server over it, an engine client behind the port with the test
// callbacks and an event recorder, synchronised and with its held notifications released.
// One of these per suite (SetUpTestSuite makes it, TearDownTestSuite deletes it); every wait
// is bounded in time. Header-only: only the test programs that link the test server include it.
#ifndef APP_TESTING_LOGGED_IN_ENGINE_H
#define APP_TESTING_LOGGED_IN_ENGINE_H

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/core/action.h"
#include "app/core/engine_port.h"
#include "app/shell/central/central_interface.h"
#include "app/testing/logged_in_office.h"
#include "engine/secure/obfuscated_string.h"
#include "testing/server/client_session_test_support.h"
#include "testing/server/test_server.h"

namespace vaulder_app::testing {

struct LoggedInEngineOptions {
  vaulder::test_peer::office_options office;
  // The member whose client logs in; empty for the office's first user.
  std::string user;
  // Names the suite's data folder below the temporary folder.
  std::string folder = "vaulder_logged_in_engine";
  // Runs on the office before the server starts (documents the rows need).
  std::function<void(vaulder::test_peer::office&)> prepare;
  // Adjusts the engine client's callbacks before they are set.
  std::function<void(vaulder_client_callbacks&)> callbacks;
  // The in-process server's options. It sends keep-alives as a real server does, so a session
  // the test keeps busy or idle on a loaded machine stays up.
  vaulder::test_server::server_options server = KeepingAliveServer();
};

class LoggedInEngine {
 public:
  // Logs in; failure() is empty when the session is synchronised.
  explicit LoggedInEngine(LoggedInEngineOptions options) {
    using vaulder::client_testing::callback_state;
    using vaulder::client_testing::callbacks_state;
    callbacks_state() = callback_state{};
    office_ = std::make_unique<vaulder::test_peer::office>(options.office);
    user_ = options.user.empty() ? office_->user_name(0) : options.user;
    if (options.prepare) options.prepare(*office_);
    server_ = std::make_unique<vaulder::test_server::server>(*office_, options.server);
    directory_ =
        std::filesystem::temp_directory_path() / (options.folder + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(directory_);
    engine_ = MakeEnginePort();
    vaulder_client_callbacks callbacks = vaulder::client_testing::test_callbacks(&recorder_);
    if (options.callbacks) options.callbacks(callbacks);
    engine_->set_callbacks(callbacks);
    passphrase_ = std::make_unique<ObfuscatedString>(office_->passphrase(user_));
    failure_ = LogInEnginePort(*engine_, recorder_, *office_, server_->port(), user_,
                               (directory_ / "engine").string(), *passphrase_);
  }
  ~LoggedInEngine() {
    if (engine_->is_online_session()) {
      engine_->stop_online();
      vaulder::client_testing::eventually([&] { return engine_->get_state() == kEngineClosed; });
    }
    engine_.reset();
    server_.reset();
    office_.reset();
    passphrase_.reset();
    // The callbacks are the process's: a later suite starts from none set.
    vaulder::client_testing::callbacks_state() = vaulder::client_testing::callback_state{};
    std::filesystem::remove_all(directory_);
  }
  LoggedInEngine(const LoggedInEngine&) = delete;
  LoggedInEngine& operator=(const LoggedInEngine&) = delete;

  const std::string& failure() const { return failure_; }
  vaulder::test_peer::office& office() { return *office_; }
  // Null once DropServer() ran.
  vaulder::test_server::server* server() { return server_.get(); }
  vaulder::client_testing::event_recorder& recorder() { return recorder_; }
  EnginePort& engine() { return *engine_; }
  const std::string& user() const { return user_; }
  const std::filesystem::path& directory() const { return directory_; }

  // Stops the server: the client's connection ends under it.
  void DropServer() { server_.reset(); }

  // The completion code (17, 18 or 20) of the central interface's current request, which then
  // ends (its response's handling is the result dispatcher's); 0 when no request is current.
  int32_t CompleteCurrent(CCentralInterface& central) {
    Action* current = central.Queue().GetCurrentAction();
    if (current == nullptr) return 0;
    const int32_t code = recorder_.completion(current->request_id);
    central.Queue().DeleteCurrentAction();
    return code;
  }
  // Pumps once, then CompleteCurrent.
  int32_t PumpAndComplete(CCentralInterface& central) {
    central.PumpActionsMessageHandler();
    return CompleteCurrent(central);
  }

 private:
  std::unique_ptr<vaulder::test_peer::office> office_;
  std::unique_ptr<vaulder::test_server::server> server_;
  std::filesystem::path directory_;
  vaulder::client_testing::event_recorder recorder_;
  std::unique_ptr<EnginePort> engine_;
  std::unique_ptr<ObfuscatedString> passphrase_;
  std::string user_;
  std::string failure_;
};

}  // namespace vaulder_app::testing

#endif  // APP_TESTING_LOGGED_IN_ENGINE_H
