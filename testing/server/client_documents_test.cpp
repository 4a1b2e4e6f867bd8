// Documents made of the application's document classes between engine clients of one office
// through the in-process test server (one server for the suite): a document one member
// creates reads back equal, member by member, on another member's client; a name differing
// only in case gives the same unique id on both clients and is refused as a name in use; the
// office's own documents read back as made; and the read receipts a member still owes, over
// the summaries its client gives, are asked only of enabled members with usable keys.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/records/document_private_data.h"
#include "engine/records/object_info.h"
#include "engine/records/user.h"
#include "testing/server/client_records.h"
#include "testing/server/client_session_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

constexpr uint32_t kDocument = 1;
constexpr int64_t kServerTime = test_peer::office::kServerTime;
constexpr int64_t kDay = 86400;
constexpr uint32_t kEveryPart =
    vaulder_object_info::kHeader | vaulder_object_info::kMetadata | vaulder_object_info::kVersions |
    vaulder_object_info::kVersionMetadata | vaulder_object_info::kPrivateData;

std::vector<uint8_t> bytes_of(vaulder_serialized_object& object) {
  vaulder_serialization_buffer buffer;
  vaulder_serializer serializer(buffer);
  serializer.serialize(object);
  return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.used_size());
}

// One member's engine client with the application's record callbacks, its own events and
// data folder.
struct document_member {
  document_member(const std::string& user_name, const std::filesystem::path& folder)
      : user(user_name), directory(folder) {
    std::filesystem::remove_all(directory);
    client = std::make_unique<vaulder_client>();
    vaulder_client_callbacks callbacks = test_callbacks(&recorder);
    test_server::use_client_records(callbacks);
    client->set_callbacks(callbacks);
    recorder.observe(client.get());
  }
  ~document_member() {
    if (client->is_online_session()) {
      client->stop_online();
      eventually([&] { return client->get_state() == vaulder_client::kClosed; });
    }
    recorder.observe(nullptr);
    client->wait_for_event_thread();
    client.reset();
    std::filesystem::remove_all(directory);
  }

  // Logs in through the server at `port` and synchronises.
  bool synchronise(uint16_t port, test_peer::office& office) {
    if (!client->open(loopback_settings(port, directory.string(), user, office.name(),
                                        office.passphrase(user)))) {
      return false;
    }
    if (!client->start_online() || !recorder.wait_for(kEventSynchronisationSummary)) return false;
    client->release_blocked_notifications();
    return true;
  }

  // The event of `code` whose parameter is `parameter`, waited for up to a minute.
  std::optional<engine_event> event_of(int32_t code, int32_t parameter) {
    std::optional<engine_event> found;
    eventually([&] {
      for (const engine_event& e : recorder.events()) {
        if (e.code == code && e.parameter == parameter) found = e;
      }
      return found.has_value();
    });
    return found;
  }

  std::string user;
  std::filesystem::path directory;
  event_recorder recorder;
  std::unique_ptr<vaulder_client> client;
};

// The engine client's user query as the receipts see it.
class client_user_source : public DocumentUserSource {
 public:
  explicit client_user_source(vaulder_client& client) : client_(client) {}
  bool GetUser(const std::string& user_name, std::unique_ptr<vaulder_user>& out) override {
    ++lookups;
    if (fail_at != 0 && lookups == fail_at) return false;
    return client_.get_user(user_name, out);
  }
  int fail_at = 0;  // the lookup that fails (0: none)
  int lookups = 0;

 private:
  vaulder_client& client_;
};

class ClientDocumentsTest : public ::testing::Test {
 protected:
  // user01 to user05: user03 disabled, user04's key set recovered once the test's versions
  // are made, user05's keys made 400 days before the office's time; one document of the
  // office's own.
  static void SetUpTestSuite() {
    test_peer::office_options options;
    options.user_count = 5;
    options.object_count = 1;
    options.members["user03"].disabled = true;
    options.members["user05"].key_time = kServerTime - 400 * kDay;
    test_server::use_client_records(options.makers, options.level);
    office_ = new test_peer::office(options);
    server_ = new test_server::server(*office_, {});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    delete office_;
    office_ = nullptr;
  }

