// Version bookkeeping: downloaded and uploaded chunks land where the version records place
// them, reads back, desynchronizing, a data file that lost bytes, the cache of reconstructed
// versions as a rebuild's start, and the broken invariants.
#include <chrono>
#include <future>

#include "engine/database/database_objects_test_support.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using items_t = std::vector<std::unique_ptr<vaulder_object>>;
constexpr uint64_t kId = 20;

// The byte the test stores at position `at` of the object's data file.
uint8_t pattern(uint64_t at) { return static_cast<uint8_t>(at * 7 + 3); }

class DatabaseVersionsTest : public object_database_fixture {
 protected:
  // Four pieces of this size fill a transfer batch.
  static constexpr auto kBatchPiece =
      static_cast<int32_t>(vaulder_database::kTransferBatchBytes / 4);

  // Object kId with one version by bob of `pieces` batch pieces; none held locally.
  void make_batch_version(int pieces) {
    items_t items;
    items.push_back(item(*world_.create("alice", office_list()), kId));
    items.push_back(item(*world_.act("bob",
                                     [&](vaulder_object& o, vaulder_user& u) {
                                       o.action_lock(manager_, u);
                                       uint32_t first = 0;
                                       records_testing::add_version(manager_, o, u, 0, pieces,
                                                                    kBatchPiece, &first);
                                       o.action_unlock(manager_, u, false);
                                     }),
                         kId));
    merge(items);
  }

  // Stores batch piece `i` of that version, cut from its `bytes`.
  bool store_batch_piece(const std::vector<uint8_t>& bytes, int i) {
    const uint64_t at = uint64_t{kBatchPiece} * static_cast<uint32_t>(i);
    ClearBuffer chunk;
    chunk.Set(bytes.data() + at, kBatchPiece);
    double progress = 0;
    return database_.store_local_object_version_download_chunks(
        kId, {1}, {at}, {static_cast<uint32_t>(kBatchPiece)}, chunk, &progress);
  }

  // `step(k)` for k in [from, to), on a thread of its own: a step that waits for the held sync
  // fails the test instead of hanging it (the syncs are then released). True when all passed.
  bool beside_a_held_sync(int from, int to, const std::function<bool(int)>& step) {
    std::future<bool> done = std::async(std::launch::async, [&] {
      for (int k = from; k < to; ++k) {
        if (!step(k)) return false;
      }
      return true;
    });
    const bool waited = done.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    if (waited) fs_.ReleaseSyncs();
    EXPECT_FALSE(waited) << "the stores waited for the batch's sync";
    return done.get();
  }

  // Holds the file system's syncs until destroyed or released: however a test ends, the
  // fixture's close must not wait for a held sync.
  class held_syncs {
   public:
    explicit held_syncs(platform::testing::FakeFileSystem& fs) : fs_(fs) { fs_.HoldSyncs(); }
    ~held_syncs() { fs_.ReleaseSyncs(); }
    held_syncs(const held_syncs&) = delete;
    held_syncs& operator=(const held_syncs&) = delete;

   private:
    platform::testing::FakeFileSystem& fs_;
  };

  // Object kId with three versions uploaded by bob: 300 bytes full, 100 bytes delta of the
  // first, 40 bytes delta of the second; none held locally.
  void make_three_versions() {
    items_t items;
    items.push_back(item(*world_.create("alice", office_list()), kId));
    items.push_back(
        item(*world_.act("bob",
                         [this](vaulder_object& o, vaulder_user& u) {
                           o.action_lock(manager_, u);
                           uint32_t first = 0;
                           records_testing::add_version(manager_, o, u, 0, 3, 100, &first);
                           uint32_t second = 0;
                           records_testing::add_version(manager_, o, u, first, 2, 50, &second);
                           uint32_t third = 0;
                           records_testing::add_version(manager_, o, u, second, 1, 40, &third);
                           o.action_unlock(manager_, u, false);
                         }),
             kId));
    merge(items);
  }

  // Where each version starts in the data file, from the sizes of the versions before it.
  std::map<uint32_t, uint64_t> computed_offsets() {
    std::map<uint32_t, uint64_t> offsets;
    uint64_t at = 0;
    for (const auto& v : database_.fetch_object_cached(kId)->get_versions()) {
      offsets[v->get_version_id()] = at;
      at += static_cast<uint64_t>(v->get_size());
    }
    return offsets;
  }

  // Downloads everything in batches of at most `budget` bytes; answers the last progress.
  double download_all(int32_t budget) {
    const std::map<uint32_t, uint64_t> at = computed_offsets();
    double progress = 0;
    for (int round = 0; round < 100; ++round) {
      std::vector<uint32_t> ids;
      std::vector<uint64_t> offsets;
      std::vector<uint32_t> amounts;
      bool all = false;
      EXPECT_TRUE(database_.get_unsynchronized_versions(kId, budget, ids, offsets, amounts, &all));
      if (all) break;
      ClearBuffer chunks;
      for (size_t i = 0; i < ids.size(); ++i) {
        for (uint64_t k = 0; k < amounts[i]; ++k) {
          const uint8_t byte = pattern(at.at(ids[i]) + offsets[i] + k);
          chunks.Append(&byte, 1);
        }
      }
      EXPECT_TRUE(database_.store_local_object_version_download_chunks(kId, ids, offsets, amounts,
                                                                       chunks, &progress));
    }
    return progress;
  }

