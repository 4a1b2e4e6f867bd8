// The engine client's requests on the logged-in user, its keys, key recovery, the share groups
// and the office data against the test server, whose office checks each with the record code:
// accepted ones reach the local database only with the server's answer (event 17), refused
// ones leave a log line, event 18 and nothing stored. Also the request frame's gate, a
// connection lost while a request is pending, and the server's notifications.
#include "engine/database/database.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "engine/transport/testing/transport_test_support.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {
namespace {

using transport_test::log_capture;

// Tests of this suite share one office, created once in SetUpTestSuite, so what one test changes
// there is still present in the next. For that reason most checks compare the local database with
// the office's present values instead of with fixed ones.
class ClientRequestsTest : public client_request_test {
 public:
  // What the local database holds of the users and the office data, to show a refused request
  // stored nothing.
  std::vector<std::string> local_state() {
    // The snapshot is one string per user followed by one for the office options, so two snapshots
    // can be compared with a single equality. Share groups and status texts are not part of it;
    // the groups have their own comparison in expect_local_share_groups_are_the_office_s.
    std::vector<std::string> state;
    for (const std::string& name : {kUser1, kUser2, kUser3}) {
      const auto user = local_user(name);
      // Both timestamps are included because the private data carries its own: a change to the
      // private data alone would show here although its text is not read.
      state.push_back(name + " " + std::to_string(user->get_timestamp()) + " " +
                      std::to_string(user->get_private_data_timestamp()) + " " +
                      user->get_full_name() + " " + user->get_description());
    }
    std::unique_ptr<vaulder_serialized_object> options;
    int32_t level = 0;
    ClearBuffer signature;
    EXPECT_TRUE(client_->get_office_data(options, level, signature));
    // The cast is unchecked and relies on the stored options being a ClearBuffer, as the ones set
    // in these tests are.
    const auto& text = static_cast<ClearBuffer&>(*options);
    // Built from pointer and length, so options containing zero bytes are compared in full.
    state.emplace_back(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
    return state;
  }

  // user01's record in the office with its keys open in the office's session (the record may
  // be one a client sent, whose keys that session has not opened).
  std::unique_ptr<vaulder_user> office_signer() {
    std::unique_ptr<vaulder_user> signer = office_->find_user(kUser1);
    signer->open_master_keys(office_->manager(), office_->passphrase(kUser1));
    return signer;
  }

  // A signature by user01 (the office's copy, keys open in the office's session) on the current
  // key set of `target`.
  std::unique_ptr<vaulder_user_key_signature> signature_on(const std::string& target) {
    // The name, the key index and the signature are separate fields of the record. The signature
    // is made over the target's key set, so a test can change the name afterwards and get a record
    // whose signature belongs to someone else's keys.
    std::unique_ptr<vaulder_user> signer = office_signer();
    std::unique_ptr<vaulder_user> signed_user = office_->find_user(target);
    auto record = std::make_unique<vaulder_user_key_signature>();
    record->user_name = target;
    record->key_index = signed_user->get_key_index();
    record->signature = *signer->sign_user_key_set(*signed_user, office_->manager(), false);
    return record;
  }

  // The share groups stored in the closed local database, against the office's.
  void expect_local_share_groups_are_the_office_s() {
    std::unique_ptr<vaulder_database> database;
    // An ASSERT in this helper returns from the helper only, so the calling test carries on after
    // a failure here. The session has to be stopped first, since this opens the same database that
    // the client uses.
    ASSERT_EQ(
        vaulder_database::open_for_user(&database, directory_.string() + "/",
                                        vaulder_database::kDatabaseType, office_->name(), kUser1),
        vaulder_database::open_result::kOpened);
    vaulder_share_groups expected;
    office_->get_share_groups(expected);
    ClearBuffer expected_digest;
    ClearBuffer stored_digest;
    // Comparing digests covers the whole collection without walking the groups. Both are computed
    // with the office's crypto manager, so the inputs differ only in where the groups came from.
    expected.get_digest(office_->manager(), expected_digest);
    database->fetch_share_groups()->get_digest(office_->manager(), stored_digest);
    EXPECT_EQ(stored_digest, expected_digest);
    database->close_database();
  }
};

using request_sender = std::function<bool(ClientRequestsTest&, vaulder_client&, int32_t&)>;
using stored_check = std::function<void(ClientRequestsTest&)>;

// One row drives the same request through a refusing and an accepting server, so `send` runs twice
// and must work both times. `type` is the message number put into the server's refused set, and
// `log_prefix` is completed with "request refused" to find the handler's log line. A null
// `accepted` marks a request whose answer is handed over as a result record instead of being
// stored.
struct request_row {
  const char* name;
  uint32_t type;
  const char* log_prefix;
  request_sender send;
  stored_check accepted;  // what the local database and the office hold afterwards
};

// Returns a copy as ClearBuffer. The cast is unchecked, so the object must really be one.
ClearBuffer text_of(const vaulder_serialized_object& object) {
  return static_cast<const ClearBuffer&>(object);
}

// The order of the rows matters, because they run in one session against one office. For example,
// the signatures row expects user02's description to be "changed on the server", and the
// disclosure row later replaces it with "disclosed". The lambdas capture nothing and get the
// fixture as an argument, so the table can be built apart from a test.
std::vector<request_row> request_rows() {
  return {
      {"change user status", 81, "vaulder_client::handle_change_user_status_response: ",
       [](ClientRequestsTest&, vaulder_client& client, int32_t& id) {
         return client.request_change_user_status("At lunch", id);
       },
       [](ClientRequestsTest&) {
         for (const auto& activity : ClientRequestsTest::office()->activities()) {
           if (activity->user_name == kUser1) EXPECT_EQ(activity->status_text, "At lunch");
         }
       }},
      {"modify current user", 36, "vaulder_client::handle_modify_user_response: ",
       [](ClientRequestsTest& test, vaulder_client& client, int32_t& id) {
         // Starting from the stored record means that the full name is the only field the request
         // changes.
         std::unique_ptr<vaulder_user> user = test.local_user(kUser1);
         user->set_full_name("Ada Example");
         return client.request_modify_current_user(*user, id);
       },
       [](ClientRequestsTest& test) {
         const auto stored = test.local_user(kUser1);
         const auto office = ClientRequestsTest::office()->find_user(kUser1);
         EXPECT_EQ(stored->get_full_name(), "Ada Example");
         EXPECT_EQ(office->get_full_name(), "Ada Example");
         // Equal timestamps show that the client took over the server's version of the record and
         // did not merely write its own edit.
         EXPECT_EQ(stored->get_timestamp(), office->get_timestamp());
       }},
      {"modify user private data", 39, "vaulder_client::handle_modify_user_private_data_response: ",
       [](ClientRequestsTest&, vaulder_client& client, int32_t& id) {
         ClearBuffer notes("notes of the logged-in user");
         return client.request_modify_user_private_data(notes, id);
       },
       [](ClientRequestsTest& test) {
         std::unique_ptr<vaulder_serialized_object> data;
         ASSERT_TRUE(test.client().get_current_user_private_data(data));
         ASSERT_NE(data, nullptr);
         EXPECT_EQ(text_of(*data), ClearBuffer("notes of the logged-in user"));
         // Private data has a timestamp apart from the record's own, and that one too must match
         // the office's after the change.
         EXPECT_EQ(test.local_user(kUser1)->get_private_data_timestamp(),
                   ClientRequestsTest::office()->find_user(kUser1)->get_private_data_timestamp());
       }},
      // user02's record changes on the server first, so its signature comes back as the
      // whole record (timestamp 0) and user03's as a timestamp.
      {"set user key signatures", 41,
       "vaulder_client::handle_set_user_key_signatures_user_response: ",
       [](ClientRequestsTest& test, vaulder_client& client, int32_t& id) {
         // This runs on each pass. On the accepting pass the session has already synchronised the
         // first change, so replacing the record again is what puts the office ahead of the client
         // once more.
         auto changed = ClientRequestsTest::office()->find_user(kUser2);
         changed->set_description("changed on the server");
         int64_t timestamp = 0;
         std::string refusal;
         EXPECT_TRUE(ClientRequestsTest::office()->replace_user(kUser1, *changed, false, &timestamp,
                                                                &refusal));
         std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
         signatures.push_back(test.signature_on(kUser2));
         signatures.push_back(test.signature_on(kUser3));
         return client.request_set_user_key_signatures(signatures, id);
       },
       [](ClientRequestsTest& test) {
         for (const std::string& name : {kUser2, kUser3}) {
           // One check covers both forms of the answer: whether the client received a whole record
           // or just a timestamp, its copy must end up at the office's version.
           EXPECT_EQ(test.local_user(name)->get_timestamp(),
                     ClientRequestsTest::office()->find_user(name)->get_timestamp())
               << name;
         }
         EXPECT_EQ(test.local_user(kUser2)->get_description(), "changed on the server");
       }},
      {"get user key recovery material", 91,
       "vaulder_client::handle_get_user_key_recovery_material_response: ",
       [](ClientRequestsTest& test, vaulder_client& client, int32_t& id) {
         // The timestamp is that of the local copy, which the signatures row before this one
         // brought level with the office on the accepting pass. The null check that follows sends
         // the test to the result record instead.
         return client.request_get_user_key_recovery_material(
             kUser2, test.local_user(kUser2)->get_timestamp(), id);
       },
       nullptr},
      {"disclose user key recovery material", 93,
       "vaulder_client::handle_disclose_user_key_recovery_material_response: ",
       [](ClientRequestsTest&, vaulder_client& client, int32_t& id) {
         // The record comes from the office, not from the local database, so the new description
         // is put on top of whatever the earlier rows left there.
         auto record = ClientRequestsTest::office()->find_user(kUser2);
         record->set_description("disclosed");
         return client.request_disclose_user_key_recovery_material(*record, id);
       },
       [](ClientRequestsTest& test) {
         const auto stored = test.local_user(kUser2);
         EXPECT_EQ(stored->get_description(), "disclosed");
         EXPECT_EQ(stored->get_timestamp(),
                   ClientRequestsTest::office()->find_user(kUser2)->get_timestamp());
       }},
      {"recover user key", 95, "vaulder_client::handle_recover_user_key_response: ",
       [](ClientRequestsTest&, vaulder_client& client, int32_t& id) {
         auto record = ClientRequestsTest::office()->find_user(kUser3);
         record->set_description("recovered");
         return client.request_recover_user_key(*record, id);
       },
       [](ClientRequestsTest& test) {
         const auto stored = test.local_user(kUser3);
         EXPECT_EQ(stored->get_description(), "recovered");
         EXPECT_EQ(stored->get_timestamp(),
                   ClientRequestsTest::office()->find_user(kUser3)->get_timestamp());
       }},
      {"set share groups", 46, "vaulder_client::handle_set_share_groups_response: ",
       [](ClientRequestsTest&, vaulder_client& client, int32_t& id) {
         vaulder_share_groups groups;
         ClientRequestsTest::office()->get_share_groups(groups);
         auto auditors = std::make_unique<vaulder_share_group>();
         auditors->set_name("Auditors");
         auditors->set_covered(true);  // signed by the collection's signature
         auditors->get_share_list().set_manager(kUser1);
         // Appended to the groups the office already has, because the request carries the whole
         // collection and not just the addition.
         groups.get_groups().push_back(std::move(auditors));
         return client.request_set_share_groups(groups, id);
       },
       [](ClientRequestsTest&) {
         vaulder_share_groups groups;
         ClientRequestsTest::office()->get_share_groups(groups);
         // Two groups from the office's start plus "Auditors" make three, with the new one last at
         // index 2. This holds only while the request has been accepted once in this office; the
         // refused pass must not have added one.
         ASSERT_EQ(groups.get_groups().size(), 3u);
         EXPECT_EQ(groups.get_groups()[2]->get_name(), "Auditors");
       }},
      {"set office data", 84, "vaulder_client::handle_set_office_data_response: ",
       [](ClientRequestsTest&, vaulder_client& client, int32_t& id) {
         ClearBuffer options("office options set by the client");
         return client.request_set_office_data(ClientRequestsTest::office()->level(), options, id);
       },
       [](ClientRequestsTest& test) {
         std::unique_ptr<vaulder_serialized_object> options;
         int32_t level = -2;
         ClearBuffer signature;
         ASSERT_TRUE(test.client().get_office_data(options, level, signature));
         EXPECT_EQ(text_of(*options), ClearBuffer("office options set by the client"));
         vaulder_office_data office_data;
         ClientRequestsTest::office()->get_office_data(office_data);
         std::unique_ptr<vaulder_serialized_object> office_options;
         // The office keeps the options in serialised form, so they have to be unpacked before the
         // comparison, while the client's get_office_data hands back the object itself.
         vaulder::serialize_object_from_array(office_data.get_data().GetData(),
                                              office_data.get_data().GetSize(), office_options);
         EXPECT_EQ(text_of(*office_options), ClearBuffer("office options set by the client"));
       }},
  };
}

}  // namespace

TEST_F(ClientRequestsTest, EveryRequestIsStoredOnlyWhenTheServerAcceptsIt) {
  const std::vector<request_row> rows = request_rows();
  test_server::server_options refusing;
  // All the types are refused from the start, so one session can go through the whole table. The
  // types of the synchronisation are not added, and it has to succeed for the first request to be
  // sent.
  for (const request_row& row : rows) refusing.connection.refused.insert(row.type);
  start_server(refusing);
  {
    // The capture lives only for this block, which keeps the refused pass's log apart from the
    // accepting one.
    log_capture log;
    synchronise();
    for (const request_row& row : rows) {
      SCOPED_TRACE(row.name);
      // Taken anew for each row before sending, so a difference is pinned to the request named in
      // the trace.
      const std::vector<std::string> before = local_state();
      int32_t id = -1;
      ASSERT_TRUE(row.send(*this, *client_, id));
      // The send itself succeeds, as the refusal arrives later as the completion event. Its
      // data_id of -1 means that no result record waits to be popped.
      ASSERT_EQ(completion(id), kEventRequestFailed);
      EXPECT_EQ(recorder_.find(kEventRequestFailed)->data_id, -1);
      EXPECT_EQ(local_state(), before);
      EXPECT_TRUE(log_capture::contains(std::string(row.log_prefix) + "request refused"));
      // Events are looked up by code, so one left from this row could be mistaken for the next
      // row's.
      recorder_.clear();
    }
    stop_and_wait();
  }

  // Default options refuse nothing. The earlier session is stopped by now, and synchronise() opens
  // a new one under these options.
  server_->set_options({});
  recorder_.clear();
  synchronise();
  for (const request_row& row : rows) {
    SCOPED_TRACE(row.name);
    int32_t id = -1;
    ASSERT_TRUE(row.send(*this, *client_, id));
    ASSERT_EQ(completion(id), kEventRequestSucceeded);
    const engine_event done = *recorder_.find(kEventRequestSucceeded);
    if (row.accepted != nullptr) {
      EXPECT_EQ(done.data_id, -1);
      row.accepted(*this);
    } else {
      // The key recovery material comes back as a result record.
      std::unique_ptr<vaulder_client_request_data> record;
      // The event carries only the number of the record; popping with it fetches the object. The
      // dynamic_cast then checks that it is a user before its name is read.
      ASSERT_TRUE(client_->pop_request_data(done.data_id, record));
      const auto* user = dynamic_cast<const vaulder_user*>(record->object.get());
      ASSERT_NE(user, nullptr);
      EXPECT_EQ(user->get_username(), kUser2);
    }
    recorder_.clear();
  }
  EXPECT_TRUE(server_->breaches().empty());
  stop_and_wait();
  // Comes after stop_and_wait because the helper opens the client's database itself.
  expect_local_share_groups_are_the_office_s();
}

// Both requests pass the client's own gate and are sent, so the refusals come from the server.
// Event 18 is the same for both, and only the log lines tell which check stopped each one.
TEST_F(ClientRequestsTest, TheServersOwnChecksRefuseForgedAndStaleRequests) {
  start_server();
  log_capture log;
  synchronise();
  // A signature made on user03's key set, presented as one on user02's.
  std::vector<std::unique_ptr<vaulder_user_key_signature>> signatures;
  signatures.push_back(signature_on(kUser3));
  // Only the name is changed; the key index and the signature still come from user03.
  signatures[0]->user_name = kUser2;
  // The snapshot predates the direct change at the office below and must still match at the end.
  // So neither refused request may be stored, and the other officer's options must not have
  // reached the client either.
  const std::vector<std::string> before = local_state();
  int32_t id = -1;
  ASSERT_TRUE(client_->request_set_user_key_signatures(signatures, id));
  EXPECT_EQ(completion(id), kEventRequestFailed);
  // Office data changed on the server since the client stored it: the digest is stale.
  vaulder_office_data changed;
  office_->get_office_data(changed);
  ClearBuffer envelope;
  ClearBuffer other_options("options another officer set");
  serialize_object_to_array(other_options, envelope);
  changed.set_data(envelope);
  // Signing comes after set_data, so that the signature is made over the new options and not over
  // those just replaced.
  changed.sign(office_->manager(), *office_signer());
  ClearBuffer digest;
  // The digest is read from the office immediately before the change, so this direct update is
  // based on current data and is accepted. The client's request that follows still rests on what
  // it synchronised earlier.
  office_->get_office_data_digest(digest);
  std::string refusal;
  ASSERT_TRUE(office_->set_office_data(kUser1, changed, digest, &refusal)) << refusal;
  ClearBuffer mine("my options");
  ASSERT_TRUE(client_->request_set_office_data(office_->level(), mine, id));
  EXPECT_EQ(completion(id), kEventRequestFailed);
  EXPECT_EQ(local_state(), before);
  for (const char* expected :
       {"vaulder_client::handle_set_user_key_signatures_user_response: invalid signature",
        "vaulder_client::handle_set_office_data_response: office data changed"}) {
    EXPECT_TRUE(log_capture::contains(expected)) << expected;
  }
}

// The gate is tried in four states: opened without a session, synchronising, with a request
// pending, and offline. A request turned away by the gate returns false at once, so there is no
// completion event to wait for.
TEST_F(ClientRequestsTest, RequestFrameSendsOneRequestAtATimeAndOnlyInAReadySession) {
  int32_t id = -7;
  start_server(held_at_synchronisation());
  ASSERT_TRUE(open_client());
  EXPECT_FALSE(client_->request_change_user_status("open, no session", id));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventAuthenticated));
  // Authenticated, the synchronisation's own request pending: not ready for a request.
  EXPECT_FALSE(client_->request_change_user_status("synchronising", id));
  stop_and_wait();

  test_server::server_options holding;
  // The server keeps requests of type 81, the status change, unanswered, which leaves the first
  // one pending for as long as the test needs.
  holding.hold_type = 81;
  server_->set_options(holding);
  recorder_.clear();
  synchronise();
  ASSERT_TRUE(client_->request_change_user_status("first", id));
  const int32_t first = id;
  std::unique_ptr<vaulder_user> user = local_user(kUser1);
  // A request of another type is turned away as well: the limit is one pending request for the
  // session, not one for each type.
  EXPECT_FALSE(client_->request_modify_current_user(*user, id));
  EXPECT_FALSE(client_->request_change_user_status("second", id));
  // A request that was turned away must leave the caller's id alone, so it still names the pending
  // one.
  EXPECT_EQ(id, first);
  const auto held_status_requests = [&] {
    const std::vector<uint32_t> held = server_->unanswered();
    return std::count(held.begin(), held.end(), 81u);
  };
  ASSERT_TRUE(eventually([&] { return held_status_requests() == 1; }));
  // Passes only by waiting out its short limit, which gives a wrongly sent second request time to
  // arrive. The wait for the first one must come before it, or a count of zero would pass too.
  EXPECT_FALSE(eventually([&] { return held_status_requests() > 1; }, 1));
  stop_and_wait();

  ASSERT_TRUE(open_client());
  ASSERT_TRUE(client_->start_offline());
  EXPECT_FALSE(client_->request_change_user_status("offline", id));
  EXPECT_EQ(id, first);
  client_->stop_offline();
}

