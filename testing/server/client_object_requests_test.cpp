// The object requests between two engine clients of one office through the test server: one
// member creates, changes, locks, unlocks, overrides, unshares and deletes objects, the other
// hears of each through the server's notifications (38, 41 with the modify flags, 42) and its
// local database follows; a member taken off a share list loses the object and its data file.
// Refused requests leave a log line and event 18 and store nothing; a worker that gives up
// ends its action with event 18.
#include "engine/database/database.h"
#include "engine/store/datastream_files.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/transport/testing/transport_test_support.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using transport_test::log_capture;

constexpr uint32_t kDocument = 1;
constexpr uint32_t kLockFlag = 0x1;
constexpr uint32_t kUnlockFlag = 0x2;
constexpr uint32_t kOverrideLockFlag = 0x4;
constexpr uint32_t kMetadataFlag = 0x8;
constexpr uint32_t kShareListFlag = 0x10;
constexpr uint32_t kUnshareFlag = 0x20;

using create_entries = std::vector<vaulder_client_create_object_parameters>;

class ClientObjectRequestsTest : public client_request_test {
 protected:
  // Two fixture objects with versions, made by user01 (its manager) and user02.
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 3;
    options.object_count = 2;
    office_ = new test_peer::office(options);
  }

  void SetUp() override {
    SetLogSink(log_to_stderr);  // a log_capture of an earlier test left none
    client_request_test::SetUp();
    other_ = std::make_unique<member>(directory_.string() + "_member");
  }
  void TearDown() override {
    other_.reset();
    client_request_test::TearDown();
  }

  // Synchronises the other member's session as `user`.
  void synchronise_other(const std::string& user = kUser2) {
    ASSERT_TRUE(
        other_->client->open(loopback_settings(server_->port(), other_->directory.string(), user,
                                               office_->name(), office_->passphrase(user))));
    ASSERT_TRUE(other_->client->start_online());
    ASSERT_TRUE(other_->recorder.wait_for(kEventSynchronisationSummary));
    other_->client->release_blocked_notifications();
    other_->recorder.clear();
  }

  static void stop(vaulder_client& client, event_recorder& recorder) {
    if (client.is_online_session()) client.stop_online();
    ASSERT_TRUE(recorder.wait_for(kEventDisconnected));
    ASSERT_TRUE(eventually([&] { return client.get_state() == vaulder_client::kClosed; }));
  }

  // A document entry as the create wizard fills it: the header names it, the unique id is the
  // one callback 15 gives that header, the share list user01 manager, user02 author, user03
  // reader.
  static vaulder_client_create_object_parameters document(const std::string& name,
                                                          bool private_data = false) {
    vaulder_client_create_object_parameters entry;
    entry.object_type = kDocument;
    entry.header = std::make_unique<ClearBuffer>(("header of " + name).c_str());
    entry.metadata = std::make_unique<ClearBuffer>(("metadata of " + name).c_str());
    office_unique_id(kDocument, *entry.header, entry.unique_id);
    entry.share_list.set_permissions(kUser1, vaulder_object_share_list::kManager);
    entry.share_list.set_permissions(kUser2, vaulder_object_share_list::kAuthor);
    entry.share_list.set_permissions(kUser3, vaulder_object_share_list::kReader);
    if (private_data) entry.private_data = std::make_unique<ClearBuffer>("notes on the document");
    return entry;
  }

  // The user list's timestamp a share list is made against, as the client holds it.
  int64_t user_list_timestamp() {
    std::unique_ptr<vaulder_user_info> users;
    EXPECT_TRUE(client_->get_user_info(users));
    return users != nullptr ? users->get_newest_timestamp() : 0;
  }

  template <class... Entries>
  object_request_payload<vaulder_client_create_object_parameters> documents(Entries... entries) {
    auto payload = std::make_shared<create_entries>();
    (payload->push_back(std::move(entries)), ...);
    for (auto& entry : *payload) entry.last_known_user_timestamp = user_list_timestamp();
    return payload;
  }

  // The event of `code` whose parameter is `parameter`, waited for up to a minute.
  static std::optional<engine_event> event_of(event_recorder& recorder, int32_t code,
                                              int32_t parameter) {
    std::optional<engine_event> found;
    eventually([&] {
      for (const engine_event& e : recorder.events()) {
        if (e.code == code && e.parameter == parameter) found = e;
      }
      return found.has_value();
    });
    return found;
  }

  // The record of the member's next notification of `code` (38, 41, 42).
  std::unique_ptr<vaulder_client_notification_data> notified(int32_t code) {
    std::unique_ptr<vaulder_client_notification_data> record;
    if (!other_->recorder.wait_for(code)) return record;
    const engine_event e = *other_->recorder.find(code);
    EXPECT_TRUE(other_->client->pop_notification_data(e.data_id, record));
    other_->recorder.clear();
    return record;
  }

  // The request's result record after event 17.
  std::unique_ptr<vaulder_client_request_data> succeeded(vaulder_client& client,
                                                         event_recorder& recorder, int32_t id) {
    std::unique_ptr<vaulder_client_request_data> record;
    const std::optional<engine_event> done = event_of(recorder, kEventRequestSucceeded, id);
    if (!done.has_value()) {
      ADD_FAILURE() << "request " << id << " did not succeed";
      return record;
    }
    EXPECT_TRUE(client.pop_request_data(done->data_id, record));
    return record;
  }

  std::unique_ptr<vaulder_database> open_database(const std::filesystem::path& folder,
                                                  const std::string& user) {
    std::unique_ptr<vaulder_database> database;
    EXPECT_EQ(
        vaulder_database::open_for_user(&database, folder.string() + "/",
                                        vaulder_database::kDatabaseType, office_->name(), user),
        vaulder_database::open_result::kOpened);
    return database;
  }

  static std::filesystem::path data_file(const std::filesystem::path& folder,
                                         const std::string& user, uint64_t id) {
    std::filesystem::path path;
    EXPECT_TRUE(datastream_files(folder / user / office_->name())
                    .make_version_datastream_file_path(id, &path));
    return path;
  }

  // Chunks of 16 KiB, so that a 40,000-byte version goes up in three.
  static void use_small_chunks() {
    streaming_settings& settings = callbacks_state().settings;
    settings.upload_chunk_size = kChunk;
    settings.read_chunk_size = kChunk;
    settings.delta_window = 32768;
    settings.download_request_byte_limit = 3 * kChunk;
  }
  std::unique_ptr<ConstructorInputStream> content() {
    return std::make_unique<MemoryConstructorInputStream>(kChunk, stream_identity{}, nullptr,
                                                          content_.data(),
                                                          static_cast<uint32_t>(content_.size()));
  }

  // Bytes that do not compress, so that the chunks stay as many as the size says.
  static std::vector<uint8_t> noise(size_t size) {
    std::vector<uint8_t> out(size);
    uint32_t state = 12345;
    for (uint8_t& byte : out) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<uint8_t>(state >> 24);
    }
    return out;
  }

  static constexpr uint32_t kChunk = 16384;
  const std::vector<uint8_t> content_ = noise(40000);
  std::unique_ptr<member> other_;
};

