// The engine client's session control and handshake against the test server over TCP.
#include <atomic>
#include <filesystem>

#include "engine/messages/handshake_messages.h"
#include "engine/messages/sync_messages.h"
#include "platform/monotonic_clock.h"
#include "testing/server/client_session_test_support.h"
#include "testing/server/engine_session_counter.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using S = state_snapshot;
constexpr int32_t kOnline = vaulder_client::kOnlineSession;
constexpr int32_t kClosed = vaulder_client::kClosed;

class ClientHandshakeTest : public client_session_test {
 protected:
  // For the tests whose client and server run on a hand-moved clock; it outlives both.
  platform::FakeMonotonicClock clock_;
};

TEST_F(ClientHandshakeTest, StatesAndEventsOfASessionInOrder) {
  start_server(held_at_synchronisation());
  ASSERT_TRUE(open_client());
  EXPECT_EQ(client_->get_state(), vaulder_client::kOpen);
  EXPECT_FALSE(client_->is_session_ready());
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventAuthenticated));
  EXPECT_TRUE(client_->is_session_ready());
  // The user synchronisation went out after authentication (and is held); the peer saw no
  // contract breach.
  EXPECT_TRUE(eventually(
      [&] { return server_->unanswered() == std::vector<uint32_t>{msg_cr_sync_users::kType}; }));
  stop_and_wait();

  // Each step as the event raised at it left the client: ready only once authenticated.
  const std::vector<S> expected = {
      {kEventConnected, kOnline, 1, false},    {kEventServerInit, kOnline, 1, false},
      {kEventInitAccepted, kOnline, 3, false}, {kEventLoginAccepted, kOnline, 4, false},
      {kEventAuthenticated, kOnline, 5, true}, {kEventDisconnected, kClosed, 1, false},
  };
  EXPECT_EQ(recorder_.snapshots(), expected);
  EXPECT_EQ(recorder_.find(kEventServerInit)->parameter, 30);   // the server's keep-alive
  EXPECT_EQ(recorder_.find(kEventInitAccepted)->parameter, 0);  // transport level
  EXPECT_EQ(recorder_.find(kEventAuthenticated)->parameter, 0);
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 0);  // asked for
  EXPECT_EQ(callbacks_state().store_all_states_calls, 1);
  EXPECT_TRUE(server_->breaches().empty());

  int32_t protocol = 0, version = 0, latest = 0;
  std::string first, second, third;
  EXPECT_TRUE(client_->get_server_information(protocol, version, latest, first, second, third));
  EXPECT_EQ(protocol, 15);
  EXPECT_EQ(version, 0x3000150);
}

struct version_case {
  int32_t minimum_client_version;
  int32_t latest_client_version;
  std::vector<int32_t> codes;
};

class ClientVersionWindowTest : public client_session_test,
                                public ::testing::WithParamInterface<version_case> {};

TEST_P(ClientVersionWindowTest, ServerVersionsAtTheEdges) {
  test_server::server_options options = held_at_synchronisation();
  options.connection.minimum_client_version = GetParam().minimum_client_version;
  options.connection.latest_client_version = GetParam().latest_client_version;
  start_server(options);
  run_handshake();
  if (client_->is_online_session()) stop_and_wait();
  EXPECT_EQ(recorder_.codes(), GetParam().codes);
  EXPECT_EQ(client_->get_state(), kClosed);
}

const std::vector<int32_t> kAccepted = {0, 4, 6, 8, 10, 3};
const std::vector<int32_t> kNotSupported = {0, 4, 2, 3};

INSTANTIATE_TEST_SUITE_P(Edges, ClientVersionWindowTest,
                         ::testing::Values(version_case{0x3000142, 0x3000150, kNotSupported},
                                           version_case{0x3000143, 0x3000150, kAccepted},
                                           version_case{0x3000150, 0x3000150, kAccepted},
                                           version_case{0x3000151, 0x3000151, kNotSupported},
                                           version_case{
                                               0x3000150, 0x3000151, {0, 4, 51, 6, 8, 10, 3}}));

struct refusal_case {
  uint32_t refused_type;
  int32_t login_iteration_count;
  std::vector<int32_t> codes;
};

class ClientRefusalTest : public client_session_test,
                          public ::testing::WithParamInterface<refusal_case> {};

