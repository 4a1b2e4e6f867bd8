// The database's streams in real chains: each kind read back through the AES stage, empty
// writers, and a three-version delta chain uploaded and rebuilt through the database, once
// starting from a cached copy.
#include "engine/database/database_streams.h"

#include "engine/database/database_objects_test_support.h"
#include "engine/database/testing/version_upload.h"
#include "engine/streams/aes_constructor_output_stream.h"
#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/delta_constructor_input_stream.h"
#include "engine/streams/delta_reconstructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"
#include "engine/streams/testing/test_bytes.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using stream_testing::Bytes;
using stream_testing::collecting_sink;
using stream_testing::Drain;
using stream_testing::Memory;
using stream_testing::Sinks;
using items_t = std::vector<std::unique_ptr<vaulder_object>>;
using key_t = vaulder_object::symmetric_reference;

constexpr uint64_t kId = 30;
// The test contents are not multiples of this, so each plain source ends in a short chunk: 10000
// is 2 * 4096 + 1808 and 30000 is 7 * 4096 + 1328.
constexpr uint32_t kChunk = 4096;

// Gives each test one merged object, kId, with its lock change already answered, plus helpers that
// upload versions to it and build the chains that read or cache them. The helpers check with
// EXPECT, since gtest's ASSERT macros cannot be used in constructors or in functions that return a
// value.
class DatabaseStreamsTest : public object_database_fixture {
 protected:
  DatabaseStreamsTest() {
    items_t items;
    items.push_back(item(*world_.create("alice", office_list()), kId));
    // The object is merged before the lock change is asked for, because that call finds it by its
    // id.
    merge(items);
    std::unique_ptr<vaulder_object> change;
    EXPECT_TRUE(database_.make_object_lock_change(manager_, kId, change));
    answer(change);
  }

  // Plays the reply to a change: stamps it and merges it alone. The caller's pointer is null
  // afterwards, because the change is moved into the list.
  void answer(std::unique_ptr<vaulder_object>& change) {
    stamp(*change, kId, ++time_);
    items_t one;
    one.push_back(std::move(change));
    merge(one);
  }

  // Uploads what `source` yields, through the AES stage under the new version's key, chunk by
  // chunk as the upload driver does; returns the version id.
  uint32_t upload(uint32_t parent, std::unique_ptr<ConstructorInputStream> source) {
    ClearBuffer version_metadata("version metadata");
    uint32_t version = 0;
    std::unique_ptr<vaulder_object> change;
    EXPECT_TRUE(database_.make_create_version_change(manager_, kId, 3, parent, &version_metadata,
                                                     true, &version, change));
    // The new version is merged before its bytes are stored, since the next call refers to it by
    // the id just handed out.
    answer(change);
    // Changes answered during the upload take their times from the same counter as answer(), so
    // their times keep rising too.
    store_uploaded_version(database_, manager_, kId, version, kChunk, std::move(source),
                           [&](vaulder_object& answered) { stamp(answered, kId, ++time_); });
    return version;
  }

  // Version `version` read back from the object's data file through its AES stage.
  std::unique_ptr<ReconstructorInputStream> version_reader(uint32_t version) {
    ClearBuffer metadata;
    key_t key;
    ClearBuffer iv;
    EXPECT_TRUE(database_.get_version_datastream_key(manager_, kId, version, metadata, key, iv));
    return reader(version, database_stream_kind::kVersionData, metadata, key, iv);
  }

  // The cached copy of `version` read back through its AES stage.
  std::unique_ptr<ReconstructorInputStream> cached_reader(uint32_t version) {
    // Needs a copy made earlier through cache_sink; without one the key lookup fails the test
    // here.
    ClearBuffer metadata;
    key_t key;
    ClearBuffer iv;
    EXPECT_TRUE(database_.get_cached_reconstructed_version_datastream_key(manager_, kId, version,
                                                                          metadata, key, iv));
    return reader(version, database_stream_kind::kCachedVersion, metadata, key, iv);
  }