TEST_F(ClientObjectRequestsTest, OneMembersObjectRequestsReachTheOther) {
  start_server();
  log_capture log;
  synchronise(kUser1);
  synchronise_other(kUser2);
  vaulder_client& a = client();
  vaulder_client& b = *other_->client;

  // Create: two documents, private data for the first only.
  int32_t id = -1;
  ASSERT_TRUE(
      a.enqueue_request_create_objects(documents(document("alpha", true), document("beta")), id));
  std::unique_ptr<vaulder_client_request_data> created = succeeded(a, recorder_, id);
  ASSERT_NE(created, nullptr);
  ASSERT_EQ(created->first_ids.size(), 2u);
  const auto alpha = static_cast<uint64_t>(created->first_ids[0]);
  const auto beta = static_cast<uint64_t>(created->first_ids[1]);
  const std::unique_ptr<vaulder_object_private_data> notes =
      office_->object_private_data(kUser1, alpha);
  ASSERT_NE(notes, nullptr);
  EXPECT_EQ(created->second_value, static_cast<int64_t>(notes->get_timestamp()));
  EXPECT_EQ(office_->object_private_data(kUser1, beta), nullptr);
  std::unique_ptr<vaulder_client_notification_data> heard = notified(kEventObjectsCreated);
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->text, kUser1);
  EXPECT_EQ(heard->ids, created->first_ids);

  // A stored unique id: event 19 with the entry's index and the stored object's id, nothing
  // sent; one name twice in a batch: the worker gives up.
  recorder_.clear();
  const int64_t before = office_->last_timestamp();
  ASSERT_TRUE(
      a.enqueue_request_create_objects(documents(document("gamma"), document("alpha")), id));
  const std::optional<engine_event> in_use = event_of(recorder_, kEventNameInUse, id);
  ASSERT_TRUE(in_use.has_value());
  std::unique_ptr<vaulder_client_request_data> duplicate;
  ASSERT_TRUE(a.pop_request_data(in_use->data_id, duplicate));
  EXPECT_EQ(duplicate->text, "duplicate id");
  EXPECT_EQ(duplicate->first_ids, std::vector<int64_t>{1});
  EXPECT_EQ(duplicate->second_ids, std::vector<int64_t>{static_cast<int64_t>(alpha)});
  ASSERT_TRUE(
      a.enqueue_request_create_objects(documents(document("delta"), document("delta")), id));
  EXPECT_TRUE(event_of(recorder_, kEventRequestFailed, id).has_value());
  EXPECT_TRUE(log_capture::wait_for("vaulder_client::request_create_objects: duplicate ids",
                                    transport_test::kPatience));
  EXPECT_EQ(office_->last_timestamp(), before);

  // The changes, each with the flags the other member hears of.
  const auto change_heard = [&](bool ours, int32_t request, uint64_t object, uint32_t flags) {
    SCOPED_TRACE("object " + std::to_string(object) + " flags " + std::to_string(flags));
    vaulder_client& sender = ours ? a : b;
    event_recorder& sender_events = ours ? recorder_ : other_->recorder;
    ASSERT_NE(succeeded(sender, sender_events, request), nullptr);
    std::unique_ptr<vaulder_client_notification_data> record;
    if (ours) {
      record = notified(kEventObjectsModified);
    } else {
      ASSERT_TRUE(recorder_.wait_for(kEventObjectsModified));
      ASSERT_TRUE(a.pop_notification_data(recorder_.find(kEventObjectsModified)->data_id, record));
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->text, ours ? kUser1 : kUser2);
    EXPECT_EQ(record->ids, std::vector<int64_t>{static_cast<int64_t>(object)});
    EXPECT_EQ(record->numbers, std::vector<uint32_t>{flags});
    recorder_.clear();
    other_->recorder.clear();
  };
  ASSERT_TRUE(a.request_lock_objects({alpha}, id));
  change_heard(true, id, alpha, kLockFlag);

  auto metadata =
      std::make_shared<std::vector<vaulder_client_modify_object_metadata_parameters>>(1);
  (*metadata)[0].object_id = alpha;
  (*metadata)[0].keep_lock = true;
  (*metadata)[0].header = std::make_unique<ClearBuffer>("header of alpha, renamed");
  (*metadata)[0].metadata = std::make_unique<ClearBuffer>("metadata of alpha, renamed");
  office_unique_id(kDocument, *(*metadata)[0].header, (*metadata)[0].unique_id);
  ASSERT_TRUE(a.enqueue_request_modify_object_metadata(metadata, id));
  change_heard(true, id, alpha, kMetadataFlag);

  auto share_lists =
      std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(1);
  (*share_lists)[0].object_id = alpha;
  (*share_lists)[0].keep_lock = false;
  (*share_lists)[0].last_known_user_timestamp = user_list_timestamp();
  (*share_lists)[0].share_list = document("alpha").share_list;
  (*share_lists)[0].share_list.set_permissions(kUser3, vaulder_object_share_list::kAuthor);
  ASSERT_TRUE(a.enqueue_request_modify_object_share_lists(share_lists, id));
  change_heard(true, id, alpha, kShareListFlag | kUnlockFlag);

  ASSERT_TRUE(b.request_lock_objects({beta}, id));
  change_heard(false, id, beta, kLockFlag);
  ASSERT_TRUE(a.request_unlock_objects({beta}, id));  // user02 holds the lock
  change_heard(true, id, beta, kOverrideLockFlag);
  ASSERT_TRUE(a.request_lock_objects({beta}, id));
  change_heard(true, id, beta, kLockFlag);
  ASSERT_TRUE(a.request_unlock_objects({beta}, id));
  change_heard(true, id, beta, kUnlockFlag);
  ASSERT_TRUE(b.request_unshare_objects({alpha}, id));
  change_heard(false, id, alpha, kUnshareFlag);

  ASSERT_TRUE(a.request_delete_objects({beta}, id));
  ASSERT_NE(succeeded(a, recorder_, id), nullptr);
  std::unique_ptr<vaulder_client_notification_data> deleted = notified(kEventObjectsDeleted);
  ASSERT_NE(deleted, nullptr);
  EXPECT_EQ(deleted->text, kUser1);
  EXPECT_EQ(deleted->ids, std::vector<int64_t>{static_cast<int64_t>(beta)});
  EXPECT_GT(deleted->timestamps[2], 0);

  // What each local database holds now, against the server's records.
  stop(a, recorder_);
  stop(b, other_->recorder);
  EXPECT_TRUE(server_->breaches().empty());
  const std::unique_ptr<vaulder_database> ours = open_database(directory_, kUser1);
  const std::unique_ptr<vaulder_database> theirs = open_database(other_->directory, kUser2);
  ASSERT_NE(ours, nullptr);
  ASSERT_NE(theirs, nullptr);
  const std::unique_ptr<vaulder_object> server_alpha = office_->object_copy(alpha);
  ASSERT_NE(server_alpha, nullptr);
  const vaulder_record_pointer<vaulder_object> stored_alpha = ours->fetch_object_cached(alpha);
  ASSERT_TRUE(stored_alpha);
  EXPECT_EQ(stored_alpha->get_timestamp(), server_alpha->get_timestamp());
  EXPECT_EQ(stored_alpha->get_audits().size(), server_alpha->get_audits().size());
  EXPECT_TRUE(stored_alpha->get_unique_id().get_id() == server_alpha->get_unique_id().get_id());
  EXPECT_FALSE(ours->fetch_object_cached(beta));
  EXPECT_TRUE(ours->fetch_object_private_data_cached(kUser1, alpha));
  EXPECT_FALSE(theirs->fetch_object_cached(alpha));  // unshared itself
  EXPECT_FALSE(theirs->fetch_object_cached(beta));   // deleted
  EXPECT_EQ(theirs->fetch_last_known_object_timestamp(), deleted->timestamps[2]);
  ours->close_database();
  theirs->close_database();
}