TEST_P(ClientRefusalTest, RefusedStepClosesTheSession) {
  test_server::server_options options;
  if (GetParam().refused_type != 0) options.connection.refused.insert(GetParam().refused_type);
  options.connection.login_iteration_count = GetParam().login_iteration_count;
  start_server(options);
  run_handshake();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == kClosed; }));
  EXPECT_EQ(recorder_.codes(), GetParam().codes);
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 0);  // the client closed
  EXPECT_TRUE(server_->breaches().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ClientRefusalTest,
    ::testing::Values(refusal_case{msg_cr_init::kType, 0, {0, 4, 7, 3}},
                      refusal_case{msg_cr_login::kType, 0, {0, 4, 6, 9, 3}},
                      refusal_case{msg_cr_authenticate::kType, 0, {0, 4, 6, 8, 11, 3}},
                      // Iteration counts the hash would refuse or take minutes over.
                      refusal_case{0, 16383, {0, 4, 6, 9, 3}},
                      refusal_case{
                          0, vaulder_client::kMaximumLoginIterations + 1, {0, 4, 6, 9, 3}}));

// An idle session outlives twice the shortest keep-alive the greeting may set: the server
// sends keep-alives of its own at a third of it, the client answers each one, and the server
// answers none of the answers (a ping-pong would send thousands in that time). Both sides run
// on one hand-moved clock, moved a server interval at a time once the last keep-alive's
// answer is back, so the session lives through those seconds of its deadlines without the
// test waiting them out.
TEST_F(ClientHandshakeTest, ServerKeepAlivesHoldAnIdleSessionWithoutPingPong) {
  constexpr int32_t kSeconds = client::kMinimumKeepAliveSeconds;
  constexpr int64_t kIntervalMs = kSeconds * 1000 / 3;
  vaulder_client::services services;
  services.clock = &clock_;
  use_client<vaulder_client>(services);
  test_server::server_options options = held_at_synchronisation();
  options.connection.keep_alive_seconds = kSeconds;
  options.send_keep_alives = true;
  options.clock = &clock_;
  const int64_t start = clock_.NowMilliseconds();
  start_server(options);
  ASSERT_TRUE(open_client());
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventAuthenticated));
  EXPECT_EQ(recorder_.find(kEventServerInit)->parameter, kSeconds);

  const auto answered = [&](uint64_t count) {
    const auto server_counts = server_->keep_alive_counts();
    return server_counts.size() == 1 && server_counts[0].second >= count;
  };
  uint64_t steps = 0;
  while (clock_.NowMilliseconds() - start <= int64_t{2 * kSeconds + 1} * 1000) {
    clock_.Advance(kIntervalMs);
    ++steps;
    ASSERT_TRUE(eventually([&] {
      return answered(steps) || recorder_.find(kEventDisconnected).has_value();
    })) << "step "
        << steps;
  }
  EXPECT_FALSE(recorder_.find(kEventDisconnected).has_value());
  EXPECT_TRUE(client_->is_session_ready());
  stop_and_wait();
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 0);  // asked for
  const int64_t elapsed_ms = clock_.NowMilliseconds() - start;

  uint64_t client_sent = 0;
  uint64_t client_received = 0;
  client_->get_keep_alive_counts(client_sent, client_received);
  const auto server_counts = server_->keep_alive_counts();
  ASSERT_EQ(server_counts.size(), 1u);
  const auto [server_sent, server_received] = server_counts[0];
  // Each side's last package may have been under way when the client closed.
  EXPECT_GE(client_received, static_cast<uint64_t>(2 * kSeconds * 1000 / kIntervalMs - 1));
  EXPECT_LE(server_sent, static_cast<uint64_t>(elapsed_ms / kIntervalMs + 1));
  EXPECT_LE(client_received, server_sent);
  EXPECT_LE(server_sent, client_received + 1);
  EXPECT_LE(client_sent, client_received);
  EXPECT_LE(client_received, client_sent + 1);
  EXPECT_LE(server_received, client_sent);
  EXPECT_LE(client_sent, server_received + 1);
  EXPECT_TRUE(server_->breaches().empty());
}