  // Builds two stages: the database source yields encrypted bytes and the AES stage above decrypts
  // them. The length is looked up, which works for version data and cached copies only; a
  // persistent-state kind would be fatal. No sinks are given, so a test can attach them later with
  // SetOutputStreams.
  std::unique_ptr<ReconstructorInputStream> reader(uint32_t version, database_stream_kind kind,
                                                   const ClearBuffer& metadata, const key_t& key,
                                                   const ClearBuffer& iv) {
    const stream_identity identity{0, kId, version};
    auto source = std::make_unique<DatabaseReconstructorInputStream>(
        kChunk, identity, nullptr, metadata, database_, kind, kLookUpStreamLength);
    return std::make_unique<AesReconstructorInputStream>(kChunk, identity, nullptr, nullptr,
                                                         std::move(source), manager_, key, iv);
  }

  // A sink array that stores what it is given as the cached copy of `version`.
  std::unique_ptr<OutputStreamArray> cache_sink(uint32_t version) {
    // The copy must be created before anything is written to it, and creation also yields the iv.
    // The key comes from the second call, whose own iv output is not used for the encryption.
    ClearBuffer iv;
    EXPECT_TRUE(database_.create_cached_reconstructed_version(manager_, kId, version, iv));
    ClearBuffer metadata;
    key_t key;
    ClearBuffer same_iv;
    EXPECT_TRUE(database_.get_cached_reconstructed_version_datastream_key(manager_, kId, version,
                                                                          metadata, key, same_iv));
    auto forward = std::make_unique<DatabaseOutputStream>(
        database_, database_stream_kind::kCachedVersion, kId, version);
    // The AES stage encrypts what it receives before the database writer sees it, so this array
    // can hang on a stream that yields plain bytes.
    return Sinks({new AesConstructorOutputStream(std::move(forward), manager_, key, iv)});
  }

  // Everything `stream` yields.
  static Bytes drain(InputStream& stream) {
    Bytes out;
    // A failed read is reported here and the bytes gathered so far are still returned for the
    // caller's comparison.
    EXPECT_TRUE(Drain(stream, &out));
    return out;
  }

  shared_objects world_;
  // Raised before each use, so the first stamp is 9001 and no two changes stamped by the fixture
  // share a time.
  int64_t time_ = 9000;
  DeltaComputor computor_;
  DeltaReconstructor decoder_;
};

// Sends the same 10000 bytes through version data, a cached copy and a persistent state, and
// expects them back unchanged each time.
TEST_F(DatabaseStreamsTest, EachKindReadsBackThroughTheAesStage) {
  const Bytes plain = stream_testing::RandomBytes(10000, 1);
  const uint32_t version = upload(0, Memory(plain, kChunk));
  std::unique_ptr<ReconstructorInputStream> reader = version_reader(version);
  EXPECT_EQ(drain(*reader), plain);

  // A cached copy written through the output stream, then read back.
  {
    std::unique_ptr<ReconstructorInputStream> copy = version_reader(version);
    // One drain does two jobs: it returns the plain bytes for the check and feeds the sink that
    // writes the cached copy.
    copy->SetOutputStreams(cache_sink(version));
    EXPECT_EQ(drain(*copy), plain);
  }
  std::unique_ptr<ReconstructorInputStream> cached = cached_reader(version);
  EXPECT_EQ(drain(*cached), plain);

  // A persistent state: the encrypted stream appended, committed, read back.
  key_t key;
  // The test makes the state's key and iv itself and must give the same pair to the writing and
  // the reading AES stage.
  manager_.make_symmetric_key(
      database_.fetch_current_local_user().get_local_database_symmetric_key(manager_), key);
  ClearBuffer iv;
  manager_.make_iv(iv);
  // State kind 7 travels as the writer's object id; the version id plays no part for this kind.
  AesConstructorInputStream state(
      kChunk, {},
      Sinks({new DatabaseOutputStream(database_, database_stream_kind::kPersistentState, 7, 0)}),
      Memory(plain, kChunk), manager_, key, iv);
  // Draining appends the encrypted bytes to the pending file and also collects them, because their
  // count is needed as the reader's length below.
  const Bytes encrypted = drain(state);
  // Until this commit the bytes are only in the pending file, while kPersistentState reads the
  // state file.
  ASSERT_TRUE(database_.commit_local_persistent_state(7));
  // Taken after the drain, once the AES stage has processed the whole stream.
  const ClearBuffer metadata = [&] {
    ClearBuffer m;
    m.Set(state.GetMetadata(), state.GetMetadataSize());
    return m;
  }();
  // The length is that of the encrypted bytes, not of `plain`, and must be passed because this
  // kind has no lookup.
  auto source = std::make_unique<DatabaseReconstructorInputStream>(
      kChunk, stream_identity{0, 7, 0}, nullptr, metadata, database_,
      database_stream_kind::kPersistentState, encrypted.size());
  AesReconstructorInputStream state_reader(kChunk, {}, nullptr, nullptr, std::move(source),
                                           manager_, key, iv);
  EXPECT_EQ(drain(state_reader), plain);
}

