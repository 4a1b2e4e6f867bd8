// Every request type the test server takes, sent by a logged-in member with fields that do not
// fit the office: names in another case, unknown users, objects and chats, timestamps never
// given, arrays that do not match, versions, offsets and lengths past what is held, records of
// another office. Each is answered, with the protocol's failure answer or, where the server's
// own rules take it (names compared without regard to case), with its success; afterwards the
// member's connection and another member's client are still connected and served. One case
// per request type, named after the request's class; one server, office and pair of members
// for the suite. The handshake's and the synchronisation's steps go over the running
// connection, out of turn, and in turn over a fresh connection of the same office.
#include <cctype>
#include <condition_variable>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "engine/base/lower_case.h"
#include "engine/messages/chat_messages.h"
#include "engine/messages/chunk_messages.h"
#include "engine/messages/handshake_messages.h"
#include "engine/messages/key_recovery_messages.h"
#include "engine/messages/message_catalogue.h"
#include "engine/messages/object_messages.h"
#include "engine/messages/office_messages.h"
#include "engine/messages/presence_messages.h"
#include "engine/messages/sync_messages.h"
#include "engine/messages/user_messages.h"
#include "engine/secure/serialization_wrappers.h"
#include "testing/peer/message_client.h"
#include "testing/peer/peer_test_session.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

constexpr int32_t kModify = 3;  // a changed user of the user manager
// The longest wait for one answer or one completion event. A server that stays silent costs a case
// this long and then a failed expectation, not a hanging test run.
constexpr int kAnswerSeconds = 30;

// An engine client that also sends requests of its own making: their answers are taken aside
// by request id before the engine client sees them, everything else goes its usual way.
class sweeping_client : public vaulder_client {
 public:
  // Members of this class are destroyed before the base's destructor runs, and on_client_message
  // below uses them. The connection is therefore closed and the event thread waited for here,
  // while the mutex and the maps still exist.
  ~sweeping_client() override {
    request_close();
    wait_for_event_thread();
  }

  // Sends `request` under a request id of the engine client's own counter, which the client
  // then never uses itself; its answer, or null when none came.
  std::unique_ptr<msg_response> exchange(msg& request) {
    // The id overwrites whatever the request held, so one request object can be sent again and
    // still gets an answer of its own.
    request.request_id = get_next_request_id();
    {
      // The id is noted before anything is sent: the answer may arrive while send() is still
      // returning, and an id not yet in `ours_` would let it through to the engine client. Ids are
      // not taken out again, so an answer that comes after the wait has ended is kept from the
      // engine client too.
      std::lock_guard<std::mutex> lock(mutex_);
      ours_.insert(request.request_id);
    }
    ClearBuffer bytes;
    serialize_object_to_array(request, bytes);
    if (!send(bytes.GetData(), static_cast<uint32_t>(bytes.GetSize()))) return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before the first wait, so an answer that came between send() and
    // this line is not missed. The result of the wait is ignored because the lookup that follows
    // decides: nothing found means the time ran out.
    answered_.wait_for(lock, std::chrono::seconds(kAnswerSeconds),
                       [&] { return answers_.count(request.request_id) != 0; });
    const auto found = answers_.find(request.request_id);
    if (found == answers_.end()) return nullptr;
    std::unique_ptr<msg_response> answer = std::move(found->second);
    answers_.erase(found);
    return answer;
  }

 protected:
  // Takes a message aside only if it parses, is a response and carries an id from `ours_`.
  // Everything else, unparsable bytes included, goes to the engine client as the same raw bytes,
  // which it parses for itself. The lock ends with the inner block, so the engine client's handler
  // runs without it.
  void on_client_message(const uint8_t* bytes, uint32_t length) override {
    std::unique_ptr<vaulder_serialized_object> object;
    if (msg::recv(bytes, length, object)) {
      if (auto* response = dynamic_cast<msg_response*>(object.get())) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (ours_.count(response->request_id) != 0) {
          // `response` points to the object that `object` owns. Ownership is given up here and
          // taken over by the map entry in the next step; without the release both would delete
          // it.
          object.release();
          answers_[response->request_id].reset(response);
          answered_.notify_all();
          return;
        }
      }
    }
    vaulder_client::on_client_message(bytes, length);
  }

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  std::set<int32_t> ours_;                                    // guarded by mutex_
  std::map<int32_t, std::unique_ptr<msg_response>> answers_;  // guarded by mutex_
};

// Declared ahead because the two types need each other: a row's function takes the fixture by
// reference, while the fixture's base class is built on the complete row type.
class ClientRequestSweepTest;

// One request type and what the sweep sends of it.
struct sweep_row {
  // The request class's kType. It gives the test its name through the catalogue and is what the
  // last test of the file compares with the catalogue's requests.
  uint32_t type;
  // Runs inside the test body with the fixture, whose helpers report the failures; it returns
  // nothing itself.
  std::function<void(ClientRequestSweepTest&)> cases;
};
// A row shows in the test's output as its request type's number and class.
void PrintTo(const sweep_row& row, std::ostream* out) {
  *out << "type " << row.type << " " << find_message_type(row.type)->class_name;
}
std::vector<sweep_row> sweep_rows();

