/*
 * Answers whether a word, plain or masked, is in a compressed dictionary, and suggests close ones.
 * Lookups, count and suggestions take the lock and call LoadLocked, which expands the resource
 * once and cuts it into views over a single buffer. Both lookups share one bisection and differ
 * only in the comparison, so the list and both comparisons must agree on unsigned byte order.
 * Suggestions walk the list with an edit distance instead.
 */
#include "security_tools/spell/spell_checker.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "engine/base/fatal_error.h"
#include "engine/base/log.h"
#include "engine/secure/obfuscated_string.h"
#include "engine/serialization/byte_order.h"
#include "security_tools/spell/spell_case.h"
#include "security_tools/spell/spell_dictionary_builder.h"
#include "security_tools/spell/spell_dictionary_resource.h"

namespace {

// Never returns, so the loader's checks need no error path after the call.
[[noreturn]] void Defect(const char* log_text) {
  if (log_text != nullptr) vaulder::WriteLogLine(log_text);
  VAULDER_FATAL("SpellChecker::LoadDictionary");
}

// Unsigned byte order, a proper prefix first: negative when a sorts before b.
int CompareBytes(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  // memcmp compares unsigned bytes; it is not called for n of 0, where a view's pointer may be
  // null.
  const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c;
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The same order between a masked text and a clear word, one character unmasked at a time.
int CompareMasked(const ObfuscatedString& text, std::string_view word) {
  const size_t length = static_cast<size_t>(text.GetLength());
  const size_t n = std::min(length, word.size());
  for (size_t i = 0; i < n; ++i) {
    // The cast ranks bytes from 0x80 up above ASCII, where a signed char would put them below.
    const auto t = static_cast<unsigned char>(text.GetAt(static_cast<int32_t>(i)));
    const auto w = static_cast<unsigned char>(word[i]);
    if (t != w) return t < w ? -1 : 1;
  }
  return length < word.size() ? -1 : (length > word.size() ? 1 : 0);
}

}  // namespace

SpellChecker::SpellChecker()
    : SpellChecker(std::span<const uint8_t>(vaulder::kSpellDictionaryResource,
                                            vaulder::kSpellDictionaryResourceSize)) {}

SpellChecker::SpellChecker(std::span<const uint8_t> resource) : resource_(resource) {}

SpellChecker::~SpellChecker() {
  // Unlike a plain memset just before the buffer is freed, explicit_bzero is not optimised away.
  if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
}

void SpellChecker::LoadDictionary() {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
}

// The caller must hold lock_. The mutex is not recursive, so methods that already hold it call
// this and not LoadDictionary.
void SpellChecker::LoadLocked() {
  if (loaded_) return;
  words_.clear();
  if (resource_.size() < 4) Defect(nullptr);
  // The first four bytes give the expanded size, little-endian; its bounds are checked before
  // memory is taken for it.
  const uint32_t size = vaulder::byte_order::load_le32(resource_.data());
  if (size == 0 || size > vaulder::kMaxSpellDictionarySize) Defect(nullptr);
  text_.assign(size, 0);
  // uncompress takes the room in expanded and returns the bytes written there. Data that is too
  // long fails; data that is too short leaves expanded below size.
  uLongf expanded = size;
  if (uncompress(reinterpret_cast<Bytef*>(text_.data()), &expanded, resource_.data() + 4,
                 static_cast<uLong>(resource_.size() - 4)) != Z_OK ||
      expanded != size) {
    Defect("SpellChecker::Initialize: uncompress failed");
  }
  if (text_.back() != 0) Defect("SpellChecker::Initialize: invalid dictionary");
  size_t start = 0;
  // Each tab closes a word; what follows the last tab is not stored.
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] != '\t') continue;
    text_[i] = 0;
    // Skips empty entries, so each stored word has a first byte, which GetSuggestions reads
    // unchecked.
    if (i > start) {
      for (size_t j = start; j < i; ++j) {
        if (text_[j] >= 'A' && text_[j] <= 'Z') text_[j] = static_cast<char>(text_[j] + 32);
      }
      words_.emplace_back(text_.data() + start, i - start);
    }
    start = i + 1;
  }
  loaded_ = true;
}

