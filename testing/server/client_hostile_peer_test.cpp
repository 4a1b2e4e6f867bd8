// A hostile peer never stops the engine client: bytes from whoever answers on the server's
// address before any login (a bare listener that frames by hand), and a logged-in server
// speaking out of turn (the test server's scripted answers), each end that connection only.
// For every row: the client logs what it refused, raises event 3 as unexpected with the
// reason at get_disconnect_reason, leaves no open transaction behind (the database is as the
// last whole commit left it), and a following session against a sane server completes.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>

#include "engine/base/log.h"
#include "engine/messages/chat_messages.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/object_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/transport/testing/raw_peer.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using transport_test::PeerBytes;
using transport_test::PutLe32;
using transport_test::RawPeer;

// The log lines of the test, kept beside standard error.
std::mutex g_lines_mutex;
std::vector<std::string> g_lines;
void keep_line(const char* line) {
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  g_lines.emplace_back(line);
  log_to_stderr(line);
}
bool logged(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_lines_mutex);
  return std::any_of(g_lines.begin(), g_lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool holds_transaction_log(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().string().find("_transaction") != std::string::npos) return true;
  }
  return false;
}

// A message's serialized bytes as the unencrypted packages of its pieces.
PeerBytes message_packages(uint32_t id, const ClearBuffer& serialized) {
  PeerBytes out;
  const PeerBytes bytes(serialized.GetData(), serialized.GetData() + serialized.GetSize());
  for (const PeerBytes& piece : RawPeer::Pieces(id, bytes)) {
    const PeerBytes package = RawPeer::Unencrypted(piece);
    out.insert(out.end(), package.begin(), package.end());
  }
  return out;
}

PeerBytes greeting_packages(const std::function<void(msg_sn_init&)>& spoil) {
  msg_sn_init greeting;
  greeting.protocol_number = 15;
  greeting.minimum_client_version = 0x3000150;
  greeting.latest_client_version = 0x3000150;
  greeting.keep_alive_interval = 30;
  greeting.transport_security_level = 0;
  spoil(greeting);
  ClearBuffer bytes;
  serialize_object_to_array(greeting, bytes);
  return message_packages(1, bytes);
}

PeerBytes length_only(uint32_t length) {
  PeerBytes out;
  PutLe32(out, length);
  return out;
}

class ClientHostilePeerTest : public client_session_test {
 protected:
  void SetUp() override {
    client_session_test::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_lines_mutex);
      g_lines.clear();
    }
    SetLogSink(keep_line);
  }
  void TearDown() override {
    client_session_test::TearDown();
    SetLogSink(log_to_stderr);
  }

  // A whole session against the sane server: the synchronisation completes, then the client
  // stops it.
  void run_sane_session() {
    recorder_.clear();
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(eventually([&] {
      return recorder_.find(kEventSynchronisationSummary).has_value() ||
             recorder_.find(kEventDisconnected).has_value();
    }));
    ASSERT_TRUE(recorder_.find(kEventSynchronisationSummary).has_value())
        << client_->get_disconnect_reason();
    client_->release_blocked_notifications();
    stop_and_wait();
    EXPECT_EQ(client_->get_disconnect_reason(), "");
  }

  // The session's end as a refusal: event 3 as unexpected, the reason, no transaction left.
  void expect_refused(const std::string& reason, const std::string& log_line) {
    ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
    ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    client_->release_blocked_notifications();
    EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 1);
    EXPECT_EQ(client_->get_disconnect_reason(), reason);
    EXPECT_TRUE(logged(log_line)) << log_line;
    client_->wait_for_event_thread();
    EXPECT_FALSE(holds_transaction_log(directory_));
  }
};

