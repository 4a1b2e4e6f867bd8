/*
 * Tests the dictionary builder and the spell checker on small resources made in memory, and the
 * checker once on the program's own list. Resource packs text the way the loader expects it, with
 * a size field that can be set apart from the data so that defective forms can be made too. The
 * fixture gives each of its tests a fresh checker over the small word list. The death test covers
 * the defects that stop the program.
 */
#include "security_tools/spell/spell_checker.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/secure/obfuscated_string.h"
#include "security_tools/spell/spell_dictionary_builder.h"
#include "testing/support/log_capture.h"

namespace {

// The dictionary words of the small tests, in unsigned byte order (0xC3 sorts after every
// ASCII letter), as the format lays them out.
const std::string kText =
    "-ish\tapple\tapples\tappley\tbake\tbark\tbread\tbroad\tbrood\tdon't\tform\tfrom\twarm\t"
    "\xc3\xa9lys\xc3\xa9"
    "e\t";

// Lays out a resource as LoadLocked reads it: four size bytes, low byte first, then the zlib
// stream.
std::vector<uint8_t> Resource(const std::string& expanded, uint32_t size_field) {
  uLongf compressed = compressBound(static_cast<uLong>(expanded.size()));
  std::vector<uint8_t> resource(4 + compressed);
  EXPECT_EQ(
      compress(resource.data() + 4, &compressed, reinterpret_cast<const Bytef*>(expanded.data()),
               static_cast<uLong>(expanded.size())),
      Z_OK);
  resource.resize(4 + compressed);
  for (int i = 0; i < 4; ++i) resource[i] = static_cast<uint8_t>(size_field >> (8 * i));
  return resource;
}

std::vector<uint8_t> Resource(const std::string& expanded) {
  return Resource(expanded, static_cast<uint32_t>(expanded.size()));
}

class SpellCheckerTest : public ::testing::Test {
 protected:
  // Declared before checker_, which keeps only a span of these bytes and so must be built after
  // them and destroyed before them. The NUL is added as a one-character string because a literal
  // holding just a NUL would add nothing.
  std::vector<uint8_t> resource_ = Resource(kText + std::string(1, '\0'));
  SpellChecker checker_{resource_};
};

TEST(SpellDictionaryBuilderTest, SmallListByteForByte) {
  // Covers lower-casing, a duplicate, an empty line, and a word with a tab, which would split in
  // two and is expected to be left out. The umlaut word goes last, as 0xC3 sorts above z.
  const std::vector<std::string> words = {"Zebra", "apple", "\xc3\x84pfel", "apple",
                                          "b'c",   "",      "tab\there",    "O'Neil"};
  std::vector<uint8_t> resource;
  ASSERT_TRUE(vaulder::BuildSpellDictionary(words, &resource));
  const std::string expected = std::string("apple\tb'c\to'neil\tzebra\t\xc3\xa4pfel\t") + '\0';
  ASSERT_GE(resource.size(), 4u);
  // The size bytes, low first: 30 bytes of words and tabs plus the NUL make 31.
  EXPECT_EQ(resource[0] | resource[1] << 8 | resource[2] << 16 | resource[3] << 24,
            static_cast<int>(expected.size()));
  std::string expanded(expected.size(), '\0');
  uLongf length = expanded.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(expanded.data()), &length, resource.data() + 4,
                       resource.size() - 4),
            Z_OK);
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(expanded, expected);
}

TEST_F(SpellCheckerTest, WordTests) {
  struct Case {
    const char* word;
    bool found;
  };
  // The last word is split into two literals, since its final E would otherwise be read as one
  // more hex digit.
  const Case cases[] = {{"apple", true},
                        {"Apple", true},
                        {"APPLES", true},
                        {"don't", true},
                        {"Don't", true},
                        {"-ish", true},
                        {"", false},
                        {"appl", false},
                        {"applesauce", false},
                        {"\xc3\x89LYS\xc3\x89"
                         "E",
                         true}};
  for (const Case& c : cases) EXPECT_EQ(checker_.IsWord(c.word), c.found) << c.word;
  EXPECT_EQ(checker_.WordCount(), 14u);
}