// Office, server and both members are static and live for the whole suite, so what a case changes
// stays for the cases after it: the manage-users case, for one, leaves user02 with another full
// name and another spelling of the office name. A case that checks a stored value should therefore
// set it itself or read it at its own start.
class ClientRequestSweepTest : public ::testing::TestWithParam<sweep_row> {
 public:
  // user01 (the security officer) to user04, who has no key set yet; each member's options as
  // its private data; two objects of the office's own.
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 4;
    options.object_count = 2;
    options.members["user04"].without_key_set = true;
    options.makers.user_options = [](const std::string& name) {
      return std::make_unique<ClearBuffer>(("options of " + name).c_str());
    };
    // Built in the order of use: the server works on the office, and the clients connect to the
    // server's port later, in SetUp.
    office_ = new test_peer::office(options);
    server_ = new test_server::server(*office_, {});
    // The process id keeps two runs on the same machine from sharing the members' client
    // directories.
    const std::string folder = std::filesystem::temp_directory_path().string() +
                               "/vaulder_request_sweep_" + std::to_string(getpid());
    sweeper_ = new member(folder + "_user01");
    // The member comes with a client of its own, which the recorder observes. It is detached first
    // because the next assignment destroys that client; the new one gets its callbacks before the
    // recorder observes it.
    sweeper_->recorder.observe(nullptr);
    sweeper_->client = std::make_unique<sweeping_client>();
    sweeper_->client->set_callbacks(test_callbacks(&sweeper_->recorder));
    sweeper_->recorder.observe(sweeper_->client.get());
    other_ = new member(folder + "_user02");
  }
  // The reverse of the set-up: clients go before the server they are connected to, and the server
  // before the office it serves.
  static void TearDownTestSuite() {
    delete other_;
    delete sweeper_;
    delete server_;
    delete office_;
    other_ = nullptr;
    sweeper_ = nullptr;
    server_ = nullptr;
    office_ = nullptr;
  }

  // The first case finds no session and starts both; later cases find them ready and reuse them. A
  // member that lost its connection in one case is started again here, so the loss is reported by
  // expect_members_served in the case that caused it and does not spread to the rest.
  void SetUp() override {
    for (member* m : {sweeper_, other_}) {
      if (!m->client->is_session_ready()) start_session(*m, m == sweeper_ ? kUser1 : kUser2);
    }
  }

  static test_peer::office& office() { return *office_; }
  // The cast holds because SetUpTestSuite replaced the sweeper's client with a sweeping_client;
  // the other member's client is not to be cast this way.
  sweeping_client& sweeper() { return static_cast<sweeping_client&>(*sweeper_->client); }
  // Requests made through this carry ids that are not in `ours_`, so their answers reach the
  // engine client and end in a completion event, to be awaited with completion().
  vaulder_client& sweeper_engine() { return *sweeper_->client; }

  // The answer of `request`, of the type that answers it.
  std::unique_ptr<msg_response> answer(msg& request) {
    std::unique_ptr<msg_response> got = sweeper().exchange(request);
    EXPECT_NE(got, nullptr) << "no answer";
    // Requests and answers are numbered in pairs, the answer's class tag being the request's plus
    // one. An answer with the right request id but of another type is caught here, for refused and
    // accepted requests alike.
    if (got != nullptr) EXPECT_EQ(got->get_class_tag(), request.get_class_tag() + 1);
    return got;
  }
  // The protocol's failure answer, with a text.
  void expect_refused(msg& request, const std::string& what) {
    SCOPED_TRACE(what);
    const std::unique_ptr<msg_response> got = answer(request);
    // A missing answer has already been reported by answer(); returning only keeps the null
    // pointer from being used.
    if (got == nullptr) return;
    EXPECT_FALSE(got->success);
    EXPECT_FALSE(got->error_text.empty());
  }
  void expect_taken(msg& request, const std::string& what) {
    SCOPED_TRACE(what);
    const std::unique_ptr<msg_response> got = answer(request);
    if (got != nullptr) EXPECT_TRUE(got->success) << got->error_text;
  }

  // The completion event (17, 18 or 20) of the sweeper's own request `request_id`.
  int32_t completion(int32_t request_id) {
    return sweeper_->recorder.completion(request_id, kAnswerSeconds);
  }

  // Both members still connected and served: each asks the server for something and gets it,
  // and the office has both online.
  void expect_members_served() {
    // A ready session does not yet show that the server still serves it, so each member also makes
    // a round trip, by different ways: the sweeper with a request of its own through exchange, the
    // other through the engine client's request and its completion event. The office's own view of
    // who is online comes last.
    ASSERT_TRUE(sweeper_engine().is_session_ready());
    ASSERT_TRUE(other_->client->is_session_ready());
    msg_cr_change_user_status status;
    status.status_text = "Sweeping";
    expect_taken(status, "the sweeper's own status");
    int32_t request_id = 0;
    ASSERT_TRUE(other_->client->request_change_user_status("Still here", request_id));
    EXPECT_EQ(other_->recorder.completion(request_id, kAnswerSeconds), kEventRequestSucceeded);
    EXPECT_TRUE(office_->activity(kUser1)->online);
    EXPECT_TRUE(office_->activity(kUser2)->online);
  }

  // A fresh connection of the office, without the transport, greeted and initialised.
  struct fresh_connection {
    // The client speaks over the session's peer, so `session` has to stay declared before
    // `client`: members are built in the order of declaration and destroyed in reverse.
    fresh_connection() : session(office()), client(session.peer()) {}
    test_peer::peer_session session;
    test_peer::message_client client;
  };
  // Logged in as user03 as well.
  static void log_in(fresh_connection& fresh) {
    // user03 is neither of the suite's two members, so a full login here does not meet a running
    // session of the same user. A failed assertion leaves only this helper; the case goes on and
    // its own checks fail in turn.
    ASSERT_TRUE(fresh.client.initialize());
    ASSERT_TRUE(fresh.client.log_in(office().name(), kUser3, office().passphrase(kUser3)));
  }

 private:
  // Waits for the synchronisation summary before it returns, because the cases that send handshake
  // and synchronisation steps out of turn count on a connection that has finished both.
  static void start_session(member& m, const std::string& user) {
    ASSERT_TRUE(m.client->open(loopback_settings(server_->port(), m.directory.string(), user,
                                                 office_->name(), office_->passphrase(user))));
    ASSERT_TRUE(m.client->start_online());
    ASSERT_TRUE(m.recorder.wait_for(kEventSynchronisationSummary));
    m.client->release_blocked_notifications();
  }

  // Raw pointers owned by the suite: made in SetUpTestSuite, deleted and set to null in
  // TearDownTestSuite.
  static test_peer::office* office_;
  static test_server::server* server_;
  static member* sweeper_;
  static member* other_;
};