TEST_F(DatabaseStreamsTest, EmptyStreams) {
  // A writer that receives nothing stores an empty, complete cached copy...
  ClearBuffer iv;
  ASSERT_TRUE(database_.create_cached_reconstructed_version(manager_, kId, 1, iv));
  DatabaseOutputStream cached(database_, database_stream_kind::kCachedVersion, kId, 1);
  const uint8_t metadata[] = {0, 0, 9};
  // Set before the end, because the writer hands its metadata over together with the last chunk,
  // here the empty one.
  cached.SetMetadata(metadata, sizeof metadata);
  ASSERT_TRUE(cached.SetEndOfData());
  // Starts at 1 so that the 0 expected below can only come from the lookup.
  uint64_t size = 1;
  ASSERT_TRUE(database_.get_cached_reconstructed_version_size(kId, 1, &size));
  EXPECT_EQ(size, 0u);

  // ...or an empty pending state.
  DatabaseOutputStream state(database_, database_stream_kind::kPersistentState, 0, 0);
  ASSERT_TRUE(state.SetEndOfData());
  // The empty append alone is enough for a commit to leave an existing state.
  ASSERT_TRUE(database_.commit_local_persistent_state(0));
  EXPECT_TRUE(database_.local_persistent_state_exists(0));

  // A reader of length 0 ends at its first step and hands its sinks only the end.
  auto record = std::make_shared<collecting_sink::record>();
  // The sink belongs to the reader, so the test keeps the shared record to see what the sink
  // received.
  DatabaseReconstructorInputStream reader(kChunk, stream_identity{0, 0, 0},
                                          Sinks({new collecting_sink(record)}), ClearBuffer(),
                                          database_, database_stream_kind::kPersistentState, 0);
  ASSERT_TRUE(reader.ProcessNextChunk());
  EXPECT_TRUE(reader.IsEndOfData());
  EXPECT_TRUE(record->ended);
  EXPECT_TRUE(record->chunks.empty());
  EXPECT_EQ(reader.GetProgress(), 1.0);

  // A chunk after the last one is a broken invariant.
  DatabaseOutputStream twice(database_, database_stream_kind::kPersistentState, 1, 0);
  const uint8_t byte = 1;
  // Marked last, so the writer is closed after one byte and the next append stops before it
  // reaches the database.
  ASSERT_TRUE(twice.AppendData(&byte, 1, true));
  EXPECT_VAULDER_FATAL(static_cast<void>(twice.AppendData(&byte, 1, false)), "invalid state");
}