// The server drops the connection after type 36, the user change. By then the office has stored
// the change while the client has had no answer, so the two disagree until the next
// synchronisation.
TEST_F(ClientRequestsTest, AConnectionLostWhileARequestIsPendingLeavesItsOutcomeToTheNextSession) {
  test_server::server_options dropping;
  dropping.drop_after_type = 36;
  start_server(dropping);
  synchronise();
  std::unique_ptr<vaulder_user> user = local_user(kUser1);
  user->set_full_name("Changed before the drop");
  int32_t id = -1;
  ASSERT_TRUE(client_->request_modify_current_user(*user, id));
  ASSERT_TRUE(recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
  // With a limit of 0 this only looks at what is already recorded. The session is closed by then,
  // and 0 means that neither success nor failure was reported for the request.
  EXPECT_EQ(completion(id, 0), 0);
  {
    std::unique_ptr<vaulder_database> database;
    ASSERT_EQ(
        vaulder_database::open_for_user(&database, directory_.string() + "/",
                                        vaulder_database::kDatabaseType, office_->name(), kUser1),
        vaulder_database::open_result::kOpened);
    // The edit was made on a record held by the test, and without an answer it must not show in
    // the database. The block closes the database before the next session uses it.
    EXPECT_NE(database->fetch_user_cached(kUser1)->get_full_name(), "Changed before the drop");
    database->close_database();
  }
  EXPECT_EQ(office_->find_user(kUser1)->get_full_name(), "Changed before the drop");

  // Without the drop option the next session can run to its end, and its synchronisation brings in
  // the record the office has already stored.
  server_->set_options({});
  recorder_.clear();
  synchronise();
  EXPECT_EQ(local_user(kUser1)->get_full_name(), "Changed before the drop");
  EXPECT_EQ(local_user(kUser1)->get_timestamp(), office_->find_user(kUser1)->get_timestamp());
}

TEST_F(ClientRequestsTest, NotificationsUpdateTheLocalDatabaseAndRaiseTheirEvents) {
  start_server();
  synchronise();
  // Activity: the first news of a user the synchronisation did not list online is its login
  // (no status change), the same text again none, another text while online a change.
  msg_sn_user_activity activity;
  // The request id of a pushed message comes back as the event's parameter. Each kind of message
  // here has its own number, 71 to 74, so an event can be traced to its message.
  activity.request_id = 71;
  activity.user_activity = std::make_unique<vaulder_user_activity>();
  activity.user_activity->user_name = kUser2;
  activity.user_activity->status_text = "Away";
  activity.user_activity->online = true;
  activity.user_activity->last_login = 100;
  activity.user_activity->last_activity = 250;
  for (const auto& [text, changed] : std::vector<std::pair<std::string, bool>>{
           {"Away", false}, {"Away", false}, {"Busy", true}}) {
    // Each round looks for the same event code, so the previous round's event has to go first.
    recorder_.clear();
    activity.user_activity->status_text = text;
    server_->push(activity);
    ASSERT_TRUE(recorder_.wait_for(kEventUserActivity));
    const engine_event e = *recorder_.find(kEventUserActivity);
    EXPECT_EQ(e.parameter, 71);
    std::unique_ptr<vaulder_client_notification_data> record;
    ASSERT_TRUE(client_->pop_notification_data(e.data_id, record));
    EXPECT_EQ(record->text, kUser2);
    EXPECT_EQ(record->second_text, text);
    EXPECT_EQ(record->first_flag, changed) << text;
    EXPECT_TRUE(record->second_flag);
    EXPECT_TRUE(record->third_flag);
    // The order is last activity, then last login: 250 and 100 from the message above.
    EXPECT_EQ(record->values[0], 250);
    EXPECT_EQ(record->values[1], 100);
  }

  // Another user's record: event 35 alone.
  std::string refusal;
  int64_t timestamp = 0;
  auto other = office_->find_user(kUser2);
  other->set_description("pushed by the server");
  // The office is changed first and the record read back from it, so the pushed one is the
  // office's stored version.
  ASSERT_TRUE(office_->replace_user(kUser1, *other, false, &timestamp, &refusal));
  msg_sn_modify_user modify;
  modify.request_id = 72;
  modify.user = office_->find_user(kUser2)->clone_safe();
  recorder_.clear();
  server_->push(modify);
  ASSERT_TRUE(recorder_.wait_for(kEventUsersChanged));
  // Comparing the full list of codes also shows that a change to another user raises no event 49.
  EXPECT_EQ(recorder_.codes(), std::vector<int32_t>{kEventUsersChanged});
  EXPECT_EQ(recorder_.find(kEventUsersChanged)->parameter, 72);
  EXPECT_EQ(local_user(kUser2)->get_description(), "pushed by the server");

  // The logged-in user's record with a new key set: 49, then 35.
  auto own = office_signer();
  // The new key set is made with the signer's keys open in the office's session, which
  // office_signer() provides.
  own->make_key_set(office_->manager(), 12);
  ASSERT_TRUE(office_->replace_user(kUser1, *own, false, &timestamp, &refusal));
  modify.user = office_->find_user(kUser1);
  recorder_.clear();
  server_->push(modify);
  // Waiting for 35, the later of the two events, means that 49 must already be recorded when the
  // list is compared.
  ASSERT_TRUE(recorder_.wait_for(kEventUsersChanged));
  EXPECT_EQ(recorder_.codes(),
            (std::vector<int32_t>{kEventCurrentUserKeysChanged, kEventUsersChanged}));
  EXPECT_EQ(local_user(kUser1)->get_key_set_count(), own->get_key_set_count());

  // Office data and share groups pushed by the server: 36 and 37.
  msg_sn_set_office_data office_data;
  office_data.request_id = 73;
  // Both messages carry what the office already holds, so this part is about the events and their
  // order, not about new contents.
  office_->get_office_data(office_data.office_data);
  msg_sn_set_share_groups share_groups;
  share_groups.request_id = 74;
  office_->get_share_groups(share_groups.share_groups);
  recorder_.clear();
  server_->push(office_data);
  server_->push(share_groups);
  ASSERT_TRUE(recorder_.wait_for(kEventShareGroupsChanged));
  EXPECT_EQ(recorder_.codes(),
            (std::vector<int32_t>{kEventOfficeDataChanged, kEventShareGroupsChanged}));
  EXPECT_EQ(recorder_.find(kEventOfficeDataChanged)->parameter, 73);
  EXPECT_TRUE(server_->breaches().empty());
}

// A suite of its own: it changes the logged-in user's passphrase in its office.
class ClientNewPassphraseTest : public ClientRequestsTest {};

// The passphrase, the key set and the office options change in a single request. Success therefore
// has to be visible in three places: the stored options, the number of stored key sets, and a
// login with the new passphrase.
TEST_F(ClientNewPassphraseTest, ModifyCurrentUserWithANewPassphraseAndOfficeData) {
  start_server();
  synchronise();
  const ObfuscatedString new_passphrase("a passphrase the user chose");
  std::unique_ptr<vaulder_user> user;
  ASSERT_TRUE(client_->get_current_user(user));
  user->change_passphrase(client_->get_crypto_manager(), 0, 0, new_passphrase);
  user->set_pending_passphrase(new_passphrase);
  // A new key set in the same message: the office data must verify against it.
  user->make_key_set(client_->get_crypto_manager(), 12);
  ClearBuffer options("options signed with the new key set");
  int32_t id = -1;
  ASSERT_TRUE(
      client_->request_modify_current_user_and_office_data(*user, office_->level(), options, id));
  ASSERT_EQ(completion(id), kEventRequestSucceeded);
  std::unique_ptr<vaulder_serialized_object> stored;
  int32_t level = -2;
  ClearBuffer signature;
  ASSERT_TRUE(client_->get_office_data(stored, level, signature));
  EXPECT_EQ(text_of(*stored), options);
  // The local record must have gained the key set made above, so its count equals that of the
  // record sent.
  EXPECT_EQ(local_user(kUser1)->get_key_set_count(), user->get_key_set_count());
  stop_and_wait();

  // The next session logs in with the new passphrase, which the server checks in its proof.
  recorder_.clear();
  // Opened with explicit settings instead of through synchronise(), because this session has to
  // present the new passphrase.
  ASSERT_TRUE(client_->open(loopback_settings(server_->port(), directory_.string(), kUser1,
                                              office_->name(), new_passphrase)));
  ASSERT_TRUE(client_->start_online());
  ASSERT_TRUE(recorder_.wait_for(kEventSynchronisationSummary));
  // The recorder was cleared before this session, so a refused login found here could only belong
  // to the new passphrase.
  EXPECT_FALSE(recorder_.find(kEventAuthenticationRefused).has_value());
  client_->release_blocked_notifications();
  EXPECT_TRUE(server_->breaches().empty());
}
}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder::client_testing
