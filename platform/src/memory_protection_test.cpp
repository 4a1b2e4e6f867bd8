/*
 * Checks memory protection through its public functions: a round trip with the process key, the
 * cipher alone against published bytes, and the range of mask bytes. The round trip needs a
 * working random source and stops at once without one.
 */
#include "platform/memory_protection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

using platform::kMemoryProtectionBlockSize;

TEST(MemoryProtection, ProtectsWholeBlocksInPlaceAndUndoesIt) {
  ASSERT_NE(platform::GetMemoryProtectionKeySource(),
            platform::MemoryProtectionKeySource::kUnavailable);
  uint8_t clear[48], data[48], other_tweak[48];
  for (int i = 0; i < 48; ++i) clear[i] = static_cast<uint8_t>(i);
  std::memcpy(data, clear, sizeof data);
  std::memcpy(other_tweak, clear, sizeof other_tweak);
  // Equal clear text under tweaks 1 and 2 must give different bytes, which shows that the tweak
  // reaches the keystream.
  ASSERT_TRUE(platform::ProtectMemory(data, sizeof data, 1));
  ASSERT_TRUE(platform::ProtectMemory(other_tweak, sizeof other_tweak, 2));
  EXPECT_NE(std::memcmp(data, clear, sizeof data), 0);
  EXPECT_NE(std::memcmp(data, other_tweak, sizeof data), 0);

  // Bound to the process, not the address: a copy unprotects with the same tweak.
  uint8_t moved[48];
  std::memcpy(moved, data, sizeof moved);
  ASSERT_TRUE(platform::UnprotectMemory(moved, sizeof moved, 1));
  EXPECT_EQ(std::memcmp(moved, clear, sizeof moved), 0);

  // One byte over a whole block must be refused; the zero first byte then shows that nothing was
  // encrypted before the refusal.
  uint8_t partial[kMemoryProtectionBlockSize + 1] = {};
  EXPECT_FALSE(platform::ProtectMemory(partial, sizeof partial, 1));
  EXPECT_EQ(partial[0], 0);
}

// RFC 8439 section 2.4.2: the "sunscreen" test vector.
TEST(MemoryProtection, ChaCha20KnownAnswer) {
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  const uint8_t nonce[12] = {0, 0, 0, 0, 0, 0, 0, 0x4a, 0, 0, 0, 0};
  const char* text =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
      "future, sunscreen would be it.";
  const uint8_t expected_start[16] = {0x6e, 0x2e, 0x35, 0x9a, 0x25, 0x68, 0xf9, 0x80,
                                      0x41, 0xba, 0x07, 0x28, 0xdd, 0x0d, 0x69, 0x81};
  const uint8_t expected_end[2] = {0x87, 0x4d};
  uint8_t data[114];
  ASSERT_EQ(std::strlen(text), sizeof data);
  std::memcpy(data, text, sizeof data);
  // 114 bytes span one full block and 50 bytes of a second, so the check at offset 112 also covers
  // the counter's step from 1 to 2.
  platform::ChaCha20Xor(key, nonce, 1, data, sizeof data);
  EXPECT_EQ(std::memcmp(data, expected_start, 16), 0);
  EXPECT_EQ(std::memcmp(data + 112, expected_end, 2), 0);
}

TEST(MemoryProtection, MaskBytesAvoidZeroAnd255) {
  std::set<uint8_t> seen;
  for (int i = 0; i < 2000; ++i) {
    const uint8_t mask = platform::DrawMaskByte();
    ASSERT_NE(mask, 0);
    ASSERT_NE(mask, 255);
    seen.insert(mask);
  }
  // 254 values are possible; 2000 draws that gave 100 or fewer would point to a stuck source.
  EXPECT_GT(seen.size(), 100u);
}

}  // namespace
