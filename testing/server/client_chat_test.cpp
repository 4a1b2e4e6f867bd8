// Live chat between two engine clients through the test server: a chat opened by one reaches
// the other, messages go both ways, a participant's leaving keeps the chat for the others,
// and what another member could forge (a session whose signature does not verify or that
// leaves the user out, a message from a non-participant, bytes that do not open or decode or
// hold another class, anything for a chat the client does not hold) is refused with a log
// line and no event while both clients keep running.
#include <zlib.h>

#include <algorithm>

#include "engine/messages/chat_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/records/office_data.h"
#include "engine/records/testing/damaged_key.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

// Log lines of both clients, kept while a test runs.
std::mutex g_log_mutex;
std::vector<std::string> g_log;
void capture_line(const char* line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log.emplace_back(line);
  std::fprintf(stderr, "%s\n", line);
}
size_t log_count(const std::string& text) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return static_cast<size_t>(std::count_if(g_log.begin(), g_log.end(), [&](const std::string& l) {
    return l.find(text) != std::string::npos;
  }));
}

// A second engine client, of another user, synchronised against the same server.
class member_client {
 public:
  member_client(const std::filesystem::path& directory, const std::string& user,
                test_peer::office& office, uint16_t port)
      : directory_(directory) {
    std::filesystem::remove_all(directory_);
    client_.set_callbacks(test_callbacks(&recorder_));
    ok_ = client_.open(loopback_settings(port, directory_.string(), user, office.name(),
                                         office.passphrase(user))) &&
          client_.start_online() && recorder_.wait_for(kEventSynchronisationSummary);
    client_.release_blocked_notifications();
  }
  ~member_client() {
    if (client_.is_online_session()) client_.stop_online();
    eventually([&] { return client_.get_state() == vaulder_client::kClosed; });
    client_.wait_for_event_thread();
    std::filesystem::remove_all(directory_);
  }
  bool ok() const { return ok_; }
  vaulder_client& client() { return client_; }
  event_recorder& recorder() { return recorder_; }

 private:
  std::filesystem::path directory_;
  event_recorder recorder_;
  vaulder_client client_;
  bool ok_ = false;
};

class ClientChatTest : public client_request_test {
 protected:
  void SetUp() override {
    client_request_test::SetUp();
    {
      std::lock_guard<std::mutex> lock(g_log_mutex);
      g_log.clear();
    }
    SetLogSink(capture_line);
    start_server();
    synchronise(kUser1);
    member_ = std::make_unique<member_client>(directory_.string() + "_" + kUser2, kUser2, *office_,
                                              server_->port());
    ASSERT_TRUE(member_->ok());
    member_->recorder().clear();
  }
  void TearDown() override {
    member_.reset();
    client_request_test::TearDown();
    SetLogSink(log_to_stderr);
  }

  // The events of `code` a recorder holds.
  static std::vector<engine_event> events_of(event_recorder& recorder, int32_t code) {
    std::vector<engine_event> out;
    for (const engine_event& e : recorder.events()) {
      if (e.code == code) out.push_back(e);
    }
    return out;
  }
  static bool wait_count(event_recorder& recorder, int32_t code, size_t count) {
    return eventually([&] { return events_of(recorder, code).size() >= count; }, 30);
  }
  // The record of the latest event `code` of `recorder`, popped from `client`.
  static std::unique_ptr<vaulder_client_notification_data> latest(vaulder_client& client,
                                                                  event_recorder& recorder,
                                                                  int32_t code) {
    std::unique_ptr<vaulder_client_notification_data> record;
    const std::vector<engine_event> events = events_of(recorder, code);
    if (events.empty() || !client.pop_notification_data(events.back().data_id, record)) {
      return nullptr;
    }
    return record;
  }
  // The completion event's code of request `id` in `recorder`, 0 when none came in time.
  static int32_t completion_in(event_recorder& recorder, int32_t id) {
    int32_t code = 0;
    eventually(
        [&] {
          for (const engine_event& e : recorder.events()) {
            if ((e.code == kEventRequestSucceeded || e.code == kEventRequestFailed) &&
                e.parameter == id) {
              code = e.code;
              return true;
            }
          }
          return false;
        },
        30);
    return code;
  }
  static std::string text_of(const vaulder_serialized_object* object) {
    const auto* buffer = dynamic_cast<const ClearBuffer*>(object);
    if (buffer == nullptr) return "<not the chat class>";
    return std::string(reinterpret_cast<const char*>(buffer->GetData()), buffer->GetSize());
  }

  std::unique_ptr<member_client> member_;
};