// user02 holds object 1's data; user01, its manager, takes user02 off the share list: user02's
// client drops the object with its data file when it hears of the change.
TEST_F(ClientObjectRequestsTest, AMemberTakenOffAShareListLosesTheObjectAndItsDataFile) {
  constexpr uint64_t kObject = 1;
  start_server();
  synchronise(kUser1);
  synchronise_other(kUser2);
  int32_t id = 0;
  ASSERT_TRUE(other_->client->request_download_object_versions(kObject, id));
  ASSERT_TRUE(event_of(other_->recorder, kEventDownloadFinished, id).has_value());
  other_->recorder.clear();
  const std::filesystem::path file = data_file(other_->directory, kUser2, kObject);
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_GT(std::filesystem::file_size(file), 0u);

  ASSERT_TRUE(client().request_lock_objects({kObject}, id));
  ASSERT_NE(succeeded(client(), recorder_, id), nullptr);
  ASSERT_NE(notified(kEventObjectsModified), nullptr);
  auto change =
      std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(1);
  (*change)[0].object_id = kObject;
  (*change)[0].last_known_user_timestamp = user_list_timestamp();
  (*change)[0].share_list.set_permissions(kUser1, vaulder_object_share_list::kManager);
  (*change)[0].share_list.set_permissions(kUser3, vaulder_object_share_list::kAuthor);
  ASSERT_TRUE(client().enqueue_request_modify_object_share_lists(change, id));
  ASSERT_NE(succeeded(client(), recorder_, id), nullptr);
  std::unique_ptr<vaulder_client_notification_data> heard = notified(kEventObjectsModified);
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->ids, std::vector<int64_t>{static_cast<int64_t>(kObject)});
  EXPECT_EQ(heard->numbers, std::vector<uint32_t>{kShareListFlag | kUnlockFlag});
  EXPECT_FALSE(std::filesystem::exists(file));

  stop(*other_->client, other_->recorder);
  const std::unique_ptr<vaulder_database> theirs = open_database(other_->directory, kUser2);
  ASSERT_NE(theirs, nullptr);
  EXPECT_FALSE(theirs->fetch_object_cached(kObject));
  theirs->close_database();
  EXPECT_TRUE(server_->breaches().empty());
}