// Follows one chain through its life: stored as a full version and two deltas, rebuilt from the
// start, rebuilt from a cached copy, failed by a damaged copy, and rebuilt from the start once
// that copy is gone.
TEST_F(DatabaseStreamsTest, ThreeVersionDeltaChainUploadedAndRebuilt) {
  const Bytes first = stream_testing::RandomBytes(30000, 2);
  Bytes second = first;
  for (size_t i = 1000; i < 1400; ++i) second[i] ^= 0x5A;
  // The edits cover a change in place, an insertion and a removal: 30000 bytes grow to 33000, then
  // shrink to 32000. The inserted range comes from `first` because insert may not take iterators
  // into the vector it changes.
  second.insert(second.begin() + 20000, first.begin(), first.begin() + 3000);
  Bytes third = second;
  third.erase(third.begin() + 5000, third.begin() + 6000);
  for (size_t i = 25000; i < 25100; ++i) third[i] = 7;

  const uint32_t v1 = upload(0, Memory(first, kChunk));
  const uint32_t v2 = upload(v1, std::make_unique<DeltaConstructorInputStream>(
                                     kChunk, stream_identity{}, nullptr, 65536, version_reader(v1),
                                     Memory(second, kChunk), computor_, 1, 5));
  // Makes a fresh chain on each call, since a stream is used up by reading it.
  const auto rebuild_second = [&] {
    return std::make_unique<DeltaReconstructorInputStream>(
        kChunk, stream_identity{}, nullptr, version_reader(v1), version_reader(v2), decoder_);
  };
  // The data file of v2 holds only a delta, so the base for the third version has to be rebuilt
  // from v1 and v2 first.
  const uint32_t v3 = upload(v2, std::make_unique<DeltaConstructorInputStream>(
                                     kChunk, stream_identity{}, nullptr, 65536, rebuild_second(),
                                     Memory(third, kChunk), computor_, 1, 5));
  uint64_t size = 0;
  ASSERT_TRUE(database_.get_version_datastream_size(kId, v3, &size));
  // The full third version would take 32000 bytes, so a size under 3000 shows that only the
  // differences were stored.
  EXPECT_LT(size, 3000u) << "the third version is stored as a delta";

  std::vector<uint32_t> chain;
  bool all_local = false;
  int32_t start = -1;
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, v3, chain, &all_local, &start));
  EXPECT_EQ(chain, (std::vector<uint32_t>{v1, v2, v3}));
  // `start` is an index into the chain, oldest version first: 0 means the rebuild begins at v1.
  EXPECT_EQ(start, 0);
  DeltaReconstructorInputStream full(kChunk, stream_identity{}, nullptr, rebuild_second(),
                                     version_reader(v3), decoder_);
  EXPECT_EQ(drain(full), third);

  // The second version rebuilt once and kept as a cached copy; the next rebuild of the third
  // starts there.
  {
    std::unique_ptr<DeltaReconstructorInputStream> keep = rebuild_second();
    keep->SetOutputStreams(cache_sink(v2));
    EXPECT_EQ(drain(*keep), second);
  }
  chain.clear();
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, v3, chain, &all_local, &start));
  // Index 1 is v2, whose cached copy now stands in for the two lower readers, so v1 is not read.
  EXPECT_EQ(start, 1);
  DeltaReconstructorInputStream from_cache(kChunk, stream_identity{}, nullptr, cached_reader(v2),
                                           version_reader(v3), decoder_);
  EXPECT_EQ(drain(from_cache), third);

  // A cached copy whose bytes fail their HMAC fails the rebuild; the rebuilder drops the copy
  // with its record and starts again from the stored versions.
  std::filesystem::path path;
  ASSERT_TRUE(datastream_files(folder_of(kUser), fs_)
                  .make_cached_reconstructed_version_file_path(kId, v2, &path));
  std::vector<uint8_t> bytes = fs_.Contents(path.string());
  // Flipping one bit keeps the file's size, so the length lookup still agrees and the failure
  // comes from the content check.
  bytes[bytes.size() / 2] ^= 1;
  fs_.SetContents(path.string(), bytes);
  {
    // Holds back the log lines that the expected failure writes.
    vaulder::test_support::log_capture quiet;
    DeltaReconstructorInputStream tampered(kChunk, stream_identity{}, nullptr, cached_reader(v2),
                                           version_reader(v3), decoder_);
    Bytes out;
    EXPECT_FALSE(Drain(tampered, &out));
  }
  // Removing the copy through the database takes its record along with the file, which is why the
  // chain starts at 0 again below.
  ASSERT_TRUE(database_.delete_cached_reconstructed_version(kId, v2, true));
  EXPECT_EQ(fs_.Stat(path), platform::PathState::kMissing);
  chain.clear();
  ASSERT_TRUE(database_.get_version_reconstruction_chain(kId, v3, chain, &all_local, &start));
  EXPECT_EQ(start, 0);
  DeltaReconstructorInputStream again(kChunk, stream_identity{}, nullptr, rebuild_second(),
                                      version_reader(v3), decoder_);
  EXPECT_EQ(drain(again), third);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