TEST_F(ClientChatTest, OpenMessagesBothWaysAndLeave) {
  // user01 opens a chat with user02 and user03 (who is not connected).
  const std::vector<std::string> names = {kUser2, kUser1, kUser3};
  int32_t open_id = 0;
  ASSERT_TRUE(client().request_open_chat(names, office_->next_timestamp(), open_id));
  ASSERT_EQ(completion(open_id), kEventRequestSucceeded);
  std::unique_ptr<vaulder_client_request_data> opened;
  ASSERT_TRUE(client().pop_request_data(recorder_.find(kEventRequestSucceeded)->data_id, opened));
  const auto chat_id = static_cast<uint64_t>(opened->first_value);
  EXPECT_NE(chat_id, 0u);
  EXPECT_GE(opened->number, 1);
  EXPECT_LE(opened->number, 3);

  ASSERT_TRUE(wait_count(member_->recorder(), kEventChatOpened, 1));
  const auto notified = latest(member_->client(), member_->recorder(), kEventChatOpened);
  ASSERT_NE(notified, nullptr);
  EXPECT_EQ(notified->text, kUser1);
  EXPECT_EQ(notified->texts, (std::vector<std::string>{kUser1, kUser2, kUser3}));
  EXPECT_EQ(notified->values[0], static_cast<int64_t>(chat_id));
  EXPECT_GE(notified->values[1], 1);
  EXPECT_LE(notified->values[1], 3);

  // Messages both ways.
  const auto send = [](vaulder_client& from, event_recorder& recorder, uint64_t chat,
                       const char* text) {
    ClearBuffer message(text);
    int32_t id = 0;
    return from.request_chat_message(chat, message, id) &&
           completion_in(recorder, id) == kEventRequestSucceeded;
  };
  ASSERT_TRUE(send(client(), recorder_, chat_id, "hello from user01"));
  ASSERT_TRUE(wait_count(member_->recorder(), kEventChatMessage, 1));
  auto message = latest(member_->client(), member_->recorder(), kEventChatMessage);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text, kUser1);
  EXPECT_EQ(message->values[0], static_cast<int64_t>(chat_id));
  EXPECT_EQ(text_of(message->object.get()), "hello from user01");

  ASSERT_TRUE(send(member_->client(), member_->recorder(), chat_id, "and back from user02"));
  ASSERT_TRUE(wait_count(recorder_, kEventChatMessage, 1));
  message = latest(client(), recorder_, kEventChatMessage);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->text, kUser2);
  EXPECT_EQ(text_of(message->object.get()), "and back from user02");

  // user02 leaves: user01 is told and keeps the chat, user02 holds it no more.
  int32_t leave_id = 0;
  ASSERT_TRUE(member_->client().request_leave_chat(chat_id, leave_id));
  ASSERT_EQ(completion_in(member_->recorder(), leave_id), kEventRequestSucceeded);
  ASSERT_TRUE(wait_count(recorder_, kEventChatLeft, 1));
  const auto left = latest(client(), recorder_, kEventChatLeft);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left->text, kUser2);
  EXPECT_EQ(left->values[0], static_cast<int64_t>(chat_id));
  ASSERT_TRUE(send(client(), recorder_, chat_id, "still here"));

  // A message the server would not relay any more reaches user02 only by forgery: refused.
  msg_sn_chat_message stale;
  stale.sender = kUser1;
  stale.chat_id = chat_id;
  stale.message = ClearBuffer("stale");
  server_->push_to(kUser2, stale);
  ASSERT_TRUE(
      eventually([&] { return log_count("get_message_with_chat_key: unknown chat") == 1; }));
  EXPECT_EQ(events_of(member_->recorder(), kEventChatMessage).size(), 1u);

  int32_t last_leave = 0;
  ASSERT_TRUE(client().request_leave_chat(chat_id, last_leave));
  EXPECT_EQ(completion(last_leave), kEventRequestSucceeded);
  EXPECT_TRUE(server_->breaches().empty());
}

