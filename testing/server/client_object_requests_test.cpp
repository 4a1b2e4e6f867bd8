// The object requests between two engine clients of one office through the test server: one
// member creates, changes, locks, unlocks, overrides, unshares and deletes objects, the other
// hears of each through the server's notifications (38, 41 with the modify flags, 42) and its
// local database follows; a member taken off a share list loses the object and its data file.
// Refused requests leave a log line and event 18 and store nothing; a worker that gives up
// ends its action with event 18.
#include "engine/database/database.h"
#include "engine/store/datastream_files.h"
#include "engine/transport/testing/transport_test_support.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {
namespace {

using transport_test::LogCapture;

constexpr uint32_t kDocument = 1;
constexpr uint32_t kLockFlag = 0x1;
constexpr uint32_t kUnlockFlag = 0x2;
constexpr uint32_t kOverrideLockFlag = 0x4;
constexpr uint32_t kMetadataFlag = 0x8;
constexpr uint32_t kShareListFlag = 0x10;
constexpr uint32_t kUnshareFlag = 0x20;

using create_entries = std::vector<vaulder_client_create_object_parameters>;

// Another member's engine client beside the fixture's, with its own events and data folder.
struct member {
  explicit member(const std::filesystem::path& folder) : directory(folder) {
    std::filesystem::remove_all(directory);
    client = std::make_unique<vaulder_client>();
    client->set_callbacks(test_callbacks(&recorder));
    recorder.observe(client.get());
  }
  ~member() {
    if (client->is_online_session()) {
      client->stop_online();
      eventually([&] { return client->get_state() == vaulder_client::kClosed; });
    }
    recorder.observe(nullptr);
    client->wait_for_event_thread();
    client.reset();
    std::filesystem::remove_all(directory);
  }
  event_recorder recorder;
  std::filesystem::path directory;
  std::unique_ptr<vaulder_client> client;
};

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
    client_request_test::SetUp();
    other_ = std::make_unique<member>(directory_.string() + "_member");
  }
  void TearDown() override {
    other_.reset();
    client_request_test::TearDown();
  }

  // Synchronises the other member's session as `user`.
  void synchronise_other(const std::string& user = kUser2) {
    ASSERT_TRUE(other_->client->open(vaulder_client::kNoProxy, "", 0, "", ObfuscatedString(),
                                     "127.0.0.1", server_->port(), 30, other_->directory.string(),
                                     false, user, office_->name(), office_->passphrase(user)));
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

  std::unique_ptr<member> other_;
};

TEST_F(ClientObjectRequestsTest, OneMembersObjectRequestsReachTheOther) {
  start_server();
  LogCapture log;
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
  EXPECT_TRUE(LogCapture::WaitFor("vaulder_client::request_create_objects: duplicate ids"));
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

}  // namespace
}  // namespace vaulder::client_testing
