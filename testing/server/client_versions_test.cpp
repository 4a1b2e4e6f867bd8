// Version transfers end to end: one client uploads a document's first version and a delta
// version, another downloads them, and both rebuild byte-identical to the source blocks.
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/messages/object_messages.h"
#include "testing/server/client_versions_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

class ClientVersionsTest : public client_versions_test {};

// Counts the background items (the slow object requests' workers) it has finished.
class counting_client : public vaulder_client {
 public:
  std::atomic<int> finished{0};

 protected:
  void run_background_request(background_request& item) override {
    vaulder_client::run_background_request(item);
    ++finished;
  }
};

// A second version: a block of the first replaced, a block inserted, the tail cut.
Bytes edited(const Bytes& first) {
  Bytes out(first.begin(), first.begin() + 40000);
  const Bytes inserted = stream_testing::RandomBytes(5000, 7);
  out.insert(out.end(), inserted.begin(), inserted.end());
  out.insert(out.end(), first.begin() + 40000, first.end() - 3000);
  std::fill(out.begin() + 70000, out.begin() + 71000, 0x5A);
  return out;
}

TEST_F(ClientVersionsTest, FirstAndDeltaVersionsReachTheOtherMemberByteIdentical) {
  start_server();
  const Bytes first = stream_testing::RandomBytes(100000, 1);
  const Bytes second = edited(first);
  const uint64_t id = office()->create_document(kUser1);

  synchronise(kUser1);
  const uint32_t v1 = create_version(id, 0);
  ASSERT_NO_FATAL_FAILURE(upload(id, v1, first));
  const uint32_t v2 = create_version(id, v1);
  ASSERT_NO_FATAL_FAILURE(upload(id, v2, second));
  expect_version(id, v2, false, second);
  stop_and_wait();
  // The delta carries the edits, not the whole second version.
  EXPECT_LT(office()->version_content(id, v2).size(), second.size() / 4);
  expect_data_file_matches_records(kUser1, id);

  recorder_.clear();
  synchronise(kUser2);
  download(id);
  expect_version(id, v1, true, first);
  expect_version(id, v2, false, second);
  stop_and_wait();
  expect_data_file_matches_records(kUser2, id);
  EXPECT_TRUE(server_->breaches().empty());
}

// The version changes besides creation: while the newest version is incomplete a new one is
// refused (not a stop of the client); a rollback names the newest, incomplete version (any
// other is refused before anything is sent) and removes it; new metadata of an uploaded
// version reaches the server.
TEST_F(ClientVersionsTest, RollbackAndVersionMetadataGoThroughTheRequestFrame) {
  start_server();
  const uint64_t id = office()->create_document(kUser1);
  synchronise(kUser1);
  const uint32_t abandoned = create_version(id, 0);
  int32_t request_id = 0;
  ClearBuffer next("next version");
  uint32_t refused_version = 7;
  EXPECT_FALSE(client_->request_create_object_version(id, true, 3, 0, &next, nullptr, request_id,
                                                      &refused_version));
  EXPECT_EQ(refused_version, 0u);
  ASSERT_EQ(office()->object_copy(id)->get_versions().size(), 1u);
  EXPECT_FALSE(
      client_->request_rollback_object_version(id, false, abandoned + 1, nullptr, request_id));
  ASSERT_TRUE(client_->request_rollback_object_version(id, false, abandoned, nullptr, request_id));
  EXPECT_EQ(completion(request_id), kEventRequestSucceeded);
  EXPECT_TRUE(office()->object_copy(id)->get_versions().empty());

  const Bytes content = stream_testing::RandomBytes(30000, 6);
  const uint32_t version_id = create_version(id, 0);
  ASSERT_NO_FATAL_FAILURE(upload(id, version_id, content));
  ASSERT_TRUE(client_->request_lock_objects({id}, request_id));
  EXPECT_EQ(completion(request_id), kEventRequestSucceeded);
  ClearBuffer metadata("renamed version");
  ASSERT_TRUE(client_->request_modify_object_version_metadata(id, false, version_id, {&metadata},
                                                              nullptr, request_id));
  EXPECT_EQ(completion(request_id), kEventRequestSucceeded);
  const std::unique_ptr<vaulder_object> stored = office()->object_copy(id);
  EXPECT_EQ(stored->get_audits().back()->get_action(), vaulder_object_audit::kUnlock);
  EXPECT_EQ(stored->get_audits()[stored->get_audits().size() - 2]->get_action(),
            vaulder_object_audit::kModifyVersionMetadata);
  expect_version(id, version_id, true, content);
  EXPECT_TRUE(server_->breaches().empty());
}

// A share-list change of the uploading object, made while a chunk is at the server, waits in
// the deferred slot; it goes out after that chunk's answer, built on the audit the chunk added
// (the server's merge refuses anything else), and no chunk follows until its own answer.
TEST_F(ClientVersionsTest, ShareListChangeWaitsForTheChunkInFlight) {
  counting_client& client = use_client<counting_client>();
  test_server::server_options options;
  options.hold_type = msg_cr_upload_object_version_chunk::kType;
  start_server(options);
  const Bytes content = stream_testing::RandomBytes(100000, 5);
  const uint64_t id = office()->create_document(kUser1);
  synchronise(kUser1);
  const uint32_t version_id = create_version(id, 0);
  const int32_t upload_id = start_upload(id, version_id, content);
  ASSERT_TRUE(eventually([&] { return received(0, options.hold_type) == 1; }));
  // The lock and the version's creation went out as changes too.
  const size_t changes = received(0, msg_cr_modify_objects::kType);

  auto share_lists =
      std::make_shared<std::vector<vaulder_client_modify_object_share_list_parameters>>(1);
  auto& entry = (*share_lists)[0];
  entry.object_id = id;
  entry.keep_lock = true;
  std::unique_ptr<vaulder_user_info> users;
  ASSERT_TRUE(client.get_user_info(users));
  entry.last_known_user_timestamp = users->get_newest_timestamp();
  entry.share_list.set_manager(kUser1);
  entry.share_list.set_permissions(kUser2, vaulder_object_share_list::kAuthor);
  entry.share_list.set_permissions(kUser3, vaulder_object_share_list::kReader);
  int32_t change_id = 0;
  ASSERT_TRUE(client.enqueue_request_modify_object_share_lists(share_lists, change_id));
  ASSERT_TRUE(eventually([&] { return client.finished.load() == 1; }));
  EXPECT_EQ(received(0, msg_cr_modify_objects::kType), changes);

  // The chunk's answer lets the change out, which the server holds in turn: no chunk follows.
  server_->release_held(msg_cr_modify_objects::kType);
  ASSERT_TRUE(eventually([&] { return received(0, msg_cr_modify_objects::kType) == changes + 1; }));
  ASSERT_TRUE(wait_for(kEventUploadChunkAnswered, upload_id));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(received(0, options.hold_type), 1u);

  server_->release_held();
  EXPECT_EQ(completion(change_id), kEventRequestSucceeded);
  ASSERT_TRUE(wait_for(kEventUploadFinished, upload_id));
  const std::vector<uint32_t> types = server_->received_types()[0];
  const auto change = std::find(types.rbegin(), types.rend(), msg_cr_modify_objects::kType);
  ASSERT_NE(change, types.rend());
  EXPECT_EQ(*(change + 1), msg_cr_upload_object_version_chunk::kType);
  expect_version(id, version_id, true, content);
  const std::unique_ptr<vaulder_object> stored = office()->object_copy(id);
  EXPECT_NE(stored->fetch_key(kUser3, true), nullptr);
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