// Before any login: framing, packages that are no message, greetings that cannot be taken, an
// impostor's proof. Nothing is written, so the database stays byte for byte as it was.
TEST_F(ClientHostilePeerTest, PreAuthenticationBytesEndTheConnection) {
  start_server();
  run_sane_session();
  const std::map<std::string, std::string> before = folder_bytes(directory_);

  PeerBytes bad_checksum = RawPeer::Unencrypted(RawPeer::Pieces(1, PeerBytes(40, 3))[0]);
  bad_checksum[5] ^= 1;
  PeerBytes unfinished;
  for (uint32_t id = 1; id <= 5; ++id) {
    PeerBytes body;
    PutLe32(body, kMaximumMessageSize);
    body.resize(64, 0x17);
    const PeerBytes package = RawPeer::Unencrypted(RawPeer::Piece(id, false, body.data(), 64));
    unfinished.insert(unfinished.end(), package.begin(), package.end());
  }
  struct row {
    const char* what;
    PeerBytes bytes;
    const char* reason;
    const char* log;
  };
  const row rows[] = {
      {"package length above 8192", length_only(8193), "buffer overflow",
       "client_event_thread: buffer overflow, length 8193"},
      {"package length 1", length_only(1), "invalid package",
       "client_event_thread: invalid package, length 1"},
      {"package length 4", length_only(4), "invalid package",
       "client_event_thread: invalid package, length 4"},
      {"Adler-32 that fails", bad_checksum, "unencrypted package error",
       "unwrap_unencrypted_package: invalid package checksum"},
      {"a package that is no message", message_packages(1, ClearBuffer("no message at all")),
       "invalid message format", "vaulder_client::on_client_message: invalid message format"},
      {"a greeting whose transport key is no key",
       greeting_packages([](msg_sn_init& g) { g.server_transport_public_key = ClearBuffer("x"); }),
       "invalid response from server", "the server's transport key is refused"},
      {"a greeting of security level 9",
       greeting_packages([](msg_sn_init& g) { g.transport_security_level = 9; }),
       "invalid response from server", "transport security level 9"},
      {"five unfinished messages of 64 MiB", unfinished, "message error",
       "client::handle_recv_data: message error"},
  };
  RawPeer peer;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    recorder_.clear();
    ASSERT_TRUE(client_->open(
        loopback_settings(peer.port(), directory_.string(), test_peer::office::user_name(0),
                          office_->name(), office_->passphrase(test_peer::office::user_name(0)))));
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(peer.Accept());
    ASSERT_TRUE(peer.Send(r.bytes));
    expect_refused(r.reason, r.log);
    peer.CloseConnection();
    EXPECT_EQ(folder_bytes(directory_), before);
  }

  // An impostor that knows the protocol but not the office's secret.
  test_server::server_options impostor;
  impostor.connection.wrong_server_proof = true;
  start_server(impostor);
  recorder_.clear();
  ASSERT_TRUE(open_client());
  ASSERT_TRUE(client_->start_online());
  expect_refused("invalid challenge response",
                 "vaulder_client::handle_authenticate_response: invalid challenge response");
  EXPECT_EQ(folder_bytes(directory_), before);

  start_server();
  run_sane_session();
}

// After the login: the server's scripted answers, each out of turn or breaking the protocol.
// The refused answer stores nothing: the files reopen byte for byte as the session before left
// them (a session against the same sane server rewrites nothing).
TEST_F(ClientHostilePeerTest, ServerAnswersOutOfTurnEndTheConnection) {
  start_server();
  run_sane_session();
  const std::string me = test_peer::office::user_name(0);
  const auto bytes_of = [](msg& message) {
    ClearBuffer bytes;
    serialize_object_to_array(message, bytes);
    return bytes;
  };
  struct row {
    const char* what;
    bool at_synchronisation;  // held at the users' synchronisation, else synchronised
    std::function<ClearBuffer()> answer;
    const char* reason;
    const char* log;
  };
  const std::vector<row> rows = {
      {"bytes that are no message", false, [] { return ClearBuffer("\xFF\x01\x02"); },
       "invalid message format", "vaulder_client::on_client_message: invalid message format"},
      {"a second greeting", true,
       [&] {
         msg_sn_init greeting;
         greeting.protocol_number = 15;
         return bytes_of(greeting);
       },
       "invalid response from server",
       "vaulder_client::handle_init: invalid response from "
       "server (a second greeting)"},
      {"a presence notice before the users' synchronisation", true,
       [&] {
         msg_sn_user_activity notice;
         notice.user_activity = office_->activities().front()->clone();
         return bytes_of(notice);
       },
       "invalid response from server", "before the users' synchronisation"},
      {"an answer nothing asked for", false,
       [&] {
         msg_sr_sync_objects answer;
         answer.request_id = 4000;
         answer.success = true;
         return bytes_of(answer);
       },
       "invalid response from server", "answers nothing sent"},
      {"a message of a request's type", false,
       [&] {
         msg_cr_login request;
         request.request_id = 4001;
         return bytes_of(request);
       },
       "invalid message format", "is not the server's"},
      {"a download answer with none pending", false,
       [&] {
         msg_sr_download_object_version_chunks answer;
         answer.request_id = 4002;
         answer.success = true;
         return bytes_of(answer);
       },
       "invalid response from server", "answers nothing sent"},
      {"a created-object notice older than the last known timestamp", false,
       [&] {
         msg_sn_create_objects notice;
         notice.user_name = test_peer::office::user_name(1);
         notice.objects.push_back(office_->object_copy(1));
         notice.objects.back()->set_timestamp(1);
         return bytes_of(notice);
       },
       "invalid response from server", "answer refused: invalid timestamp of object 1"},
      {"a created-object notice holding no object", false,
       [&] {
         msg_sn_create_objects notice;
         notice.user_name = test_peer::office::user_name(1);
         notice.objects.push_back(nullptr);
         return bytes_of(notice);
       },
       "invalid message format", "msg_sn_create_objects::bufferize: invalid objects"},
      {"a change of an object never held", false,
       [&] {
         msg_sn_modify_objects notice;
         notice.user_name = test_peer::office::user_name(1);
         // A change with no audit of its own: only the object it names matters.
         std::unique_ptr<vaulder_object> change = office_->prepare_change(
             1, test_peer::office::user_name(1), [](vaulder_object&, vaulder_user&) {});
         change->set_object_id(999);
         change->set_timestamp(static_cast<uint64_t>(office_->last_timestamp() + 1));
         notice.objects.push_back(std::move(change));
         return bytes_of(notice);
       },
       "invalid response from server", "answer refused: missing object of object 999"},
      {"an open-chat notice with chat id 0", false,
       [&] {
         msg_sn_open_chat notice;
         notice.chat_session = office_->make_chat_session(test_peer::office::user_name(1),
                                                          {me, test_peer::office::user_name(1)});
         notice.chat_session->set_chat_id(0);
         return bytes_of(notice);
       },
       "invalid response from server", "a chat without an id, or one held already"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::map<std::string, std::string> before = folder_bytes(directory_);
    start_server(r.at_synchronisation ? held_at_synchronisation() : test_server::server_options{});
    recorder_.clear();
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    const int32_t reached =
        r.at_synchronisation ? kEventAuthenticated : kEventSynchronisationSummary;
    ASSERT_TRUE(recorder_.wait_for(reached));
    if (!r.at_synchronisation) client_->release_blocked_notifications();
    int64_t objects = 0;
    int64_t private_data = 0;
    ASSERT_TRUE(client_->get_last_known_object_timestamps(objects, private_data) ||
                r.at_synchronisation);
    server_->push_bytes_to(me, r.answer());
    expect_refused(r.reason, r.log);
    EXPECT_EQ(folder_bytes(directory_), before);
    if (!r.at_synchronisation) {
      // The refused answer stored nothing: the next session finds the same timestamps.
      ASSERT_TRUE(open_client());
      ASSERT_TRUE(client_->start_offline());
      int64_t objects_after = 0;
      int64_t private_data_after = 0;
      ASSERT_TRUE(client_->get_last_known_object_timestamps(objects_after, private_data_after));
      EXPECT_EQ(objects_after, objects);
      EXPECT_EQ(private_data_after, private_data);
      client_->stop_offline();
    }
    start_server();
    run_sane_session();
  }
}

// While the user interface holds the events (its login work after the synchronisation), a
// flood of notices fills the held queue: the connection ends, and event 3 waits in the queue
// for the release like every held event.
TEST_F(ClientHostilePeerTest, AFloodOfHeldEventsEndsTheConnection) {
  start_server();
  ASSERT_TRUE(open_client());
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
  msg_sn_user_activity notice;
  notice.user_activity = office_->activities().front()->clone();
  ClearBuffer bytes;
  serialize_object_to_array(notice, bytes);
  const std::string me = test_peer::office::user_name(0);
  for (size_t i = 0; i <= held_event_queue::kCapacity; ++i) server_->push_bytes_to(me, bytes);
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_FALSE(recorder_.find(kEventDisconnected).has_value());
  client_->release_blocked_notifications();
  ASSERT_TRUE(recorder_.find(kEventDisconnected).has_value());
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 1);
  EXPECT_EQ(client_->get_disconnect_reason(), "blocked message queue overflow");
  EXPECT_TRUE(logged("vaulder_client::send_notification: blocked message queue overflow"));
  client_->wait_for_event_thread();
  run_sane_session();
}