TEST_F(ClientChatTest, ForgedChatsAreRefusedAndBothClientsKeepRunning) {
  // user03, not connected, opens a chat with both: each client takes it.
  std::unique_ptr<vaulder_chat_session> chat =
      office_->make_chat_session(kUser3, {kUser1, kUser2, kUser3});
  {
    msg_sn_open_chat open;
    open.chat_session = std::make_unique<vaulder_chat_session>();
    ClearBuffer bytes;
    serialize_object_to_array(*chat, bytes);
    serialize_object_from_array(bytes.GetData(), bytes.GetSize(), open.chat_session);
    server_->push(open);
  }
  ASSERT_TRUE(wait_count(recorder_, kEventChatOpened, 1));
  ASSERT_TRUE(wait_count(member_->recorder(), kEventChatOpened, 1));
  const uint64_t chat_id = chat->get_chat_id();
  vaulder_crypto_manager& manager = office_->manager();

  const auto sealed = [&](vaulder_serialized_object& object) {
    ClearBuffer out;
    chat->set_object_with_key(manager, &object, out);
    return out;
  };
  const auto message_from = [&](const std::string& sender, const ClearBuffer& bytes, uint64_t id) {
    auto message = std::make_unique<msg_sn_chat_message>();
    message->sender = sender;
    message->chat_id = id;
    message->message = bytes;
    return message;
  };
  // A copy of `session` whose bytes have one byte of the wrapped chat key changed.
  const auto tampered = [](const vaulder_chat_session& session) {
    ClearBuffer bytes;
    serialize_object_to_array(const_cast<vaulder_chat_session&>(session), bytes);
    const ClearBuffer& key = session.get_wrapped_chat_key();
    uint8_t* begin = bytes.GetData();
    uint8_t* end = begin + bytes.GetSize();
    uint8_t* found = std::search(begin, end, key.GetData(), key.GetData() + key.GetSize());
    EXPECT_NE(found, end);
    if (found != end) found[key.GetSize() / 2] ^= 0x01;
    // The envelope: a version byte, the Adler-32 of the object (little-endian), the object.
    const uLong sum = adler32(1, begin + 5, static_cast<uInt>(bytes.GetSize() - 5));
    for (int i = 0; i < 4; ++i) begin[1 + i] = static_cast<uint8_t>(sum >> (8 * i));
    auto open = std::make_unique<msg_sn_open_chat>();
    serialize_object_from_array(bytes.GetData(), bytes.GetSize(), open->chat_session);
    return open;
  };
  const auto sealed_bytes = [&](const char* text) {
    ClearBuffer plain(text);
    ClearBuffer out;
    manager.encrypt_buffer_with_symmetric_key(chat->get_chat_key(), plain, out);
    return out;
  };

  struct forged_case {
    const char* name;
    std::unique_ptr<msg> message;
    const char* logged;  // the refusal's log line holds this
  };
  ClearBuffer hello("hello");
  vaulder_office_data other_class;
  std::unique_ptr<vaulder_chat_session> without_users =
      office_->make_chat_session(kUser3, {kUser3});
  auto left_out = std::make_unique<msg_sn_open_chat>();
  left_out->chat_session = std::move(without_users);
  auto unknown_leave = std::make_unique<msg_sn_leave_chat>();
  unknown_leave->user_name = kUser3;
  unknown_leave->chat_id = chat_id + 1000;

  std::vector<forged_case> cases;
  cases.push_back({"session whose signature does not verify",
                   tampered(*office_->make_chat_session(kUser3, {kUser1, kUser2, kUser3})),
                   "vaulder_chat_session::verify_signature"});
  cases.push_back({"session that leaves the user out", std::move(left_out),
                   "handle_open_chat_notification: chat"});
  cases.push_back({"message from a non-participant",
                   message_from("intruder", sealed(hello), chat_id),
                   "sender intruder is no participant"});
  cases.push_back({"message that does not decrypt",
                   message_from(kUser3, ClearBuffer("not sealed at all"), chat_id),
                   "vaulder_chat_session::get_object_with_key: invalid data"});
  cases.push_back({"message that does not decode",
                   message_from(kUser3, sealed_bytes("no serialized object"), chat_id),
                   "vaulder_chat_session::get_object_with_key: corrupt data"});
  cases.push_back({"message of another class", message_from(kUser3, sealed(other_class), chat_id),
                   "vaulder_chat_session::get_object_with_key: corrupt data"});
  cases.push_back({"message for an unknown chat",
                   message_from(kUser3, sealed(hello), chat_id + 1000),
                   "get_message_with_chat_key: unknown chat"});
  cases.push_back({"leaving an unknown chat", std::move(unknown_leave),
                   "handle_leave_chat_notification: unknown chat"});

  // Each forged message goes to both clients, followed by a real message of user03, which
  // both must receive: when it arrives the forged one before it has been dealt with.
  size_t probes = 0;
  for (forged_case& row : cases) {
    const size_t before = log_count(row.logged);
    server_->push(*row.message);
    ClearBuffer probe(("probe after " + std::string(row.name)).c_str());
    server_->push(*message_from(kUser3, sealed(probe), chat_id));
    ++probes;
    ASSERT_TRUE(wait_count(recorder_, kEventChatMessage, probes)) << row.name;
    ASSERT_TRUE(wait_count(member_->recorder(), kEventChatMessage, probes)) << row.name;
    EXPECT_EQ(log_count(row.logged), before + 2) << row.name;
    for (auto* pair : {&recorder_, &member_->recorder()}) {
      EXPECT_EQ(events_of(*pair, kEventChatOpened).size(), 1u) << row.name;
      EXPECT_EQ(events_of(*pair, kEventChatMessage).size(), probes) << row.name;
      EXPECT_TRUE(events_of(*pair, kEventChatLeft).empty()) << row.name;
    }
    const auto last = latest(member_->client(), member_->recorder(), kEventChatMessage);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(text_of(last->object.get()), text_of(&probe)) << row.name;
  }

  // Both still serve their user: user02 answers in user03's chat.
  ClearBuffer answer("user02 is still here");
  int32_t id = 0;
  ASSERT_TRUE(member_->client().request_chat_message(chat_id, answer, id));
  ASSERT_EQ(completion_in(member_->recorder(), id), kEventRequestSucceeded);
  ASSERT_TRUE(wait_count(recorder_, kEventChatMessage, probes + 1));
  EXPECT_TRUE(client_->is_online_session());
  EXPECT_TRUE(member_->client().is_online_session());

  // The server no longer counts user02 in: its message and its leaving are refused with the
  // server's text, and the chat stays with the client.
  std::vector<std::string> others;
  std::string refusal;
  ASSERT_TRUE(office_->leave_chat(kUser2, chat_id, &others, &refusal));
  ASSERT_TRUE(member_->client().request_chat_message(chat_id, answer, id));
  EXPECT_EQ(completion_in(member_->recorder(), id), kEventRequestFailed);
  EXPECT_EQ(log_count("vaulder_client::handle_chat_message_response: not in this chat"), 1u);
  ASSERT_TRUE(member_->client().request_leave_chat(chat_id, id));
  EXPECT_EQ(completion_in(member_->recorder(), id), kEventRequestFailed);
  EXPECT_EQ(log_count("vaulder_client::handle_leave_chat_response: not in this chat"), 1u);
  ASSERT_TRUE(member_->client().request_chat_message(chat_id, answer, id));
  EXPECT_EQ(completion_in(member_->recorder(), id), kEventRequestFailed);
}