  // Stores bytes [offset, offset + amount) of version 1, which starts the data file.
  bool store_first(uint64_t offset, uint32_t amount) {
    std::vector<uint8_t> bytes = expected_file(offset + amount);
    ClearBuffer chunk;
    chunk.Set(bytes.data() + offset, amount);
    double progress = 0;
    return database_.store_local_object_version_download_chunks(kId, {1}, {offset}, {amount}, chunk,
                                                                &progress);
  }

  std::vector<uint8_t> expected_file(uint64_t length) {
    std::vector<uint8_t> bytes;
    for (uint64_t i = 0; i < length; ++i) bytes.push_back(pattern(i));
    return bytes;
  }

  // What a power cut now leaves of object kId, whose versions take `size` bytes, reopened:
  // the bytes its records count as missing. Every byte they count as held is in the data
  // file, as stored from its start.
  uint64_t missing_after_power_cut_of(uint64_t size) {
    platform::testing::FakeFileSystem after(fs_.DurableImage());
    vaulder_database reopened(after, clock_);
    EXPECT_EQ(reopened.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    uint64_t missing = 0;
    EXPECT_TRUE(reopened.get_object_unsynchronized_size(kId, &missing));
    std::filesystem::path path;
    EXPECT_TRUE(
        datastream_files(folder_of(kUser), after).make_version_datastream_file_path(kId, &path));
    std::vector<uint8_t> file = after.Contents(path.string());
    const uint64_t held = size - missing;
    EXPECT_GE(file.size(), held);
    file.resize(std::min<uint64_t>(file.size(), held));
    EXPECT_EQ(file, expected_file(file.size()));
    return missing;
  }

  // What the server holds of object kId while alice uploads: its own copy of the object (a
  // database that merges every change it accepts and never loses power) and each version's
  // bytes as the chunks arrived. A client that lost power sends nothing more.
  struct upload_server {
    explicit upload_server(DatabaseVersionsTest& test) : object(fs, test.clock_) {
      test.prepare(object);
    }
    platform::testing::FakeFileSystem fs;
    vaulder_database object;
    std::map<uint32_t, std::vector<uint8_t>> bytes;
    items_t accepted;
    int64_t time = 9000;
    int32_t requests = 0;  // the client's request ids so far
    std::function<bool()> client_alive = [] { return true; };
  };

  // The server stamps `change` and keeps it (and `chunk` for version `version`), then the
  // client merges it as its answer. False when the client was no longer there to send it.
  bool answer(upload_server& server, vaulder_database& client,
              std::unique_ptr<vaulder_object>& change, const ClearBuffer* chunk = nullptr,
              uint32_t version = 0) {
    if (!server.client_alive()) return false;
    // The client writes a chunk's bytes while it waits for the answer.
    const int32_t request = ++server.requests;
    if (chunk != nullptr) {
      static_cast<void>(client.write_upload_chunk_ahead(*change, *chunk, request));
    }
    stamp(*change, kId, ++server.time);
    {
      items_t one;
      one.push_back(item(*change, kId));
      EXPECT_TRUE(server.object.merge_local_objects(nullptr, manager_, -1, false, 0, one, nullptr,
                                                    0, callbacks()));
    }
    server.accepted.push_back(item(*change, kId));
    if (chunk != nullptr) {
      std::vector<uint8_t>& held = server.bytes[version];
      held.insert(held.end(), chunk->GetData(), chunk->GetData() + chunk->GetSize());
      double progress = 0;
      bool complete = false;
      // Under a power cut the store may fail: what reopens is what the sweeps check.
      static_cast<void>(client.store_local_object_version_upload_chunk(
          *change, manager_, *chunk, &progress, &complete, request));
      return true;
    }
    items_t one;
    one.push_back(std::move(change));
    static_cast<void>(
        client.merge_local_objects(nullptr, manager_, -1, false, 0, one, nullptr, 0, callbacks()));
    return true;
  }

  // The source's chunk `k` (64 bytes) of version `version` (1 or 2), in upload order.
  static ClearBuffer source_chunk(uint32_t version, int k) {
    ClearBuffer chunk;
    for (int i = 0; i < 64; ++i) {
      const uint8_t byte = pattern((version - 1) * 192 + static_cast<uint64_t>(k) * 64 + i);
      chunk.Append(&byte, 1);
    }
    return chunk;
  }

  // Alice's upload chunk change for chunk `k` of `version`.
  bool make_chunk_change(vaulder_database& database, uint32_t version, int k,
                         std::unique_ptr<vaulder_object>& change) {
    const bool last = k == 2;
    return database.make_upload_version_chunk_change(
        manager_, kId, version, last ? ClearBuffer("stream metadata") : ClearBuffer(),
        last ? ClearBuffer("stream hmac") : ClearBuffer(), 64, last, (k + 1) / 3.0, true, change);
  }

  // `change` stamped at the next server time and merged into `database`, as its answer.
  void answer_locally(vaulder_database& database, std::unique_ptr<vaulder_object>& change,
                      int64_t& time) {
    stamp(*change, kId, ++time);
    items_t one;
    one.push_back(std::move(change));
    EXPECT_TRUE(database.merge_local_objects(nullptr, manager_, -1, false, 0, one, nullptr, 0,
                                             callbacks()));
  }

  // Alice's lock of object kId in `database`, answered.
  void lock_locally(vaulder_database& database, int64_t& time) {
    std::unique_ptr<vaulder_object> change;
    EXPECT_TRUE(database.make_object_lock_change(manager_, kId, change));
    answer_locally(database, change, time);
  }

  // Alice's next version of three chunks (a delta of `parent` unless 0), answered; its id, 0
  // when the change could not be made.
  uint32_t create_version_locally(vaulder_database& database, uint32_t parent, int64_t& time) {
    std::unique_ptr<vaulder_object> change;
    ClearBuffer metadata("version metadata");
    uint32_t version = 0;
    if (!database.make_create_version_change(manager_, kId, 3, parent, &metadata, true, &version,
                                             change)) {
      ADD_FAILURE() << "make_create_version_change";
      return 0;
    }
    answer_locally(database, change, time);
    return version;
  }

  // Alice locks object kId in `database` and uploads two versions (the second a delta of the
  // first) of three 64-byte chunks each, the bytes `pattern` gives in order; every change is
  // answered as the server would, and `stored` hears each chunk once it is stored. With
  // `ahead`, each chunk's bytes are written before its answer, as the client does while it
  // waits. Answers the last server time used.
  int64_t upload_two_versions(
      vaulder_database& database,
      const std::function<void(const ClearBuffer& chunk, bool last, bool complete)>& stored,
      bool ahead = false) {
    int64_t time = 9000;
    int32_t request = 0;
    lock_locally(database, time);
    for (const uint32_t parent : {0u, 1u}) {
      const uint32_t version = create_version_locally(database, parent, time);
      if (version == 0) return time;
      for (int k = 0; k < 3; ++k) {
        const bool last = k == 2;
        const ClearBuffer chunk = source_chunk(version, k);
        std::unique_ptr<vaulder_object> change;
        EXPECT_TRUE(make_chunk_change(database, version, k, change));
        ++request;
        if (ahead) EXPECT_TRUE(database.write_upload_chunk_ahead(*change, chunk, request));
        stamp(*change, kId, ++time);
        double progress = 0;
        bool complete = !last;
        EXPECT_TRUE(database.store_local_object_version_upload_chunk(
            *change, manager_, chunk, &progress, &complete, request));
        stored(chunk, last, complete);
      }
    }
    return time;
  }

  // The same upload through `server`, or its rest after a power cut: what the server lacks is
  // done again. The client first takes the server's copy of the object (as a synchronisation
  // does) and fetches the bytes the server holds that it lost; chunks below the size the
  // server holds are checked against its own copy and never sent again.
  void upload_through(upload_server& server, vaulder_database& database) {
    std::unique_ptr<vaulder_object> change;
    const auto server_copy = [&]() { return server.object.fetch_object_cached(kId); };
    if (!server_copy()->get_lock_info(nullptr, nullptr, nullptr)) {
      if (!database.make_object_lock_change(manager_, kId, change) ||
          !answer(server, database, change)) {
        return;
      }
    }
    for (const uint32_t version : {1u, 2u}) {
      int32_t position = 0;
      if (server_copy()->fetch_version(version, &position, true) == nullptr) {
        ClearBuffer metadata("version metadata");
        uint32_t created = 0;
        if (!database.make_create_version_change(manager_, kId, 3, version - 1, &metadata, true,
                                                 &created, change)) {
          if (server.client_alive()) ADD_FAILURE() << "make_create_version_change";
          return;
        }
        EXPECT_EQ(created, version);
        if (!answer(server, database, change)) return;
      }
      fetch_lost_bytes(server, database);
      const uint64_t held = server.bytes[version].size();
      for (int k = 0; k < 3; ++k) {
        const ClearBuffer chunk = source_chunk(version, k);
        if (static_cast<uint64_t>(k + 1) * 64 <= held) {
          bool mismatch = true;
          const bool read = database.verify_local_version_chunk(
              kId, version, static_cast<uint64_t>(k) * 64, 64, chunk.GetData(), &mismatch);
          if (server.client_alive()) {
            EXPECT_TRUE(read && !mismatch) << "version " << version << " chunk " << k;
          }
          continue;
        }
        if (!make_chunk_change(database, version, k, change)) {
          if (server.client_alive()) ADD_FAILURE() << "make_upload_version_chunk_change";
          return;
        }
        if (!answer(server, database, change, &chunk, version)) return;
      }
    }
  }

  // The client downloads from the server what its records count as not held.
  void fetch_lost_bytes(upload_server& server, vaulder_database& database) {
    for (int round = 0; round < 10 && server.client_alive(); ++round) {
      std::vector<uint32_t> ids;
      std::vector<uint64_t> offsets;
      std::vector<uint32_t> amounts;
      bool all = false;
      ASSERT_TRUE(database.get_unsynchronized_versions(kId, 1000, ids, offsets, amounts, &all));
      if (all) return;
      ClearBuffer chunks;
      for (size_t i = 0; i < ids.size(); ++i) {
        const std::vector<uint8_t>& held = server.bytes[ids[i]];
        ASSERT_GE(held.size(), offsets[i] + amounts[i]);
        chunks.Append(held.data() + offsets[i], amounts[i]);
      }
      double progress = 0;
      static_cast<void>(database.store_local_object_version_download_chunks(
          kId, ids, offsets, amounts, chunks, &progress));
    }
  }

  shared_objects world_;
};

TEST_F(DatabaseVersionsTest, DownloadedBatchesLandAtTheVersionsOffsets) {
  make_three_versions();
  const std::map<uint32_t, uint64_t> at = computed_offsets();
  for (const auto& v : database_.fetch_object_cached(kId)->get_versions()) {
    EXPECT_EQ(static_cast<uint64_t>(v->get_offset()), at.at(v->get_version_id()));
  }
  uint64_t missing = 0;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 440u);

