/*
 * Checks the masked string from outside, mostly by its clear text, because masks are drawn at
 * random and the stored bytes can differ from run to run. Where a layout is tested, the expected
 * bytes are worked out from GetMask. The protected, array and serialized forms are each written
 * and read, and the readers also get an empty form, cut-off input or hand-made bytes.
 */
#include "engine/secure/obfuscated_string.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/secure/clear_buffer.h"
#include "engine/secure/clear_string.h"
#include "engine/secure/protected_buffer.h"
#include "engine/serialization/testing/serialization_test_support.h"

namespace vaulder {

namespace {
namespace VAULDER_UNITY_ID {

std::string clear(const ObfuscatedString& s) {
  ClearString text;
  s.GetClearString(text);
  return std::string(text.text);
}

TEST(ObfuscatedString, MaskIsDrawnAnewOnEveryReassignmentAndNeverZero) {
  ObfuscatedString s("secret");
  std::set<uint8_t> masks;
  for (int i = 0; i < 64; ++i) {
    const uint8_t before = s.GetMask();
    s = (i % 2 == 0) ? "other" : "secret";
    EXPECT_GE(s.GetMask(), 1);
    EXPECT_LE(s.GetMask(), 254);
    // Collects the mask of the previous value: the constructor's in the first turn, then one per
    // assignment except the last, whose mask Empty replaces below.
    masks.insert(before);
  }
  s.Empty();
  masks.insert(s.GetMask());
  // 65 independent draws from 254 values all equal has probability 254^-64.
  EXPECT_GT(masks.size(), 1u);
}

TEST(ObfuscatedString, StoredBytesAreMaskedCharacters) {
  const ObfuscatedString a("same text");
  ObfuscatedString b;
  b = a;
  EXPECT_EQ(ObfuscatedString::Compare(a, b), 0);
  for (int32_t i = 0; i < a.GetLength(); ++i) {
    // a and b may draw equal masks by chance, so the test unmasks each one and does not expect the
    // stored bytes to differ.
    EXPECT_EQ(a.GetStoredData()[i] ^ a.GetMask(), static_cast<uint8_t>("same text"[i]));
    EXPECT_EQ(b.GetStoredData()[i] ^ b.GetMask(), static_cast<uint8_t>("same text"[i]));
  }
}

TEST(ObfuscatedString, CompareOrdersSignedCharactersWithPrefixesFirst) {
  struct row {
    const char* first;
    const char* second;
    int expected;
  };
  // 0x80 is -128 as a signed character and so sorts before 'a' (97), which gives 1 when it comes
  // first.
  const row rows[] = {
      {"b", "a", -1},    {"a", "b", 1},    {"a", "ab", 1},    {"ab", "a", -1}, {"", "", 0},
      {"abc", "abc", 0}, {"\x80", "a", 1}, {"a", "\x80", -1}, {"", "a", 1},    {"ab", "ac", 1},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.first) + " vs " + r.second);
    EXPECT_EQ(ObfuscatedString::Compare(ObfuscatedString(r.first), ObfuscatedString(r.second)),
              r.expected);
    EXPECT_EQ(ObfuscatedString::Compare(r.first, ObfuscatedString(r.second)), r.expected);
  }
}

TEST(ObfuscatedString, ContainsAndCaseFolding) {
  struct row {
    const char* haystack;
    const char* needle;
    bool contains, contains_no_case;
  };
  // 0xC9 and 0xE9 are 0x20 apart like 'A' and 'a', yet they don't match, since only A to Z is
  // folded. In "abcabd" the search fails at the third character from start 0 and succeeds from
  // start 3.
  const row rows[] = {
      {"", "", false, false},          {"abc", "", false, false},
      {"abc", "abcd", false, false},   {"hello world", "o w", true, true},
      {"Hello", "hello", false, true}, {"\xC9t\xC9", "\xE9", false, false},
      {"abcabd", "abd", true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(std::string(r.haystack) + " / " + r.needle);
    const ObfuscatedString haystack(r.haystack);
    EXPECT_EQ(haystack.Contains(ObfuscatedString(r.needle)), r.contains);
    EXPECT_EQ(haystack.ContainsNoCase(r.needle), r.contains_no_case);
  }
}

TEST(ObfuscatedString, EditingOperations) {
  ObfuscatedString s("Ab- 1");
  s.Append('\xE9');
  // Lowers the 'A', then drops '-', the space and 0xE9, which is not an ASCII letter.
  s.MakeLowerAlphanumeric();
  EXPECT_EQ(clear(s), "ab1");

  s.InsertAt(s.GetLength(), 'z');
  s.InsertAt(0, 'y');
  EXPECT_EQ(clear(s), "yab1z");
  EXPECT_EQ(s.RemoveAt(1), 'a');
  s.SetAt(0, 'Q');
  EXPECT_EQ(s.GetAt(0), 'Q');
  s.MakeReverse();
  EXPECT_EQ(clear(s), "z1bQ");
  s.MakeLower();
  EXPECT_EQ(clear(s), "z1bq");

  ObfuscatedString sub;
  sub.GetSubstring(2, s, 1);
  EXPECT_EQ(clear(sub), "1b");
  sub.Append(sub);
  EXPECT_EQ(clear(sub), "1b1b");

  ObfuscatedString long_text;
  for (int i = 0; i < 600; ++i) long_text.Append(static_cast<char>('a' + i % 26));
  EXPECT_EQ(long_text.GetLength(), 600);
  // The block grows by 256 at lengths 255 and 511, so the capacity goes 256, 512, 768.
  EXPECT_GT(long_text.GetCapacity(), 600);
  EXPECT_EQ(long_text.GetAt(599), static_cast<char>('a' + 599 % 26));
}

TEST(ObfuscatedStringDeathTest, InsertBeyondTheEndIsAFatalStop) {
  ObfuscatedString s("ab");
  // Position 2 would still append; 3 is the first one refused.
  EXPECT_EXIT(s.InsertAt(3, 'x'), ::testing::ExitedWithCode(255), "");
}

TEST(ObfuscatedString, ProtectedFormRoundTrips) {
  const ObfuscatedString original("pass phrase");
  ProtectedBuffer protected_form;
  original.SetToProtectedBuffer(protected_form);
  ClearBuffer layout;
  protected_form.GetClearBuffer(layout);
  ASSERT_EQ(layout.GetSize(), 5u + 11);
  EXPECT_EQ(layout[0], original.GetMask());
  // The length is little-endian, so 11 sits in the first of its four bytes.
  EXPECT_EQ(layout[1], 11);
  EXPECT_EQ(layout[2] | layout[3] | layout[4], 0);

  ObfuscatedString restored;
  restored.GetFromProtectedBuffer(protected_form);
  EXPECT_EQ(ObfuscatedString::Compare(restored, original), 0);

  // Starts non-empty to show that reading an empty form drops the old text.
  ObfuscatedString empty("x");
  ObfuscatedString().SetToProtectedBuffer(protected_form);
  EXPECT_EQ(protected_form.GetSize(), 0u);
  empty.GetFromProtectedBuffer(protected_form);
  EXPECT_EQ(empty.GetLength(), 0);
}

TEST(ObfuscatedString, StringArrayFormRoundTripsAndStopsAtTruncation) {
  const std::vector<ObfuscatedString> strings = {ObfuscatedString("first"), ObfuscatedString(""),
                                                 ObfuscatedString("third one")};
  ClearBuffer form;
  ObfuscatedString::BufferizeObfuscatedStringArray(form, strings);
  ASSERT_EQ(form.GetSize(), 4u + (5 + 5) + (0 + 5) + (9 + 5));
  EXPECT_EQ(form[0], 3);
  // Here the length comes before the mask, the reverse of the protected form.
  EXPECT_EQ(form[4], 5);
  EXPECT_EQ(form[8], strings[0].GetMask());

  std::vector<ObfuscatedString> read;
  ASSERT_TRUE(ObfuscatedString::DebufferizeObfuscatedStringArray(form, read));
  ASSERT_EQ(read.size(), strings.size());
  for (size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(ObfuscatedString::Compare(read[i], strings[i]), 0) << i;
  }
  // Cut anywhere inside the last string: false, with the earlier strings kept.
  for (uint32_t cut = form.GetSize() - 14; cut < form.GetSize(); ++cut) {
    // The last string takes 14 bytes: 4 for the length, 1 for the mask and 9 characters. The cuts
    // therefore run from 19 to 32 of 33 bytes.
    ClearBuffer shorter;
    shorter.Set(form.GetData(), cut);
    EXPECT_FALSE(ObfuscatedString::DebufferizeObfuscatedStringArray(shorter, read)) << cut;
    EXPECT_EQ(read.size(), 2u);
  }
  ClearBuffer three;
  three.Set(form.GetData(), 3);
  EXPECT_FALSE(ObfuscatedString::DebufferizeObfuscatedStringArray(three, read));
}

TEST(ObfuscatedString, SerializedFormRoundTripsUnderANewMask) {
  using namespace serialization_test;
  ObfuscatedString original("abc");
  const bytes encoding = write_members([&](vaulder_serializer& s) { s.bufferize(original); });
  const uint8_t m = original.GetMask();
  // 0x13 is class tag 19 and 0x02 the version; the mask, the length 3 and the masked characters
  // follow.
  EXPECT_EQ(encoding, (bytes{0x13, 0x02, m, 0x03, static_cast<uint8_t>('a' ^ m),
                             static_cast<uint8_t>('b' ^ m), static_cast<uint8_t>('c' ^ m)}));
  ObfuscatedString read;
  // These bytes carry mask 0x20: 0x41 ^ 0x20 = 0x61 is 'a' and 0x42 ^ 0x20 = 0x62 is 'b'.
  read_members({0x13, 0x02, 0x20, 0x02, 'A', 'B'},
               [&](vaulder_serializer& s) { s.bufferize(read); });
  EXPECT_EQ(clear(read), "ab");
}

}  // namespace VAULDER_UNITY_ID
}  // namespace

}  // namespace vaulder