TEST_F(SpellCheckerTest, SuggestionsByDistanceThenDictionaryOrder) {
  std::vector<std::string> out;
  // "apple" is one swap away, "apples" and "appley" a swap and a letter.
  checker_.GetSuggestions("appel", &out, 10);
  EXPECT_EQ(out, (std::vector<std::string>{"apple", "apples", "appley"}));
  // "broad" and "brood" are one letter away, "bread" two: distance first, then the list order.
  checker_.GetSuggestions("brod", &out, 10);
  EXPECT_EQ(out, (std::vector<std::string>{"broad", "brood", "bread"}));
  // The two words at distance 1 fill the limit, so bread at distance 2 is left out.
  checker_.GetSuggestions("brod", &out, 2);
  EXPECT_EQ(out, (std::vector<std::string>{"broad", "brood"}));
  checker_.GetSuggestions("orm", &out, 10);  // nothing starts with 'o'
  EXPECT_TRUE(out.empty());
  checker_.GetSuggestions("", &out, 10);
  EXPECT_TRUE(out.empty());
  // A long token costs no distance table and gets nothing.
  checker_.GetSuggestions(std::string(1 << 20, 'a'), &out, 10);
  EXPECT_TRUE(out.empty());
}

TEST(SpellCheckerDistanceTest, Table) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  // Swapping the first two costs 2 because the swap step begins at the third character; appel has
  // its swap at the end and costs 1.
  const Case cases[] = {
      {"abcde", "acbde", 1},  // second and third swapped
      {"abcde", "bacde", 2},  // first two swapped
      {"", "abcde", 5},      {"abcde", "", 5},      {"kitten", "sitting", 3},
      {"apple", "apple", 0}, {"apple", "appel", 1}, {"form", "from", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpellChecker::EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
  }
}

TEST_F(SpellCheckerTest, PassphraseTestComparesExactBytesInUnsignedOrder) {
  // Among the 14 words the bisection probes indexes 6 (bread), 10 (form) and 12 (warm).
  EXPECT_TRUE(checker_.IsSecureStringDictionaryWord(ObfuscatedString("warm")));
  EXPECT_FALSE(checker_.IsSecureStringDictionaryWord(ObfuscatedString("Warm")));
  EXPECT_FALSE(checker_.IsSecureStringDictionaryWord(ObfuscatedString("warmer")));
  // Found only when bytes of 0x80 and above sort after ASCII, as in the list.
  EXPECT_TRUE(
      checker_.IsSecureStringDictionaryWord(ObfuscatedString("\xc3\xa9lys\xc3\xa9"
                                                             "e")));
  EXPECT_TRUE(checker_.IsSecureStringDictionaryWord(ObfuscatedString("-ish")));
}

TEST(SpellCheckerProgramDictionaryTest, LoadsTheWordList) {
  SpellChecker checker;
  EXPECT_GT(checker.WordCount(), 90000u);
  for (const char* word : {"receive", "Receiving", "o'clock",
                           "Elys\xc3\xa9"
                           "e's"}) {
    EXPECT_TRUE(checker.IsWord(word)) << word;
  }
  EXPECT_FALSE(checker.IsWord("recieve"));
  std::vector<std::string> out;
  checker.GetSuggestions("recieve", &out, 10);
  ASSERT_FALSE(out.empty());
  // The swapped i and e cost 1. Another word at distance 1, such as relieve, would sort after it.
  EXPECT_EQ(out[0], "receive");
}

TEST(SpellCheckerDeathTest, EachResourceDefectIsTheFatalStop) {
  struct Case {
    const char* what;
    std::vector<uint8_t> resource;
    const char* log;
  };
  std::vector<uint8_t> garbage = Resource("ab\t" + std::string(1, '\0'));
  // Offset 6 follows the four size bytes and the two-byte zlib header, so the compressed data
  // itself is damaged.
  garbage[6] ^= 0xFF;
  // The first three are stopped before decompression and carry no log text. With size 5 for 4
  // bytes of data uncompress succeeds but reports 4; with size 3 it runs out of room.
  const Case cases[] = {
      {"shorter than the size", {1, 0, 0}, ""},
      {"size 0", Resource("", 0), ""},
      {"size above 8,000,000", Resource("ab\t", 8000001), ""},
      {"size larger than the data", Resource("ab\t" + std::string(1, '\0'), 5),
       "SpellChecker::Initialize: uncompress failed"},
      {"size smaller than the data", Resource("ab\t" + std::string(1, '\0'), 3),
       "SpellChecker::Initialize: uncompress failed"},
      {"stream damaged", garbage, "SpellChecker::Initialize: uncompress failed"},
      {"no final NUL", Resource("ab\t"), "SpellChecker::Initialize: invalid dictionary"},
  };
  for (const Case& c : cases) {
    // The statement runs in a child process, so the changed log sink and the fatal exit leave the
    // other tests untouched.
    EXPECT_EXIT(
        {
          vaulder::SetLogSink(&vaulder::test_support::log_to_stderr);
          SpellChecker checker(c.resource);
          checker.LoadDictionary();
        },
        ::testing::ExitedWithCode(255),
        std::string(c.log) + ".*Function: SpellChecker::LoadDictionary")
        << c.what;
  }
}

}  // namespace