// A lock belongs to the installation that took it: the server keeps no token of a client's
// change, so the same user's fresh data folder synchronises the object as locked elsewhere,
// and unlocking it there overrides it (a release needs the token the other installation
// holds; without one it stopped the engine).
TEST_F(ClientObjectRequestsTest, AUsersLockIsRemoteInTheUsersOtherDataFolder) {
  constexpr uint64_t kObject = 1;
  start_server();
  synchronise(kUser1);
  // Locked here, locked remotely: the two flags of the object's summary.
  const auto lock_of = [](vaulder_client& c) {
    vaulder_object_info info;
    EXPECT_TRUE(c.get_object_info(kObject, vaulder_object_info::kLock, info));
    return std::make_pair(info.get_is_locked_locally(), info.get_is_locked_remotely());
  };
  int32_t id = 0;
  ASSERT_TRUE(client().request_lock_objects({kObject}, id));
  ASSERT_NE(succeeded(client(), recorder_, id), nullptr);
  EXPECT_EQ(lock_of(client()), std::make_pair(true, false));
  stop(client(), recorder_);

  synchronise_other(kUser1);
  EXPECT_EQ(lock_of(*other_->client), std::make_pair(false, true));
  ASSERT_TRUE(other_->client->request_unlock_objects({kObject}, id));
  ASSERT_NE(succeeded(*other_->client, other_->recorder, id), nullptr);
  EXPECT_EQ(lock_of(*other_->client), std::make_pair(false, false));
  const std::unique_ptr<vaulder_object> held = office_->object_copy(kObject);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->get_audits().back()->get_action(), vaulder_object_audit::kOverrideLock);
  EXPECT_TRUE(server_->breaches().empty());
}

