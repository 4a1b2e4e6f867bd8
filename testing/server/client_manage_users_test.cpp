// The manage-users request against the test server: the officer's log as the user interface
// receives it, the created user logging in from a second engine client with its temporary
// password, refusals (event 20 with the server's text for the user, else 18), a cancel in the
// middle of the worker, a worker that finds a request pending, and a connection that ends
// while the request is pending.
#include "engine/messages/user_messages.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/transport/testing/transport_test_support.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using transport_test::log_capture;

// Change marks as the first test shows their effect: a user marked 2 is logged as created and gets
// a password, one marked 3 is logged as modified without one, and one marked 1 appears in neither
// the log nor the request.
constexpr int32_t kCreate = 2;
constexpr int32_t kModify = 3;

// Tests use the client's own session and the office shared with the test server, so an outcome can
// be checked on both sides: local_user() reads the client's copy, office_->find_user() the
// server's.
class ClientManageUsersTest : public client_request_test {
 protected:
  // A new user made as the user manager makes one: keys open in the client's session.
  std::unique_ptr<vaulder_user> new_user(const std::string& name) {
    records_testing::fast_hashing fast;
    // The keys come from the client's crypto manager, so the tests call this after the client has
    // been opened.
    auto user = records_testing::make_user(client_->get_crypto_manager(), name, office_->level(),
                                           "chosen by the officer", office_->name());
    user->set_full_name("Nine Example");
    user->set_description("new member");
    user->set_email("nine@example.invalid");
    user->set_phone("555 0109");
    user->set_section_path({"Sales", "North"});
    user->set_enabled(true);
    user->set_change_mark(kCreate);
    return user;
  }

  // The parameters of the progress events in order of arrival, repeats included.
  std::vector<int32_t> progress_figures() {
    std::vector<int32_t> figures;
    for (const engine_event& e : recorder_.events()) {
      if (e.code == kEventProgress) figures.push_back(e.parameter);
    }
    return figures;
  }

  // Returns a copy made under the mutex, so callers can index and compare the logs without holding
  // the lock.
  static std::vector<std::string> logs() {
    std::lock_guard<std::mutex> lock(user_manager_log_mutex());
    return callbacks_state().user_manager_logs;
  }
};

