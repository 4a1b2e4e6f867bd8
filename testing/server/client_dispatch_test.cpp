// Result records, request ids and the dispatch of the engine client in a session against the
// test server: the server's messages out of turn end the connection, the client's own broken
// invariants the process.
#include <functional>

#include "engine/messages/handshake_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

class dispatching_client : public vaulder_client {
 public:
  using vaulder_client::holds_handshake_secrets;
  using vaulder_client::on_client_message;
  using vaulder_client::on_client_total_bytes_received;
  using vaulder_client::on_client_total_bytes_sent;
};

class ClientDispatchTest : public client_session_test {
 protected:
  void SetUp() override {
    client_session_test::SetUp();
    use_client<dispatching_client>();
  }
  // A session authenticated, with the user synchronisation pending.
  void authenticate() {
    start_server(held_at_synchronisation());
    run_handshake();
    ASSERT_TRUE(client_->is_session_ready());
  }
  void deliver(msg& message) {
    ClearBuffer bytes;
    serialize_object_to_array(message, bytes);
    static_cast<dispatching_client&>(*client_).on_client_message(bytes.GetData(), bytes.GetSize());
  }
};

TEST_F(ClientDispatchTest, RecordsAndRequestIdsOfASession) {
  start_server(held_at_synchronisation());
  ASSERT_TRUE(open_client());
  // Not ready: a record can be stored but not popped, and stays.
  EXPECT_EQ(client_->store_request_data(std::make_unique<vaulder_client_request_data>()), 0);
  std::unique_ptr<vaulder_client_request_data> popped;
  EXPECT_FALSE(client_->pop_request_data(0, popped));
  EXPECT_EQ(popped, nullptr);

  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(eventually([&] { return client_->is_session_ready(); }));
  // The session started the counters again: init 1, login 2, authenticate 3, users 4.
  EXPECT_EQ(client_->get_next_request_id(), 5);
  auto record = std::make_unique<vaulder_client_request_data>();
  record->object_id = 77;
  EXPECT_EQ(client_->store_request_data(std::move(record)), 0);
  EXPECT_EQ(client_->store_request_data(std::make_unique<vaulder_client_request_data>()), 1);
  EXPECT_EQ(client_->store_notification_data(std::make_unique<vaulder_client_notification_data>()),
            0);
  ASSERT_TRUE(client_->pop_request_data(0, popped));
  EXPECT_EQ(popped->object_id, 77);
  std::unique_ptr<vaulder_client_notification_data> notification;
  ASSERT_TRUE(client_->pop_notification_data(0, notification));
  EXPECT_EQ(notification->flag, 1);
}

TEST_F(ClientDispatchTest, ByteTotalsAboveAKilobyteGoInKilobytesFlagged) {
  authenticate();
  auto& client = static_cast<dispatching_client&>(*client_);
  // Past the spacing of the session's own figures.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  recorder_.clear();
  client.on_client_total_bytes_sent(5000, 500);
  client.on_client_total_bytes_received(1024, 250);
  client.on_client_total_bytes_sent(9000, 600);  // within 100 ms of the last: dropped
  const std::vector<engine_event> expected = {
      {kEventBytesSent, static_cast<int32_t>(500u | 0x80000000u), 4},
      {kEventBytesReceived, 250, 1024}};
  EXPECT_EQ(recorder_.events(), expected);
}

// The hashed passphrase, its salt and the client's challenge are held only while the
// authentication answer is awaited, and wiped at every end of the handshake.
TEST_F(ClientDispatchTest, HandshakeSecretsAreWipedAtEveryEnd) {
  auto& client = static_cast<dispatching_client&>(*client_);
  struct end_case {
    const char* what;
    uint32_t hold;     // a request left unanswered, or 0
    uint32_t refused;  // a request refused, or 0
    int32_t awaited;   // the event after which the secrets are looked at
  };
  const end_case cases[] = {
      {"waiting for the authentication answer, then stopped", msg_cr_authenticate::kType, 0,
       kEventLoginAccepted},
      {"authentication refused", 0, msg_cr_authenticate::kType, kEventDisconnected},
      {"authenticated", msg_cr_sync_users::kType, 0, kEventAuthenticated},
  };
  for (const end_case& c : cases) {
    SCOPED_TRACE(c.what);
    test_server::server_options options;
    options.hold_type = c.hold;
    if (c.refused != 0) options.connection.refused.insert(c.refused);
    start_server(options);
    recorder_.clear();
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(recorder_.wait_for(c.awaited));
    if (c.hold == msg_cr_authenticate::kType) {
      ASSERT_TRUE(eventually([&] { return server_->unanswered().size() == 1; }));
      EXPECT_TRUE(client.holds_handshake_secrets());
    }
    if (client_->is_online_session()) {
      if (c.awaited == kEventAuthenticated) EXPECT_FALSE(client.holds_handshake_secrets());
      client_->stop_online();
    }
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    EXPECT_FALSE(client.holds_handshake_secrets());
    client_->wait_for_event_thread();
  }
}

