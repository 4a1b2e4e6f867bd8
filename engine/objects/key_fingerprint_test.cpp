/*
 * Checks the table and both text forms of a key fingerprint. A copy of the word list is held here
 * as one string and split at run time, which gives the tests a reference independent of the
 * engine's own table. The table test compares the two word by word, and the word-text test then
 * builds its expected string from the same list. The hex form is checked against literal strings.
 */
#include "engine/objects/key_fingerprint.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vaulder {

namespace {

// The word table as published, in its order (byte value 0 first).
constexpr const char* kPublishedTable =
    "ablaze, abyss, ache, adapt, agent, ahead, airy, ally, alien, aloe, along, amigo, anna, "
    "april, aside, aubrey, august, aviate, azure, back, barth, base, batch, belle, below, "
    "bitten, black, bleak, blip, bliss, bole, bolt, bonn, briggs, brood, brunt, buddy, bust, "
    "case, cater, catkin, cauchy, cave, census, ceres, circa, clash, climb, clio, cloy, clump, "
    "clumsy, cobb, code, comet, craig, crater, craw, crest, crete, curse, cyrus, dahlia, daisy, "
    "dakar, dante, depth, depute, dingy, done, drag, drink, droll, eider, equal, eureka, evoke, "
    "fare, ferric, fibrin, fiend, fish, flak, flank, flush, focal, foci, fork, free, freud, "
    "frill, front, furl, galaxy, gallop, gamut, gaur, getty, gibby, glade, glove, glyph, goofy, "
    "grab, grope, groton, grow, grub, hays, hilly, hilum, hiram, howdy, hush, hyde, hying, idea, "
    "incur, isle, jilt, kiva, knock, kudo, kurt, larry, learn, legal, lise, loam, loft, loren, "
    "lucas, lucid, lute, mace, major, mann, maori, margo, mien, mild, mirth, molal, mold, moon, "
    "mound, mousy, movie, mull, munch, navy, nerve, nikko, null, numb, offer, ogden, ogre, omen, "
    "orchid, pain, panic, park, pauli, peel, peruse, petty, piper, pitch, play, poem, poesy, "
    "poise, pont, prig, prowl, pulp, puny, quad, quark, query, quint, rare, rash, rift, room, "
    "runic, runty, sachs, salon, sans, seamy, selma, send, shill, shrew, shunt, sick, siege, "
    "sieve, simons, sims, skeet, skied, skim, sloe, snark, snuff, soggy, sonar, soot, speak, "
    "spell, splay, spot, spur, storm, strut, sturm, sweat, synod, taboo, tariff, tease, those, "
    "tint, tone, tonsil, torch, torn, tweak, twine, umber, urbane, vellum, vinyl, visit, wary, "
    "washy, watch, weak, weird, welt, wham, whelk, wick, wide, winter, wish, wyatt, yates, "
    "yeats, yodel, yoga, york, zomba";

// Splits the list at each ", " and steps two characters past the comma, so no word carries a
// leading space. The last word has no separator after it and is added once the loop ends.
std::vector<std::string> published_words() {
  std::vector<std::string> words;
  std::string text(kPublishedTable);
  size_t start = 0;
  for (size_t comma; (comma = text.find(", ", start)) != std::string::npos; start = comma + 2) {
    words.push_back(text.substr(start, comma - start));
  }
  words.push_back(text.substr(start));
  return words;
}

TEST(KeyFingerprint, WordTableKeepsThePublishedOrder) {
  const std::vector<std::string> words = published_words();
  // Asserts rather than expects, because the loop below indexes words up to 255.
  ASSERT_EQ(words.size(), 256u);
  std::set<std::string> distinct;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(KeyFingerprintWord(static_cast<uint8_t>(byte)), words[byte]) << byte;
    distinct.insert(KeyFingerprintWord(static_cast<uint8_t>(byte)));
  }
  // A word used for two byte values would make the set smaller than 256, and two different
  // fingerprints could then read the same.
  EXPECT_EQ(distinct.size(), 256u);
  // Places where alphabetical order would differ.
  EXPECT_STREQ(KeyFingerprintWord(7), "ally");
  EXPECT_STREQ(KeyFingerprintWord(8), "alien");
}

// The pattern yields letter digits as well as small values that need a leading zero: index 0 gives
// A5, index 7 gives 165 + 91 = 256, which is cut to 00, and index 8 gives 0D. The length is 40
// digits plus 4 spaces.
TEST(KeyFingerprint, HexTextHasFiveGroupsOfEightUpperCaseDigits) {
  uint8_t fingerprint[kKeyFingerprintSize];
  for (uint32_t i = 0; i < kKeyFingerprintSize; ++i)
    fingerprint[i] = static_cast<uint8_t>(i * 13 + 0xA5);
  const std::string text = KeyFingerprintHexText(fingerprint);
  EXPECT_EQ(text, "A5B2BFCC D9E6F300 0D1A2734 414E5B68 75828F9C");
  EXPECT_EQ(text.size(), 44u);
}

TEST(KeyFingerprint, WordTextNamesEveryByteInOrder) {
  // SHA-1("abc") from FIPS 180-1: A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D.
  const uint8_t fingerprint[kKeyFingerprintSize] = {0xA9, 0x99, 0x3E, 0x36, 0x47, 0x06, 0x81,
                                                    0x6A, 0xBA, 0x3E, 0x25, 0x71, 0x78, 0x50,
                                                    0xC2, 0x6C, 0x9C, 0xD0, 0xD8, 0x9D};
  EXPECT_EQ(KeyFingerprintHexText(fingerprint), "A9993E36 4706816A BA3E2571 7850C26C 9CD0D89D");
  const std::vector<std::string> words = published_words();
  std::string expected;
  for (uint8_t byte : fingerprint) {
    // The separator goes before each word except the first, so the expected text has no space at
    // either end.
    if (!expected.empty()) expected += ' ';
    expected += words[byte];
  }
  const std::string text = KeyFingerprintWordText(fingerprint);
  EXPECT_EQ(text, expected);
  // Splitting the text again counts the words and allows spot checks against literals, which do
  // not depend on the list above.
  std::istringstream split(text);
  std::vector<std::string> parts;
  for (std::string word; split >> word;) parts.push_back(word);
  ASSERT_EQ(parts.size(), 20u);
  EXPECT_EQ(parts[0], "play");  // word 0xA9
  EXPECT_EQ(parts[5], "airy");  // word 0x06
}

}  // namespace

}  // namespace vaulder