  std::unique_ptr<document_member> member(const std::string& user) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    return std::make_unique<document_member>(
        user, std::filesystem::temp_directory_path() /
                  ("vaulder_documents_" + std::to_string(getpid()) + "_" + test + "_" + user));
  }

  static test_peer::office* office_;
  static test_server::server* server_;
};

test_peer::office* ClientDocumentsTest::office_ = nullptr;
test_server::server* ClientDocumentsTest::server_ = nullptr;

TEST_F(ClientDocumentsTest, ACreatedDocumentReadsBackEqualOnAnotherMembersClient) {
  ASSERT_NE(server_->port(), 0);
  auto a = member("user01");
  auto b = member("user02");
  ASSERT_TRUE(a->synchronise(server_->port(), *office_));
  ASSERT_TRUE(b->synchronise(server_->port(), *office_));

  // The document as the create wizard describes it: a note, a task, a version description
  // and the creator's private data.
  auto header = std::make_unique<VaulderDocument>();
  header->SetDocumentName("Quarterly Report.DOC");
  header->SetPathFolders({"Finance", "Reports"});
  header->SetDescription("Figures for the board");
  auto metadata = std::make_unique<VaulderDocumentMetadata>();
  metadata->SetHeader(header.get());
  auto note = std::make_unique<CNote>();
  note->Category = 1;
  note->TimeWritten = kServerTime;
  note->Subject = "Deadline";
  note->Text = "Before Friday";
  note->Creator = "user01";
  note->Users = {"user02"};
  metadata->AddNote(std::move(note));
  auto task = std::make_unique<CTask>();
  task->DueTime = kServerTime + 7 * kDay;
  task->Description = "Check the totals";
  task->Creator = "user01";
  task->Recipients = {"user02"};
  metadata->AddTask(std::move(task));
  metadata->SetHeader(nullptr);
  auto version = std::make_unique<VaulderDocumentVersionMetadata>();
  version->SetDescription("First draft");
  version->ReadReceiptRequested = 1;
  version->FileSize = 40;
  auto private_data = std::make_unique<VaulderDocumentPrivateData>();
  private_data->FlagValue = 3;
  private_data->FlagNote = "mine";
  const std::vector<uint8_t> sent_header = bytes_of(*header);
  const std::vector<uint8_t> sent_metadata = bytes_of(*metadata);
  const std::vector<uint8_t> sent_version = bytes_of(*version);
  const std::vector<uint8_t> sent_private_data = bytes_of(*private_data);

  std::vector<std::string> key;
  VaulderDocument::BuildUniqueID(header->GetLeadingString(), header->GetPathFolders(), key);
  vaulder_client_create_object_parameters entry;
  entry.object_type = kDocument;
  entry.first_version = true;
  ASSERT_TRUE(a->client->make_object_unique_id(key, entry.unique_id));
  std::unique_ptr<vaulder_user_info> users;
  ASSERT_TRUE(a->client->get_user_info(users));
  entry.last_known_user_timestamp = users->get_newest_timestamp();
  entry.share_list.set_manager("user01");
  entry.share_list.set_permissions("user02", vaulder_object_share_list::kAuthor);
  entry.header = std::move(header);
  entry.metadata = std::move(metadata);
  entry.first_version_metadata = std::move(version);
  entry.private_data = std::move(private_data);
  auto payload = std::make_shared<std::vector<vaulder_client_create_object_parameters>>();
  payload->push_back(std::move(entry));
  int32_t request = -1;
  ASSERT_TRUE(a->client->enqueue_request_create_objects(payload, request));
  const std::optional<engine_event> done = a->event_of(kEventRequestSucceeded, request);
  ASSERT_TRUE(done.has_value());
  std::unique_ptr<vaulder_client_request_data> created;
  ASSERT_TRUE(a->client->pop_request_data(done->data_id, created));
  ASSERT_EQ(created->first_ids.size(), 1u);
  const auto id = static_cast<uint64_t>(created->first_ids[0]);

  // The other member's client hears of it and reads every member back equal.
  vaulder_object_info seen;
  ASSERT_TRUE(eventually([&] { return b->client->get_object_info(id, kEveryPart, seen); }));
  ASSERT_NE(dynamic_cast<VaulderDocument*>(seen.get_header_object().get()), nullptr);
  EXPECT_EQ(bytes_of(*seen.get_header_object()), sent_header);
  EXPECT_EQ(bytes_of(*seen.get_metadata_object()), sent_metadata);
  ASSERT_EQ(seen.get_versions().GetSize(), 1);
  EXPECT_EQ(bytes_of(seen.get_version_metadata_object(0)), sent_version);
  auto* read_header = static_cast<VaulderDocument*>(seen.get_header_object().get());
  EXPECT_EQ(read_header->GetTasksStatus(*std::make_unique<platform::FakeClock>(kServerTime)),
            VaulderDocument::kTasksOpen);
  EXPECT_TRUE(read_header->HasUnseenNotes(
      static_cast<VaulderDocumentPrivateData&>(*seen.get_private_data_object()), "user02"));
  // Private data is the creator's alone: the other member has the default.
  VaulderDocumentPrivateData fresh;
  EXPECT_EQ(bytes_of(*seen.get_private_data_object()), bytes_of(fresh));
  vaulder_object_info own;
  ASSERT_TRUE(a->client->get_object_info(id, vaulder_object_info::kPrivateData, own));
  EXPECT_EQ(bytes_of(*own.get_private_data_object()), sent_private_data);

  // The same name and folders in other letter cases: one unique id on both clients, and the
  // second create is refused as a name in use, naming the stored document.
  std::vector<std::string> other_key;
  VaulderDocument::BuildUniqueID("quarterly report.doc", {"FINANCE", "reports"}, other_key);
  EXPECT_EQ(other_key, key);
  vaulder_object_unique_id on_b;
  ASSERT_TRUE(b->client->make_object_unique_id(other_key, on_b));
  vaulder_object_info with_id;
  ASSERT_TRUE(b->client->get_object_info(id, vaulder_object_info::kUniqueId, with_id));
  EXPECT_EQ(on_b.get_id(), with_id.get_unique_id().get_id());
  vaulder_client_create_object_parameters again;
  again.object_type = kDocument;
  again.first_version = true;
  again.unique_id = on_b;
  ASSERT_TRUE(b->client->get_user_info(users));
  again.last_known_user_timestamp = users->get_newest_timestamp();
  again.share_list.set_manager("user02");
  auto second = std::make_unique<VaulderDocument>();
  second->SetDocumentName("quarterly report.doc");
  second->SetPathFolders({"FINANCE", "reports"});
  again.header = std::move(second);
  again.metadata = std::make_unique<VaulderDocumentMetadata>();
  again.first_version_metadata = std::make_unique<VaulderDocumentVersionMetadata>();
  auto duplicate = std::make_shared<std::vector<vaulder_client_create_object_parameters>>();
  duplicate->push_back(std::move(again));
  ASSERT_TRUE(b->client->enqueue_request_create_objects(duplicate, request));
  const std::optional<engine_event> in_use = b->event_of(kEventNameInUse, request);
  ASSERT_TRUE(in_use.has_value());
  std::unique_ptr<vaulder_client_request_data> refused;
  ASSERT_TRUE(b->client->pop_request_data(in_use->data_id, refused));
  EXPECT_EQ(refused->second_ids, std::vector<int64_t>{static_cast<int64_t>(id)});
  EXPECT_TRUE(server_->breaches().empty());
}

