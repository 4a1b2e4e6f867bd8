// The upload and download drivers' cases, one row each: resuming below and across the
// synchronized size and after the local copy lost what the server holds, two uploads taking turns,
// the memory limit, aborts of a waiting and of a running upload, a download already held, refused
// chunks, and the answer of a cancelled upload's chunk arriving after the object has a new
// transfer.
#include <filesystem>
#include <functional>

#include "testing/server/client_versions_test_support.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

struct driver_case {
  const char* name;
  std::function<void(class ClientTransferDriversTest&)> run;
};

void PrintTo(const driver_case& row, std::ostream* out) { *out << row.name; }

class ClientTransferDriversTest : public client_versions_test,
                                  public ::testing::WithParamInterface<driver_case> {
 public:
  // The rows below drive the fixture from outside.
  using client_versions_test::client_;
  using client_versions_test::create_version;
  using client_versions_test::download;
  using client_versions_test::expect_data_file_matches_records;
  using client_versions_test::expect_version;
  using client_versions_test::kChunk;
  using client_versions_test::received;
  using client_versions_test::recorder_;
  using client_versions_test::server_;
  using client_versions_test::start_server;
  using client_versions_test::start_upload;
  using client_versions_test::stop_and_wait;
  using client_versions_test::synchronise;
  using client_versions_test::transfer_events;
  using client_versions_test::wait_for;

  // An incomplete first version uploaded until the server drops the connection on the third
  // chunk: two chunks held by both sides. The document's id; its version in `version_id`.
  uint64_t upload_interrupted(const Bytes& content, uint32_t* version_id) {
    test_server::server_options options;
    options.drop_on_type = msg_cr_upload_object_version_chunk::kType;
    options.drop_on_count = 3;
    start_server(options);
    const uint64_t id = office()->create_document(kUser1);
    synchronise(kUser1);
    *version_id = create_version(id, 0);
    EXPECT_NE(start_upload(id, *version_id, content), 0);
    EXPECT_TRUE(recorder_.wait_for(kEventDisconnected));
    EXPECT_TRUE(eventually([&] { return client_->get_state() == vaulder_client::kClosed; }));
    expect_data_file_matches_records(kUser1, id);
    server_->set_options({});
    recorder_.clear();
    return id;
  }

  // Uploads the rest of the interrupted version in a new session: the chunks the new session
  // sent, and the version rebuilt equals `content`.
  size_t resume(uint64_t id, uint32_t version_id, const Bytes& content) {
    synchronise(kUser1);
    const int32_t request_id = start_upload(id, version_id, content);
    EXPECT_NE(request_id, 0);
    EXPECT_TRUE(wait_for(kEventUploadFinished, request_id));
    EXPECT_EQ(transfer_events(request_id),
              (std::vector<int32_t>{kEventUploadStarted, kEventUploadFinished}));
    expect_version(id, version_id, true, content);
    stop_and_wait();
    expect_data_file_matches_records(kUser1, id);
    return received(1, msg_cr_upload_object_version_chunk::kType);
  }

  // A finished document of user01 with one version of `content`, uploaded in a session of
  // user01 that stays open.
  uint64_t uploaded_document(const Bytes& content) {
    const uint64_t id = office()->create_document(kUser1);
    synchronise(kUser1);
    const uint32_t version_id = create_version(id, 0);
    upload(id, version_id, content);
    return id;
  }

  // The request ids of the upload-chunk answers (event 27), in order.
  std::vector<int32_t> answered_chunks() {
    std::vector<int32_t> out;
    for (const engine_event& e : recorder_.events()) {
      if (e.code == kEventUploadChunkAnswered) out.push_back(e.parameter);
    }
    return out;
  }

  // Two documents of user01, each with a first version being uploaded, the second of
  // `second_content`; the server started, the session open.
  struct two_uploads {
    uint64_t ids[2];
    uint32_t versions[2];
    int32_t requests[2];
  };
  two_uploads start_two_uploads(const Bytes& first_content, const Bytes& second_content) {
    start_server();
    two_uploads out{};
    for (uint64_t& id : out.ids) id = office()->create_document(kUser1);
    synchronise(kUser1);
    for (int i = 0; i < 2; ++i) out.versions[i] = create_version(out.ids[i], 0);
    // The first chunk waits at the server until both uploads are under way: chunks are stored
    // in batches now, and the first upload could otherwise finish before the second starts.
    server_->release_held(msg_cr_upload_object_version_chunk::kType);
    out.requests[0] = start_upload(out.ids[0], out.versions[0], first_content);
    out.requests[1] = start_upload(out.ids[1], out.versions[1], second_content);
    server_->release_held();
    return out;
  }

  static size_t chunks_of(size_t bytes, size_t chunk) { return (bytes + chunk - 1) / chunk; }

  // A folder where the data file of `id` in `user`'s database goes: every store of its bytes
  // fails until the folder is gone. The folder's path.
  std::filesystem::path block_data_file(const std::string& user, uint64_t id) {
    std::filesystem::path path;
    EXPECT_TRUE(
        datastream_files(directory_ / user / office()->name(), platform::GetLinuxFileSystem())
            .make_version_datastream_file_path(id, &path));
    std::filesystem::create_directories(path);
    return path;
  }
};