// The server's pages of the users' synchronisation: a record repeated on the next page, and
// presence on two pages.
TEST_F(ClientHostilePeerTest, UsersPagesThatRepeatEndTheConnection) {
  const std::string me = test_peer::office::user_name(0);
  struct row {
    const char* what;
    bool repeat_record;
    const char* log;
  };
  const row rows[] = {
      {"a record repeated on its next page", true, "answer refused: invalid user timestamp of"},
      {"presence on two pages", false, "presence on a second page"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::filesystem::remove_all(directory_);
    start_server(held_at_synchronisation());
    recorder_.clear();
    ASSERT_TRUE(open_client());
    ASSERT_TRUE(client_->start_online());
    ASSERT_TRUE(recorder_.wait_for(kEventAuthenticated));
    // First page: every record, with presence, but "more to come"; the second page: the other
    // users' records again when a record repeats, else presence again. The first page is a whole
    // committed merge, after which the next session goes on.
    const auto page = [&](int32_t request_id, bool first) {
      msg_sr_sync_users answer;
      answer.request_id = request_id;
      answer.success = true;
      answer.users_complete = !first;
      bool more = false;
      std::vector<std::unique_ptr<vaulder_user>> users = office_->users_after(0, 100, me, &more);
      if (first) {
        answer.users = std::move(users);
      } else if (r.repeat_record) {
        // Another user's record: the user's own may come again after a login.
        for (auto& user : users) {
          if (user->get_username() != me) answer.users.push_back(std::move(user));
        }
      }
      if (first || !r.repeat_record) answer.user_activities = office_->activities();
      ClearBuffer bytes;
      serialize_object_to_array(answer, bytes);
      return bytes;
    };
    // Taking an id for the script moves the client's counter on: the users' request is the
    // one before it, and the next page's request the one after it.
    const int32_t taken = client_->get_next_request_id();
    server_->push_bytes_to(me, page(taken - 1, true));
    ASSERT_TRUE(eventually([&] { return server_->unanswered().size() == 2; }));
    server_->push_bytes_to(me, page(taken + 1, false));
    expect_refused("invalid response from server", r.log);
  }
  start_server();
  run_sane_session();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