  EXPECT_DOUBLE_EQ(download_all(120), 1.0);
  EXPECT_EQ(fs_.Contents(data_file_of(kId)), expected_file(440));
  uint8_t read[20];
  ASSERT_TRUE(database_.get_local_object_version_chunk(kId, 2, 10, sizeof read, read));
  const std::vector<uint8_t> file = expected_file(330);
  EXPECT_EQ(std::vector<uint8_t>(read, read + sizeof read),
            std::vector<uint8_t>(file.begin() + 310, file.end()));
  bool mismatch = true;
  ASSERT_TRUE(database_.verify_local_version_chunk(kId, 2, 10, sizeof read, read, &mismatch));
  EXPECT_FALSE(mismatch);
  read[5] ^= 1;
  ASSERT_TRUE(database_.verify_local_version_chunk(kId, 2, 10, sizeof read, read, &mismatch));
  EXPECT_TRUE(mismatch);
  uint64_t size = 0;
  ASSERT_TRUE(database_.get_version_datastream_size(kId, 3, &size));
  EXPECT_EQ(size, 40u);
  EXPECT_FALSE(database_.get_version_datastream_size(kId, 4, &size));
  EXPECT_FALSE(database_.get_local_object_version_chunk(kId + 1, 1, 0, 1, read));