const Bytes kContent = stream_testing::RandomBytes(100000, 3);

void resume_below(ClientTransferDriversTest& t) {
  uint32_t version_id = 0;
  const uint64_t id = t.upload_interrupted(kContent, &version_id);
  const size_t sent = t.resume(id, version_id, kContent);
  const size_t total = t.office()->version_content(id, version_id).size();
  // The two chunks the server held were checked locally, not sent again.
  EXPECT_EQ(sent, t.chunks_of(total, ClientTransferDriversTest::kChunk) - 2);
}

void resume_across(ClientTransferDriversTest& t) {
  uint32_t version_id = 0;
  const uint64_t id = t.upload_interrupted(kContent, &version_id);
  // Chunks of 24 KiB: the first lies below the 32 KiB held, the second straddles it.
  constexpr uint32_t kLarger = 24576;
  callbacks_state().settings.upload_chunk_size = kLarger;
  const size_t sent = t.resume(id, version_id, kContent);
  const size_t total = t.office()->version_content(id, version_id).size();
  EXPECT_EQ(sent, 1 + t.chunks_of(total - 2 * kLarger, kLarger));
}

// The local copy lost the bytes both sides held (its records count none and its data file is
// gone, as a power cut before a batch's sync leaves it): the resumed upload fetches them from
// the server, checks them against the source and sends only the rest.
void resume_after_local_loss(ClientTransferDriversTest& t) {
  uint32_t version_id = 0;
  const uint64_t id = t.upload_interrupted(kContent, &version_id);
  t.synchronise(kUser1);
  ASSERT_TRUE(t.client_->desynchronize_object_versions(id));
  t.stop_and_wait();
  t.synchronise(kUser1);
  const int32_t request_id = t.start_upload(id, version_id, kContent);
  ASSERT_NE(request_id, 0);
  EXPECT_TRUE(t.wait_for(kEventUploadFinished, request_id));
  EXPECT_EQ(t.transfer_events(request_id),
            (std::vector<int32_t>{kEventUploadStarted, kEventUploadFinished}));
  t.expect_version(id, version_id, true, kContent);
  t.stop_and_wait();
  t.expect_data_file_matches_records(kUser1, id);
  const size_t total = t.office()->version_content(id, version_id).size();
  EXPECT_EQ(t.received(2, msg_cr_upload_object_version_chunk::kType),
            t.chunks_of(total, ClientTransferDriversTest::kChunk) - 2);
  EXPECT_GE(t.received(2, msg_cr_download_object_version_chunks::kType), 1u);
}

void two_uploads_alternate(ClientTransferDriversTest& t) {
  const auto u = t.start_two_uploads(kContent, stream_testing::RandomBytes(100000, 4));
  const auto [r1, r2] = u.requests;
  ASSERT_TRUE(t.wait_for(kEventUploadFinished, r1));
  ASSERT_TRUE(t.wait_for(kEventUploadFinished, r2));
  // The uploads take turns, one chunk each, however many steps fit between two answers. The
  // second upload's first chunk goes out at the latest after the first upload's second: the
  // first one may send before the second is under way. From then on no upload sends twice in
  // a row until one of them has sent its last chunk.
  const std::vector<int32_t> answered = t.answered_chunks();
  const auto first_of_second = std::find(answered.begin(), answered.end(), r2);
  ASSERT_NE(first_of_second, answered.end());
  EXPECT_LE(first_of_second - answered.begin(), 2) << ::testing::PrintToString(answered);
  const auto last_of = [&](int32_t request) {
    return answered.rend() - std::find(answered.rbegin(), answered.rend(), request) - 1;
  };
  const auto both_run_until = std::min(last_of(r1), last_of(r2));
  for (auto i = first_of_second - answered.begin(); i < both_run_until; ++i) {
    EXPECT_NE(answered[i], answered[i + 1]) << i << ": " << ::testing::PrintToString(answered);
  }
  t.expect_version(u.ids[0], u.versions[0], true, kContent);
  t.expect_version(u.ids[1], u.versions[1], true, stream_testing::RandomBytes(100000, 4));
}

