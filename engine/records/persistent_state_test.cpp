// Persistent states: the composed bytes of version 3 and the refusal of version 2; on the
// engine library, the inline state and the side stream's key read back after the user adds
// a newer key set; records without what a read needs, naming a key set the user lacks, or
// damaged are refused with a logged reason.
#include "engine/records/persistent_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/records/testing/state_members.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;

// Members of a default record in stored order. The last is the stream size -1 as a 64-bit varint:
// nine bytes of FF carry 63 bits, and 01 carries the last one.
const bytes kEmptyStateMembers =
    concat({{0},
            int32(-1),
            clear_buffer({}),
            clear_buffer({}),
            clear_buffer({}),
            clear_buffer({}),
            int32(-1),
            clear_buffer({}),
            {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}});

TEST(PersistentStateTest, VersionThreeIsWrittenAndVersionTwoRefused) {
  vaulder_persistent_state state;
  // The first two bytes are the class tag 18 and the version 3, followed by the members.
  const bytes version3 = envelope(concat({{18, 3}, kEmptyStateMembers}));
  EXPECT_EQ(write_object(state), version3);
  const auto read = read_object<vaulder_persistent_state>(version3);
  EXPECT_EQ(read->get_stream_size(), -1);
  EXPECT_EQ(read->get_stream_key_index(), -1);
  EXPECT_EQ(read->get_wrapped_stream_key().GetSize(), 0u);
  vaulder::test_support::log_capture log;
  // Only the version byte differs from the bytes read above, so the exception is due to the
  // version and not to the members.
  EXPECT_THROW(
      read_object<vaulder_persistent_state>(envelope(concat({{18, 2}, kEmptyStateMembers}))),
      vaulder_serialization_exception);
}

// Works on a clone of carol, so that a key set added by one test does not reach the shared office.
// The members are initialized in the order declared: the manager and the clone both come from
// office_, which therefore has to stay first.
class PersistentStateLibraryTest : public ::testing::Test {
 protected:
  fixture_office& office_ = fixture_office::at_level(0);
  vaulder_crypto_manager& manager_ = office_.manager();
  std::unique_ptr<vaulder_user> carol_ = office_.clone_user("carol");
};

TEST_F(PersistentStateLibraryTest, InlineStateAndStreamKeyReadBackAfterANewerKeySet) {
  ClearBuffer documents("documents area: open folders, column widths");
  vaulder_persistent_state state;
  state.set_kind(1);
  state.set_persistent_state(&documents, manager_, *carol_);
  vaulder_user::symmetric_reference stream_key;
  manager_.make_symmetric_key(carol_->get_local_database_symmetric_key(manager_), stream_key);
  state.set_datastream_key(stream_key, manager_, *carol_);
  state.set_stream_size(4096);
  // Sixteen characters, the IV length the record format names.
  state.set_stream_iv(ClearBuffer("0123456789abcdef"));
  // The clone starts with one key set, so both parts are stored under index 0.
  EXPECT_EQ(state.get_key_index(), 0);
  EXPECT_EQ(state.get_stream_key_index(), 0);
  // Reading from the written bytes proves that everything needed to open the record is serialized,
  // with nothing left over from the object that sealed it.
  const auto stored = read_object<vaulder_persistent_state>(write_object(state));

  {
    records_testing::fast_hashing fast;
    // The current index moves from 0 to 1, while the stored record still names 0. The reads below
    // succeed only if they fetch the key by the stored index instead of the current one.
    carol_->make_key_set(manager_, -1);
  }
  std::unique_ptr<vaulder_serialized_object> inline_state;
  ASSERT_TRUE(stored->get_persistent_state(manager_, *carol_,
                                           &vaulder_engine_serializer::object_builder,
                                           ClearBuffer::kClassTag, inline_state));
  // The cast is sound because the read asked for ClearBuffer's class tag and would have refused
  // another class.
  EXPECT_TRUE(*static_cast<ClearBuffer*>(inline_state.get()) == documents);
  vaulder_user::symmetric_reference read_key;
  ASSERT_TRUE(stored->get_datastream_key(manager_, *carol_, read_key));
  // The same key: what one seals the other opens.
  ClearBuffer sealed;
  ClearBuffer opened;
  manager_.encrypt_buffer_with_symmetric_key(stream_key, documents, sealed);
  manager_.decrypt_buffer_with_symmetric_key(read_key, sealed, opened);
  EXPECT_TRUE(opened == documents);

  // Written again now, the newer key set's key is used.
  vaulder_persistent_state newer;
  newer.set_persistent_state(&documents, manager_, *carol_);
  // The setter records the index in use at the time of writing, which is now 1.
  EXPECT_EQ(newer.get_key_index(), 1);
}

