/*
 * Checks the word functions with tables of texts and the ranges or strings expected from them. The
 * spelling cases run a real SpellChecker over a small dictionary built in memory; the other tests
 * need only strings. Ranges count QString characters, not the bytes of the UTF-8 literals, which
 * matters when a case with accented letters is added.
 */
#include "gui_components/rich_edit/rich_text_words.h"

#include <gtest/gtest.h>

#include "gui_components/testing/qt_test_printers.h"
#include "security_tools/spell/spell_checker.h"
#include "security_tools/spell/spell_dictionary_builder.h"

namespace vaulder_gui {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// TextRange; inside the unnamed one below it would not be found.
static void PrintTo(const TextRange& range, std::ostream* out) {
  *out << "[" << range.start << ", " << range.end << ")";
}

namespace {

// Words the cases treat as correct must be listed here: "see" and "or" are not, which is why a
// case below expects them marked.
std::vector<uint8_t> Dictionary() {
  std::vector<uint8_t> resource;
  EXPECT_TRUE(vaulder::BuildSpellDictionary(
      {"hello", "world", "it's", "fine", "caf\xC3\xA9", "receive"}, &resource));
  return resource;
}

TEST(RichTextWordsTest, MisspelledWordsAreTrimmedToLetters) {
  const std::vector<uint8_t> resource = Dictionary();
  SpellChecker checker(resource);
  // Among the cases, "it's" stays whole because only the edges are trimmed, and "42" trims to
  // nothing. The "recieve" case expects 22 although É takes two bytes. In the last one no word is
  // an address: one lacks a domain, one a dot, and one the text before "@", so all three are
  // marked.
  const struct {
    const char* text;
    std::vector<TextRange> misspelled;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"Helo, wrld! it's 42 fine.", {{0, 4}, {6, 10}}},
      {"(hello) \"world\"\n\tCAF\xC3\x89 recieve", {{22, 29}}},
      {"--x-- 3rd", {{2, 3}, {7, 9}}},
      {"fine\xE2\x80\xA8wrld", {{5, 9}}},
      // Links and e-mail addresses are names, not words: neither is marked.
      {"Helo https://www.vaulder.example/Dokuments, wrld", {{0, 4}, {44, 48}}},
      {"see www.vaulder.example or mailto:suport@vaulder.example.", {{0, 3}, {24, 26}}},
      {"(alice.smiht@vaulder.example) wrld", {{30, 34}}},
      {"helo@ wrld@x @wrld.example", {{0, 4}, {6, 12}, {14, 26}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindMisspelledWords(QString::fromUtf8(c.text), checker), c.misspelled) << c.text;
  }
}

TEST(RichTextWordsTest, WordBreaksAndTheWordUnderAPoint) {
  // "one," begins at 0, "two" at 5 and "three" at 10; the text ends at 15. Indexes 4 and 9 lie on
  // white space and 15 is the end, where all three functions must still give a result.
  const QString text = QStringLiteral("one, two  three");
  const struct {
    int index;
    int next;
    int previous;
    TextRange word;
  } cases[] = {
      {0, 5, 0, {0, 3}},  {2, 5, 0, {0, 3}},      {3, 5, 0, {0, 3}},
      {4, 5, 0, {0, 3}},  {5, 10, 5, {5, 8}},     {8, 10, 5, {5, 8}},
      {9, 10, 5, {5, 8}}, {12, 15, 10, {10, 15}}, {15, 15, 10, {10, 15}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextWordBreak(text, c.index), c.next) << c.index;
    EXPECT_EQ(PreviousWordBreak(text, c.index), c.previous) << c.index;
    EXPECT_EQ(WordAt(text, c.index), c.word) << c.index;
  }
}

TEST(RichTextWordsTest, SuggestionsFollowTheCaseOfTheWord) {
  // "Teh" and "tEh" differ only in where the capital stands: the first makes the suggestion
  // capitalised, the second leaves it as the dictionary has it. "McDonlad" has a capital after the
  // first letter, so the inner capital of "McDonald" survives.
  const struct {
    const char* word;
    const char* suggestion;
    const char* shown;
  } cases[] = {
      {"teh", "The", "the"},
      {"TEH", "the", "THE"},
      {"Teh", "the", "The"},
      {"Recieve", "receive", "Receive"},
      {"tEh", "the", "the"},
      {"McDonlad", "McDonald", "McDonald"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchSuggestionCase(QString::fromUtf8(c.word), QString::fromUtf8(c.suggestion)),
              QString::fromUtf8(c.shown))
        << c.word;
  }
}

TEST(RichTextWordsTest, LinksAreDetectedAndOnlyWebAndMailLinksOpen) {
  // The text puts punctuation right behind links, a scheme inside the word "xhttp" and a lone
  // "http:"; the last two must not show up in the list.
  const QString text = QStringLiteral(
      "See http://example.test/a?b=1, (www.vaulder.test). Mail mailto:ann@example.test! "
      "file:///etc/passwd ftp://files.test/x telnet://host xhttp://no http: HTTPS://UP.TEST");
  std::vector<QString> links;
  for (const TextRange& link : FindLinks(text))
    links.push_back(text.mid(link.start, link.end - link.start));
  EXPECT_EQ(links,
            (std::vector<QString>{"http://example.test/a?b=1", "www.vaulder.test",
                                  "mailto:ann@example.test", "file:///etc/passwd",
                                  "ftp://files.test/x", "telnet://host", "HTTPS://UP.TEST"}));
  // These strings go straight to OpenableLinkTarget, so schemes that FindLinks does not look for,
  // such as "javascript:", are covered too.
  const struct {
    const char* link;
    const char* opened;
  } cases[] = {
      {"http://example.test/a?b=1", "http://example.test/a?b=1"},
      {"HTTPS://UP.TEST", "HTTPS://UP.TEST"},
      {"mailto:ann@example.test", "mailto:ann@example.test"},
      {"www.vaulder.test", "http://www.vaulder.test"},
      {"file:///etc/passwd", ""},
      {"ftp://files.test/x", ""},
      {"telnet://host", ""},
      {"news:comp.lang", ""},
      {"javascript:alert(1)", ""},
      {"http://", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenableLinkTarget(QString::fromUtf8(c.link)), QString::fromUtf8(c.opened)) << c.link;
  }
}

}  // namespace
}  // namespace vaulder_gui
