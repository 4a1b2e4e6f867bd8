// The engine client's delta test and version reconstruction in an offline session over a
// local database whose versions were stored through the database's own upload path
// (stored_versions.h). Rebuilt bytes are compared with the contents the versions were made
// from; the delta sizes the test expects are composed from the delta window format.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "engine/streams/testing/stream_test_support.h"
#include "testing/server/client_session_test_support.h"
#include "testing/server/client_versions_test_support.h"
#include "testing/server/stored_versions.h"

namespace vaulder::client_testing {
namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::RandomBytes;

constexpr uint64_t kDocument = 90;
constexpr uint64_t kEmptyDocument = 91;

// The progress calls of one reconstruction, the cancel byte it watches, and what happens at the
// first chunk of step `act_at_step`: `action`, or without one the cancel byte is set.
struct progress_log : platform::MessageTarget {
  bool Post(uint32_t, uintptr_t, intptr_t) override { return true; }
  static void record(int32_t code, platform::MessageTarget* context, int32_t word,
                     int32_t thousandths) {
    auto* log = static_cast<progress_log*>(context);
    EXPECT_EQ(code, 32);
    EXPECT_GE(thousandths, 0);
    EXPECT_LE(thousandths, 1000);
    const auto step = static_cast<int16_t>(word & 0xFFFF);
    const int32_t length = (word >> 16) & 0xFFFF;
    log->steps.insert(step);
    log->lengths.insert(length);
    if (step == log->act_at_step && !log->acted) {
      log->acted = true;
      if (log->action) {
        log->action();
      } else {
        log->cancel = 1;
      }
    }
  }
  std::set<int32_t> steps;
  std::set<int32_t> lengths;
  int32_t act_at_step = -1;
  std::function<void()> action;
  bool acted = false;
  volatile uint8_t cancel = 0;
};

// Each version an edit of the one before: bytes changed, a run inserted, a run removed.
std::vector<Bytes> edited_versions(size_t count, size_t size) {
  std::vector<Bytes> versions{RandomBytes(size, 7)};
  for (size_t v = 1; v < count; ++v) {
    Bytes next = versions.back();
    for (size_t i = 1000 * v; i < 1000 * v + 300; ++i) next[i] ^= static_cast<uint8_t>(v);
    const Bytes inserted = RandomBytes(700, 100 + v);
    next.insert(next.begin() + static_cast<std::ptrdiff_t>(size / 2), inserted.begin(),
                inserted.end());
    next.erase(next.begin() + static_cast<std::ptrdiff_t>(size / 3),
               next.begin() + static_cast<std::ptrdiff_t>(size / 3 + 500));
    versions.push_back(std::move(next));
  }
  return versions;
}

class ClientReconstructionTest : public client_session_test {
 protected:
  void SetUp() override {
    client_session_test::SetUp();
    // Versions of many chunks, so that a cancel lands inside a pass.
    callbacks_state().settings.read_chunk_size = 4096;
    start_server();
  }

  std::string me() const { return test_peer::office::user_name(0); }

  bool start_offline() { return open_client(me()) && client_->start_offline(); }

  // Reconstructs `version` of the document into a collecting sink; the bytes when it
  // succeeded.
  std::optional<Bytes> reconstruct(uint32_t version, bool whole, progress_log& log,
                                   bool* missing = nullptr) {
    auto record = std::make_shared<stream_testing::collecting_sink::record>();
    OutputStreamArray sinks;
    sinks.Add(new stream_testing::collecting_sink(record));
    bool content_missing = true;
    const bool done =
        client_->reconstruct_version(kDocument, version, whole, sinks, &progress_log::record, &log,
                                     &log.cancel, content_missing);
    EXPECT_TRUE(sinks.IsEmpty());
    if (missing != nullptr) *missing = content_missing;
    if (!done) return std::nullopt;
    EXPECT_TRUE(record->ended);
    return record->data;
  }

