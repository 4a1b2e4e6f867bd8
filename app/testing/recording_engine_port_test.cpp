// The recording engine port, driven through the port's interface as application code drives
// it: the session moves as the engine client's does, requests number themselves only when
// answered true, result records pop once, and the log names each call with its arguments
// but never a password.
#include "app/testing/recording_engine_port.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/secure/obfuscated_string.h"

namespace vaulder_app::testing {
namespace {

// One port lives through the whole table, so each step starts in the state the step before it
// left. Reordering the rows changes what the expected states mean.
TEST(RecordingEnginePortTest, SessionMovesLikeTheEngineClient) {
  RecordingEnginePort double_port;
  EnginePort& port = double_port;
  ObfuscatedString password;
  // The text contains "secret" so that the search through the logged calls further down has
  // something to find if a password ever reaches the log.
  password = "secret phrase";
  EngineConnectionSettings settings;
  settings.server_host = "127.0.0.1";
  settings.server_port = 2222;
  settings.user_name = "user01";
  settings.office_name = "Orrinvale Office";
  // Only the address is stored, so the password has to outlive each call that reads these
  // settings.
  settings.password = &password;

  struct Step {
    const char* name;
    // A plain function pointer takes only lambdas without captures, so each step gets the port and
    // the settings as parameters.
    bool (*run)(EnginePort&, const EngineConnectionSettings&);
    int32_t state;
    bool online, offline, ready;
  };
  const Step steps[] = {
      {"open", [](EnginePort& p, const EngineConnectionSettings& s) { return p.open(s, nullptr); },
       kEngineOpen, false, false, false},
      {"start_offline",
       [](EnginePort& p, const EngineConnectionSettings&) { return p.start_offline(nullptr); },
       kEngineOfflineSession, false, true, true},
      {"stop_offline",
       [](EnginePort& p, const EngineConnectionSettings&) {
         // The result of this call is not checked. The lambda answers true to satisfy the shared
         // check, and the state checks do the real work for this step.
         p.stop_offline();
         return true;
       },
       kEngineClosed, false, false, false},
      {"open again",
       [](EnginePort& p, const EngineConnectionSettings& s) { return p.open(s, nullptr); },
       kEngineOpen, false, false, false},
      {"start_online",
       [](EnginePort& p, const EngineConnectionSettings&) { return p.start_online(); },
       kEngineOnlineSession, true, false, true},
  };
  for (const Step& step : steps) {
    // Names the running row in a failure message, since all rows fail on the same source lines.
    SCOPED_TRACE(step.name);
    EXPECT_TRUE(step.run(port, settings));
    EXPECT_EQ(port.get_state(), step.state);
    EXPECT_EQ(port.is_online_session(), step.online);
    EXPECT_EQ(port.is_offline_session(), step.offline);
    EXPECT_EQ(port.is_session_ready(), step.ready);
  }
  // The table opens twice with the same settings, hence two equal entries; strings are logged in
  // quotes and the port number bare.
  EXPECT_EQ(
      double_port.Calls("open"),
      (std::vector<std::string>(2, "open(\"127.0.0.1\", 2222, \"user01\", \"Orrinvale Office\")")));
  // Both opens were given a password pointer, yet the settings the port keeps hold null, so they
  // cannot point at a string that has since gone.
  EXPECT_EQ(double_port.last_settings().password, nullptr);
  for (const std::string& call : double_port.Calls()) {
    EXPECT_EQ(call.find("secret"), std::string::npos) << call;
  }

  // The table ends in an online session, so it is stopped first; the refused start must then leave
  // the state closed.
  double_port.SetAnswer("start_online", false);
  port.stop_online();
  EXPECT_FALSE(port.start_online());
  EXPECT_EQ(port.get_state(), kEngineClosed);
}

// The final check compares the complete log in order, so a port call added anywhere in this test
// needs its own entry there.
TEST(RecordingEnginePortTest, RequestsQueriesAndRecords) {
  RecordingEnginePort double_port;
  EnginePort& port = double_port;
  int32_t request_id = 0;
  ASSERT_TRUE(port.request_lock_objects({7, 9}, request_id));
  EXPECT_EQ(request_id, 1);
  // The refusal applies to the named call only, which is why the status request below is still
  // accepted.
  double_port.SetAnswer("request_unlock_objects", false);
  EXPECT_FALSE(port.request_unlock_objects({7}, request_id));
  EXPECT_EQ(request_id, 1);  // a refused request spends no id
  ASSERT_TRUE(port.request_change_user_status("away", request_id));
  EXPECT_EQ(request_id, 2);

  ObfuscatedString typed;
  typed = "never logged";
  // Starts as true so that a port writing a default false into it would be noticed.
  bool match = true;
  EXPECT_TRUE(port.check_current_user_passphrase(typed, match));
  EXPECT_TRUE(match);  // an output the test did not set is left as it was

  double_port.SetObjectIds(1, {3, 5});
  std::vector<uint64_t> ids;
  ASSERT_TRUE(port.fetch_object_ids(1, ids));
  EXPECT_EQ(ids, (std::vector<uint64_t>{3, 5}));
  // The vector still holds 3 and 5 from the fetch before, so finding it empty shows that the port
  // clears it for a type without ids.
  ASSERT_TRUE(port.fetch_object_ids(2, ids));
  EXPECT_TRUE(ids.empty());

  auto record = std::make_unique<vaulder_client_request_data>();
  record->text = "done";
  double_port.AddRequestData(4, std::move(record));
  std::unique_ptr<vaulder_client_request_data> out;
  ASSERT_TRUE(port.pop_request_data(4, out));
  EXPECT_EQ(out->text, "done");
  EXPECT_FALSE(port.pop_request_data(4, out));

  // The refused unlock and the second, failed pop are logged like the accepted calls, while the
  // Set and Add helpers leave no entry. The passphrase check is logged with empty parentheses.
  EXPECT_EQ(double_port.Calls(),
            (std::vector<std::string>{"request_lock_objects({7, 9})", "request_unlock_objects({7})",
                                      "request_change_user_status(\"away\")",
                                      "check_current_user_passphrase()", "fetch_object_ids(1)",
                                      "fetch_object_ids(2)", "pop_request_data(4)",
                                      "pop_request_data(4)"}));
}

}  // namespace
}  // namespace vaulder_app::testing