  // Desynchronize: every byte is missing again and the data file is gone.
  ASSERT_TRUE(database_.desynchronize_object_versions(kId));
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 440u);
  EXPECT_EQ(fs_.Stat(data_file_of(kId)), platform::PathState::kMissing);
}

// An answer whose piece does not start at what its version holds (a request made before the
// records changed) is refused and counts nothing; the file keeps the bytes stored before it.
TEST_F(DatabaseVersionsTest, APieceThatDoesNotStartAtTheHeldSizeIsRefused) {
  make_three_versions();
  ASSERT_TRUE(store_first(0, 50));
  EXPECT_FALSE(store_first(0, 50));   // again
  EXPECT_FALSE(store_first(60, 10));  // past a gap
  uint64_t missing = 0;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 390u);
  ASSERT_TRUE(store_first(50, 50));
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 340u);
  uint8_t read[100];
  ASSERT_TRUE(database_.get_local_object_version_chunk(kId, 1, 0, sizeof read, read));
  EXPECT_EQ(std::vector<uint8_t>(read, read + sizeof read), expected_file(sizeof read));
}

// Transfer progress is made durable in batches: a chunk stored in the middle of a version
// syncs nothing, and a power cut then leaves the records counting none of it; the flush syncs
// the data file and then commits, after which a power cut keeps it; a chunk that completes a
// version is durable at once; a data file that does not sync drops its batch's records.
TEST_F(DatabaseVersionsTest, DownloadedChunksBecomeDurableInBatches) {
  make_three_versions();
  // Version 1's bytes start the data file; what a power cut now leaves, reopened.
  // Version 1 is all this test holds.
  const auto missing_after_power_cut = [&]() { return missing_after_power_cut_of(440); };
  ASSERT_TRUE(store_first(0, 100));
  const uint64_t syncs = fs_.syncs();
  ASSERT_TRUE(store_first(100, 60));
  EXPECT_EQ(fs_.syncs(), syncs);
  uint64_t missing = 0;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 280u);  // the session sees its batch
  EXPECT_EQ(missing_after_power_cut(), 440u);

  database_.flush_transfer_progress();
  EXPECT_GT(fs_.syncs(), syncs);
  EXPECT_EQ(missing_after_power_cut(), 280u);

  // A sync that fails drops the batch: the records go back to what was durable.
  log_capture log;
  ASSERT_TRUE(store_first(160, 40));
  fs_.FailSync(fs_.syncs() + 1);
  database_.flush_transfer_progress();
  EXPECT_TRUE(
      logged("vaulder_database::flush_transfer_progress: a data file did not sync, "
             "batch dropped"));
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 280u);

  // The chunk that completes version 1 is durable without a flush.
  ASSERT_TRUE(store_first(160, 140));
  EXPECT_EQ(missing_after_power_cut(), 140u);
}