test_peer::office* ClientRequestSweepTest::office_ = nullptr;
test_server::server* ClientRequestSweepTest::server_ = nullptr;
member* ClientRequestSweepTest::sweeper_ = nullptr;
member* ClientRequestSweepTest::other_ = nullptr;

using Sweep = ClientRequestSweepTest;

std::string upper(std::string text) {
  // The character goes through unsigned char because toupper is undefined for negative values
  // other than EOF, which a plain char above 127 can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A stored user's whole record, its office name replaced when `office_name` is given.
std::unique_ptr<vaulder_user> record_of(const std::string& user,
                                        const std::optional<std::string>& office_name = {}) {
  // The record belongs to the caller, so a case can change it freely; the office sees the change
  // only when a request carries it.
  std::unique_ptr<vaulder_user> record = Sweep::office().find_user(user);
  if (office_name) record->set_officename(*office_name);
  return record;
}

// A record with nothing but its two names: no passphrase, keys or private data. The office name is
// the right one, so it is not the reason for a refusal. Called with a known name such as user01,
// it stands for an existing user whose record has been emptied.
std::unique_ptr<vaulder_user> stranger(const std::string& name) {
  auto record = std::make_unique<vaulder_user>();
  record->set_username(name);
  record->set_officename(Sweep::office().name());
  return record;
}

// Sends a default-constructed request over the sweeper's running connection, which has long passed
// this step. The refusal must leave that connection usable, since the check at the end of the test
// goes over it.
template <class Request>
void send_out_of_turn(Sweep& t) {
  Request request;
  t.expect_refused(request, "out of turn, on a synchronised connection");
}

void sweep_init(Sweep& t) {
  send_out_of_turn<msg_cr_init>(t);
  // In turn: a client key that is no key, and an empty session key.
  Sweep::fresh_connection fresh;
  // The client's initialize(), which the other cases call, would carry out the very step under
  // test, so this case takes the greeting and sends the init request by hand.
  static_cast<void>(fresh.session.peer().greeting());
  msg_cr_init init;
  init.client_transport_public_key = ClearBuffer("not a key");
  const auto refused = fresh.client.exchange<msg_sr_init>(init);
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->success);
}

void sweep_login(Sweep& t) {
  send_out_of_turn<msg_cr_login>(t);
  Sweep::fresh_connection fresh;
  ASSERT_TRUE(fresh.client.initialize());
  // The first row has a known user in an unknown office, the second an unknown user in the right
  // office, the third no names at all. They share one connection with the accepted login that
  // follows, so a refused login must leave the connection ready for another.
  for (const auto& [office_name, user] : std::vector<std::pair<std::string, std::string>>{
           {"Another Office", kUser2}, {Sweep::office().name(), "user99"}, {"", ""}}) {
    msg_cr_login login;
    login.office_name = office_name;
    login.user_name = user;
    const auto refused = fresh.client.exchange<msg_sr_login>(login);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->success) << office_name << " " << user;
  }
  // The server knows the office and its users without regard to case.
  msg_cr_login login;
  // Only the names are accepted here. No proof follows, so user02 is not logged in a second time
  // beside the suite's own session.
  login.office_name = upper(Sweep::office().name());
  login.user_name = upper(kUser2);
  const auto taken = fresh.client.exchange<msg_sr_login>(login);
  ASSERT_NE(taken, nullptr);
  EXPECT_TRUE(taken->success) << taken->error_text;
}

