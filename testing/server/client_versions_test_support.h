// A fixture for version transfers against the test server: documents made in the suite's
// office, uploads of byte blocks, downloads, the transfer events a request raised, and the
// versions rebuilt by the engine client's reconstruction, to be compared with the source
// bytes. The data files' lengths are checked against what the closed database's records count
// as held.
#ifndef TESTING_SERVER_CLIENT_VERSIONS_TEST_SUPPORT_H
#define TESTING_SERVER_CLIENT_VERSIONS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/database/database.h"
#include "engine/messages/chunk_messages.h"
#include "engine/store/datastream_files.h"
#include "engine/streams/memory_constructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "engine/streams/testing/test_bytes.h"
#include "platform/file_system_interface.h"
#include "testing/server/client_request_test_support.h"

namespace vaulder::client_testing {

using stream_testing::Bytes;

class client_versions_test : public client_request_test {
 protected:
  static constexpr uint32_t kChunk = 16384;

  void SetUp() override {
    client_request_test::SetUp();
    streaming_settings& settings = callbacks_state().settings;
    settings.upload_chunk_size = kChunk;
    settings.read_chunk_size = kChunk;
    settings.delta_window = 32768;
    settings.download_request_byte_limit = 3 * kChunk;
  }

  // A new document of user01 with an incomplete first version; its id, the version's id.
  static uint64_t new_document(uint32_t* version_id) {
    const uint64_t id = office()->create_document(kUser1);
    office()->create_version(id, kUser1, 0, version_id);
    return id;
  }

  // Locks the object and creates its next version (a delta of `parent`, 0: full) through the
  // engine client's requests; the new version's id.
  uint32_t create_version(uint64_t id, uint32_t parent) {
    int32_t request_id = 0;
    EXPECT_TRUE(client_->request_lock_objects({id}, request_id));
    EXPECT_EQ(completion(request_id), kEventRequestSucceeded);
    ClearBuffer metadata("version metadata");
    EXPECT_TRUE(client_->request_create_object_version(id, true, 3, parent, &metadata, nullptr,
                                                       request_id));
    EXPECT_EQ(completion(request_id), kEventRequestSucceeded);
    const std::unique_ptr<vaulder_object> stored = office()->object_copy(id);
    return stored->get_versions().back()->get_version_id();
  }

  // Starts the upload of `content` as version `version_id`; its request id (0 when refused).
  int32_t start_upload(uint64_t id, uint32_t version_id, const Bytes& content,
                       bool no_delta = false) {
    int32_t request_id = 0;
    auto source = std::make_unique<MemoryConstructorInputStream>(
        kChunk, stream_identity{}, nullptr, content.data(), static_cast<uint32_t>(content.size()));
    if (!client_->request_upload_object_version(id, false, version_id, no_delta, std::move(source),
                                                request_id)) {
      return 0;
    }
    return request_id;
  }

  // Waits for event `code` with `parameter`.
  bool wait_for(int32_t code, int32_t parameter, int seconds = 60) {
    return eventually(
        [&] {
          const std::vector<engine_event> events = recorder_.events();
          return std::any_of(events.begin(), events.end(), [&](const engine_event& e) {
            return e.code == code && e.parameter == parameter;
          });
        },
        seconds);
  }

  // The transfer events (21 to 31 but the progress figures 26, 27 and 31) of `request_id`.
  std::vector<int32_t> transfer_events(int32_t request_id) {
    std::vector<int32_t> out;
    for (const engine_event& e : recorder_.events()) {
      if (e.parameter != request_id || e.code < kEventUploadStarted ||
          e.code > kEventDownloadChunksAnswered || e.code == kEventUploadProgress ||
          e.code == kEventUploadChunkAnswered || e.code == kEventDownloadChunksAnswered) {
        continue;
      }
      out.push_back(e.code);
    }
    return out;
  }

  // Uploads `content` as version `version_id` to its end (event 22).
  void upload(uint64_t id, uint32_t version_id, const Bytes& content) {
    const int32_t request_id = start_upload(id, version_id, content);
    ASSERT_NE(request_id, 0);
    ASSERT_TRUE(wait_for(kEventUploadFinished, request_id));
    EXPECT_EQ(transfer_events(request_id),
              (std::vector<int32_t>{kEventUploadStarted, kEventUploadFinished}));
  }

  // Downloads every version of `id` (event 29).
  void download(uint64_t id) {
    int32_t request_id = 0;
    ASSERT_TRUE(client_->request_download_object_versions(id, request_id));
    ASSERT_TRUE(wait_for(kEventDownloadFinished, request_id));
    EXPECT_EQ(transfer_events(request_id),
              (std::vector<int32_t>{kEventDownloadStarted, kEventDownloadFinished}));
  }

  // The version rebuilt by the engine client's reconstruction equals `content`.
  void expect_version(uint64_t id, uint32_t version_id, bool whole, const Bytes& content) {
    auto record = std::make_shared<stream_testing::collecting_sink::record>();
    OutputStreamArray sinks;
    sinks.Add(new stream_testing::collecting_sink(record));
    bool missing = false;
    ASSERT_TRUE(client_->reconstruct_version(id, version_id, whole, sinks, &ignore_progress,
                                             nullptr, nullptr, missing));
    EXPECT_TRUE(record->data == content) << "version " << version_id << ": " << record->data.size()
                                         << " bytes rebuilt, " << content.size() << " expected";
  }
  static void ignore_progress(int32_t, platform::MessageTarget*, int32_t, int32_t) {}

  // Requests of `type` the server received on its connection `connection`.
  size_t received(size_t connection, uint32_t type) {
    const auto all = server_->received_types();
    if (connection >= all.size()) return 0;
    return static_cast<size_t>(std::count(all[connection].begin(), all[connection].end(), type));
  }

  // With the session closed: the data file of `id` in `user`'s database holds exactly the
  // bytes its records count as held (each version's offset plus its synchronized size).
  void expect_data_file_matches_records(const std::string& user, uint64_t id) {
    std::unique_ptr<vaulder_database> database;
    ASSERT_EQ(
        vaulder_database::open_for_user(&database, directory_.string() + "/",
                                        vaulder_database::kDatabaseType, office()->name(), user),
        vaulder_database::open_result::kOpened);
    const vaulder_record_pointer<vaulder_object> stored = database->fetch_object_cached(id);
    ASSERT_TRUE(stored);
    int64_t held = 0;
    for (const auto& version : stored->get_versions()) {
      if (version->get_synchronized_size() > 0) {
        held = std::max(held, version->get_offset() + version->get_synchronized_size());
      }
    }
    database->close_database();
    std::filesystem::path path;
    ASSERT_TRUE(
        datastream_files(directory_ / user / office()->name(), platform::GetLinuxFileSystem())
            .make_version_datastream_file_path(id, &path));
    std::error_code error;
    const auto length = std::filesystem::file_size(path, error);
    EXPECT_EQ(error ? 0 : static_cast<int64_t>(length), held);
  }
};

}  // namespace vaulder::client_testing

#endif  // TESTING_SERVER_CLIENT_VERSIONS_TEST_SUPPORT_H