// A batch that fills up syncs its data file on a helper while the transfer goes on. Pieces
// that arrive meanwhile are written at once and recorded once the sync is done, and the
// download plan counts them; a power cut before then keeps neither. A helper's sync that
// fails drops that batch and the pieces stored after it; a piece that completes the version
// waits and is durable at once.
TEST_F(DatabaseVersionsTest, PiecesAreStoredAheadWhileAFullBatchSyncs) {
  constexpr int32_t kChunk = kBatchPiece;
  constexpr int kChunks = 12;
  constexpr uint64_t kSize = uint64_t{kChunk} * kChunks;
  make_batch_version(kChunks);
  const auto missing_after_power_cut = [&]() { return missing_after_power_cut_of(kSize); };
  const std::vector<uint8_t> bytes = expected_file(kSize);
  const auto store = [&](int i) { return store_batch_piece(bytes, i); };
  const auto plan_starts_at = [&]() {
    std::vector<uint32_t> ids;
    std::vector<uint64_t> offsets;
    std::vector<uint32_t> amounts;
    bool all = false;
    EXPECT_TRUE(database_.get_unsynchronized_versions(kId, kChunk, ids, offsets, amounts, &all));
    return offsets.empty() ? kSize : offsets[0];
  };

  log_capture log;

  {
    // The first batch's sync is held: the next two pieces are stored without waiting for it.
    const held_syncs held(fs_);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(store(i));
    ASSERT_TRUE(fs_.WaitForHeldSyncs(1));
    ASSERT_TRUE(beside_a_held_sync(4, 6, store));
    EXPECT_EQ(plan_starts_at(), 6 * uint64_t{kChunk});
    EXPECT_EQ(missing_after_power_cut(), kSize);
    EXPECT_FALSE(store(5)) << "a piece must follow the pieces stored ahead";
  }
  database_.flush_transfer_progress();
  EXPECT_EQ(missing_after_power_cut(), kSize - 6 * uint64_t{kChunk});

  {
    // The second batch's sync fails while a piece waits after it: both are dropped.
    const held_syncs held(fs_);
    fs_.FailSync(fs_.syncs() + 1);
    for (int i = 6; i < 10; ++i) ASSERT_TRUE(store(i));
    ASSERT_TRUE(fs_.WaitForHeldSyncs(1));
    ASSERT_TRUE(beside_a_held_sync(10, 11, store));
  }
  database_.flush_transfer_progress();
  EXPECT_TRUE(
      logged("vaulder_database::flush_transfer_progress: a data file did not sync, "
             "batch dropped"));
  uint64_t missing = 0;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, kSize - 6 * uint64_t{kChunk});
  EXPECT_EQ(plan_starts_at(), 6 * uint64_t{kChunk});

  // Fetched again with syncs as they come; the last piece makes everything durable at once.
  for (int i = 6; i < kChunks; ++i) ASSERT_TRUE(store(i));
  EXPECT_EQ(missing_after_power_cut(), 0u);
  EXPECT_EQ(fs_.Contents(data_file_of(kId)), bytes);
}

// A store that finds the last batch's sync failed reads the records only after that batch is
// dropped: a piece after the dropped bytes is refused, and nothing counts them.
TEST_F(DatabaseVersionsTest, AStoreAfterAFailedBatchSyncCountsOnlyWhatTheRecordsKept) {
  constexpr int32_t kChunk = kBatchPiece;
  constexpr int kChunks = 5;
  constexpr uint64_t kSize = uint64_t{kChunk} * kChunks;
  make_batch_version(kChunks);
  const std::vector<uint8_t> bytes = expected_file(kSize);
  const auto store = [&](int i) { return store_batch_piece(bytes, i); };
  log_capture log;
  ASSERT_TRUE(store(0));  // makes the data file's folders, and syncs them
  {
    const held_syncs held(fs_);
    fs_.FailSync(fs_.syncs() + 1);
    for (int i = 1; i < 4; ++i) ASSERT_TRUE(store(i));
    ASSERT_TRUE(fs_.WaitForHeldSyncs(1));
  }
  // The last piece completes the version, so it waits for the sync whatever its timing.
  EXPECT_FALSE(store(4));
  EXPECT_TRUE(logged("a piece does not start at the held size"));
  uint64_t missing = 0;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, kSize);
  database_.flush_transfer_progress();
  EXPECT_EQ(missing_after_power_cut_of(kSize), kSize);
}

TEST_F(DatabaseVersionsTest, AShortDataFileDesynchronizesTheVersionsItLost) {
  make_three_versions();
  download_all(1000);
  std::vector<uint8_t> cut = fs_.Contents(data_file_of(kId));
  cut.resize(350);
  fs_.SetContents(data_file_of(kId), cut);
  log_capture capture;
  uint8_t read[10];
  EXPECT_FALSE(database_.get_local_object_version_chunk(kId, 2, 60, sizeof read, read));
  EXPECT_TRUE(logged("data file shorter than its records, versions desynchronized"));
  uint64_t missing = 0;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 140u) << "versions 2 and 3 lost their bytes, version 1 kept them";
  EXPECT_TRUE(database_.get_local_object_version_chunk(kId, 1, 290, sizeof read, read));
}

// Stored as they are answered, or written ahead of their answers: the same file and records.
TEST_F(DatabaseVersionsTest, UploadedChunksLandAfterTheEarlierBytes) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "written ahead" : "stored with the answer");
    platform::testing::FakeFileSystem fs;
    vaulder_database database(fs, clock_);
    prepare(database);
    items_t items;
    items.push_back(item(*world_.create("alice", office_list()), kId));
    ASSERT_TRUE(database.merge_local_objects(nullptr, manager_, -1, false, 0, items, nullptr, 0,
                                             callbacks()));
    std::vector<uint8_t> uploaded;
    const auto stored = [&](const ClearBuffer& chunk, bool last, bool complete) {
      EXPECT_EQ(complete, last);
      uploaded.insert(uploaded.end(), chunk.GetData(), chunk.GetData() + chunk.GetSize());
      std::filesystem::path path;
      ASSERT_TRUE(
          datastream_files(folder_of(kUser), fs).make_version_datastream_file_path(kId, &path));
      EXPECT_EQ(fs.Contents(path.string()), uploaded);
    };
    const int64_t time = upload_two_versions(database, stored, ahead);
    EXPECT_EQ(database.fetch_last_known_object_timestamp(), time);
    uint64_t missing = 1;
    ASSERT_TRUE(database.get_object_unsynchronized_size(kId, &missing));
    EXPECT_EQ(missing, 0u);
    uint64_t at = 0;
    for (const auto& v : database.fetch_object_cached(kId)->get_versions()) {
      EXPECT_EQ(static_cast<uint64_t>(v->get_offset()), at);
      at += static_cast<uint64_t>(v->get_size());
    }
    EXPECT_EQ(at, 384u);
  }
}

