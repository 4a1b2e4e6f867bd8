/*
 * Checks the hash against hand-worked sums, then drives one map through collisions, replacement,
 * misses and clearing. The stored keys are chosen to share bucket 0. That sends them through both
 * the in-place slot and the overflow array.
 */
#include "engine/base/byte_string_map.h"

#include <gtest/gtest.h>

#include <string>

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ByteStringMapTest, HashIsTimes33PlusByte) {
  EXPECT_EQ(byte_string_map::hash(Bytes("abc"), 3), 108966u);  // (97 * 33 + 98) * 33 + 99
  EXPECT_EQ(byte_string_map::hash(nullptr, 0), 0u);
  const std::string high("\xFF\xFF", 2);
  EXPECT_EQ(byte_string_map::hash(Bytes(high), 2), 255u * 33 + 255);
}

TEST(ByteStringMapTest, KeysSharingABucketAreAllKept) {
  byte_string_map map(17);
  EXPECT_EQ(map.bucket_count(), 19u);
  // Hashes 0, 19 and 38: all in bucket 0 of 19.
  const std::string a(8, '\0');
  const std::string b = std::string(7, '\0') + '\x13';
  const std::string c = std::string(7, '\0') + '\x26';
  const std::string other = std::string(6, '\0') + "\x01" + '\0';
  map.set_at(Bytes(a), 8, 1);
  map.set_at(Bytes(b), 8, 2);
  map.set_at(Bytes(c), 8, 3);
  // The key b sits in overflow because a took the in-place slot, so this replaces a value there.
  map.set_at(Bytes(b), 8, 20);
  uint8_t value = 0;
  ASSERT_TRUE(map.lookup(Bytes(a), 8, &value));
  EXPECT_EQ(value, 1);
  ASSERT_TRUE(map.lookup(Bytes(b), 8, &value));
  EXPECT_EQ(value, 20);
  ASSERT_TRUE(map.lookup(Bytes(c), 8, &value));
  EXPECT_EQ(value, 3);
  // The hash is 1 * 33 + 0 = 33, which falls in bucket 14 of 19, still unused.
  EXPECT_FALSE(map.lookup(Bytes(other), 8, &value));
  // Seven zero bytes also hash to 0, so only the length check tells this key from a.
  EXPECT_FALSE(map.lookup(Bytes(a), 7, &value));

  map.remove_all();
  EXPECT_EQ(map.bucket_count(), 19u);
  EXPECT_FALSE(map.lookup(Bytes(a), 8, &value));
  map.set_at(Bytes(c), 8, 4);
  ASSERT_TRUE(map.lookup(Bytes(c), 8, &value));
  EXPECT_EQ(value, 4);
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
