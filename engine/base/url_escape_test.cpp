/*
 * Checks UrlEscape against a table of inputs and expected outputs, and the wipe functions against
 * arrays of zeros of unchanged size.
 */
#include "engine/base/url_escape.h"

#include <gtest/gtest.h>

#include "engine/base/wipe.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

TEST(UrlEscapeTest, KeepsOnlyLettersAndDigits) {
  // The NUL case passes its length, 3, because a string built from the bare literal would end at
  // the first byte and come out empty.
  const std::pair<std::string, std::string> cases[] = {
      {"a b&c", "a%20b%26c"},
      {"\n", "%0a"},
      {"\r\n", "%0d%0a"},
      {"\xE9", "%e9"},
      {"caf\xC3\xA9", "caf%c3%a9"},
      {"AZaz09", "AZaz09"},
      {"-_.~", "%2d%5f%2e%7e"},
      {"?=%", "%3f%3d%25"},
      {std::string("\0\x7F\xFF", 3), "%00%7f%ff"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(UrlEscape(text), escaped);
}

TEST(WipeTest, ArraysAreZeroedInPlace) {
  std::vector<std::string> strings = {"secret", "", "pass phrase"};
  WipeStringArray(&strings);
  // Lengths survive the wipe, so "secret" becomes six NUL characters, not an empty string.
  EXPECT_EQ(strings[0], std::string(6, '\0'));
  EXPECT_EQ(strings[1], "");
  EXPECT_EQ(strings[2], std::string(11, '\0'));
  std::vector<uint32_t> words = {1, 0xFFFFFFFF};
  WipeDWordArray(&words);
  EXPECT_EQ(words, (std::vector<uint32_t>{0, 0}));
  std::vector<int64_t> ids = {-1, 42, INT64_MIN};
  WipeInt64Array(&ids);
  EXPECT_EQ(ids, (std::vector<int64_t>{0, 0, 0}));
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