// Bytes written ahead count only with the answer of the request that wrote them. Those of an
// upload stopped before its answer (a flush, the close) are cut off, the file with them when
// they began it; a store for another request cuts them and writes its own chunk.
TEST_F(DatabaseVersionsTest, BytesWrittenAheadCountOnlyWithTheirAnswer) {
  items_t items;
  items.push_back(item(*world_.create("alice", office_list()), kId));
  merge(items);
  int64_t time = 9000;
  lock_locally(database_, time);
  const uint32_t version = create_version_locally(database_, 0, time);
  ASSERT_NE(version, 0u);
  std::unique_ptr<vaulder_object> change;
  const auto send = [&](int k, const ClearBuffer& bytes, int32_t request) {
    ASSERT_TRUE(make_chunk_change(database_, version, k, change));
    EXPECT_TRUE(database_.write_upload_chunk_ahead(*change, bytes, request));
  };
  const auto answer = [&](int k, int32_t request) {
    stamp(*change, kId, ++time);
    double progress = 0;
    bool complete = false;
    EXPECT_TRUE(database_.store_local_object_version_upload_chunk(
        *change, manager_, source_chunk(version, k), &progress, &complete, request));
  };
  const auto file = [&] { return fs_.Contents(data_file_of(kId)); };
  const auto held = [&] {
    int32_t position = 0;
    const vaulder_object_version* stored =
        database_.fetch_object_cached(kId)->fetch_version(version, &position, true);
    return stored != nullptr ? stored->get_synchronized_size() : -1;
  };

  send(0, source_chunk(version, 0), 1);
  EXPECT_EQ(file().size(), 64u);
  database_.flush_transfer_progress();
  EXPECT_EQ(fs_.Stat(data_file_of(kId)), platform::PathState::kMissing);
  EXPECT_EQ(held(), 0);

  send(0, source_chunk(version, 0), 2);
  answer(0, 2);
  EXPECT_EQ(held(), 64);
  EXPECT_EQ(file(), expected_file(64));

  // Other bytes of the same size, written ahead by another request.
  send(1, source_chunk(version, 2), 3);
  answer(1, 4);
  EXPECT_EQ(held(), 128);
  EXPECT_EQ(file(), expected_file(128));

  send(2, source_chunk(version, 2), 5);
  EXPECT_EQ(file().size(), 192u);
  database_.close_database();
  EXPECT_EQ(file(), expected_file(128));
}

// While a full batch syncs, an upload's answers are kept beside the store instead of waiting:
// the next chunk's change is made from the record as merged. They are written once the sync is
// done, and a power cut before then keeps none of them; a batch whose sync fails drops them
// with it. The answer that completes the version waits and makes everything durable.
TEST_F(DatabaseVersionsTest, UploadAnswersAreStoredAheadWhileAFullBatchSyncs) {
  // Four chunks fill a batch.
  constexpr auto kChunk = static_cast<uint32_t>(vaulder_database::kTransferBatchBytes / 4);
  constexpr int kChunks = 12;
  items_t items;
  items.push_back(item(*world_.create("alice", office_list()), kId));
  ASSERT_TRUE(database_.merge_local_objects(nullptr, manager_, -1, false, 0, items, nullptr, 0,
                                            callbacks()));
  int64_t time = 9000;
  lock_locally(database_, time);
  const uint32_t version = create_version_locally(database_, 0, time);
  ASSERT_NE(version, 0u);
  const std::vector<uint8_t> source = expected_file(uint64_t{kChunk} * kChunks);
  int32_t request = 0;
  // Chunk k made, written ahead of its answer, answered and stored, as the upload does it.
  const auto upload = [&](int k) {
    const bool last = k == kChunks - 1;
    std::unique_ptr<vaulder_object> change;
    if (!database_.make_upload_version_chunk_change(
            manager_, kId, version, last ? ClearBuffer("stream metadata") : ClearBuffer(),
            last ? ClearBuffer("stream hmac") : ClearBuffer(), static_cast<int32_t>(kChunk), last,
            (k + 1.0) / kChunks, true, change)) {
      return false;
    }
    ClearBuffer chunk;
    chunk.Set(source.data() + uint64_t{kChunk} * static_cast<uint32_t>(k), kChunk);
    if (!database_.write_upload_chunk_ahead(*change, chunk, ++request)) return false;
    stamp(*change, kId, ++time);
    double progress = 0;
    bool complete = false;
    return database_.store_local_object_version_upload_chunk(*change, manager_, chunk, &progress,
                                                             &complete, request) &&
           complete == last;
  };
  const auto version_size = [&](vaulder_database& database) {
    int32_t position = 0;
    const vaulder_object_version* held =
        database.fetch_object_cached(kId)->fetch_version(version, &position, true);
    return held == nullptr ? int64_t{-1} : held->get_size();
  };
  // The version's size in what a power cut now leaves, reopened; its bytes are the source's.
  const auto size_after_power_cut = [&]() {
    platform::testing::FakeFileSystem after(fs_.DurableImage());
    vaulder_database reopened(after, clock_);
    EXPECT_EQ(reopened.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    const int64_t size = version_size(reopened);
    std::vector<uint8_t> file = after.Contents(data_file_of(kId));
    EXPECT_GE(static_cast<int64_t>(file.size()), size);
    file.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
    EXPECT_EQ(file, expected_file(file.size()));
    return size;
  };
  log_capture log;

  {
    const held_syncs held(fs_);
    for (int k = 0; k < 4; ++k) ASSERT_TRUE(upload(k));
    ASSERT_TRUE(fs_.WaitForHeldSyncs(1));
    ASSERT_TRUE(beside_a_held_sync(4, 6, upload));
    EXPECT_EQ(version_size(database_), 6 * int64_t{kChunk});
    EXPECT_EQ(size_after_power_cut(), 0);
  }
  database_.flush_transfer_progress();
  EXPECT_EQ(size_after_power_cut(), 6 * int64_t{kChunk});
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(), time);

  {
    // The next batch's sync fails while an answer waits after it: both are dropped, and the
    // upload goes on from what the records kept (here, where no server refuses the
    // difference).
    const held_syncs held(fs_);
    fs_.FailSync(fs_.syncs() + 1);
    for (int k = 6; k < 10; ++k) ASSERT_TRUE(upload(k));
    ASSERT_TRUE(fs_.WaitForHeldSyncs(1));
    ASSERT_TRUE(beside_a_held_sync(10, 11, upload));
  }
  database_.flush_transfer_progress();
  EXPECT_TRUE(
      logged("vaulder_database::flush_transfer_progress: a data file did not sync, "
             "batch dropped"));
  EXPECT_EQ(version_size(database_), 6 * int64_t{kChunk});
  for (int k = 6; k < kChunks; ++k) ASSERT_TRUE(upload(k));
  EXPECT_EQ(size_after_power_cut(), int64_t{kChunk} * kChunks);
  EXPECT_EQ(fs_.Contents(data_file_of(kId)), source);
}

