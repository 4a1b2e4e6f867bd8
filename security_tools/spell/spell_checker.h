// SpellChecker: the program's one dictionary, for the rich-text controls and the passphrase
// rules.
#ifndef SECURITY_TOOLS_SPELL_SPELL_CHECKER_H
#define SECURITY_TOOLS_SPELL_SPELL_CHECKER_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ObfuscatedString;

// Loads its dictionary resource (format in spell_dictionary_builder.h) on first use and keeps
// it for its life. Every operation holds the checker's lock, so any thread may call and the
// load happens once. A defective resource is a broken invariant of the program: one log line
// where the defect has a text, then the fatal stop naming "SpellChecker::LoadDictionary".
class SpellChecker {
 public:
  // The program's own dictionary.
  SpellChecker();
  // Another resource (tests); the bytes must outlive the checker.
  explicit SpellChecker(std::span<const uint8_t> resource);
  virtual ~SpellChecker();
  SpellChecker(const SpellChecker&) = delete;
  SpellChecker& operator=(const SpellChecker&) = delete;

  void LoadDictionary();
  // Whether the word, lower-cased, is a dictionary word. An empty word is not.
  bool IsWord(std::string_view word);
  // At most `max` dictionary words close to `word`, all starting with its first byte: those at
  // distance 1 in dictionary order, then those at distance 2.
  void GetSuggestions(std::string_view word, std::vector<std::string>* suggestions, int max);
  // Whether the masked text equals a dictionary word byte for byte, case included. The text
  // is compared a character at a time, never unmasked as a whole.
  bool IsSecureStringDictionaryWord(const ObfuscatedString& text);
  // Levenshtein distance where two swapped neighbours cost 1 (except within the first two
  // characters); `a` is the dictionary word, `b` the word looked up.
  static int EditDistance(std::string_view a, std::string_view b);

  size_t WordCount();

 private:
  void LoadLocked();
  // Bisects words_ with `compare` (negative when the wanted word sorts before the probe);
  // the index found, or -1.
  int64_t Find(const std::function<int(std::string_view)>& compare) const;

  std::mutex lock_;
  std::span<const uint8_t> resource_;
  bool loaded_ = false;                  // guarded by lock_, as is what follows
  std::vector<char> text_;               // the expanded words, each ended by a NUL
  std::vector<std::string_view> words_;  // into text_, ascending by unsigned bytes
};

#endif  // SECURITY_TOOLS_SPELL_SPELL_CHECKER_H
