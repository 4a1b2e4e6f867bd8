// User key signatures and user activity records against bytes composed from the format's
// rules.
#include <gtest/gtest.h>

#include "engine/objects/testing/crypto_objects_test_support.h"
#include "engine/records/user_activity.h"
#include "engine/records/user_key_signature.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

using namespace crypto_objects_test;

// The record is checked in three ways: read from hand-composed bytes, written back, and written
// again from a clone. The target's key index is 3 and the signer's is 1, so mixing up the two
// fields would show.
TEST(UserKeySignatureTest, TargetKeyIndexAndTheWholeSignatureTravel) {
  // A signature record (tag 26): set, signer, office, key index 1, kind 2, time, signature
  // bytes, cache key index 0 and a cache value.
  const bytes signature = concat({{0x1A, 0x02},
                                  boolean(true),
                                  text("alice"),
                                  text("Office"),
                                  int32(1),
                                  int32(2),
                                  time8(1700000123),
                                  clear_buffer(pattern(0x40, 72)),
                                  int32(0),
                                  clear_buffer(pattern(0x90, 32))});
  // The target's name and key index come first, then the nested signature with its own leading
  // bytes.
  const bytes golden = object_envelope(3, concat({text("bob"), int32(3), signature}));
  const auto read = read_object<vaulder_user_key_signature>(golden);
  EXPECT_EQ(read->user_name, "bob");
  EXPECT_EQ(read->key_index, 3);
  EXPECT_EQ(read->signature.get_signer_name(), "alice");
  EXPECT_EQ(read->signature.get_key_index(), 1);
  EXPECT_EQ(read->signature.get_kind(), 2);
  EXPECT_EQ(read->signature.get_time(), 1700000123);
  EXPECT_EQ(read->signature.get_cache_key_index(), 0);
  // Comparing whole outputs also covers fields without a getter check above, such as the office
  // and the set flag.
  EXPECT_EQ(write_object(*read), golden);
  EXPECT_EQ(write_object(*read->clone()), golden);
  // The two buffers differ in start value and length, 72 against 32 bytes, so a swap or a
  // truncated copy would fail here.
  const auto copy = read->get_signature_copy();
  EXPECT_EQ(bytes_of(copy->get_signature()), pattern(0x40, 72));
  EXPECT_EQ(bytes_of(copy->get_cache_value()), pattern(0x90, 32));

  // A default record still writes each field in full. Its key indexes, both the target's and the
  // two inside the signature, start at -1 rather than 0, because 0 is a valid index, as the cache
  // key index above shows.
  vaulder_user_key_signature fresh;
  EXPECT_EQ(write_object(fresh), object_envelope(3, concat({text(""),
                                                            int32(-1),
                                                            {0x1A, 0x02},
                                                            boolean(false),
                                                            text(""),
                                                            text(""),
                                                            int32(-1),
                                                            int32(0),
                                                            time8(0),
                                                            clear_buffer({}),
                                                            int32(-1),
                                                            clear_buffer({})})));
}

// The three times have distinct values, so exchanging any two of them changes the bytes. The
// number 300 is above 127, so its varint takes more than one byte.
TEST(UserActivityTest, LastLoginComesBeforeLastActivityOnTheWire) {
  vaulder_user_activity activity;
  activity.user_name = "bob";
  activity.last_login = 1000;
  activity.last_activity = 2000;
  activity.last_logout = 3000;
  activity.second_text = "second";
  activity.number = 300;
  activity.status_text = "In a meeting";
  activity.online = true;
  // Tag 4, version 4.
  const bytes golden = envelope(concat({{4, 4},
                                        text("bob"),
                                        time8(1000),
                                        time8(2000),
                                        time8(3000),
                                        text("second"),
                                        varint(300),
                                        text("In a meeting"),
                                        {1}}));
  EXPECT_EQ(write_object(activity), golden);
  // The record that was read is a temporary, gone at the end of this statement, so the checks
  // below rely on the clone holding its own values.
  const auto copy = read_object<vaulder_user_activity>(golden)->clone();
  EXPECT_EQ(copy->user_name, "bob");
  EXPECT_EQ(copy->last_login, 1000);
  EXPECT_EQ(copy->last_activity, 2000);
  EXPECT_EQ(copy->last_logout, 3000);
  EXPECT_EQ(copy->second_text, "second");
  EXPECT_EQ(copy->number, 300u);
  EXPECT_EQ(copy->status_text, "In a meeting");
  EXPECT_TRUE(copy->online);
  // Writing the clone catches a field that clone() forgot, since the default would replace the
  // golden bytes.
  EXPECT_EQ(write_object(*copy), golden);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