  // The versions of the document that have a cached copy, read from the database after the
  // session.
  std::vector<uint32_t> cached_versions(uint32_t newest) {
    std::unique_ptr<vaulder_database> database;
    EXPECT_EQ(
        vaulder_database::open_for_user(&database, directory_.string() + "/",
                                        vaulder_database::kDatabaseType, office_->name(), me()),
        vaulder_database::open_result::kOpened);
    std::vector<uint32_t> cached;
    for (uint32_t v = 1; v <= newest; ++v) {
      uint64_t size = 0;
      if (database->get_cached_reconstructed_version_size(kDocument, v, &size)) cached.push_back(v);
    }
    database->close_database();
    return cached;
  }

  // A document of six versions (stored whole, then five deltas) and the reconstruction memory
  // limit that fits two delta steps in one pass: the buffers of a rebuild of the third version.
  std::vector<Bytes> store_delta_chain(std::vector<uint32_t>& ids) {
    const std::vector<Bytes> contents = edited_versions(6, 60000);
    stored_versions store(*office_, directory_.string(), me());
    store.add_object(kDocument);
    uint32_t parent = 0;
    for (const Bytes& content : contents) {
      parent = store.add_version(kDocument, parent, content);
      ids.push_back(parent);
    }
    const auto chunk = static_cast<uint32_t>(callbacks_state().settings.read_chunk_size);
    std::unique_ptr<InputStream> one_delta;
    std::unique_ptr<InputStream> two_deltas;
    EXPECT_TRUE(store.base_reader(kDocument, ids[1], chunk, one_delta));
    EXPECT_TRUE(store.base_reader(kDocument, ids[2], chunk, two_deltas));
    EXPECT_LT(one_delta->GetBufferMemory(), two_deltas->GetBufferMemory());
    callbacks_state().settings.reconstruction_memory_limit = two_deltas->GetBufferMemory();
    return contents;
  }
};

TEST_F(ClientReconstructionTest, FiveDeltasInThreePassesLeaveOnlyTheTargetCached) {
  std::vector<uint32_t> ids;
  const std::vector<Bytes> contents = store_delta_chain(ids);
  ASSERT_TRUE(start_offline());
  progress_log log;
  const std::optional<Bytes> rebuilt = reconstruct(ids[5], false, log);
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_TRUE(*rebuilt == contents[5]);
  // Passes end at the third, fifth and sixth version of the chain of six.
  EXPECT_EQ(log.steps, (std::set<int32_t>{3, 5, 6}));
  EXPECT_EQ(log.lengths, (std::set<int32_t>{6}));
  client_->stop_offline();
  EXPECT_EQ(cached_versions(ids[5]), (std::vector<uint32_t>{ids[5]}));

  // Without the versions' own content the chain reports it missing.
  {
    std::unique_ptr<vaulder_database> database;
    ASSERT_EQ(
        vaulder_database::open_for_user(&database, directory_.string() + "/",
                                        vaulder_database::kDatabaseType, office_->name(), me()),
        vaulder_database::open_result::kOpened);
    ASSERT_TRUE(database->desynchronize_object_versions(kDocument));
    database->close_database();
  }
  ASSERT_TRUE(start_offline());
  progress_log missing_log;
  bool missing = false;
  EXPECT_FALSE(reconstruct(ids[4], false, missing_log, &missing).has_value());
  EXPECT_TRUE(missing);
  EXPECT_TRUE(missing_log.steps.empty());
}

TEST_F(ClientReconstructionTest, CancelInTheSecondPassKeepsTheFirstPassCache) {
  std::vector<uint32_t> ids;
  const std::vector<Bytes> contents = store_delta_chain(ids);
  ASSERT_TRUE(start_offline());

  // A version stored whole: one pass, step 1 of 1.
  progress_log whole;
  const std::optional<Bytes> first = reconstruct(ids[0], true, whole);
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(*first == contents[0]);
  EXPECT_EQ(whole.steps, (std::set<int32_t>{1}));
  EXPECT_EQ(whole.lengths, (std::set<int32_t>{1}));

  progress_log cancelled;
  cancelled.act_at_step = 5;
  bool missing = true;
  EXPECT_FALSE(reconstruct(ids[5], false, cancelled, &missing).has_value());
  EXPECT_FALSE(missing);
  EXPECT_EQ(cancelled.steps, (std::set<int32_t>{3, 5}));

  // The next reconstruction starts from the third version, cached by the first pass.
  progress_log resumed;
  const std::optional<Bytes> rebuilt = reconstruct(ids[5], false, resumed);
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_TRUE(*rebuilt == contents[5]);
  EXPECT_EQ(resumed.steps, (std::set<int32_t>{5, 6}));
  client_->stop_offline();
  EXPECT_EQ(cached_versions(ids[5]), (std::vector<uint32_t>{ids[5]}));
}

// The session ends in the middle of a pass after the first: the reconstruction stops at its
// next chunk with false, and the pipeline it held goes without touching the closed database.
// The stop is made from the first progress call of that pass, so that it lands inside the pass
// on every run. A stop from another thread only decides when it wins the client lock between
// two chunk steps (and again after callback 20, which it calls with the lock released while
// the session is still ready); a reconstruction thread with a core of its own takes the lock
// again at once and may finish first.
TEST_F(ClientReconstructionTest, SessionEndStopsTheReconstruction) {
  std::vector<uint32_t> ids;
  store_delta_chain(ids);
  ASSERT_TRUE(start_offline());
  progress_log log;
  log.act_at_step = 5;
  log.action = [this] { client_->stop_offline(); };
  bool missing = true;
  EXPECT_FALSE(reconstruct(ids[5], false, log, &missing).has_value());
  EXPECT_FALSE(missing);
  EXPECT_TRUE(log.acted);
  EXPECT_EQ(log.steps, (std::set<int32_t>{3, 5}));
  EXPECT_EQ(client_->get_state(), vaulder_client::kClosed);
}

// The delta test against the newest complete version, by work file.
TEST_F(ClientReconstructionTest, DeltaTest) {
  const Bytes base = RandomBytes(1000, 3);
  {
    stored_versions store(*office_, directory_.string(), me());
    store.add_object(kDocument);
    store.add_version(kDocument, 0, base);
    store.add_object(kEmptyDocument);
  }
  // The work file equal to the stored version: one window that is one COPY of all 1000 bytes
  // from the start of the source: u32 length, varints S = 1000 and T = 1000 (2 bytes each),
  // m, data, instruction and address section lengths (1 byte each), then the instruction
  // (code, size 1000 as a 2-byte varint) and a 1-byte address: 16 bytes.
  constexpr double kRatio = 16.0 / 1000.0;
  const std::filesystem::path same = directory_ / "same.bin";
  const std::filesystem::path empty = directory_ / "empty.bin";
  stream_testing::WriteFile(same.string(), base);
  stream_testing::WriteFile(empty.string(), {});
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);