void sweep_authenticate(Sweep& t) {
  send_out_of_turn<msg_cr_authenticate>(t);
  Sweep::fresh_connection fresh;
  ASSERT_TRUE(fresh.client.initialize());
  // The passphrase belongs to nobody, so log_in must report failure. The connection is then used
  // further: the names are sent again so that the empty proof arrives at the point where a proof
  // is due.
  EXPECT_FALSE(fresh.client.log_in(Sweep::office().name(), kUser2, ObfuscatedString("wrong")));
  // An empty proof, once more logged in.
  msg_cr_login login;
  login.set_names(Sweep::office().name(), kUser2);
  ASSERT_NE(fresh.client.exchange<msg_sr_login>(login), nullptr);
  msg_cr_authenticate authenticate;
  const auto refused = fresh.client.exchange<msg_sr_authenticate>(authenticate);
  ASSERT_NE(refused, nullptr);
  EXPECT_FALSE(refused->success);
}

void sweep_sync_users(Sweep& t) {
  send_out_of_turn<msg_cr_sync_users>(t);
  Sweep::fresh_connection fresh;
  Sweep::log_in(fresh);
  // Timestamps the office never gave, digests of nothing: answered with what is newer.
  msg_cr_sync_users sync;
  // Lies beyond any timestamp this office has given, so no user counts as newer and the list in
  // the answer must be empty. The digest works the other way: it matches nothing the office holds,
  // so the office data must be reported as changed.
  sync.last_known_user_timestamp = 999999999;
  sync.private_data_timestamp = -5;
  sync.office_data_digest = ClearBuffer("no digest");
  const auto answered = fresh.client.exchange<msg_sr_sync_users>(sync);
  ASSERT_NE(answered, nullptr);
  EXPECT_TRUE(answered->success);
  EXPECT_TRUE(answered->users.empty());
  EXPECT_TRUE(answered->office_data_changed);
}

void sweep_sync_objects(Sweep& t) {
  send_out_of_turn<msg_cr_sync_objects>(t);
  Sweep::fresh_connection fresh;
  Sweep::log_in(fresh);
  // The users' step comes before the objects' step. It is sent with default fields only to bring
  // the connection that far, and just its answer's arrival is checked.
  msg_cr_sync_users users;
  ASSERT_NE(fresh.client.exchange<msg_sr_sync_users>(users), nullptr);
  msg_cr_sync_objects sync;
  sync.last_known_object_timestamp = -1;
  const auto answered = fresh.client.exchange<msg_sr_sync_objects>(sync);
  ASSERT_NE(answered, nullptr);
  EXPECT_TRUE(answered->success);
}

void sweep_get_changed_objects(Sweep& t) {
  send_out_of_turn<msg_cr_get_changed_objects>(t);
  Sweep::fresh_connection fresh;
  Sweep::log_in(fresh);
  msg_cr_sync_users users;
  ASSERT_NE(fresh.client.exchange<msg_sr_sync_users>(users), nullptr);
  // Audit numbers that do not match the ids, in number and in value.
  for (const std::vector<int32_t>& numbers :
       std::vector<std::vector<int32_t>>{{}, {0, 0, 0, 0, 0}, {999, -7}}) {
    // Each round asks for the ids anew, so the numbers are judged against an answer just given,
    // and a refusal in one round must not keep the next from starting.
    msg_cr_sync_objects sync;
    const auto ids = fresh.client.exchange<msg_sr_sync_objects>(sync);
    ASSERT_NE(ids, nullptr);
    // The rows are chosen for exactly two ids, the office's object_count: no numbers, five numbers
    // for two ids, and two numbers with wrong values. With another count the last row would no
    // longer be a mismatch in value alone.
    ASSERT_EQ(ids->changed_object_ids.size(), 2u);
    msg_cr_get_changed_objects get;
    get.newest_audit_numbers = numbers;
    const auto refused = fresh.client.exchange<msg_sr_get_changed_objects>(get);
    ASSERT_NE(refused, nullptr);
    EXPECT_FALSE(refused->success) << numbers.size();
  }
}

void sweep_sync_private_data(Sweep& t) {
  send_out_of_turn<msg_cr_sync_object_private_data>(t);
  Sweep::fresh_connection fresh;
  Sweep::log_in(fresh);
  msg_cr_sync_users users;
  ASSERT_NE(fresh.client.exchange<msg_sr_sync_users>(users), nullptr);
  msg_cr_sync_objects objects;
  // With the office's newest timestamp no object counts as changed, so the private data can be
  // asked for next without a request for changed objects in between.
  objects.last_known_object_timestamp = Sweep::office().last_timestamp();
  ASSERT_NE(fresh.client.exchange<msg_sr_sync_objects>(objects), nullptr);
  msg_cr_sync_object_private_data sync;
  sync.last_known_private_data_timestamp = -999;
  const auto answered = fresh.client.exchange<msg_sr_sync_object_private_data>(sync);
  ASSERT_NE(answered, nullptr);
  EXPECT_TRUE(answered->success);
}

