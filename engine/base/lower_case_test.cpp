// The lower-case table against ICU's simple mapping (u_tolower) over every code point, one
// at a time and as UTF-8 text, and over bytes that are not well-formed UTF-8.
#include "engine/base/lower_case.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vaulder {
namespace {
namespace VAULDER_UNITY_ID {

// ICU's own encoder, so that the text side is checked against a second implementation.
std::string utf8(uint32_t code_point) {
  uint8_t bytes[U8_MAX_LENGTH];
  int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(code_point));
  return std::string(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

TEST(LowerCaseTest, EveryCodePointMapsAsIcuSimpleMapping) {
  // The table is Unicode 15.0's; an ICU of another Unicode version may differ on new letters.
  ASSERT_STREQ(U_UNICODE_VERSION, "15.0");
  int mapped = 0;
  int mismatches = 0;
  std::string text;
  std::string expected;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    const uint32_t icu = static_cast<uint32_t>(u_tolower(static_cast<UChar32>(c)));
    if (lower_case_code_point(c) != icu && ++mismatches <= 10) {
      ADD_FAILURE() << std::hex << "U+" << c << ": " << lower_case_code_point(c) << ", ICU " << icu;
    }
    if (icu != c) ++mapped;
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no UTF-8 form
    text += utf8(c);
    expected += utf8(icu);
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(mapped, 1433);
  // All of them as one text, which also checks that lengths changing under the mapping
  // (U+0130 two bytes to one, U+023A two to three) keep the neighbours in place.
  EXPECT_TRUE(lower_case(text) == expected);
  std::printf("%d code points mapped, %zu bytes of text\n", mapped, text.size());
}

TEST(LowerCaseTest, BytesThatAreNotUtf8AreKept) {
  struct row {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::vector<row> rows = {
      {"stray continuation byte", "A\x80Z", "a\x80z"},
      {"cut two-byte sequence at the end", "\xC3", "\xC3"},
      {"cut three-byte sequence before a letter", "\xE2\x82Q", "\xE2\x82q"},
      {"overlong slash", "\xC0\xAF", "\xC0\xAF"},
      {"overlong three-byte", "\xE0\x80\xC4", "\xE0\x80\xC4"},
      {"encoded surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
      {"bytes never in UTF-8", "\xFE\xFF", "\xFE\xFF"},
      {"invalid byte before a capital", "\xFF\xC3\x89", "\xFF\xC3\xA9"},
      {"embedded zero", std::string("A\0B", 3), std::string("a\0b", 3)},
      {"empty", "", ""},
      {"dotted capital I is one letter", "\xC4\xB0STANBUL", "istanbul"},
      {"Greek final sigma stays sigma", "\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x83"},
  };
  for (const row& r : rows) EXPECT_EQ(lower_case(r.in), r.out) << r.name;
}

}  // namespace VAULDER_UNITY_ID
}  // namespace
}  // namespace vaulder