void memory_limit(ClientTransferDriversTest& t) {
  callbacks_state().settings.upload_memory_limit = 1;  // one upload at a time
  const auto u = t.start_two_uploads(kContent, kContent);
  const auto [r1, r2] = u.requests;
  ASSERT_TRUE(t.wait_for(kEventUploadFinished, r2));
  std::vector<engine_event> order;
  for (const engine_event& e : t.recorder_.events()) {
    if (e.code == kEventUploadStarted || e.code == kEventUploadWaiting ||
        e.code == kEventUploadFinished) {
      order.push_back(e);
    }
  }
  ASSERT_EQ(order.size(), 5u);
  const std::vector<engine_event> expected = {{kEventUploadStarted, r1, -1},
                                              {kEventUploadWaiting, r2, -1},
                                              {kEventUploadFinished, r1, order[2].data_id},
                                              {kEventUploadStarted, r2, -1},
                                              {kEventUploadFinished, r2, order[4].data_id}};
  EXPECT_EQ(order, expected);
  t.expect_version(u.ids[1], u.versions[1], true, kContent);
}

void abort_waiting(ClientTransferDriversTest& t) {
  callbacks_state().settings.upload_memory_limit = 1;
  const auto u = t.start_two_uploads(kContent, kContent);
  const auto [r1, r2] = u.requests;
  EXPECT_TRUE(t.client_->abort_request_upload_object_version(u.ids[1]));
  EXPECT_FALSE(t.client_->abort_request_upload_object_version(u.ids[1]));
  ASSERT_TRUE(t.wait_for(kEventUploadFinished, r1));
  EXPECT_EQ(t.transfer_events(r1),
            (std::vector<int32_t>{kEventUploadStarted, kEventUploadFinished}));
  EXPECT_EQ(t.transfer_events(r2),
            (std::vector<int32_t>{kEventUploadWaiting, kEventUploadAborted}));
  t.expect_version(u.ids[0], u.versions[0], true, kContent);
}

// Aborting the running upload frees its memory: the waiting one starts at once.
void abort_running_admits_waiting(ClientTransferDriversTest& t) {
  callbacks_state().settings.upload_memory_limit = 1;
  const auto u = t.start_two_uploads(kContent, kContent);
  const auto [r1, r2] = u.requests;
  EXPECT_TRUE(t.client_->abort_request_upload_object_version(u.ids[0]));
  ASSERT_TRUE(t.wait_for(kEventUploadFinished, r2));
  EXPECT_EQ(t.transfer_events(r1),
            (std::vector<int32_t>{kEventUploadStarted, kEventUploadAborted}));
  EXPECT_EQ(t.transfer_events(r2),
            (std::vector<int32_t>{kEventUploadWaiting, kEventUploadStarted, kEventUploadFinished}));
  t.expect_version(u.ids[1], u.versions[1], true, kContent);
}

// The running upload is aborted while its first chunk waits at the server, and the object is
// uploaded again at once. The first upload's answer comes while the second one runs: it is
// dropped, raising nothing for the new upload and leaving it running, so that the new upload
// sends its own first chunk (which the server, holding the first upload's chunk now, refuses).
void abort_running(ClientTransferDriversTest& t) {
  test_server::server_options options;
  options.hold_type = msg_cr_upload_object_version_chunk::kType;
  t.start_server(options);
  const uint64_t id = t.office()->create_document(kUser1);
  t.synchronise(kUser1);
  const uint32_t version_id = t.create_version(id, 0);
  const int32_t r1 = t.start_upload(id, version_id, kContent);
  ASSERT_TRUE(eventually([&] { return t.received(0, options.hold_type) == 1; }));
  EXPECT_TRUE(t.client_->abort_request_upload_object_version(id));
  const int32_t r2 = t.start_upload(id, version_id, kContent);
  ASSERT_NE(r2, 0);
  t.server_->release_held();
  ASSERT_TRUE(t.wait_for(kEventUploadAborted, r2));
  EXPECT_EQ(t.transfer_events(r1),
            (std::vector<int32_t>{kEventUploadStarted, kEventUploadAborted}));
  EXPECT_EQ(t.transfer_events(r2),
            (std::vector<int32_t>{kEventUploadStarted, kEventUploadAborted}));
  EXPECT_TRUE(t.answered_chunks().empty());
  EXPECT_EQ(t.received(0, options.hold_type), 2u);
  // Neither chunk was counted: the data file holds none of their bytes.
  t.stop_and_wait();
  t.expect_data_file_matches_records(kUser1, id);
}