// One list holds a created, a modified and an unchanged user. The test follows them through the
// password list, the progress figures, the officer's log, both stores and finally a login with the
// generated password.
TEST_F(ClientManageUsersTest, CreatedAndModifiedUsersAreLoggedSentAndStored) {
  start_server();
  log_capture log;
  synchronise();
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(new_user("user09"));
  users.push_back(local_user(kUser2));
  users.back()->set_description("moved to accounts");
  users.back()->set_change_mark(kModify);
  users.push_back(local_user(kUser3));  // unchanged: neither logged nor sent
  users.back()->set_change_mark(1);
  std::vector<ObfuscatedString> passwords;
  int32_t id = -1;
  // The worker fills `passwords` after this call returns, so the vector must outlive the work and
  // is read only once completion() has reported the end.
  ASSERT_TRUE(client_->enqueue_request_manage_users(users, &passwords, id));
  ASSERT_EQ(completion(id), kEventRequestSucceeded);

  // One password for three users: only the created one gets an entry, so an index into `passwords`
  // is not an index into `users`.
  ASSERT_EQ(passwords.size(), 1u);
  ASSERT_EQ(passwords[0].GetLength(), 10);
  ClearString password_text;
  passwords[0].GetClearString(password_text);
  const std::string password(password_text.text);
  // The 32 permitted characters leave out l, o, 0 and 1, which are easily misread when a password
  // is copied by hand.
  EXPECT_EQ(password.find_first_not_of("abcdefghijkmnpqrstuvwxyz23456789"), std::string::npos);
  // Figures are coalesced on their way to the window: what arrives is a subset, first 0.
  const std::vector<int32_t> figures = progress_figures();
  ASSERT_FALSE(figures.empty());
  EXPECT_EQ(figures[0], 0);
  // The figures match thousandths of the whole list, rounded down: 1 * 1000 / 3 = 333 and 2 * 1000
  // / 3 = 666. The unchanged user counts too; two users would give 500.
  for (const int32_t figure : figures) EXPECT_TRUE(figure == 0 || figure == 333 || figure == 666);

  ASSERT_EQ(logs().size(), 1u);
  const std::string text = logs()[0];
  const std::string head = "User Manager Log for ";
  const size_t first_end = text.find("\r\n");
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  ASSERT_EQ(text.rfind(head, 0), 0u);
  // Must stop the test on failure, since substr below would throw if given npos.
  ASSERT_NE(first_end, std::string::npos);
  EXPECT_GT(first_end, head.size());  // the local date and time
  // The generated password and the fixture user's own fields are spliced in, as their values are
  // not fixed here. The modified user's block has no password line.
  const std::string expected_body =
      "\r\n\r\n"
      "Created User\r\n"
      "Username:               user09\r\n"
      "Password:               " +
      password +
      "\r\n"
      "Office Name:            Orrinvale Office\r\n"
      "Section:                Sales\r\n"
      "Subsection:             North\r\n"
      "Full Name:              Nine Example\r\n"
      "Description:            new member\r\n"
      "E-mail:                 nine@example.invalid\r\n"
      "Phone Number:           555 0109\r\n"
      "Enabled:                Yes\r\n"
      "Security Officer:       No\r\n"
      "\r\n"
      "Modified User\r\n"
      "Username:               user02\r\n"
      // The office's records name it as its clients know it, in lower case.
      "Office Name:            orrinvale office\r\n"
      "Section:                \r\n"
      "Subsection:             \r\n"
      "Full Name:              " +
      users[1]->get_full_name() +
      "\r\n"
      "Description:            moved to accounts\r\n"
      "E-mail:                 " +
      users[1]->get_email() +
      "\r\n"
      "Phone Number:           " +
      users[1]->get_phone() +
      "\r\n"
      "Enabled:                " +
      (users[1]->is_enabled() ? "Yes" : "No") +
      "\r\n"
      "Security Officer:       No\r\n"
      "\r\n";
  // The comparison starts at the end of the first line, so the date and time need not be known.
  EXPECT_EQ(text.substr(first_end), expected_body);
  // The temporary password reaches the officer's log object, never the program's log.
  EXPECT_FALSE(log_capture::contains(password));

  // Stored with the server's timestamps; the log object as the server holds it.
  for (const std::string& name : {std::string("user09"), kUser2}) {
    // Equal timestamps show that the client stored the values the server assigned, for the created
    // and the modified user alike.
    EXPECT_EQ(local_user(name)->get_timestamp(), office_->find_user(name)->get_timestamp()) << name;
  }
  EXPECT_EQ(local_user(kUser2)->get_description(), "moved to accounts");
  const engine_event done = *recorder_.find(kEventRequestSucceeded);
  std::unique_ptr<vaulder_client_request_data> record;
  // The success event carries only an id; the result record is fetched with it and names the log
  // object and its timestamp.
  ASSERT_TRUE(client_->pop_request_data(done.data_id, record));
  const auto held = office_->object_copy(static_cast<uint64_t>(record->object_id));
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->get_type(), kMessageObjectType);
  EXPECT_EQ(record->first_value, static_cast<int64_t>(held->get_timestamp()));
  EXPECT_TRUE(server_->breaches().empty());
  stop_and_wait();

  // The created user logs in from a second engine client with its temporary password.
  event_recorder second_recorder;
  // A folder of its own keeps the second client off the first one's local database. It is emptied
  // first in case an earlier run left it behind.
  const std::filesystem::path second_directory = directory_.string() + "_user09";
  std::filesystem::remove_all(second_directory);
  {
    // The inner scope destroys this client before its folder is removed, and before the recorder
    // its callbacks post to, which is declared outside.
    vaulder_client second;
    second.set_callbacks(test_callbacks(&second_recorder));
    ASSERT_TRUE(second.open(loopback_settings(server_->port(), second_directory.string(), "user09",
                                              office_->name(), passwords[0])));
    ASSERT_TRUE(second.start_online());
    ASSERT_TRUE(second_recorder.wait_for(kEventSynchronisationSummary));
    EXPECT_FALSE(second_recorder.find(kEventAuthenticationRefused).has_value());
    second.stop_online();
    ASSERT_TRUE(eventually([&] { return second.get_state() == vaulder_client::kClosed; }));
    second.release_blocked_notifications();
    second.wait_for_event_thread();
  }
  std::filesystem::remove_all(second_directory);
}