int64_t SpellChecker::Find(const std::function<int(std::string_view)>& compare) const {
  // Signed, so that hi can become -1 when the list is empty or the word sorts before the first
  // entry.
  int64_t lo = 0, hi = static_cast<int64_t>(words_.size()) - 1;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const int c = compare(words_[static_cast<size_t>(mid)]);
    if (c == 0) return mid;
    if (c < 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

bool SpellChecker::IsWord(std::string_view word) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  const std::string lower = vaulder::LowerCaseUtf8(word);
  return Find([&](std::string_view probe) { return CompareBytes(lower, probe); }) >= 0;
}

size_t SpellChecker::WordCount() {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  return words_.size();
}

void SpellChecker::GetSuggestions(std::string_view word, std::vector<std::string>* suggestions,
                                  int max) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  suggestions->clear();
  const std::string lower = vaulder::LowerCaseUtf8(word);
  if (lower.empty() || max <= 0) return;
  std::vector<std::string_view> near, farther;
  for (const auto& candidate : words_) {
    // Words at distance 1 come first in the result, so once there are max of them nothing later
    // can enter.
    if (static_cast<int>(near.size()) >= max) break;
    if (candidate[0] != lower[0]) continue;
    // The distance is at least the difference in length, so such words can be neither 1 nor
    // 2 away; skipping them spares a table per word for a long token.
    const size_t longer = std::max(candidate.size(), lower.size());
    const size_t shorter = std::min(candidate.size(), lower.size());
    if (longer - shorter > 2) continue;
    const int distance = EditDistance(candidate, lower);
    if (distance == 1) {
      near.push_back(candidate);
    } else if (distance == 2) {
      farther.push_back(candidate);
    }
  }
  for (const auto& w : near) suggestions->emplace_back(w);
  for (const auto& w : farther) {
    if (static_cast<int>(suggestions->size()) >= max) break;
    if (std::find(near.begin(), near.end(), w) == near.end()) suggestions->emplace_back(w);
  }
}

// Loading lowers ASCII capitals in the list, so a text that holds one is not found.
bool SpellChecker::IsSecureStringDictionaryWord(const ObfuscatedString& text) {
  std::lock_guard<std::mutex> guard(lock_);
  LoadLocked();
  return Find([&](std::string_view probe) { return CompareMasked(text, probe); }) >= 0;
}

int SpellChecker::EditDistance(std::string_view a, std::string_view b) {
  const size_t n = a.size(), m = b.size();
  if (n == 0) return static_cast<int>(m);
  if (m == 0) return static_cast<int>(n);
  std::vector<int> table((n + 1) * (m + 1));
  // d(i, j) is the distance between the first i bytes of a and the first j bytes of b.
  const auto d = [&](size_t i, size_t j) -> int& { return table[i * (m + 1) + j]; };
  for (size_t i = 0; i <= n; ++i) d(i, 0) = static_cast<int>(i);
  for (size_t j = 0; j <= m; ++j) d(0, j) = static_cast<int>(j);
  // a[i] and b[j] are numbered from 1 here, so a[i] is a[i - 1] in the view.
  for (size_t i = 1; i <= n; ++i) {
    for (size_t j = 1; j <= m; ++j) {
      int best = std::min(d(i - 1, j) + 1, d(i, j - 1) + 1);
      best = std::min(best, d(i - 1, j - 1) + (a[i - 1] != b[j - 1] ? 1 : 0));
      // For abcde and acbde at i = j = 3 the two pairs match crosswise, so the cost is d(1, 1) + 1
      // = 1. Starting at 3 leaves out a swap of the first two, which then costs 2 as two
      // substitutions.
      if (i >= 3 && j >= 3) {
        const int swap =
            d(i - 2, j - 2) + 1 + (a[i - 2] != b[j - 1] ? 1 : 0) + (a[i - 1] != b[j - 2] ? 1 : 0);
        best = std::min(best, swap);
      }
      d(i, j) = best;
    }
  }
  return d(n, m);
}
