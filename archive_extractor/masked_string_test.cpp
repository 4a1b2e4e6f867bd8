// The masked string: its operations, and that its storage never holds a character in clear.
#include "archive_extractor/masked_string.h"

#include <gtest/gtest.h>

#include <string>

#include "archive_extractor/testing/masked_text.h"

namespace vaulder::extractor {
namespace {

TEST(MaskedStringTest, EditsAsTheOperationsSay) {
  MaskedString s([] { return uint64_t{1000}; });
  for (const char c : std::string("secret")) s.Insert(s.Length(), static_cast<uint8_t>(c));
  EXPECT_EQ(clear_text(s), "secret");
  s.Insert(0, 'X');
  s.Insert(100, 'Y');  // beyond the length: ignored
  s.Remove(3);
  s.Remove(50);  // beyond the length: ignored
  EXPECT_EQ(clear_text(s), "Xseret");
  s.SetAt(1, 'S');
  s.SetAt(9, 'Z');  // beyond the length: ignored
  EXPECT_EQ(clear_text(s), "XSeret");
  EXPECT_EQ(s.At(6), 0);
  EXPECT_EQ(s.size(), 6u);
  EXPECT_EQ(s.byte_at(0), 'X');

  MaskedString copy([] { return uint64_t{77}; });
  copy.Assign(s);
  EXPECT_EQ(clear_text(copy), "XSeret");
  EXPECT_NE(copy.mask_for_test(), s.mask_for_test());
  s.Clear();
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(clear_text(copy), "XSeret");
}

TEST(MaskedStringTest, GrowsPastItsStepAndNeverMasksWithZero) {
  // A tick of 255 would give the mask 0: the next tick is taken.
  uint64_t tick = 255;
  MaskedString s([&tick] { return tick++; });
  EXPECT_EQ(s.mask_for_test(), 1);
  std::string expected;
  for (int i = 0; i < 600; ++i) {
    const auto c = static_cast<uint8_t>('a' + i % 26);
    s.Insert(s.Length(), c);
    expected.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(clear_text(s), expected);
  while (s.Length() > 0) s.Remove(0);
  EXPECT_EQ(s.Length(), 0u);
  s.Remove(0);  // empty: ignored
}

}  // namespace
}  // namespace vaulder::extractor
