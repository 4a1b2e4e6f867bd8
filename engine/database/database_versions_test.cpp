// Version bookkeeping: downloaded and uploaded chunks land where the version records place
// them, reads back, desynchronizing, a data file that lost bytes, the cache of reconstructed
// versions as a rebuild's start, and the broken invariants.
#include "engine/database/database_objects_test_support.h"

namespace vaulder {

namespace database_test {
namespace {

using items_t = std::vector<std::unique_ptr<vaulder_object>>;
constexpr uint64_t kId = 20;

// The byte the test stores at position `at` of the object's data file.
uint8_t pattern(uint64_t at) { return static_cast<uint8_t>(at * 7 + 3); }

class DatabaseVersionsTest : public object_database_fixture {
 protected:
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

  std::vector<uint8_t> expected_file(uint64_t length) {
    std::vector<uint8_t> bytes;
    for (uint64_t i = 0; i < length; ++i) bytes.push_back(pattern(i));
    return bytes;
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

TEST_F(DatabaseVersionsTest, UploadedChunksLandAfterTheEarlierBytes) {
  items_t items;
  items.push_back(item(*world_.create("alice", office_list()), kId));
  merge(items);
  int64_t time = 9000;
  const auto answer = [&](std::unique_ptr<vaulder_object>& change) {
    stamp(*change, kId, ++time);
    items_t one;
    one.push_back(std::move(change));
    merge(one);
  };
  std::unique_ptr<vaulder_object> change;
  ASSERT_TRUE(database_.make_object_lock_change(manager_, kId, change));
  answer(change);
  std::vector<uint8_t> uploaded;
  for (const uint32_t parent : {0u, 1u}) {
    ClearBuffer metadata("version metadata");
    uint32_t version = 0;
    ASSERT_TRUE(database_.make_create_version_change(manager_, kId, 3, parent, &metadata, true,
                                                     &version, change));
    answer(change);
    for (int k = 0; k < 3; ++k) {
      const bool last = k == 2;
      ClearBuffer chunk;
      for (int i = 0; i < 64; ++i) {
        const uint8_t byte = pattern(uploaded.size() + i);
        chunk.Append(&byte, 1);
      }
      ASSERT_TRUE(database_.make_upload_version_chunk_change(
          manager_, kId, version, last ? ClearBuffer("stream metadata") : ClearBuffer(),
          last ? ClearBuffer("stream hmac") : ClearBuffer(), 64, last, (k + 1) / 3.0, true,
          change));
      stamp(*change, kId, ++time);
      double progress = 0;
      bool complete = !last;
      ASSERT_TRUE(database_.store_local_object_version_upload_chunk(*change, manager_, chunk,
                                                                    &progress, &complete));
      EXPECT_EQ(complete, last);
      uploaded.insert(uploaded.end(), chunk.GetData(), chunk.GetData() + chunk.GetSize());
      EXPECT_EQ(fs_.Contents(data_file_of(kId)), uploaded);
    }
  }
  EXPECT_EQ(database_.fetch_last_known_object_timestamp(), time);
  EXPECT_EQ(computed_offsets(), (std::map<uint32_t, uint64_t>{{1, 0}, {2, 192}}));
  uint64_t missing = 1;
  ASSERT_TRUE(database_.get_object_unsynchronized_size(kId, &missing));
  EXPECT_EQ(missing, 0u);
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

}  // namespace
}  // namespace database_test

}  // namespace vaulder