// A power cut before every write and sync of an upload (lock, two versions of three chunks
// each, every chunk stored in a batch that the version's end commits): the database that
// reopens counts only bytes its data file holds, and they are the bytes uploaded; the upload
// then resumes from what the server holds and both versions end on the server and in the
// local copy byte-identical to the source.
TEST_F(DatabaseVersionsTest, UploadedBytesSurviveAPowerCutAtEveryStep) {
  log_capture quiet;
  const std::unique_ptr<vaulder_object> created = world_.create("alice", office_list());
  const auto start = [&](vaulder_database& database, upload_server& server) {
    prepare(database);
    items_t items;
    items.push_back(item(*created, kId));
    ASSERT_TRUE(database.merge_local_objects(nullptr, manager_, -1, false, 0, items, nullptr, 0,
                                             callbacks()));
    ASSERT_TRUE(server.object.merge_local_objects(nullptr, manager_, -1, false, 0, items, nullptr,
                                                  0, callbacks()));
  };
  const auto source = [](uint64_t begin, uint64_t end) {
    std::vector<uint8_t> bytes;
    for (uint64_t i = begin; i < end; ++i) bytes.push_back(pattern(i));
    return bytes;
  };
  uint64_t operations = 0;
  {
    platform::testing::FakeFileSystem fs;
    vaulder_database database(fs, clock_);
    upload_server server(*this);
    start(database, server);
    const uint64_t before = fs.operations();
    upload_through(server, database);
    operations = fs.operations() - before;
    EXPECT_EQ(server.bytes[1], source(0, 192));
    EXPECT_EQ(server.bytes[2], source(192, 384));
  }
  ASSERT_GT(operations, 10u);
  uint64_t held_somewhere = 0;
  for (uint64_t cut = 1; cut <= operations; ++cut) {
    SCOPED_TRACE("cut before upload operation " + std::to_string(cut));
    platform::testing::FakeFileSystem fs;
    upload_server server(*this);
    platform::testing::FileSystemImage image;
    {
      vaulder_database database(fs, clock_);
      start(database, server);
      fs.CutPowerAt(fs.operations() + cut);
      server.client_alive = [&fs] { return !fs.PowerCutImage().has_value(); };
      upload_through(server, database);
      ASSERT_TRUE(fs.PowerCutImage().has_value());
      image = *fs.PowerCutImage();
    }
    platform::testing::FakeFileSystem after(image);
    vaulder_database reopened(after, clock_);
    ASSERT_EQ(reopened.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    {
      const vaulder_record_pointer<vaulder_object> object = reopened.fetch_object_cached(kId);
      ASSERT_TRUE(object);
      std::filesystem::path path;
      ASSERT_TRUE(
          datastream_files(folder_of(kUser), after).make_version_datastream_file_path(kId, &path));
      const std::vector<uint8_t> file = after.Contents(path.string());
      for (const auto& v : object->get_versions()) {
        const auto begin = static_cast<uint64_t>(v->get_offset());
        const auto held = static_cast<uint64_t>(v->get_synchronized_size());
        held_somewhere += held;
        ASSERT_GE(file.size(), begin + held) << "version " << v->get_version_id();
        for (uint64_t i = begin; i < begin + held; ++i) ASSERT_EQ(file[i], pattern(i)) << i;
      }
    }

    // The next session hears the changes the server accepted after what it kept, and
    // finishes the upload.
    reopened.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
    server.client_alive = [] { return true; };
    const uint64_t kept = reopened.fetch_object_cached(kId)->get_timestamp();
    for (const auto& change : server.accepted) {
      if (change->get_timestamp() <= kept) continue;
      items_t one;
      one.push_back(item(*change, kId));
      ASSERT_TRUE(reopened.merge_local_objects(nullptr, manager_, -1, false, 0, one, nullptr, 0,
                                               callbacks()));
    }
    upload_through(server, reopened);
    EXPECT_EQ(server.bytes[1], source(0, 192));
    EXPECT_EQ(server.bytes[2], source(192, 384));
    uint64_t missing = 1;
    ASSERT_TRUE(reopened.get_object_unsynchronized_size(kId, &missing));
    EXPECT_EQ(missing, 0u);
    std::filesystem::path path;
    ASSERT_TRUE(
        datastream_files(folder_of(kUser), after).make_version_datastream_file_path(kId, &path));
    EXPECT_EQ(after.Contents(path.string()), source(0, 384));
  }
  EXPECT_GT(held_somewhere, 0u);
}

TEST_F(DatabaseVersionsTest, RebuildStartsFromTheNearestWholeCachedCopy) {
  make_three_versions();
  download_all(1000);
  std::vector<uint32_t> chain;
  bool all_local = false;
  int32_t start = -1;
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, 3, chain, &all_local, &start));
  EXPECT_EQ(chain, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_TRUE(all_local);
  EXPECT_EQ(start, 0);

  // Copies of versions 1 and 3 complete, of version 2 incomplete.
  const uint8_t bytes[] = {1, 2, 3, 4};
  for (const uint32_t version : {1u, 2u, 3u}) {
    ClearBuffer iv;
    ASSERT_TRUE(database_.create_cached_reconstructed_version(manager_, kId, version, iv));
    const bool last = version != 2;
    ASSERT_TRUE(database_.store_cached_reconstructed_version_chunk(
        kId, version, 0, bytes, sizeof bytes, last,
        last ? ClearBuffer("metadata") : ClearBuffer()));
  }
  chain.clear();
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, 3, chain, &all_local, &start));
  EXPECT_EQ(start, 2);
  chain.clear();
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, 2, chain, &all_local, &start));
  EXPECT_EQ(start, 0) << "version 2's own copy is incomplete";

  // Version 3's copy loses its file: it is dropped with its record, version 1's serves.
  std::filesystem::path path;
  ASSERT_TRUE(datastream_files(folder_of(kUser), fs_)
                  .make_cached_reconstructed_version_file_path(kId, 3, &path));
  ASSERT_TRUE(fs_.DeleteFile(path));
  log_capture capture;
  chain.clear();
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, 3, chain, &all_local, &start));
  EXPECT_EQ(start, 0);
  EXPECT_TRUE(logged("lost bytes of its file and is dropped"));
  uint64_t size = 0;
  EXPECT_FALSE(database_.get_cached_reconstructed_version_size(kId, 3, &size));

  // The copy of version 1 reads back with its key, vector and metadata.
  uint8_t read[4];
  ASSERT_TRUE(database_.get_cached_reconstructed_version_chunk(kId, 1, 0, 4, read));
  EXPECT_EQ(std::vector<uint8_t>(read, read + 4), std::vector<uint8_t>(bytes, bytes + 4));
  ClearBuffer metadata;
  ClearBuffer iv;
  vaulder_object::symmetric_reference key;
  ASSERT_TRUE(database_.get_cached_reconstructed_version_datastream_key(manager_, kId, 1, metadata,
                                                                        key, iv));
  EXPECT_EQ(metadata, ClearBuffer("metadata"));
  EXPECT_EQ(iv.GetSize(), 16u);

  // All but one removed, records and files.
  EXPECT_TRUE(database_.delete_cached_reconstructed_versions(kId, 2));
  EXPECT_FALSE(database_.get_cached_reconstructed_version_size(kId, 1, &size));
  EXPECT_TRUE(database_.get_cached_reconstructed_version_size(kId, 2, &size));
}