TEST_F(ClientManageUsersTest, RefusalsGiveEvent20WithTheServersTextForTheUserElse18) {
  office_->set_reserved_user_name("reserved");
  test_server::server_options refusing;
  // Two routes to a refusal: the first pass sends a reserved name to a server with default
  // options, the second an ordinary name to a server switched to refuse the request.
  refusing.connection.refused.insert(43);
  for (const bool for_the_user : {true, false}) {
    SCOPED_TRACE(for_the_user);
    start_server(for_the_user ? test_server::server_options{} : refusing);
    // Drops the previous pass's events, which find(code) and completion() could otherwise match.
    recorder_.clear();
    synchronise();
    std::vector<std::unique_ptr<vaulder_user>> users;
    users.push_back(new_user(for_the_user ? "reserved" : "user10"));
    int32_t id = -1;
    ASSERT_TRUE(client_->enqueue_request_manage_users(users, nullptr, id));
    const int32_t code = completion(id);
    std::unique_ptr<vaulder_user> stored;
    if (for_the_user) {
      ASSERT_EQ(code, kEventRequestRefusedForUser);
      std::unique_ptr<vaulder_client_request_data> record;
      ASSERT_TRUE(client_->pop_request_data(recorder_.find(code)->data_id, record));
      EXPECT_EQ(record->text, "The user name is reserved.");
    } else {
      EXPECT_EQ(code, kEventRequestFailed);
      // With no text for the user there is no record to pop, and the data id is -1.
      EXPECT_EQ(recorder_.find(code)->data_id, -1);
    }
    EXPECT_EQ(office_->find_user(users[0]->get_username()), nullptr);
    // Each pass must start afresh: the session ends and its event thread finishes before the
    // server goes, and the folder is removed last so that the next pass does not open this one's
    // database.
    stop_and_wait();
    client_->wait_for_event_thread();
    server_.reset();
    std::filesystem::remove_all(directory_);
  }
}

// Stops the session from inside the first progress figure, as a user cancelling while the
// worker builds: the worker is then on its second user.
class stopping_recorder : public event_recorder {
 public:
  // Null means disarmed. The test sets it just before the request, so progress during
  // synchronisation does not stop the session.
  vaulder_client* client = nullptr;
  bool Post(uint32_t message, uintptr_t wparam, intptr_t lparam) override {
    const bool posted = event_recorder::Post(message, wparam, lparam);
    // The message number is the base plus the event code, and wparam holds the event's parameter,
    // here the figure 0.
    if (message == kEngineEventMessageBase + kEventProgress && wparam == 0 && client != nullptr) {
      vaulder_client* stopping = client;
      // Cleared before the stop, so an event posted while stopping cannot call stop_online() a
      // second time.
      client = nullptr;
      stopping->stop_online();
    }
    return posted;
  }
};