// What the server sends is not this client's invariant: a response that pairs with nothing,
// one of an earlier step, a second greeting and bytes that are no message each end the
// connection.
TEST_F(ClientDispatchTest, ServerMessagesOutOfTurnEndTheConnectionNotTheProcess) {
  struct row {
    const char* what;
    std::function<void()> deliver;
    const char* reason;
  };
  msg_sr_sync_objects unpaired;  // nothing of type 49 is pending
  unpaired.request_id = 4;
  msg_sr_login late;  // the type of an earlier step, another request id
  late.request_id = 2;
  msg_sn_init second_greeting;
  second_greeting.protocol_number = 15;
  const uint8_t garbage[] = {0xFF, 0x01, 0x02};
  auto& client = static_cast<dispatching_client&>(*client_);
  const row rows[] = {
      {"unpaired response", [&] { deliver(unpaired); }, "invalid response from server"},
      {"response of an earlier step", [&] { deliver(late); }, "invalid response from server"},
      {"second greeting", [&] { deliver(second_greeting); }, "invalid response from server"},
      {"no message", [&] { client.on_client_message(garbage, 3); }, "invalid message format"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    recorder_.clear();
    authenticate();
    r.deliver();
    ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
    EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 1);
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    EXPECT_EQ(client_->get_disconnect_reason(), r.reason);
    client_->wait_for_event_thread();
  }
}

using ClientDispatchDeathTest = ClientDispatchTest;

TEST_F(ClientDispatchDeathTest, BrokenInvariantsOfTheSessionStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  authenticate();
  std::unique_ptr<vaulder_client_request_data> popped;
  EXPECT_DEATH((void)client_->pop_request_data(3, popped), "vaulder_client::pop_request_data");
  EXPECT_DEATH(client_.reset(), "vaulder_client::~vaulder_client");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

std::vector<std::string>* g_captured = nullptr;
void capture_line(const char* line) { g_captured->push_back(line); }

// Office data is a security officer's signed record: one that does not verify is refused with
// a log line, not stored, and does not stop the client.
TEST_F(ClientDispatchTest, OfficeDataThatDoesNotVerifyIsRefusedAndLogged) {
  authenticate();  // the users' synchronisation (request 4) is pending
  msg_sr_sync_users answer;
  answer.request_id = 4;
  answer.success = true;
  answer.users_complete = true;
  bool more = false;
  for (auto& user : office_->users_after(0, 100, test_peer::office::user_name(0), &more)) {
    ClearBuffer bytes;  // as over the wire: nothing of the office's crypto session
    serialize_object_to_array(*user, bytes);
    answer.users.emplace_back();
    serialize_object_from_array(bytes.GetData(), bytes.GetSize(), answer.users.back());
  }
  answer.office_data_changed = true;
  office_->get_office_data(answer.office_data);
  ClearBuffer other_options;
  serialize_object_to_array(*std::make_unique<ClearBuffer>("forged options"), other_options);
  answer.office_data.set_data(other_options);

  std::vector<std::string> lines;
  g_captured = &lines;
  SetLogSink(capture_line);
  deliver(answer);
  SetLogSink(log_to_stderr);
  const std::string refusal =
      "vaulder_client::handle_sync_users_response: office data with an invalid signature";
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.find(refusal) != std::string::npos;
  })) << (lines.empty() ? std::string("no log line") : lines.back());
  std::unique_ptr<vaulder_serialized_object> options;
  int32_t level = 0;
  ClearBuffer signature;
  ASSERT_TRUE(client_->get_office_data(options, level, signature));
  EXPECT_EQ(level, -1);  // nothing stored
  EXPECT_TRUE(recorder_.find(kEventUsersSynchronised).has_value());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
