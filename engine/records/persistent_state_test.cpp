// Persistent states: the composed bytes of version 3 and the refusal of version 2; on the
// engine library, the inline state and the side stream's key read back after the user adds
// a newer key set; the states without what a read needs stop.
#include "engine/records/persistent_state.h"

#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/testing/fixture_office.h"
#include "engine/serialization/engine_object_builder.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;
using records_testing::fixture_office;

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
  const bytes version3 = envelope(concat({{18, 3}, kEmptyStateMembers}));
  EXPECT_EQ(write_object(state), version3);
  const auto read = read_object<vaulder_persistent_state>(version3);
  EXPECT_EQ(read->get_stream_size(), -1);
  EXPECT_EQ(read->get_stream_key_index(), -1);
  EXPECT_EQ(read->get_wrapped_stream_key().GetSize(), 0u);
  vaulder::test_support::log_capture log;
  EXPECT_THROW(
      read_object<vaulder_persistent_state>(envelope(concat({{18, 2}, kEmptyStateMembers}))),
      vaulder_serialization_exception);
}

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
  state.set_stream_iv(ClearBuffer("0123456789abcdef"));
  EXPECT_EQ(state.get_key_index(), 0);
  EXPECT_EQ(state.get_stream_key_index(), 0);
  const auto stored = read_object<vaulder_persistent_state>(write_object(state));

  {
    records_testing::fast_hashing fast;
    carol_->make_key_set(manager_, -1);
  }
  const auto inline_state = stored->get_persistent_state(
      manager_, *carol_, &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag);
  EXPECT_TRUE(*static_cast<ClearBuffer*>(inline_state.get()) == documents);
  vaulder_user::symmetric_reference read_key;
  stored->get_datastream_key(manager_, *carol_, read_key);
  // The same key: what one seals the other opens.
  ClearBuffer sealed;
  ClearBuffer opened;
  manager_.encrypt_buffer_with_symmetric_key(stream_key, documents, sealed);
  manager_.decrypt_buffer_with_symmetric_key(read_key, sealed, opened);
  EXPECT_TRUE(opened == documents);

  // Written again now, the newer key set's key is used.
  vaulder_persistent_state newer;
  newer.set_persistent_state(&documents, manager_, *carol_);
  EXPECT_EQ(newer.get_key_index(), 1);
}

TEST_F(PersistentStateLibraryTest, StatesWithoutWhatAReadNeedsStop) {
  vaulder_persistent_state state;
  vaulder_user::symmetric_reference key;
  EXPECT_VAULDER_FATAL(state.get_datastream_key(manager_, *carol_, key),
                       "Function: vaulder_persistent_state::get_datastream_key\n");
  EXPECT_VAULDER_FATAL(
      static_cast<void>(state.get_persistent_state(
          manager_, *carol_, &vaulder_engine_serializer::object_builder, ClearBuffer::kClassTag)),
      "Function: vaulder_persistent_state::get_persistent_state\n");
  EXPECT_VAULDER_FATAL(state.set_persistent_state(nullptr, manager_, *carol_),
                       "Function: vaulder_persistent_state::set_persistent_state\n");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