void sweep_modify_user(Sweep& t) {
  const std::string office_name = Sweep::office().name();
  msg_cr_modify_user other;
  // The sweeper is the security officer, and even so this request accepts only the sender's own
  // record; changes to others go through msg_cr_manage_users.
  other.user = record_of(kUser2);
  t.expect_refused(other, "another user's record");
  msg_cr_modify_user elsewhere;
  elsewhere.user = record_of(kUser1, "Another Office");
  t.expect_refused(elsewhere, "a record of another office");
  msg_cr_modify_user empty;
  empty.user = stranger(kUser1);
  t.expect_refused(empty, "a record without passphrase or keys");
  msg_cr_modify_user digest;
  // The record is user01's own and complete, so the digest is what is wrong: office data may
  // replace only the state whose digest the sender names.
  digest.user = record_of(kUser1);
  digest.office_data_included = true;
  digest.office_data_digest = ClearBuffer("not the stored digest");
  t.expect_refused(digest, "office data over another digest");
  // Read before the request and compared exactly afterwards: the server accepts the office name in
  // capitals but must keep the spelling it had.
  const std::string stored = Sweep::office().find_user(kUser1)->get_officename();
  msg_cr_modify_user upper_case;
  upper_case.user = record_of(kUser1, upper(office_name));
  t.expect_taken(upper_case, "the own record, its office named in capitals");
  EXPECT_EQ(Sweep::office().find_user(kUser1)->get_officename(), stored);
}

void sweep_modify_user_private_data(Sweep& t) {
  msg_cr_modify_user_private_data other;
  other.user = record_of(kUser2);
  t.expect_refused(other, "another user's private data");
  msg_cr_modify_user_private_data none;
  // Names the right user and office, so what is left to refuse is the lack of private data.
  none.user = stranger(kUser1);
  t.expect_refused(none, "no private data");
  msg_cr_modify_user_private_data elsewhere;
  elsewhere.user = record_of(kUser1, "Another Office");
  t.expect_refused(elsewhere, "a record of another office");
  const std::string stored = Sweep::office().find_user(kUser1)->get_officename();
  msg_cr_modify_user_private_data upper_case;
  upper_case.user = record_of(kUser1, upper(Sweep::office().name()));
  t.expect_taken(upper_case, "the own private data, the office named in capitals");
  EXPECT_EQ(Sweep::office().find_user(kUser1)->get_officename(), stored);
}

void sweep_set_user_key_signatures(Sweep& t) {
  // The rows go from a user nobody knows, over user04, for whom neither -1 nor 0 is a key set
  // because there is none, to an index of 7 for user02, and end with names whose set 0 is asked
  // for, the sender's own among them. Only name and index are filled in, never signature bytes, so
  // the last rows have to be refused as well.
  for (const auto& [user, key_index] :
       std::vector<std::pair<std::string, int32_t>>{{"user99", 0},
                                                    {"user04", -1},
                                                    {"user04", 0},
                                                    {kUser2, 7},
                                                    {upper(kUser2), 0},
                                                    {kUser1, 0}}) {
    msg_cr_set_user_key_signatures set;
    set.last_known_user_timestamp = 424242;
    auto signature = std::make_unique<vaulder_user_key_signature>();
    signature->user_name = user;
    signature->key_index = key_index;
    set.signatures.push_back(std::move(signature));
    t.expect_refused(set, "a signature on " + user + " key set " + std::to_string(key_index));
  }
}

void sweep_manage_users(Sweep& t) {
  // Wraps one user in a request with a default-constructed log object. That object is present but
  // empty, and the server must treat it as no log at all, which is what the third and fourth
  // requests rely on.
  const auto managed = [](std::unique_ptr<vaulder_user> user) {
    msg_cr_manage_users manage;
    manage.users.push_back(std::move(user));
    manage.log_object = std::make_unique<vaulder_object>();
    return manage;
  };
  msg_cr_manage_users elsewhere = managed(record_of(kUser2, "Another Office"));
  t.expect_refused(elsewhere, "a user of another office");
  auto renamed = record_of(kUser2);
  // Turns user02's record into one for a name that differs from a stored one only in case. Taking
  // it as a new user would leave two users whom the login, which ignores case, could not tell
  // apart.
  renamed->set_username(upper(kUser2));
  msg_cr_manage_users twin = managed(std::move(renamed));
  t.expect_refused(twin, "a new user named as a stored one in capitals");
  msg_cr_manage_users no_log = managed(record_of(kUser2));
  t.expect_refused(no_log, "no log object");
  msg_cr_manage_users not_managed = managed(record_of(kUser1));
  t.expect_refused(not_managed, "the officer itself, no log object");

  // The user manager's edit as the client sends it: another member's full name, the office
  // named in lower case as the connect dialog leaves it (the office's own name has capitals).
  // Taken, and the member stays.
  std::unique_ptr<vaulder_user> edited;
  // This time the engine client builds the request from its own copy of user02, so the answer goes
  // to it and shows as a completion event. user02 is also the suite's other member, so the check
  // at the end of the test proves that its running session survives the change.
  ASSERT_TRUE(t.sweeper_engine().get_user(kUser2, edited));
  edited->set_officename(lower_case(Sweep::office().name()));
  edited->set_full_name("Ann Other");
  edited->set_change_mark(kModify);
  std::vector<std::unique_ptr<vaulder_user>> users;
  users.push_back(std::move(edited));
  int32_t request_id = 0;
  ASSERT_TRUE(t.sweeper_engine().enqueue_request_manage_users(users, nullptr, request_id));
  EXPECT_EQ(t.completion(request_id), kEventRequestSucceeded);
  const std::unique_ptr<vaulder_user> stored = Sweep::office().find_user(kUser2);
  EXPECT_EQ(stored->get_full_name(), "Ann Other");
  // Unlike msg_cr_modify_user, which keeps the stored spelling of the office name, this request
  // stores the record's spelling as sent. user02 keeps the lower-case name for the rest of the
  // suite.
  EXPECT_EQ(stored->get_officename(), lower_case(Sweep::office().name()));
}