void download_already_held(ClientTransferDriversTest& t) {
  t.start_server();
  const uint64_t id = t.uploaded_document(kContent);
  t.download(id);
  EXPECT_EQ(t.received(0, msg_cr_download_object_version_chunks::kType), 0u);
}

// The connection ends while the second download request waits for its answer; the next
// session asks only for what the first answer did not bring.
void download_after_a_drop(ClientTransferDriversTest& t) {
  t.start_server();
  const uint64_t id = t.uploaded_document(kContent);
  t.stop_and_wait();
  test_server::server_options options;
  options.drop_on_type = msg_cr_download_object_version_chunks::kType;
  options.drop_on_count = 2;
  t.server_->set_options(options);
  t.recorder_.clear();
  t.synchronise(kUser2);
  int32_t request_id = 0;
  ASSERT_TRUE(t.client_->request_download_object_versions(id, request_id));
  ASSERT_TRUE(t.recorder_.wait_for(kEventDisconnected));
  ASSERT_TRUE(eventually([&] { return t.client_->get_state() == vaulder_client::kClosed; }));
  t.expect_data_file_matches_records(kUser2, id);

  t.server_->set_options({});
  t.recorder_.clear();
  t.synchronise(kUser2);
  t.download(id);
  const uint32_t version_id = t.office()->object_copy(id)->get_versions().back()->get_version_id();
  const std::vector<uint8_t> stored = t.office()->version_content(id, version_id);
  const size_t batch = 3 * ClientTransferDriversTest::kChunk;
  EXPECT_EQ(t.received(2, msg_cr_download_object_version_chunks::kType),
            t.chunks_of(stored.size() - batch, batch));
  t.expect_version(id, version_id, true, kContent);
  t.stop_and_wait();
  t.expect_data_file_matches_records(kUser2, id);
}

// The next download request goes out before an answer is stored. When that store fails, the
// download ends (event 30) and the answer to the request already out is dropped; the next
// download of the object fetches everything, and the records count only what was stored.
void download_store_fails_with_the_next_request_out(ClientTransferDriversTest& t) {
  t.start_server();
  const uint64_t id = t.uploaded_document(kContent);
  t.stop_and_wait();
  t.recorder_.clear();
  t.synchronise(kUser2);
  const std::filesystem::path blocked = t.block_data_file(kUser2, id);
  int32_t request_id = 0;
  ASSERT_TRUE(t.client_->request_download_object_versions(id, request_id));
  ASSERT_TRUE(t.wait_for(kEventDownloadAborted, request_id));
  EXPECT_EQ(t.transfer_events(request_id),
            (std::vector<int32_t>{kEventDownloadStarted, kEventDownloadAborted}));
  // The second request left before the first answer's store failed.
  EXPECT_TRUE(
      eventually([&] { return t.received(1, msg_cr_download_object_version_chunks::kType) == 2; }));
  std::filesystem::remove(blocked);  // empty
  t.recorder_.clear();
  t.download(id);
  const uint32_t version_id = t.office()->object_copy(id)->get_versions().back()->get_version_id();
  t.expect_version(id, version_id, true, kContent);
  t.stop_and_wait();
  t.expect_data_file_matches_records(kUser2, id);
}

