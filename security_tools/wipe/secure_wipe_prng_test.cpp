#include "security_tools/wipe/secure_wipe_prng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Bob Jenkins' randvect.txt (rand.c run with a zero seed through randinit(TRUE)): the first
// 32 words of the first generation it prints, and the last word of its second.
constexpr uint32_t kFirstPrinted[32] = {
    0xf650e4c8, 0xe448e96d, 0x98db2fb4, 0xf5fad54f, 0x433f1afb, 0xedec154a, 0xd8370487, 0x46ca4f9a,
    0x5de3743e, 0x88381097, 0xf1d444eb, 0x823cedb6, 0x6a83e1e0, 0x4a5f6355, 0xc7442433, 0x25890e2e,
    0x7452e319, 0x57161df6, 0x38a824f3, 0x002ed713, 0x29f55449, 0x51c08d83, 0xd78cb99e, 0xa0cc74f3,
    0x8f651659, 0xcbc8b7c2, 0xf5f71c69, 0x12ad6419, 0xe5792e1b, 0x860536b8, 0x09b3ce98, 0xd45d6d81};
constexpr uint32_t kSecondPrintedLast = 0x4bb5af29;

std::vector<uint32_t> Words(SecureWipePRNG& prng, int count) {
  std::vector<uint32_t> words;
  for (int i = 0; i < count; ++i) words.push_back(prng.PseudoRandomWord());
  return words;
}

TEST(SecureWipePRNGTest, MatchesThePublishedZeroSeedVector) {
  SecureWipePRNG prng;
  const uint8_t seed[SecureWipePRNG::kSeedSize] = {};
  prng.Seed(seed);
  EXPECT_TRUE(prng.IsSeeded());
  // randinit already made one generation, which the rand step hands out first (last word
  // first); randvect.txt prints the next two generations.
  const std::vector<uint32_t> words = Words(prng, 3 * 256);
  for (int j = 0; j < 32; ++j) EXPECT_EQ(words[256 + 255 - j], kFirstPrinted[j]) << j;
  EXPECT_EQ(words[512], kSecondPrintedLast);
}

TEST(SecureWipePRNGTest, FillBufferWritesLittleEndianWordsAndTheLowBytesOfOneMore) {
  uint8_t seed[SecureWipePRNG::kSeedSize];
  for (size_t i = 0; i < sizeof(seed); ++i) seed[i] = static_cast<uint8_t>(i * 7);
  SecureWipePRNG words_source, bytes_source;
  words_source.Seed(seed);
  bytes_source.Seed(seed);
  const std::vector<uint32_t> words = Words(words_source, 3);
  uint8_t bytes[11];
  bytes_source.FillBuffer(bytes, sizeof(bytes));
  for (size_t i = 0; i < sizeof(bytes); ++i) {
    EXPECT_EQ(bytes[i], static_cast<uint8_t>(words[i / 4] >> (8 * (i % 4)))) << i;
  }
  // The partial word was used up: the next draw is the fourth word.
  EXPECT_EQ(bytes_source.PseudoRandomWord(), Words(words_source, 1)[0]);
}

TEST(SecureWipePRNGDeathTest, DrawingUnseededIsABrokenInvariant) {
  EXPECT_EXIT(
      {
        SecureWipePRNG prng;
        static_cast<void>(prng.PseudoRandomWord());
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