TEST_F(ClientHandshakeTest, NewMagicNumberDeletesTheLocalDatabase) {
  start_server(held_at_synchronisation());
  run_handshake();
  ASSERT_TRUE(recorder_.find(kEventAuthenticated).has_value());
  stop_and_wait();
  const std::filesystem::path record_file = directory_ / test_peer::office::user_name(0) /
                                            office_->name() / vaulder_database::kRecordFileName;
  ASSERT_TRUE(std::filesystem::exists(record_file));

  // Same magic number: the stored one is kept.
  recorder_.clear();
  run_handshake();
  EXPECT_TRUE(recorder_.find(kEventAuthenticated).has_value());
  stop_and_wait();

  const int64_t magic = office_->magic_number();
  office_->set_magic_number(magic + 1);
  recorder_.clear();
  run_handshake();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == kClosed; }));
  office_->set_magic_number(magic);
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 6, 8, kEventDatabaseReset, 3}));
  EXPECT_FALSE(std::filesystem::exists(record_file));
}

TEST_F(ClientHandshakeTest, RemoteDisconnectEndsTheSession) {
  test_server::server_options options = held_at_synchronisation();
  options.remote_disconnect_after = msg_cr_authenticate::kType;
  start_server(options);
  run_handshake();
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == kClosed; }));
  // The user interface's stop, decided while it still saw the session open, comes after the
  // event thread closed it: the session stays ended, with no second event.
  client_->stop_online();
  EXPECT_EQ(client_->get_state(), kClosed);
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{0, 4, 6, 8, 10, kEventRemoteDisconnect, 3}));
}

// More reconnects than the engine library has sessions, each synchronising in full (the
// users' answer builds the trust cache from the users' signing keys): every one completes,
// and the sessions open after the last are those open after the first.
TEST_F(ClientHandshakeTest, ReconnectsBeyondTheEngineSessionTableLeaveNoSessionOpen) {
  constexpr int kReconnects = 110;
  engine_session_counter counter;
  start_server();
  int open_after_first = 0;
  for (int i = 0; i < kReconnects; ++i) {
    SCOPED_TRACE(i);
    recorder_.clear();
    run_handshake();
    ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
    client_->stop_online();
    ASSERT_TRUE(eventually([&] { return client_->get_state() == kClosed; }));
    client_->release_blocked_notifications();
    client_->wait_for_event_thread();
    if (i == 0) open_after_first = engine_session_counter::open();
  }
  // The server's end of the last connection closes on its own event thread.
  EXPECT_TRUE(eventually([&] { return engine_session_counter::open() <= open_after_first; }, 10))
      << engine_session_counter::open() << " open, " << open_after_first << " after the first";
  EXPECT_EQ(server_->received_types().size(), static_cast<size_t>(kReconnects));
  EXPECT_TRUE(server_->breaches().empty());
}

// The size of the greeting the server sends first, made by a peer connection of its own.
uint64_t greeting_size(test_peer::office& office) {
  vaulder_crypto_manager manager(0);
  manager.initialize_session();
  test_peer::connection peer(office, manager, test_peer::connection_settings{});
  const uint64_t size = peer.greeting().GetSize();
  manager.close_session();
  return size;
}

TEST_F(ClientHandshakeTest, DroppedHandshakeEndsUnexpectedlyAndTheNextSessionSucceeds) {
  const uint64_t greeting = greeting_size(*office_);
  struct drop_case {
    uint64_t after_bytes;
    std::vector<int32_t> codes;
  };
  // Before the greeting, and after it (before the init answer).
  for (const drop_case& c : {drop_case{1, {0, 3}}, drop_case{greeting + 1, {0, 4, 3}}}) {
    SCOPED_TRACE(c.after_bytes);
    test_server::server_options options;
    options.drop_after_bytes = c.after_bytes;
    start_server(options);
    recorder_.clear();
    run_handshake();
    ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
    ASSERT_TRUE(eventually([&] { return client_->get_state() == kClosed; }));
    EXPECT_EQ(recorder_.codes(), c.codes);
    EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 1);  // nobody asked
    client_->wait_for_event_thread();
  }
  start_server(held_at_synchronisation());
  recorder_.clear();
  run_handshake();
  EXPECT_TRUE(recorder_.find(kEventAuthenticated).has_value());
  EXPECT_TRUE(server_->breaches().empty());
}

TEST_F(ClientHandshakeTest, ConnectFailureAndUnreachableServer) {
  start_server();
  const uint16_t port = server_->port();
  server_.reset();  // nothing listens there now
  ASSERT_TRUE(client_->open(
      loopback_settings(port, directory_.string(), test_peer::office::user_name(0), office_->name(),
                        office_->passphrase(test_peer::office::user_name(0)))));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == kClosed; }));
  EXPECT_EQ(recorder_.codes(), (std::vector<int32_t>{kEventConnectFailed, kEventDisconnected}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
