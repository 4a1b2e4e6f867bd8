// Object keys: the composed bytes (the sharer's name first, although the recipient's is the
// sort key), defaults read back, and copies.
#include "engine/records/object_key.h"

#include <gtest/gtest.h>

#include "engine/crypto/crypto_manager.h"
#include "engine/objects/testing/crypto_objects_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;

TEST(ObjectKeyTest, TheComposedBytesDefaultsAndCopies) {
  // An unset wrapped key still takes up bytes: the pair 90, 2 and then two empty buffers.
  const bytes empty_shared_key = concat({{90, 2}, clear_buffer({}), clear_buffer({})});
  const bytes defaults =
      object_envelope(11, concat({text(""), text(""), int32(-1), int32(-1), empty_shared_key}));
  vaulder_object_key key;
  // An untouched key writes -1 for both indexes, which keeps "none" apart from the valid index 0.
  EXPECT_EQ(write_object(key), defaults);
  const auto read = read_object<vaulder_object_key>(defaults);
  EXPECT_EQ(read->get_recipient_key_index(), -1);
  EXPECT_EQ(read->get_sharer_key_index(), -1);
  EXPECT_TRUE(read->get_recipient_user_name().empty());

  key.set_sharer_user_name("alice");
  key.set_recipient_user_name("bob");
  key.set_recipient_key_index(2);
  key.set_sharer_key_index(1);
  // The two buffers differ in length, 5 and 3 bytes, and in content, so swapping them anywhere
  // would change the composed bytes.
  vaulder_crypto_manager::shared_key wrapped;
  wrapped.public_key = buffer_of(pattern(0x10, 5));
  wrapped.wrapped_key = buffer_of(pattern(0x40, 3));
  key.set_wrapped_key(wrapped);
  const bytes written = write_object(key);
  // The recipient index 2 comes before the sharer index 1, each in a single byte. Different values
  // make an exchange of the two visible.
  EXPECT_EQ(written, object_envelope(11, concat({text("alice"),
                                                 text("bob"),
                                                 {2},
                                                 {1},
                                                 {90, 2},
                                                 clear_buffer(pattern(0x10, 5)),
                                                 clear_buffer(pattern(0x40, 3))})));
  // The copy starts from defaults, so equal bytes after copy_to mean that each serialized field
  // was carried over.
  vaulder_object_key copy;
  key.copy_to(copy);
  // Takes the early return for a copy onto itself.
  key.copy_to(key);
  EXPECT_EQ(write_object(copy), written);
  EXPECT_EQ(write_object(key), written);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