void refused_upload_chunk(ClientTransferDriversTest& t) {
  test_server::server_options options;
  options.connection.refused = {msg_cr_upload_object_version_chunk::kType};
  t.start_server(options);
  const uint64_t id = t.office()->create_document(kUser1);
  t.synchronise(kUser1);
  const uint32_t version_id = t.create_version(id, 0);
  const int32_t request_id = t.start_upload(id, version_id, kContent);
  ASSERT_TRUE(t.wait_for(kEventUploadAborted, request_id));
  EXPECT_EQ(t.transfer_events(request_id),
            (std::vector<int32_t>{kEventUploadStarted, kEventUploadAborted}));
  EXPECT_FALSE(t.client_->is_enqueued(id));
}

// In a new session of user02, the download of `id` starts and is aborted: its answer failed.
void download_aborted(ClientTransferDriversTest& t, uint64_t id) {
  t.recorder_.clear();
  t.synchronise(kUser2);
  int32_t request_id = 0;
  ASSERT_TRUE(t.client_->request_download_object_versions(id, request_id));
  ASSERT_TRUE(t.wait_for(kEventDownloadAborted, request_id));
  EXPECT_EQ(t.transfer_events(request_id),
            (std::vector<int32_t>{kEventDownloadStarted, kEventDownloadAborted}));
  EXPECT_FALSE(t.client_->is_enqueued(id));
}

void refused_download_chunks(ClientTransferDriversTest& t) {
  t.start_server();
  const uint64_t id = t.uploaded_document(kContent);
  t.stop_and_wait();
  test_server::server_options options;
  options.connection.refused = {msg_cr_download_object_version_chunks::kType};
  t.server_->set_options(options);
  download_aborted(t, id);
}

// A download whose answer would take the answers queued and not yet sent past the bound of
// its connection, or of all connections together, is answered "server busy" without being
// read; nothing stays charged, and the next download is served.
void download_past_the_queued_bound(ClientTransferDriversTest& t) {
  t.start_server();
  const uint64_t id = t.uploaded_document(kContent);
  t.stop_and_wait();
  test_server::server_options per_connection;
  per_connection.queued_downloads = 1000;  // under every request of a 16 KiB read chunk
  test_server::server_totals totals;
  totals.queued_downloads = 1000;
  const struct {
    const char* bound;
    test_server::server_options options;
    test_server::server_totals totals;
  } rows[] = {{"one connection's", per_connection, {}}, {"all connections'", {}, totals}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.bound);
    t.server_ = std::make_unique<test_server::server>(*t.office(), row.options, row.totals);
    ASSERT_NO_FATAL_FAILURE(download_aborted(t, id));
    EXPECT_GE(t.received(0, msg_cr_download_object_version_chunks::kType), 1u);
    EXPECT_EQ(t.server_->queued_download_bytes(), 0u);
    t.stop_and_wait();
  }
  t.start_server();
  t.recorder_.clear();
  t.synchronise(kUser2);
  t.download(id);
  EXPECT_TRUE(eventually([&] { return t.server_->queued_download_bytes() == 0; }));
  EXPECT_TRUE(t.server_->breaches().empty());
}

TEST_P(ClientTransferDriversTest, Case) { GetParam().run(*this); }

INSTANTIATE_TEST_SUITE_P(
    Drivers, ClientTransferDriversTest,
    ::testing::Values(
        driver_case{"ResumeBelowTheSynchronizedSize", resume_below},
        driver_case{"ResumeAcrossTheSynchronizedSize", resume_across},
        driver_case{"ResumeAfterTheLocalCopyLostWhatTheServerHolds", resume_after_local_loss},
        driver_case{"TwoUploadsAlternate", two_uploads_alternate},
        driver_case{"MemoryLimitHoldsTheSecondUpload", memory_limit},
        driver_case{"AbortOfAWaitingUpload", abort_waiting},
        driver_case{"AbortOfARunningUploadAdmitsAWaitingOne", abort_running_admits_waiting},
        driver_case{"AbortOfARunningUploadDropsItsAnswer", abort_running},
        driver_case{"DownloadAlreadyHeld", download_already_held},
        driver_case{"DownloadAfterADrop", download_after_a_drop},
        driver_case{"DownloadStoreFailsWithTheNextRequestOut",
                    download_store_fails_with_the_next_request_out},
        driver_case{"RefusedUploadChunk", refused_upload_chunk},
        driver_case{"RefusedDownloadChunks", refused_download_chunks},
        driver_case{"DownloadPastTheQueuedBound", download_past_the_queued_bound}),
    [](const ::testing::TestParamInfo<driver_case>& info) { return info.param.name; });

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