void sweep_set_share_groups(Sweep& t) {
  msg_cr_set_share_groups wrong_digest;
  wrong_digest.share_groups_digest = ClearBuffer("not the stored digest");
  t.expect_refused(wrong_digest, "groups over another digest");
  msg_cr_set_share_groups unsigned_groups;
  // With the current digest filled in, the request gets past the comparison that stopped the one
  // before, and the missing signature is what remains to be refused.
  Sweep::office().get_share_groups_digest(unsigned_groups.share_groups_digest);
  t.expect_refused(unsigned_groups, "groups nobody signed");
}

void sweep_set_office_data(Sweep& t) {
  msg_cr_set_office_data wrong_digest;
  wrong_digest.office_data_digest = ClearBuffer("not the stored digest");
  t.expect_refused(wrong_digest, "office data over another digest");
  msg_cr_set_office_data unsigned_data;
  // The same two steps as for the share groups: the true digest is fetched so that the refusal is
  // for the missing signature and not for the digest again.
  Sweep::office().get_office_data_digest(unsigned_data.office_data_digest);
  t.expect_refused(unsigned_data, "office data nobody signed");
}

void sweep_set_object_private_data(Sweep& t) {
  msg_cr_set_object_private_data none;
  t.expect_refused(none, "no records");
  // The rows pair the sender with an object the office does not hold, another user with an
  // existing object, the sender's name in capitals with that object, and the sender with id 0.
  for (const auto& [user, id] : std::vector<std::pair<std::string, uint64_t>>{
           {kUser1, 999}, {kUser2, 1}, {upper(kUser1), 1}, {kUser1, 0}}) {
    msg_cr_set_object_private_data set;
    auto record = std::make_unique<vaulder_object_private_data>();
    record->set_username(user);
    record->set_object_id(id);
    set.private_data.push_back(std::move(record));
    t.expect_refused(set, user + "'s private data of object " + std::to_string(id));
  }
}

// An object record as a request carries it: the office's own record of `id` (audits by
// several members), or an empty one.
std::unique_ptr<vaulder_object> object_record(uint64_t id) {
  // Three outcomes, by id: 0 gives an empty record, 1 gives a copy of what the office holds, and
  // 999, for which the office has no copy, gives an empty record that carries the number 999.
  if (id != 0) {
    std::unique_ptr<vaulder_object> held = Sweep::office().object_copy(id);
    if (held != nullptr) return held;
  }
  auto record = std::make_unique<vaulder_object>();
  record->set_object_id(id);
  return record;
}

// Shared by creating and modifying, whose requests both hold records, flags and private data as
// parallel arrays with one entry per object. `created` says which of the two is meant.
template <class Request>
void sweep_object_records(Sweep& t, bool created) {
  Request empty;
  t.expect_refused(empty, "no records");
  Request unmatched;
  unmatched.objects.push_back(object_record(0));
  // Two flags for one record.
  unmatched.flags = {false, false};
  t.expect_refused(unmatched, "flags that do not match the records");
  for (const uint64_t id : {uint64_t{0}, uint64_t{1}, uint64_t{999}}) {
    Request request;
    request.objects.push_back(object_record(id));
    // A new object has no id yet, so for creation even the copy of object 1 is sent with id 0: an
    // existing object's content and audits offered as a new one. The trace text still names the id
    // the record was made from.
    if (created) request.objects.back()->set_object_id(0);
    request.flags = {true};
    // One flag and one empty private data entry match the single record in number, so the refusal
    // is for the record and not for the arrays.
    request.private_data.emplace_back();
    t.expect_refused(request, "object " + std::to_string(id) + " as the records hold it");
  }
}

void sweep_create_objects(Sweep& t) { sweep_object_records<msg_cr_create_objects>(t, true); }

void sweep_modify_objects(Sweep& t) {
  sweep_object_records<msg_cr_modify_objects>(t, false);
  // A change the sweeper signed for object 1, sent for object 2.
  std::unique_ptr<vaulder_object> change =
      Sweep::office().prepare_change(1, kUser1, [](vaulder_object&, vaulder_user&) {});
  // The change itself is in order, signed by user01 for object 1 with nothing edited. Only the id
  // is altered after signing, so the server must notice that the signed content belongs to another
  // object. Flags and private data match in number, which leaves the id as the one thing wrong.
  change->set_object_id(2);
  msg_cr_modify_objects moved;
  moved.objects.push_back(std::move(change));
  moved.flags = {false};
  moved.private_data.emplace_back();
  t.expect_refused(moved, "object 1's change sent for object 2");
}