// Requests the server refuses, by its switch or by the record code's checks of the sender's
// rights (user03 is an author of object 1: it may lock it, not change its share list or
// delete it): the log line, event 18, and nothing stored.
TEST_F(ClientObjectRequestsTest, RefusedRequestsLogAndStoreNothing) {
  constexpr uint64_t kObject = 1;
  test_server::server_options options;
  options.connection.refused = {55, 57};
  start_server(options);
  log_capture log;
  synchronise(kUser3);
  vaulder_client& c = client();
  int32_t id = 0;
  ASSERT_TRUE(c.request_lock_objects({kObject}, id));
  ASSERT_NE(succeeded(c, recorder_, id), nullptr);

  const auto private_data = [&](int32_t& out) {
    auto entries = std::make_shared<std::vector<vaulder_client_object_private_data_entry>>(1);
    (*entries)[0].object_id = kObject;
    (*entries)[0].object = std::make_unique<ClearBuffer>("refused notes");
    return c.enqueue_request_set_object_private_data(entries, out);
  };
  const auto create = [&](int32_t& out) {
    return c.enqueue_request_create_objects(documents(document("refused")), out);
  };
  const auto share_list = [&](int32_t& out) {
    auto entries =
        std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(1);
    (*entries)[0].object_id = kObject;
    (*entries)[0].keep_lock = true;
    (*entries)[0].last_known_user_timestamp = user_list_timestamp();
    (*entries)[0].share_list.set_permissions(kUser3, vaulder_object_share_list::kManager);
    return c.enqueue_request_modify_object_share_lists(entries, out);
  };
  const auto remove = [&](int32_t& out) { return c.request_delete_objects({kObject}, out); };
  const struct {
    const char* what;
    std::function<bool(int32_t&)> request;
    std::string log_line;
  } rows[] = {
      {"private data", private_data,
       "vaulder_client::handle_set_object_private_data_response: request refused"},
      {"create", create, "vaulder_client::handle_create_response: request refused"},
      {"share list", share_list, "vaulder_client::handle_modify_response: invalid change"},
      {"delete", remove, "vaulder_client::handle_delete_response: not allowed to delete"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    recorder_.clear();
    int64_t objects_before = 0;
    int64_t private_data_before = 0;
    ASSERT_TRUE(c.get_last_known_object_timestamps(objects_before, private_data_before));
    ASSERT_TRUE(row.request(id));
    EXPECT_EQ(completion(id), kEventRequestFailed);
    EXPECT_TRUE(log_capture::wait_for(row.log_line, transport_test::kPatience));
    int64_t objects_after = 0;
    int64_t private_data_after = 0;
    ASSERT_TRUE(c.get_last_known_object_timestamps(objects_after, private_data_after));
    EXPECT_EQ(objects_after, objects_before);
    EXPECT_EQ(private_data_after, private_data_before);
  }
  EXPECT_NE(office_->object_copy(kObject), nullptr);
  ASSERT_TRUE(c.request_unlock_objects({kObject}, id));
  EXPECT_EQ(completion(id), kEventRequestSucceeded);
}

// A worker ends its action with event 18 when it gives up: a request pending when it starts
// (two requests queued at once), a change the local database refuses (metadata of an object
// the user has not locked). The queued entries are the work's own: the caller kept none. Then
// private data of an object, stored under the server's timestamp.
// Lock refused by the local database: false, the id spent, nothing sent.
TEST_F(ClientObjectRequestsTest, WorkersThatGiveUpEndTheirAction) {
  constexpr uint64_t kObject = 2;  // user02's own
  start_server();
  log_capture log;
  synchronise(kUser2);
  vaulder_client& c = client();

  // The first worker builds eight objects before it sends: the second request is queued by
  // then and finds the first pending when its worker starts.
  auto batch = std::make_shared<create_entries>();
  for (int i = 0; i < 8; ++i) batch->push_back(document("eta " + std::to_string(i)));
  for (auto& entry : *batch) entry.last_known_user_timestamp = user_list_timestamp();
  const auto notes = [&] {
    auto entries = std::make_shared<std::vector<vaulder_client_object_private_data_entry>>(1);
    (*entries)[0].object_id = kObject;
    (*entries)[0].object = std::make_unique<ClearBuffer>("notes on object 2");
    return entries;
  };
  int32_t first = 0;
  int32_t second = 0;
  ASSERT_TRUE(c.enqueue_request_create_objects(std::move(batch), first));
  ASSERT_TRUE(c.enqueue_request_set_object_private_data(notes(), second));
  EXPECT_EQ(completion(second), kEventRequestFailed);
  EXPECT_EQ(completion(first), kEventRequestSucceeded);
  int32_t id = 0;
  ASSERT_TRUE(c.enqueue_request_set_object_private_data(notes(), id));
  std::unique_ptr<vaulder_client_request_data> stored = succeeded(c, recorder_, id);
  ASSERT_NE(stored, nullptr);
  const std::unique_ptr<vaulder_object_private_data> held =
      office_->object_private_data(kUser2, kObject);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(stored->second_value, static_cast<int64_t>(held->get_timestamp()));

  auto metadata =
      std::make_shared<std::vector<vaulder_client_modify_object_metadata_parameters>>(1);
  (*metadata)[0].object_id = kObject;
  (*metadata)[0].header = std::make_unique<ClearBuffer>("header of object 2");
  (*metadata)[0].metadata = std::make_unique<ClearBuffer>("metadata");
  office_unique_id(kDocument, *(*metadata)[0].header, (*metadata)[0].unique_id);
  ASSERT_TRUE(c.enqueue_request_modify_object_metadata(std::move(metadata), id));
  EXPECT_EQ(completion(id), kEventRequestFailed);
  EXPECT_TRUE(log_capture::wait_for(
      "vaulder_client::request_modify_object_metadata: change refused", transport_test::kPatience));

  const size_t modify_requests = [&] {
    size_t count = 0;
    for (const auto& types : server_->received_types())
      count += std::count(types.begin(), types.end(), 60u);
    return count;
  }();
  int32_t spent = 0;
  EXPECT_FALSE(c.request_lock_objects({kObject, 999999}, spent));
  EXPECT_GT(spent, id);
  ASSERT_TRUE(c.request_lock_objects({kObject}, id));
  EXPECT_EQ(id, spent + 1);
  EXPECT_EQ(completion(id), kEventRequestSucceeded);
  size_t after = 0;
  for (const auto& types : server_->received_types())
    after += std::count(types.begin(), types.end(), 60u);
  EXPECT_EQ(after, modify_requests + 1);
  ASSERT_TRUE(c.request_unlock_objects({kObject}, id));
  EXPECT_EQ(completion(id), kEventRequestSucceeded);
}

// Transfers another member's change ends: user02 uploads document E (its lock) and downloads
// document D while the server holds its requests; user01 deletes D, then overrides the lock
// on E. user02's client cancels the download before it reports the deletion (30, then 42),
// and the upload before it reports the override (24, then 41).
TEST_F(ClientObjectRequestsTest, ChangesByOthersEndTheTransfersTheyConcern) {
  use_small_chunks();
  uint32_t d_version = 0;
  uint32_t e_version = 0;
  const uint64_t d = office_->create_document(kUser1);
  office_->create_version(d, kUser1, 0, &d_version);
  const uint64_t e = office_->create_document(kUser1);
  office_->create_version(e, kUser2, 0, &e_version);
  start_server();
  synchronise(kUser1);
  int32_t upload = 0;
  ASSERT_TRUE(
      client().request_upload_object_version(d, false, d_version, false, content(), upload));
  ASSERT_TRUE(event_of(recorder_, kEventUploadFinished, upload).has_value());
  recorder_.clear();

  test_server::server_options holding;
  holding.hold_type = 66;  // user02's upload chunk, and every request after it
  server_->set_options(holding);
  synchronise_other(kUser2);
  vaulder_client& b = *other_->client;
  ASSERT_TRUE(b.request_upload_object_version(e, false, e_version, false, content(), upload));
  const auto received = [&](uint32_t type) {
    const std::vector<std::vector<uint32_t>> all = server_->received_types();
    return all.size() == 2 && std::count(all[1].begin(), all[1].end(), type) != 0;
  };
  ASSERT_TRUE(eventually([&] { return received(66); }));
  int32_t download = 0;
  ASSERT_TRUE(b.request_download_object_versions(d, download));
  ASSERT_TRUE(eventually([&] { return received(68); }));

  // The codes of user02's events for the transfer `request` and the notification `code`.
  const auto sequence = [&](int32_t request, int32_t code) {
    std::vector<int32_t> out;
    for (const engine_event& event : other_->recorder.events()) {
      if (event.code == code ||
          (event.parameter == request && event.code >= kEventUploadStarted &&
           event.code <= kEventDownloadChunksAnswered && !is_figure_event(event.code))) {
        out.push_back(event.code);
      }
    }
    return out;
  };
  int32_t id = 0;
  ASSERT_TRUE(client().request_delete_objects({d}, id));
  // The client sends one request at a time: the unlock below waits for the delete's answer,
  // which may come after the other member's notice.
  ASSERT_NE(succeeded(client(), recorder_, id), nullptr);
  ASSERT_TRUE(other_->recorder.wait_for(kEventObjectsDeleted));
  EXPECT_EQ(
      sequence(download, kEventObjectsDeleted),
      (std::vector<int32_t>{kEventDownloadStarted, kEventDownloadAborted, kEventObjectsDeleted}));
  ASSERT_TRUE(client().request_unlock_objects({e}, id));
  ASSERT_TRUE(other_->recorder.wait_for(kEventObjectsModified));
  EXPECT_EQ(
      sequence(upload, kEventObjectsModified),
      (std::vector<int32_t>{kEventUploadStarted, kEventUploadAborted, kEventObjectsModified}));
  std::unique_ptr<vaulder_client_notification_data> heard;
  ASSERT_TRUE(
      b.pop_notification_data(other_->recorder.find(kEventObjectsModified)->data_id, heard));
  EXPECT_EQ(heard->numbers, std::vector<uint32_t>{kOverrideLockFlag});
}

// A share-list change of a document whose upload has a chunk in flight waits for that chunk's
// answer, then goes with the object's new timestamp and counters (the server's merge would
// refuse it otherwise); no chunk follows until the change is answered, and the upload ends.
TEST_F(ClientObjectRequestsTest, AChangeOfAnUploadingObjectWaitsForTheChunkInFlight) {
  use_small_chunks();
  uint32_t version = 0;
  const uint64_t d = office_->create_document(kUser1);
  office_->create_version(d, kUser1, 0, &version);
  test_server::server_options holding;
  holding.hold_type = 66;
  start_server(holding);
  synchronise(kUser1);
  int32_t upload = 0;
  ASSERT_TRUE(client().request_upload_object_version(d, false, version, false, content(), upload));
  const auto received = [&] {
    const std::vector<std::vector<uint32_t>> all = server_->received_types();
    return all.empty() ? std::vector<uint32_t>{} : all[0];
  };
  const auto count = [&](uint32_t type) {
    const std::vector<uint32_t> types = received();
    return std::count(types.begin(), types.end(), type);
  };
  ASSERT_TRUE(eventually([&] { return count(66) == 1; }));

  auto change =
      std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(1);
  (*change)[0].object_id = d;
  (*change)[0].keep_lock = true;
  (*change)[0].last_known_user_timestamp = user_list_timestamp();
  (*change)[0].share_list.set_permissions(kUser1, vaulder_object_share_list::kManager);
  (*change)[0].share_list.set_permissions(kUser2, vaulder_object_share_list::kReader);
  int32_t id = 0;
  ASSERT_TRUE(client().enqueue_request_modify_object_share_lists(change, id));
  // The worker builds one change in well under a second. Then nothing more may go while the
  // change waits: the frame counts it as pending.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(count(60), 0);
  int32_t refused = 0;
  EXPECT_FALSE(client().request_lock_objects({1}, refused));

  server_->release_held();
  EXPECT_EQ(completion(id), kEventRequestSucceeded);
  ASSERT_TRUE(event_of(recorder_, kEventUploadFinished, upload).has_value());
  const std::vector<uint32_t> types = received();
  const auto first_chunk = std::find(types.begin(), types.end(), 66u);
  const auto modify = std::find(types.begin(), types.end(), 60u);
  ASSERT_NE(modify, types.end());
  EXPECT_LT(first_chunk, modify);
  EXPECT_EQ(std::count(modify, types.end(), 66u), 2);  // the other two chunks, after it
  // The change's answer came before the second chunk's.
  std::vector<int32_t> order;
  for (const engine_event& e : recorder_.events()) {
    if ((e.code == kEventUploadChunkAnswered && e.parameter == upload) ||
        (e.code == kEventRequestSucceeded && e.parameter == id)) {
      order.push_back(e.code);
    }
  }
  EXPECT_EQ(order, (std::vector<int32_t>{kEventUploadChunkAnswered, kEventRequestSucceeded,
                                         kEventUploadChunkAnswered, kEventUploadChunkAnswered}));
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