TEST_F(PersistentStateLibraryTest, RecordsThatCannotBeReadAreRefusedWithTheirReason) {
  using records_testing::flipped;
  using records_testing::state_members;
  ClearBuffer documents("documents area");
  vaulder_persistent_state genuine;
  genuine.set_kind(1);
  genuine.set_persistent_state(&documents, manager_, *carol_);
  vaulder_user::symmetric_reference stream_key;
  manager_.make_symmetric_key(carol_->get_local_database_symmetric_key(manager_), stream_key);
  genuine.set_datastream_key(stream_key, manager_, *carol_);
  genuine.set_stream_size(4096);
  vaulder_persistent_state inner;  // not the ClearBuffer the reader asks for
  // Sealed correctly for the same user, so its data opens and only the class inside is unexpected.
  vaulder_persistent_state other_class;
  other_class.set_persistent_state(&inner, manager_, *carol_);

  // One kind of damage with the result expected from each getter. The two are listed apart because
  // damage to one part must leave the other readable.
  struct Row {
    const char* name;
    std::function<void(state_members&)> damage;
    const char* state_refusal;   // the last line of the inline state's refusal; null: read
    const char* stream_refusal;  // the same for the stream key
  };
  // The genuine row shows that taking the record apart and rebuilding it does no harm by itself,
  // so the refusals further down come from the damage.
  const Row rows[] = {
      {"genuine", [](state_members&) {}, nullptr, nullptr},
      {"no inline state", [](state_members& m) { m.encrypted_data.Clear(); },
       "the record holds no inline state", nullptr},
      {"no wrapped data key", [](state_members& m) { m.wrapped_data_key.Clear(); },
       "the record holds no inline state", nullptr},
      {"no stream key", [](state_members& m) { m.wrapped_stream_key.Clear(); }, nullptr,
       "the record holds no stream key"},
      {"key sets the user lacks",
       [](state_members& m) {
         // Carol has only key set 0 here. Two different missing indexes show that each getter
         // reports its own member and not the other's.
         m.key_index = 1;
         m.stream_key_index = 5;
       },
       "the record names key set 1, which the user does not have",
       "the record names key set 5, which the user does not have"},
      {"negative key indexes",
       [](state_members& m) {
         // Negative values down to the smallest int32_t must be refused as missing sets and appear
         // unchanged in the log line.
         m.key_index = -7;
         m.stream_key_index = INT32_MIN;
       },
       "the record names key set -7, which the user does not have",
       "the record names key set -2147483648, which the user does not have"},
      {"a flipped byte of the data",
       [](state_members& m) { m.encrypted_data = flipped(m.encrypted_data, 40); }, "invalid data",
       nullptr},
      {"a flipped byte of the data key",
       [](state_members& m) { m.wrapped_data_key = flipped(m.wrapped_data_key, -3); },
       "invalid data", nullptr},
      {"a flipped byte of the stream key",
       [](state_members& m) { m.wrapped_stream_key = flipped(m.wrapped_stream_key, -3); }, nullptr,
       "the stream key does not open"},
      {"another class inside",
       [&other_class](state_members& m) {
         // Both members move together, since the data opens only with its own data key. The key
         // index needs no change because both records were sealed under set 0, so the read gets as
         // far as the class check.
         m.wrapped_data_key = other_class.get_wrapped_data_key();
         m.encrypted_data = other_class.get_encrypted_data();
       },
       "corrupt data", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Taken from the genuine record again for each row, so no damage carries over to the next.
    state_members members = records_testing::members_of(genuine);
    row.damage(members);
    const std::unique_ptr<vaulder_persistent_state> stored = records_testing::state_from(members);
    vaulder::test_support::log_capture log;
    std::unique_ptr<vaulder_serialized_object> state;
    // A null refusal text stands for a successful read, which gives the expected result directly.
    EXPECT_EQ(
        stored->get_persistent_state(manager_, *carol_, &vaulder_engine_serializer::object_builder,
                                     ClearBuffer::kClassTag, state),
        row.state_refusal == nullptr);
    if (row.state_refusal == nullptr) {
      ASSERT_NE(state, nullptr);
      EXPECT_TRUE(*static_cast<ClearBuffer*>(state.get()) == documents);
      // A successful read must be silent.
      EXPECT_TRUE(log.lines().empty()) << log.all();
    } else {
      EXPECT_EQ(state, nullptr);
      ASSERT_FALSE(log.lines().empty());
      // Only the last line is compared, because opening may log more than one line before the read
      // is refused.
      EXPECT_EQ(
          log.lines().back(),
          std::string("vaulder_persistent_state::get_persistent_state: ") + row.state_refusal);
    }
    // Drops the lines of the inline read so that the stream key's check sees its own.
    log.clear();
    vaulder_user::symmetric_reference read_key;
    EXPECT_EQ(stored->get_datastream_key(manager_, *carol_, read_key),
              row.stream_refusal == nullptr);
    // After a refusal the key must be unset, not merely reported as failed.
    EXPECT_EQ(read_key.is_valid(), row.stream_refusal == nullptr);
    if (row.stream_refusal != nullptr) {
      // Stops the test before back() is called on an empty list, which would be undefined
      // behaviour.
      ASSERT_FALSE(log.lines().empty());
      EXPECT_EQ(log.lines().back(),
                std::string("vaulder_persistent_state::get_datastream_key: ") + row.stream_refusal);
    }
  }
  // A null object is the caller's mistake and not damage in storage, so it stops the program
  // instead of being refused with a log line.
  EXPECT_VAULDER_FATAL(genuine.set_persistent_state(nullptr, manager_, *carol_),
                       "Function: vaulder_persistent_state::set_persistent_state\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