  struct delta_case {
    const char* name;
    uint64_t object;
    std::string path;  // empty: the handle below
    int handle;
    double factor;
    bool result;
    bool small;
    const char* log;  // the failure's log line, when any
  };
  const delta_case cases[] = {
      {"no complete version, the file never touched", kEmptyDocument, "", -1, 0.5, true, false,
       nullptr},
      {"object not stored", 92, same.string(), -1, 0.5, false, false, nullptr},
      {"empty file", kDocument, empty.string(), -1, 0.5, true, false, nullptr},
      {"delta exactly the factor", kDocument, same.string(), -1, kRatio, true, true, nullptr},
      {"delta just above the factor", kDocument, same.string(), -1, std::nextafter(kRatio, 0.0),
       true, false, nullptr},
      {"a file that cannot be sought", kDocument, "", pipe_ends[0], 0.5, false, false,
       "vaulder_client::test_delta: file seek failed"},
      {"a file that cannot be read", kDocument, directory_.string(), -1, 0.5, false, false,
       "vaulder_client::test_delta: read file failed"},
  };
  ASSERT_TRUE(start_offline());
  for (const delta_case& c : cases) {
    SCOPED_TRACE(c.name);
    callbacks_state().settings.delta_factor = c.factor;
    client_->clear_session_parameters();  // the settings are read again
    int handle = c.handle;
    if (!c.path.empty()) handle = open(c.path.c_str(), O_RDONLY);
    if (!c.path.empty()) ASSERT_GE(handle, 0);
    stream_testing::log_capture logged;
    bool small = !c.small;
    EXPECT_EQ(client_->test_delta(c.object, handle, small), c.result);
    if (c.result) EXPECT_EQ(small, c.small);
    if (c.log != nullptr) EXPECT_TRUE(logged.contains(c.log)) << logged.all();
    if (!c.path.empty()) {
      if (c.result) EXPECT_EQ(lseek(handle, 0, SEEK_CUR), 0);
      close(handle);
    }
  }
  client_->stop_offline();
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// A transfer of the object queued or running (its first request held at the server, so that
// it stays so): the reconstruction is refused, logged with the object, nothing written to the
// sinks and no content reported missing; once the transfer has ended the same versions
// rebuild. The upload adds a version, the download brings back content dropped locally.
class ClientReconstructionTransferTest : public client_versions_test {};

TEST_F(ClientReconstructionTransferTest, AnObjectWithATransferIsRefusedUntilItEnds) {
  start_server();
  const Bytes first = RandomBytes(40000, 11);
  const Bytes second = RandomBytes(40000, 12);
  uint32_t v1 = 0;
  const uint64_t id = new_document(&v1);
  synchronise(kUser1);
  ASSERT_NO_FATAL_FAILURE(upload(id, v1, first));

  const auto refused = [&](uint32_t version, const char* transfer) {
    SCOPED_TRACE(transfer);
    stream_testing::log_capture logged;
    auto record = std::make_shared<stream_testing::collecting_sink::record>();
    OutputStreamArray sinks;
    sinks.Add(new stream_testing::collecting_sink(record));
    bool missing = true;
    EXPECT_FALSE(client_->reconstruct_version(id, version, true, sinks, &ignore_progress, nullptr,
                                              nullptr, missing));
    EXPECT_FALSE(missing);
    EXPECT_TRUE(sinks.IsEmpty());
    EXPECT_TRUE(record->data.empty());
    EXPECT_TRUE(
        logged.contains("vaulder_client::reconstruct_version: object " + std::to_string(id)))
        << logged.all();
    // Still marked: the refusal met the transfer, not its end.
    EXPECT_TRUE(client_->is_enqueued(id));
  };

  const uint32_t v2 = create_version(id, 0);
  server_->release_held(msg_cr_upload_object_version_chunk::kType);
  const int32_t upload_id = start_upload(id, v2, second);
  ASSERT_NE(upload_id, 0);
  refused(v1, "upload");
  server_->release_held();
  ASSERT_TRUE(wait_for(kEventUploadFinished, upload_id));
  expect_version(id, v1, true, first);
  expect_version(id, v2, true, second);

  ASSERT_TRUE(client_->desynchronize_object_versions(id));
  server_->release_held(msg_cr_download_object_version_chunks::kType);
  int32_t download_id = 0;
  ASSERT_TRUE(client_->request_download_object_versions(id, download_id));
  refused(v2, "download");
  server_->release_held();
  ASSERT_TRUE(wait_for(kEventDownloadFinished, download_id));
  expect_version(id, v2, true, second);
  stop_and_wait();
  EXPECT_TRUE(server_->breaches().empty());
}

// A reconstruction on a worker thread while a delta upload runs on the transport's event
// thread: the upload's base rebuilds its parent through the shared delta decoder that every
// pass of the reconstruction uses too, and its delta stage uses the shared encoder. Both end
// byte-identical to their sources. (Also run under ThreadSanitizer: README.)
// Counts the reconstruction's chunk steps made while the object `uploading` had its upload
// queued or running (the progress callback runs under the client lock, where the mark can be
// read).
struct overlap_counter : platform::MessageTarget {
  overlap_counter(vaulder_client& client, uint64_t uploading)
      : client(client), uploading(uploading) {}
  bool Post(uint32_t, uintptr_t, intptr_t) override { return true; }
  static void step(int32_t, platform::MessageTarget* context, int32_t, int32_t) {
    auto* counter = static_cast<overlap_counter*>(context);
    if (counter->client.is_enqueued_for_upload(counter->uploading)) ++counter->steps;
  }
  vaulder_client& client;
  const uint64_t uploading;
  std::atomic<int> steps{0};
};

class ClientReconstructionConcurrencyTest : public client_versions_test {};

TEST_F(ClientReconstructionConcurrencyTest, ReconstructionBesideADeltaUpload) {
  start_server();
  callbacks_state().settings.reconstruction_memory_limit = 1;  // one delta step a pass
  const std::vector<Bytes> uploaded = edited_versions(3, 1000000);
  const std::vector<Bytes> rebuilt = edited_versions(3, 60000);
  uint32_t up[3] = {};
  uint32_t re[3] = {};
  const uint64_t up_id = new_document(&up[0]);
  const uint64_t re_id = new_document(&re[0]);
  // Two sessions store the first two versions of both documents, each second one a delta.
  for (int v = 0; v < 2; ++v) {
    if (v > 0) {
      office()->create_version(up_id, kUser1, up[v - 1], &up[v]);
      office()->create_version(re_id, kUser1, re[v - 1], &re[v]);
    }
    synchronise(kUser1);
    ASSERT_NO_FATAL_FAILURE(upload(up_id, up[v], uploaded[v]));
    ASSERT_NO_FATAL_FAILURE(upload(re_id, re[v], rebuilt[v]));
    stop_and_wait();
    recorder_.clear();
  }
  office()->create_version(up_id, kUser1, up[1], &up[2]);
  office()->create_version(re_id, kUser1, re[1], &re[2]);
  synchronise(kUser1);
  ASSERT_NO_FATAL_FAILURE(upload(re_id, re[2], rebuilt[2]));
  stop_and_wait();
  recorder_.clear();
  // The next session's server holds the upload's first chunk until the rebuilds have made a
  // step beside it: on a busy machine the upload could otherwise end before the worker ran.
  test_server::server_options holding;
  holding.hold_type = msg_cr_upload_object_version_chunk::kType;
  server_->set_options(holding);
  synchronise(kUser1);
  server_->set_options({});

  // Rebuilds alternate between the last two versions, so that each one decodes a delta (a
  // pass leaves only its own version cached).
  overlap_counter overlap(*client_, up_id);
  std::atomic<bool> upload_done{false};
  std::atomic<int> wrong{0};
  std::thread worker([&] {
    // Bounded in count; at least two rebuilds, then until the upload has ended.
    for (int round = 0; round < 1000 && (round < 2 || !upload_done.load()); ++round) {
      const int target = 2 - round % 2;
      auto record = std::make_shared<stream_testing::collecting_sink::record>();
      OutputStreamArray sinks;
      sinks.Add(new stream_testing::collecting_sink(record));
      bool missing = false;
      const bool done = client_->reconstruct_version(
          re_id, re[target], false, sinks, &overlap_counter::step, &overlap, nullptr, missing);
      if (!done || record->data != rebuilt[static_cast<size_t>(target)]) ++wrong;
    }
  });
  const int32_t request_id = start_upload(up_id, up[2], uploaded[2]);
  EXPECT_NE(request_id, 0);
  EXPECT_TRUE(eventually([&] { return overlap.steps.load() >= 1; }));
  server_->release_held();
  EXPECT_TRUE(wait_for(kEventUploadFinished, request_id, 300));
  upload_done.store(true);
  worker.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_GE(overlap.steps.load(), 1);
  RecordProperty("rebuild_steps_during_upload", overlap.steps.load());
  expect_version(up_id, up[2], false, uploaded[2]);
  stop_and_wait();
  // The upload went as a delta, and the server holds what the client sent.
  EXPECT_LT(office()->version_content(up_id, up[2]).size(), uploaded[2].size() / 4);
  EXPECT_TRUE(server_->breaches().empty());
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder::client_testing
