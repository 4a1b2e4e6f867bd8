// Power cuts at every operation of a side-stream state's store over an older one, on the
// fault-injecting file system: after reopening what the cut left, the state loads whole, the
// old one until the new record's commit and the new one from it on, and a later store works.
#include "engine/database/database_crash_test_support.h"
#include "engine/database/database_streams.h"
#include "engine/streams/aes_reconstructor_input_stream.h"
#include "engine/streams/testing/stream_test_support.h"

namespace vaulder {

namespace database_test {
namespace {
namespace VAULDER_UNITY_ID {

using platform::testing::FakeFileSystem;
using platform::testing::FileSystemImage;
using stream_testing::Bytes;

constexpr uint32_t kKind = 6;
constexpr uint32_t kChunk = 4096;

class DatabaseStateCrashTest : public ::testing::Test {
 protected:
  // Encrypts `bytes` to the pending file as the engine client does and stores the record with
  // `label` inline. False when the database refused the record.
  bool store(vaulder_database& database, const std::string& label, const Bytes& bytes) {
    vaulder_persistent_state::symmetric_reference key;
    manager_.make_symmetric_key(
        database.fetch_current_local_user().get_local_database_symmetric_key(manager_), key);
    ClearBuffer iv;
    manager_.make_iv(iv);
    auto outputs = std::make_unique<OutputStreamArray>();
    outputs->Add(
        new DatabaseOutputStream(database, database_stream_kind::kPersistentState, kKind, 0));
    AesConstructorInputStream chain(kChunk, {}, std::move(outputs),
                                    stream_testing::Memory(bytes, kChunk), manager_, key, iv);
    Bytes encrypted;
    if (!stream_testing::Drain(chain, &encrypted)) return false;
    ClearBuffer metadata;
    metadata.Set(chain.GetMetadata(), chain.GetMetadataSize());
    ClearBuffer inline_state(label.c_str());
    bool moved = false;
    return database.set_local_persistent_state(metadata, manager_, kKind, &inline_state, key, iv,
                                               static_cast<int64_t>(encrypted.size()), &moved);
  }

  // Loads the state as the engine client does: its inline label and its side stream's bytes.
  // False when the side stream does not read whole.
  bool load(vaulder_database& database, std::string* label, Bytes* bytes) {
    database.finish_local_persistent_state_replace(manager_, kKind, kChunk);
    std::unique_ptr<vaulder_serialized_object> state;
    ClearBuffer metadata;
    vaulder_persistent_state::symmetric_reference key;
    ClearBuffer iv;
    int64_t size = -1;
    if (!database.get_local_persistent_state(manager_, kKind, records_testing::kBuilder,
                                             ClearBuffer::kClassTag, state, metadata, key, iv,
                                             &size) ||
        size < 0) {
      return false;
    }
    const auto& text = static_cast<const ClearBuffer&>(*state);
    label->assign(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
    auto record = std::make_shared<stream_testing::collecting_sink::record>();
    auto source = std::make_unique<DatabaseReconstructorInputStream>(
        kChunk, stream_identity{0, kKind, 0}, nullptr, metadata, database,
        database_stream_kind::kPersistentState, static_cast<uint64_t>(size));
    AesReconstructorInputStream chain(
        kChunk, {}, stream_testing::Sinks({new stream_testing::collecting_sink(record)}), nullptr,
        std::move(source), manager_, key, iv);
    if (!stream_testing::Drain(chain)) return false;
    *bytes = record->data;
    return true;
  }

  records_testing::fast_hashing fast_;
  records_testing::fixture_office& office_ = records_testing::fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
};

TEST_F(DatabaseStateCrashTest, TheStateLoadsWholeAfterAPowerCutDuringItsReplace) {
  log_capture quiet;
  const Bytes old_bytes = stream_testing::RandomBytes(3 * kChunk + 100, 1);
  const Bytes new_bytes = stream_testing::RandomBytes(2 * kChunk + 7, 2);
  const std::string pending = folder_of(kUser) + "/datastreams/00000006.state_transaction";

  // The new store's length in file-system operations, counted once without a cut.
  uint64_t store_operations = 0;
  {
    FakeFileSystem fs;
    vaulder_database database(fs);
    prepare_crash_database(database, manager_);
    ASSERT_TRUE(store(database, "old", old_bytes));
    const uint64_t before = fs.operations();
    ASSERT_TRUE(store(database, "new", new_bytes));
    store_operations = fs.operations() - before;
  }
  ASSERT_GT(store_operations, 5u);

  int old_with_pending = 0;  // a store cut before its commit left its pending file
  int new_from_pending = 0;  // a store cut after its commit left the rename undone
  for (uint64_t cut = 1; cut <= store_operations; ++cut) {
    SCOPED_TRACE("cut before operation " + std::to_string(cut) + " of the new store");
    FakeFileSystem fs;
    FileSystemImage image;
    {
      vaulder_database database(fs);
      prepare_crash_database(database, manager_);
      ASSERT_TRUE(store(database, "old", old_bytes));
      fs.CutPowerAt(fs.operations() + cut);
      ASSERT_TRUE(store(database, "new", new_bytes));
      ASSERT_TRUE(fs.PowerCutImage().has_value());
      image = *fs.PowerCutImage();
    }
    FakeFileSystem after(image);
    const bool had_pending = after.Stat(pending) == platform::PathState::kExists;
    vaulder_database reopened(after);
    ASSERT_EQ(reopened.open_database(kRoot, 1, kOffice, kUser, false), open_result::kOpened);
    reopened.set_current_local_user(kUser, manager_, office_.passphrase(kUser));
    std::string label;
    Bytes bytes;
    ASSERT_TRUE(load(reopened, &label, &bytes));
    ASSERT_TRUE(label == "old" || label == "new") << label;
    EXPECT_TRUE(bytes == (label == "old" ? old_bytes : new_bytes));
    if (had_pending) ++(label == "old" ? old_with_pending : new_from_pending);

    const Bytes later = stream_testing::RandomBytes(kChunk + 1, 3);
    ASSERT_TRUE(store(reopened, "later", later));
    ASSERT_TRUE(load(reopened, &label, &bytes));
    EXPECT_EQ(label, "later");
    EXPECT_TRUE(bytes == later);
  }
  EXPECT_GT(old_with_pending, 0);
  EXPECT_GT(new_from_pending, 0);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace database_test

}  // namespace vaulder