using ClientChatDamagedKeyTest = client_request_test;

// Another member's record with a damaged encryption key reaches the local database through
// the server (the server and the local merge do not check key sets' self-signatures again): a chat
// with that member is not opened (nothing sent, a log line), and the client goes on with other
// chats.
TEST_F(ClientChatDamagedKeyTest, AChatWithADamagedKeyIsNotOpened) {
  start_server();
  synchronise(kUser1);
  // A new key set of user03 whose encryption key is no longer a point of the curve (the
  // local database takes new key sets; it keeps the ones it holds).
  std::unique_ptr<vaulder_user> damaged = office_->find_user(kUser3);
  damaged->open_master_keys(office_->manager(), office_->passphrase(kUser3));
  damaged->make_key_set(office_->manager(), 12);
  ClearBuffer& key =
      vaulder_key_set_test_peer::encryption_public_key(*damaged->get_key_sets().back());
  key[key.GetSize() - 1] ^= 0x01;
  int64_t timestamp = 0;
  std::string refusal;
  ASSERT_TRUE(office_->replace_user(kUser1, *damaged, false, &timestamp, &refusal)) << refusal;
  msg_sn_modify_user modify;
  modify.user = office_->find_user(kUser3)->clone_safe();
  server_->push(modify);
  ASSERT_TRUE(recorder_.wait_for(kEventUsersChanged));

  SetLogSink(capture_line);
  int32_t id = 0;
  EXPECT_FALSE(client().request_open_chat({kUser1, kUser3}, timestamp, id));
  EXPECT_EQ(log_count("vaulder_client::request_open_chat: chat not opened"), 1u);
  ASSERT_TRUE(client().request_open_chat({kUser1, kUser2}, timestamp, id));
  EXPECT_EQ(completion(id), kEventRequestSucceeded);
  SetLogSink(log_to_stderr);
}

using ClientChatDeathTest = client_request_test;

// The user interface's misuse of the chat requests stops the process.
TEST_F(ClientChatDeathTest, MisusedChatRequestsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  start_server();
  synchronise(kUser1);
  const int64_t timestamp = office_->next_timestamp();
  int32_t id = 0;
  EXPECT_DEATH((void)client().request_open_chat({kUser1}, timestamp, id),
               "vaulder_client::request_open_chat");
  EXPECT_DEATH((void)client().request_open_chat({kUser2, kUser3}, timestamp, id),
               "vaulder_client::request_open_chat");
  EXPECT_DEATH((void)client().request_leave_chat(7, id), "vaulder_client::request_leave_chat");
  ClearBuffer message("to nowhere");
  EXPECT_DEATH((void)client().request_chat_message(7, message, id),
               "vaulder_client::set_message_with_chat_key");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