TEST_F(ClientDocumentsTest, TheOfficesOwnDocumentsReadBackAsMade) {
  auto c = member("user02");
  ASSERT_TRUE(c->synchronise(server_->port(), *office_));
  vaulder_object_info info;
  ASSERT_TRUE(c->client->get_object_info(1, kEveryPart, info));
  EXPECT_EQ(bytes_of(*info.get_header_object()),
            bytes_of(*test_server::client_records_header("object 1")));
  EXPECT_EQ(bytes_of(*info.get_metadata_object()),
            bytes_of(*test_server::client_records_metadata("object 1")));
  ASSERT_GE(info.get_versions().GetSize(), 1);
  EXPECT_EQ(bytes_of(info.get_version_metadata_object(0)),
            bytes_of(*test_server::client_records_version_metadata(3)));
  EXPECT_EQ(bytes_of(*info.get_private_data_object()),
            bytes_of(*test_server::client_records_private_data("user02", 1)));
}

TEST_F(ClientDocumentsTest, ReceiptsAreAskedOnlyOfEnabledMembersWithUsableKeys) {
  // A document of user01 with a version by each kind of member, oldest first.
  const uint64_t id = office_->create_document("user01");
  struct made {
    const char* creator;
    int32_t receipt_requested;
    uint32_t version_id = 0;
  };
  std::vector<made> versions = {
      {"user02", 1},  // an enabled member: owed
      {"user03", 1},  // disabled
      {"user04", 1},  // newest key set recovered (below)
      {"user05", 1},  // keys expired
      {"user01", 1},  // the current user's own
      {"user02", 1},  // already receipted (below)
      {"user02", 0},  // no receipt asked
      {"user02", 1},  // owed, after the up-to id in the middle
  };
  for (made& v : versions) {
    VaulderDocumentVersionMetadata metadata;
    metadata.SetDescription(std::string("by ") + v.creator);
    metadata.ReadReceiptRequested = v.receipt_requested;
    office_->change_object(id, v.creator, [&](vaulder_object& o, vaulder_user& u) {
      o.action_create_version(office_->manager(), u, 3, 0, &metadata, &v.version_id);
      // Complete, as the next version needs it: one chunk of ten bytes.
      o.action_upload_version_chunk(office_->manager(), u, v.version_id,
                                    ClearBuffer("stream metadata"), ClearBuffer("stream hmac"), 10,
                                    true, 1.0);
    });
  }
  office_->mark_key_set_recovered("user04");

  auto c = member("user01");
  ASSERT_TRUE(c->synchronise(server_->port(), *office_));
  vaulder_object_info info;
  ASSERT_TRUE(c->client->get_object_info(id, kEveryPart, info));
  ASSERT_EQ(info.get_versions().GetSize(), static_cast<int>(versions.size()));
  auto& data = static_cast<VaulderDocumentPrivateData&>(*info.get_private_data_object());
  data.AddReceiptVersions({static_cast<int32_t>(versions[5].version_id)});
  const auto id_of = [&](size_t i) { return static_cast<int32_t>(versions[i].version_id); };
  platform::FakeClock clock(kServerTime + 30 * kDay);

  const struct {
    const char* what;
    int32_t up_to;
    std::vector<int32_t> ids;
  } rows[] = {
      {"every version", id_of(7), {id_of(0), id_of(7)}},
      {"up to the middle", id_of(5), {id_of(0)}},
      {"up to the first", id_of(0), {id_of(0)}},
      {"up to none", 0, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    client_user_source users(*c->client);
    std::vector<int32_t> ids = {99};
    std::vector<std::string> creators = {"left over"};
    EXPECT_EQ(data.IsReceiptRequired(info, row.up_to, "user01", ids, creators, users, 12, clock),
              !row.ids.empty());
    EXPECT_EQ(ids, row.ids);
    EXPECT_EQ(creators, std::vector<std::string>(row.ids.size(), "user02"));
  }
  // Without a key-expiry period user05 is owed a receipt too.
  client_user_source users(*c->client);
  std::vector<int32_t> ids;
  std::vector<std::string> creators;
  EXPECT_TRUE(data.IsReceiptRequired(info, id_of(7), "user01", ids, creators, users, -1, clock));
  EXPECT_EQ(ids, (std::vector<int32_t>{id_of(0), id_of(3), id_of(7)}));
  // A lookup that fails ends the walk at once with the lists as far as they got.
  client_user_source failing(*c->client);
  failing.fail_at = 2;
  EXPECT_FALSE(data.IsReceiptRequired(info, id_of(7), "user01", ids, creators, failing, 12, clock));
  EXPECT_EQ(ids, std::vector<int32_t>{id_of(0)});
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