TEST_F(ClientManageUsersTest, ACancelInTheWorkerSendsNothingAndRaisesNoEvent) {
  start_server();
  stopping_recorder stopping;
  client_->set_callbacks(test_callbacks(&stopping));
  stopping.observe(client_.get());
  ASSERT_TRUE(open_client());
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(stopping.wait_for(kEventSynchronisationSummary));
  client_->release_blocked_notifications();
  std::vector<std::unique_ptr<vaulder_user>> users;
  // Five users leave the worker with three still to build when the cancel takes effect.
  for (int i = 0; i < 5; ++i) users.push_back(new_user("cancelled" + std::to_string(i)));
  std::vector<ObfuscatedString> passwords;
  stopping.client = client_.get();
  int32_t id = -1;
  ASSERT_TRUE(client_->enqueue_request_manage_users(users, &passwords, id));
  ASSERT_TRUE(stopping.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  // Passwords are added as users are built: the first was finished before the cancel and the
  // second was in hand, so two of five exist although nothing was sent.
  EXPECT_EQ(passwords.size(), 2u);
  for (const engine_event& e : stopping.events()) {
    EXPECT_FALSE(e.code == kEventRequestSucceeded || e.code == kEventRequestFailed ||
                 e.code == kEventRequestRefusedForUser)
        << e.code;
  }
  EXPECT_EQ(office_->find_user("cancelled0"), nullptr);
  EXPECT_TRUE(logs().empty());
  // `stopping` is a local while the client belongs to the fixture. It is detached, the event
  // thread finishes, and recorder_ takes over the callbacks before `stopping` is destroyed.
  stopping.observe(nullptr);
  client_->wait_for_event_thread();
  client_->set_callbacks(test_callbacks(&recorder_));
}

TEST_F(ClientManageUsersTest, AWorkerThatFindsARequestPendingEndsItsActionWithEvent18) {
  test_server::server_options holding;
  // The server keeps the first request unanswered, so it stays pending for the rest of the test.
  holding.hold_type = 43;
  start_server(holding);
  synchronise();
  std::vector<std::unique_ptr<vaulder_user>> first;
  for (int i = 0; i < 5; ++i) first.push_back(new_user("held" + std::to_string(i)));
  std::vector<std::unique_ptr<vaulder_user>> second;
  second.push_back(new_user("behind"));
  int32_t first_id = -1;
  int32_t second_id = -1;
  ASSERT_TRUE(client_->enqueue_request_manage_users(first, nullptr, first_id));
  // Queued while the first is still being built, so it starts with the first one pending.
  ASSERT_TRUE(client_->enqueue_request_manage_users(second, nullptr, second_id));
  EXPECT_EQ(completion(second_id), kEventRequestFailed);
  // A zero wait that yields 0 means no end event has come: the second request's failure did not
  // end the first.
  EXPECT_EQ(completion(first_id, 0), 0);
}

TEST_F(ClientManageUsersTest, AConnectionLostWhileItIsPendingLeavesItToTheNextSynchronisation) {
  test_server::server_options dropping;
  // The server carries out the request and then drops the connection: user11 exists in the office
  // below although the client got no answer.
  dropping.drop_after_type = 43;
  start_server(dropping);
  synchronise();
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(new_user("user11"));
  int32_t id = -1;
  ASSERT_TRUE(client_->enqueue_request_manage_users(users, nullptr, id));
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_EQ(completion(id, 0), 0);
  ASSERT_NE(office_->find_user("user11"), nullptr);

  // Default options again, or the next session could be dropped as well; the cleared recorder
  // keeps the old events from satisfying the new waits.
  server_->set_options({});
  recorder_.clear();
  synchronise();
  ASSERT_NE(local_user("user11"), nullptr);
  EXPECT_EQ(local_user("user11")->get_timestamp(), office_->find_user("user11")->get_timestamp());
}

// Makes the message handler public, so a test can hand the client bytes as though they had come
// from the server.
class answering_client : public vaulder_client {
 public:
  using vaulder_client::on_client_message;
};

// The server's answer, not this client's invariant: it ends the connection, and the users it
// names are not stored.
TEST_F(ClientManageUsersTest, AnAnswerWithoutOneTimestampPerUserEndsTheConnection) {
  // Comes before the session starts, and makes the static_cast below valid.
  use_client<answering_client>();
  test_server::server_options holding;
  holding.hold_type = 43;
  start_server(holding);
  synchronise();
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(new_user("user12"));
  users.push_back(local_user(kUser3));
  users.back()->set_change_mark(kModify);
  int32_t id = -1;
  ASSERT_TRUE(client_->enqueue_request_manage_users(users, nullptr, id));
  // The request must have reached the server, and so be pending in the client, before an answer
  // with its id is handed in.
  ASSERT_TRUE(eventually([&] { return !server_->unanswered().empty(); }));
  msg_sr_manage_users answer;
  answer.request_id = id;
  answer.success = true;
  answer.user_timestamps = {office_->next_timestamp()};  // one for two users
  ClearBuffer bytes;
  serialize_object_to_array(answer, bytes);
  static_cast<answering_client&>(*client_).on_client_message(bytes.GetData(), bytes.GetSize());
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  EXPECT_EQ(recorder_.find(kEventDisconnected)->parameter, 1);
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  EXPECT_EQ(client_->get_disconnect_reason(), "invalid response from server");
  // The client is closed and its event thread finished before the test opens the same database
  // directly.
  client_->wait_for_event_thread();
  std::unique_ptr<vaulder_database> database;
  ASSERT_EQ(vaulder_database::open_for_user(&database, directory_.string() + "/",
                                            vaulder_database::kDatabaseType, office_->name(),
                                            test_peer::office::user_name(0)),
            vaulder_database::open_result::kOpened);
  // The answer said success and had a timestamp for the first user, yet user12 is absent: a wrong
  // count rejects the whole answer, not just the users left without a timestamp.
  EXPECT_EQ(database->fetch_user_cached("user12"), nullptr);
  database->close_database();
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