TEST_F(DatabaseVersionsTest, BrokenInvariants) {
  make_three_versions();
  ClearBuffer iv;
  ASSERT_TRUE(database_.create_cached_reconstructed_version(manager_, kId, 1, iv));
  const uint8_t byte = 0;
  ClearBuffer three;
  three.SetSize(3);
  struct row {
    const char* name;
    std::function<void()> run;
    const char* text;
  };
  const std::vector<row> rows = {
      {"lists of different lengths",
       [&] {
         double p = 0;
         static_cast<void>(database_.store_local_object_version_download_chunks(kId, {1, 1}, {0},
                                                                                {1, 2}, three, &p));
       },
       "invalid size"},
      {"sizes one more than the buffer",
       [&] {
         double p = 0;
         static_cast<void>(
             database_.store_local_object_version_download_chunks(kId, {1}, {0}, {4}, three, &p));
       },
       "invalid size"},
      {"past the version's size",
       [&] {
         double p = 0;
         ClearBuffer many;
         many.SetSize(41);
         static_cast<void>(
             database_.store_local_object_version_download_chunks(kId, {3}, {0}, {41}, many, &p));
       },
       "invalid size"},
      {"cached chunk out of order",
       [&] {
         static_cast<void>(database_.store_cached_reconstructed_version_chunk(
             kId, 1, 5, &byte, 1, false, ClearBuffer()));
       },
       "invalid offset"},
      {"last chunk without metadata",
       [&] {
         static_cast<void>(database_.store_cached_reconstructed_version_chunk(kId, 1, 0, &byte, 1,
                                                                              true, ClearBuffer()));
       },
       "invalid datastream metadata"},
      {"reading an incomplete copy",
       [&] {
         uint8_t out = 0;
         static_cast<void>(database_.get_cached_reconstructed_version_chunk(kId, 1, 0, 1, &out));
       },
       "invalid cached version"},
  };
  for (const row& r : rows) {
    EXPECT_VAULDER_FATAL(r.run(), r.text) << r.name;
  }
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