void sweep_delete_objects(Sweep& t) {
  // No row names object 1 or 2. Other cases need both, so a row that really deleted one would
  // break them.
  for (const std::vector<uint64_t>& ids : std::vector<std::vector<uint64_t>>{{}, {999}, {0}}) {
    msg_cr_delete_objects remove;
    remove.object_ids = ids;
    t.expect_refused(remove, std::to_string(ids.size()) + " ids");
  }
}

void sweep_upload_chunk(Sweep& t) {
  // For 999 and 0 the record is empty; for 1 it is the office's own. Even that one is refused,
  // because no upload of it is under way.
  for (const uint64_t id : {uint64_t{999}, uint64_t{1}, uint64_t{0}}) {
    msg_cr_upload_object_version_chunk upload;
    upload.object = object_record(id);
    upload.chunk = ClearBuffer("a chunk nobody asked for");
    t.expect_refused(upload, "a chunk of object " + std::to_string(id));
  }
}

void sweep_download_chunks(Sweep& t) {
  // The three arrays run in parallel: entry i of each gives version, offset and length of one
  // piece.
  struct range {
    uint64_t id;
    std::vector<int32_t> versions;
    std::vector<int64_t> offsets;
    std::vector<uint32_t> lengths;
  };
  // One thing is wrong per row: an unknown object, two versions for one offset and length, version
  // 77, offset -1, a length past the content. The last row is the edge of the arithmetic:
  // INT64_MAX plus 0xFFFFFFFF does not fit into 64 signed bits, and a sum wrapped round would be
  // negative and look like an end within the content.
  for (const range& r : std::vector<range>{{999, {1}, {0}, {1}},
                                           {1, {1, 2}, {0}, {1}},
                                           {1, {77}, {0}, {1}},
                                           {1, {1}, {-1}, {1}},
                                           {1, {1}, {0}, {0xFFFFFFFFu}},
                                           {1, {1}, {INT64_MAX}, {0xFFFFFFFFu}}}) {
    msg_cr_download_object_version_chunks download;
    download.object_id = r.id;
    download.version_ids = r.versions;
    download.offsets = r.offsets;
    download.lengths = r.lengths;
    t.expect_refused(download, "bytes of object " + std::to_string(r.id) + " not held");
  }
}

void sweep_open_chat(Sweep& t) {
  msg_cr_open_chat empty;
  empty.chat_session = std::make_unique<vaulder_chat_session>();
  t.expect_refused(empty, "a chat of nobody");
  msg_cr_open_chat foreign;
  // The office itself makes this session, for user02 with user02 and user03 as members. The
  // sweeper who sends it is user01, neither its maker nor a member.
  foreign.chat_session = Sweep::office().make_chat_session(kUser2, {kUser2, kUser3});
  t.expect_refused(foreign, "another member's chat");
}

void sweep_chat_message(Sweep& t) {
  // Only the id is kept; the session object is gone at the end of the statement. It stands for a
  // chat without the sweeper, next to the ids 0 and 999999.
  const uint64_t foreign =
      Sweep::office().make_chat_session(kUser2, {kUser2, kUser3})->get_chat_id();
  for (const uint64_t chat_id : {uint64_t{0}, uint64_t{999999}, foreign}) {
    msg_cr_chat_message message;
    message.chat_id = chat_id;
    message.message = ClearBuffer("hello");
    t.expect_refused(message, "a message to chat " + std::to_string(chat_id));
  }
}

void sweep_leave_chat(Sweep& t) {
  const uint64_t foreign =
      Sweep::office().make_chat_session(kUser2, {kUser2, kUser3})->get_chat_id();
  // The same three ids as for a message: leaving a chat the sender is not in must be refused and
  // not passed over as already done.
  for (const uint64_t chat_id : {uint64_t{0}, uint64_t{999999}, foreign}) {
    msg_cr_leave_chat leave;
    leave.chat_id = chat_id;
    t.expect_refused(leave, "leaving chat " + std::to_string(chat_id));
  }
}

void sweep_change_user_status(Sweep& t) {
  msg_cr_change_user_status status;
  // A text of 4000 characters has to be accepted as it is. The check at the end of the test then
  // replaces it with a short one, so it does not stay as user01's status.
  status.status_text = std::string(4000, 'z');
  t.expect_taken(status, "a long status text");
}

void sweep_get_recovery_material(Sweep& t) {
  // Read when the case runs, since an earlier case may have changed user02's record. The first two
  // rows vary the name at this timestamp, the third keeps the name and goes 1000 past the
  // timestamp, the last has neither.
  const int64_t stored = Sweep::office().find_user(kUser2)->get_timestamp();
  for (const auto& [user, timestamp] : std::vector<std::pair<std::string, int64_t>>{
           {"user99", stored}, {upper(kUser2), stored}, {kUser2, stored + 1000}, {"", 0}}) {
    msg_cr_get_user_key_recovery_material get;
    get.user_name = user;
    get.user_timestamp = timestamp;
    t.expect_refused(get, "the material of " + user);
  }
}

