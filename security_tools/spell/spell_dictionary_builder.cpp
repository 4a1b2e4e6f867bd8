/*
 * Turns a word list into the dictionary resource in two stages: the list becomes one sorted text,
 * which is then compressed behind a four-byte size. Input order and repeats do not affect the
 * text: {"b", "A", "a"} becomes "a\tb\t" plus the NUL, five bytes.
 */
#include "security_tools/spell/spell_dictionary_builder.h"

#include <zlib.h>

#include <algorithm>

#include "engine/serialization/byte_order.h"
#include "security_tools/spell/spell_case.h"

namespace vaulder {

std::string BuildSpellDictionaryText(const std::vector<std::string>& words) {
  std::vector<std::string> sorted;
  sorted.reserve(words.size());
  for (const auto& word : words) {
    // The explicit length 4 keeps the NUL in the set; built from the literal alone, the string
    // would end before it.
    if (word.empty() || word.find_first_of(std::string("\t\r\n\0", 4)) != std::string::npos) {
      continue;
    }
    sorted.push_back(LowerCaseUtf8(word));
  }
  // std::string compares through char_traits<char>, which orders bytes as unsigned char.
  std::sort(sorted.begin(), sorted.end());
  // unique drops only neighbouring equals, so it relies on the sort above.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string text;
  for (const auto& word : sorted) {
    text += word;
    text += '\t';
  }
  text += '\0';
  return text;
}

bool BuildSpellDictionary(const std::vector<std::string>& words, std::vector<uint8_t>* resource) {
  const std::string text = BuildSpellDictionaryText(words);
  if (text.size() > kMaxSpellDictionarySize) return false;
  uLongf compressed = compressBound(static_cast<uLong>(text.size()));
  resource->assign(4 + compressed, 0);
  if (compress2(resource->data() + 4, &compressed, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  resource->resize(4 + compressed);
  byte_order::store_le32(resource->data(), static_cast<uint32_t>(text.size()));
  return true;
}

}  // namespace vaulder