// Shared by the two recovery requests that carry a user's whole record. The records go from an
// unknown name, over a known name with nothing behind it, to a complete record whose office name
// alone is wrong.
template <class Request>
void sweep_whole_records(Sweep& t) {
  Request unknown;
  unknown.user = stranger("user99");
  t.expect_refused(unknown, "a record of nobody the office knows");
  Request empty;
  empty.user = stranger(kUser2);
  t.expect_refused(empty, "a record without passphrase");
  Request elsewhere;
  elsewhere.user = record_of(kUser2, "Another Office");
  t.expect_refused(elsewhere, "a record of another office");
}

void sweep_disclose(Sweep& t) {
  sweep_whole_records<msg_cr_disclose_user_key_recovery_material>(t);
}

void sweep_recover(Sweep& t) {
  sweep_whole_records<msg_cr_recover_user_key>(t);
  // The officer hands back a member's own record, the office named in capitals: taken, and
  // kept under the stored spelling of the office.
  const std::string stored = Sweep::office().find_user(kUser3)->get_officename();
  msg_cr_recover_user_key upper_case;
  // Apart from the office name this is user03's record as the office holds it, passphrase and keys
  // included, so the cases that log in as user03 work whether they run before or after this one.
  upper_case.user = record_of(kUser3, upper(Sweep::office().name()));
  t.expect_taken(upper_case, "a member's record, its office in capitals");
  EXPECT_EQ(Sweep::office().find_user(kUser3)->get_officename(), stored);
}

// The one list of what is swept, used both to make the test cases and to compare them with the
// catalogue. A new request type needs a case function and a row here; until then the last test of
// the file fails.
std::vector<sweep_row> sweep_rows() {
  return {
      {msg_cr_login::kType, sweep_login},
      {msg_cr_authenticate::kType, sweep_authenticate},
      {msg_cr_sync_users::kType, sweep_sync_users},
      {msg_cr_modify_user::kType, sweep_modify_user},
      {msg_cr_modify_user_private_data::kType, sweep_modify_user_private_data},
      {msg_cr_set_user_key_signatures::kType, sweep_set_user_key_signatures},
      {msg_cr_manage_users::kType, sweep_manage_users},
      {msg_cr_set_share_groups::kType, sweep_set_share_groups},
      {msg_cr_sync_objects::kType, sweep_sync_objects},
      {msg_cr_get_changed_objects::kType, sweep_get_changed_objects},
      {msg_cr_sync_object_private_data::kType, sweep_sync_private_data},
      {msg_cr_set_object_private_data::kType, sweep_set_object_private_data},
      {msg_cr_create_objects::kType, sweep_create_objects},
      {msg_cr_modify_objects::kType, sweep_modify_objects},
      {msg_cr_delete_objects::kType, sweep_delete_objects},
      {msg_cr_upload_object_version_chunk::kType, sweep_upload_chunk},
      {msg_cr_download_object_version_chunks::kType, sweep_download_chunks},
      {msg_cr_open_chat::kType, sweep_open_chat},
      {msg_cr_chat_message::kType, sweep_chat_message},
      {msg_cr_leave_chat::kType, sweep_leave_chat},
      {msg_cr_change_user_status::kType, sweep_change_user_status},
      {msg_cr_set_office_data::kType, sweep_set_office_data},
      {msg_cr_init::kType, sweep_init},
      {msg_cr_get_user_key_recovery_material::kType, sweep_get_recovery_material},
      {msg_cr_disclose_user_key_recovery_material::kType, sweep_disclose},
      {msg_cr_recover_user_key::kType, sweep_recover},
  };
}

// A fatal assertion inside a case leaves only the case's function, so the members are checked even
// after a case has failed half way.
TEST_P(ClientRequestSweepTest, IsAnsweredAndTheMembersStayServed) {
  GetParam().cases(*this);
  expect_members_served();
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, ClientRequestSweepTest, ::testing::ValuesIn(sweep_rows()),
                         [](const ::testing::TestParamInfo<sweep_row>& info) {
                           // gtest needs these names to be unique and made of letters, digits and
                           // underscores, which class names are. The row's type must be one the
                           // catalogue knows, because the entry found is used directly.
                           return std::string(find_message_type(info.param.type)->class_name);
                         });

// Goes from the catalogue to the rows and looks only at entries of the request kind. The set folds
// a type listed twice into one, so a doubled row does not show here; gtest refuses it above for
// its repeated test name.
TEST(ClientRequestSweepRowsTest, EveryRequestTypeOfTheCatalogueHasARow) {
  std::set<uint32_t> swept;
  for (const sweep_row& row : sweep_rows()) swept.insert(row.type);
  for (const message_type& row : message_catalogue()) {
    if (row.kind == message_kind::request) EXPECT_EQ(swept.count(row.type), 1u) << row.class_name;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
